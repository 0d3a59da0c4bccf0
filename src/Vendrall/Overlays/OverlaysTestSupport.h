#pragma once

// What the overlay tests share: an application object under a data folder of its own with the
// application's look-and-feel, colours, icons and English texts, and a real top-level window as its
// main window. The window keeps a list of registered overlays and closes them when asked, as the
// application's main window does.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/RecordedArguments.h>
#include <ui/testing/UiTestSupport.h>

#include <cstdlib>
#include <vector>

namespace ostrel::Vendrall::testing
{

/** A main window as the overlays see it: a resizable window with a plain content component. */
class StandInMainWindow final : public juce::DocumentWindow
{
public:
    explicit StandInMainWindow (juce::Rectangle<int> bounds, bool withContent = true)
        : juce::DocumentWindow ("Vendrall", juce::Colours::white, juce::DocumentWindow::allButtons, true)
    {
        // The pointer is parked where the window will not be, so that it shows no hover states.
        uitest::movePointer ({1910, 1070});
        setUsingNativeTitleBar (true);
        if (withContent)
            setContentOwned (new Content(), false);
        setBounds (bounds);
        setVisible (true);
        // Without a window manager nobody else makes it the active window. The server's answer to that,
        // its focus event, can reach the window at any later time (it may wait in the client library's
        // queue until other traffic comes), and a window that wants the focus for itself would then take
        // it from the overlay that holds it. The real window gets that event long before any overlay.
        setWantsKeyboardFocus (false);
        EXPECT_TRUE (uitest::bringToFront (*this));
    }

    ~StandInMainWindow() override { clearContentComponent(); }

    /** Paints the colour the backdrop tests look through, and records the clicks that reach it. */
    struct Content final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    };

    Content* getContent() const { return dynamic_cast<Content*> (getContentComponent()); }
};

/** Every overlay test: the application, its appearance and English texts, and a main window. */
struct OverlayTest : ControllerTest
{
    OverlayTest()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        Appearance::applyIconTheme (0);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        // The registry of the main window, as the real one keeps it.
        application->setOverlayRegistrar ([this] (const OverlayPlacer::HideToken& token)
                                          { registered.push_back (token); });
        application->setOverlayCloser (
            [this]
            {
                auto open = std::move (registered);
                registered.clear();
                for (const auto& token : open)
                    OverlayFrame::hideThrough (token, false, true);
            });
    }

    ~OverlayTest() override
    {
        // Whatever a test left open goes before its window: a container outlives the parent it is taken from.
        if (auto* shown = application->getMainWindow())
            if (auto* content = dynamic_cast<juce::ResizableWindow*> (shown)->getContentComponent())
                for (auto* child : content->getChildren())
                    if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                        container->closeNow (true);
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Makes a window of this size the application's main window. */
    StandInMainWindow& openWindow (int width = 1200, int height = 700, bool withContent = true)
    {
        application->setMainWindow (
            std::make_unique<StandInMainWindow> (juce::Rectangle<int> (60, 40, width, height), withContent));
        return window();
    }

    StandInMainWindow& window() { return *dynamic_cast<StandInMainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }

    /** The overlays of a class shown over the window's content now, bottom first. */
    template <typename OverlayType> std::vector<OverlayType*> findOverlays()
    {
        std::vector<OverlayType*> found;
        if (auto* content = window().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                    if (auto* overlay = dynamic_cast<OverlayType*> (container->getOverlay()))
                        found.push_back (overlay);
        return found;
    }

    /** The centre of a component in the peer's coordinates. */
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    RobotoTypefaceLookAndFeel lookAndFeel;
    std::vector<OverlayPlacer::HideToken> registered;
};

/** An "xdg-open" first on the PATH that writes down its arguments, each ended by a zero byte. */
struct RecordingOpener
{
    RecordingOpener()
    {
        auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"" +
                                    record.getFullPathName() + "\"; done\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~RecordingOpener()
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** Every argument any start of the opener got, in order. */
    juce::StringArray arguments() const { return uitest::readRecordedArguments (record); }

    juce::File folder = modeltest::createTemporaryFolder ("opener");
    juce::File record = folder.getChildFile ("record");
    juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
};

/** Writes what a window test saw into the build folder, for a look after the run. */
inline void keepScreenshot (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace ostrel::Vendrall::testing
