#include "PluginWindow.h"
#include "PluginWindowController.h"
#include "PluginWindowTestSupport.h"
#include "SelectPluginOverlay.h"
#include "Toolbar.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>
#include <Vendrall/Plugins/PluginTestSupport.h>
#include <ui/testing/WindowPicture.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using Views::PluginWindow;
using Views::WindowContent;

/**
    The controller as the application makes it, after the plug-in controller, over the real engine on
    the null device with the effect test plug-in; a stand-in main window at {60, 40, 1200, 700}.
*/
struct PluginWindowTest : testing::PluginControllerTest
{
    juce::PluginDescription effect;
    juce::LookAndFeel_V4 lookAndFeel;
    PluginWindowController* windows = nullptr;

    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, juce::File (VENDRALL_TEST_PLUGIN_DIR)
                                               .getChildFile ("Vendrall Test Effect.vst3")
                                               .getFullPathName());
        ASSERT_EQ (found.size(), 1);
        effect = *found[0];
        Appearance::applyIconTheme (1);
        Appearance::applyColourScheme (1, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        ASSERT_TRUE (createEngine());
        application->setMainWindow (
            std::make_unique<testing::StandInMainWindow> (juce::Rectangle<int> (60, 40, 1200, 700)));
        windows = &application->addController (std::make_unique<PluginWindowController> (*application));
        // The close button hides the window through the view's controller.
        application->addController (std::make_unique<ViewStateController> (*application));
        application->callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
    }

    void TearDown() override
    {
        application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });
        application->destroyControllers();
        application->setMainWindow (nullptr);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    Model::ViewState& viewState() { return model().file.getViewState(); }
    ModelProperty<bool>& shown() { return viewState().isPluginWindowShown; }
    ModelProperty<bool>& showsSettings() { return viewState().pluginWindowShowsSettings; }
    ModelProperty<bool>& collapsed() { return model().settings.isPluginWindowCollapsed; }

    PluginWindow* window() { return dynamic_cast<PluginWindow*> (windows->getWindow()); }
    juce::Component* shownContent() { return window()->getWindowContent().getContentComponent(); }
    bool showsEditor() { return dynamic_cast<juce::AudioProcessorEditor*> (shownContent()) != nullptr; }
    bool showsPage()
    {
        return shownContent() != nullptr && shownContent() == windows->getSelectPluginOverlay();
    }

    void storeEffect() { songState().set (Model::PluginState (effect, {})); }

    void click (juce::Component& c)
    {
        uitest::click (*window()->getPeer(),
                       window()->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }
};

TEST_F (PluginWindowTest, OpeningShowsTheEditorOnlyForASongThatNamesAPlugin)
{
    // The default plug-in is loaded for songs without a state of their own; it does not count.
    model().settings.defaultPluginDescription.set (Optional<juce::PluginDescription> (effect));
    struct Case
    {
        const char* what;
        std::function<void (PluginWindowTest&)> song;
        bool editor;
    };
    const Case cases[] = {
        {"no state stored (the default plug-in loaded)",
         [] (PluginWindowTest& t)
         {
             t.storeEffect();
             t.songState().tree.removeProperty (t.songState().property, nullptr);
         },
         false},
        {"no plug-in stored", [] (PluginWindowTest& t) { t.songState().set (testing::noPluginState()); },
         false},
        {"the effect stored", [] (PluginWindowTest& t) { t.storeEffect(); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.song (*this);
        collapsed().set (true);
        shown().set (true);
        ASSERT_NE (window(), nullptr);
        EXPECT_TRUE (window()->isVisible());
        EXPECT_EQ (showsSettings().get(), !c.editor);
        EXPECT_EQ (showsEditor(), c.editor);
        EXPECT_EQ (showsPage(), !c.editor);
        // The page is never shown collapsed; the editor keeps the setting.
        EXPECT_EQ (collapsed().get(), c.editor);
        shown().set (false);
        EXPECT_EQ (window(), nullptr);
        EXPECT_EQ (windows->getSelectPluginOverlay(), nullptr);
    }
}

TEST_F (PluginWindowTest, CancelOnThePageGoesBackToTheEditorOrClosesTheWindow)
{
    for (const bool songHasPlugin : {true, false})
    {
        SCOPED_TRACE (songHasPlugin);
        if (songHasPlugin)
            storeEffect();
        else
            songState().set (testing::noPluginState());
        shown().set (true);
        showsSettings().set (true);
        ASSERT_TRUE (showsPage());
        EXPECT_EQ (engine().getPluginEditor().getComponent() != nullptr, songHasPlugin)
            << "the page deleted the editor; asking makes it again";
        engine().closePluginEditor();

        auto* page = dynamic_cast<SelectPluginOverlay*> (windows->getSelectPluginOverlay());
        ASSERT_NE (page, nullptr);
        click (page->getCancelButton());
        ASSERT_TRUE (uitest::pumpUntil ([&] { return windows->getSelectPluginOverlay() == nullptr; }));
        EXPECT_EQ (shown().get(), songHasPlugin);
        if (songHasPlugin)
        {
            EXPECT_FALSE (showsSettings().get());
            EXPECT_TRUE (showsEditor());
        }
        shown().set (false);
    }
}

TEST_F (PluginWindowTest, TheSettingsSwitchSwapsEditorAndPageWhileShownAndIsSetFromTheSongAtOpening)
{
    storeEffect();
    // Closed: nothing happens, and the next opening sets it from the song again.
    showsSettings().set (true);
    EXPECT_EQ (window(), nullptr);
    EXPECT_EQ (windows->getSelectPluginOverlay(), nullptr);
    shown().set (true);
    EXPECT_FALSE (showsSettings().get());
    ASSERT_TRUE (showsEditor());

    // To the page: the engine's editor goes, and the page is never collapsed.
    juce::Component::SafePointer<juce::Component> editor (shownContent());
    collapsed().set (true);
    showsSettings().set (true);
    EXPECT_TRUE (showsPage());
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_FALSE (collapsed().get());
    EXPECT_TRUE (window()->getWindowContent().getContentComponent()->isVisible());

    // Back: a new editor from the engine, the page deleted, the area still expanded.
    juce::Component::SafePointer<juce::Component> page (windows->getSelectPluginOverlay());
    showsSettings().set (false);
    EXPECT_TRUE (showsEditor());
    EXPECT_EQ (page.getComponent(), nullptr);
    EXPECT_FALSE (collapsed().get());
    EXPECT_TRUE (shownContent()->isVisible());
}

TEST_F (PluginWindowTest, TheSettingsButtonOpensTheChooserAlsoWhenTheSongsPluginIsNotLoaded)
{
    // The song names the effect, but this run goes on without it (left out after a crash, or its file
    // missing): the window is its bars alone, and the settings button is the way back to a plug-in.
    storeEffect();
    engine().unloadPlugin();
    ASSERT_EQ (loadedName(), "none");
    for (const bool isCollapsed : {false, true})
    {
        SCOPED_TRACE (isCollapsed);
        collapsed().set (isCollapsed);
        shown().set (true);
        ASSERT_NE (window(), nullptr);
        ASSERT_FALSE (showsPage());
        ASSERT_EQ (shownContent(), nullptr);
        auto* toolbar = dynamic_cast<Views::Toolbar*> (window()->getWindowContent().getToolbar());
        ASSERT_NE (toolbar, nullptr);
        uitest::bringToFront (*window());
        click (toolbar->getSettingsButton());
        EXPECT_TRUE (uitest::pumpUntil ([this] { return showsPage(); }));
        shown().set (false);
    }
}

TEST_F (PluginWindowTest, TheWindowFollowsItsContentsSizeAndIsCentredOnTheMainWindowAtEachOpening)
{
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    auto* editor = shownContent();
    const auto editorSize = editor->getBounds();
    const auto expectedWidth = std::max (WindowContent::minimumWidth, editorSize.getWidth());
    EXPECT_EQ (window()->getWidth(), expectedWidth);
    EXPECT_EQ (window()->getHeight(), 74 + editorSize.getHeight());
    EXPECT_EQ (editor->getY(), 74);
    EXPECT_EQ (editor->getX(), (expectedWidth - editorSize.getWidth()) / 2);
    EXPECT_EQ (window()->getScreenBounds().getCentre(), juce::Rectangle<int> (60, 40, 1200, 700).getCentre());

    collapsed().set (true);
    EXPECT_EQ (window()->getHeight(), 74);
    EXPECT_EQ (window()->getWidth(), expectedWidth);
    EXPECT_FALSE (editor->isVisible());
    collapsed().set (false);
    EXPECT_EQ (window()->getHeight(), 74 + editorSize.getHeight());
    EXPECT_TRUE (editor->isVisible());

    // An editor that resizes itself resizes the window; a wider one than the minimum sets the width.
    editor->setSize (1000, 250);
    EXPECT_EQ (window()->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1000, 74 + 250));

    // A moved window is not remembered: the next opening is centred again.
    window()->setTopLeftPosition (0, 0);
    shown().set (false);
    shown().set (true);
    EXPECT_EQ (window()->getScreenBounds().getCentre(), juce::Rectangle<int> (60, 40, 1200, 700).getCentre());

    // An unload leaves the area empty at the size it had.
    const auto before = window()->getBounds();
    songState().set (testing::noPluginState());
    EXPECT_EQ (shownContent(), nullptr);
    EXPECT_EQ (window()->getBounds(), before);
}

TEST_F (PluginWindowTest, APluginThatResizesItsEditorResizesTheWindow)
{
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (shownContent());
    ASSERT_NE (editor, nullptr);
    const auto sizeParameter = [editor] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : editor->getAudioProcessor()->getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    };
    auto* width = sizeParameter ("Editor width");
    auto* height = sizeParameter ("Editor height");
    ASSERT_NE (width, nullptr);
    ASSERT_NE (height, nullptr);

    // The test effect's editor takes 100 to 2000 pixels from its parameters, on the host's message loop
    // once it is on screen; wider than the minimum, the window follows it exactly.
    const auto normalised = [] (int pixels) { return static_cast<float> (pixels - 100) / 1900.0f; };
    width->setValueNotifyingHost (normalised (1000));
    height->setValueNotifyingHost (normalised (250));
    EXPECT_TRUE (uitest::pumpUntil (
        [&]
        { return window()->getBounds().withZeroOrigin() == juce::Rectangle<int> (0, 0, 1000, 74 + 250); }))
        << window()->getBounds().toString();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 74, 1000, 250));

    // Narrower again: the window keeps the minimum width with the editor centred.
    width->setValueNotifyingHost (normalised (500));
    EXPECT_TRUE (
        uitest::pumpUntil ([&] { return editor->getWidth() == 500 && window()->getWidth() == 800; }));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (150, 74, 500, 250));
}

TEST_F (PluginWindowTest, WithoutContentTheWindowIsHeaderAndToolbarAndAZeroSizedContentGetsADefaultSize)
{
    PluginWindow plain (*application);
    // As the controller does first with every new window.
    plain.setCollapsed (false);
    EXPECT_EQ (plain.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 800, 74));
    // The header's bare background is the window-content colour of the scheme.
    EXPECT_EQ (uitest::render (plain).getPixelAt (400, 10),
               lookAndFeel.findColour (Appearance::Palette::panelColourId));
    juce::Component empty;
    plain.setContentComponent (&empty);
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 74, 800, 400));
    EXPECT_EQ (plain.getHeight(), 474);
    plain.setContentComponent (nullptr);
    EXPECT_EQ (plain.getHeight(), 474) << "a cleared area keeps the size";
}

TEST_F (PluginWindowTest, QuittingDeletesWindowAndEditorAndTheCloseButtonHidesThroughTheProperty)
{
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    juce::Component::SafePointer<juce::Component> editor (shownContent());
    click (window()->getWindowContent().closeButton);
    EXPECT_FALSE (shown().get());
    EXPECT_EQ (window(), nullptr);
    EXPECT_EQ (editor.getComponent(), nullptr) << "the engine's editor went with the window";

    shown().set (true);
    ASSERT_NE (window(), nullptr);
    application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });
    EXPECT_EQ (window(), nullptr);
    EXPECT_TRUE (shown().get());
}

TEST_F (PluginWindowTest, DraggingTheTitleOrTheBareBackgroundMovesTheWindowAndButtonsToolbarOrEditorDoNot)
{
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    auto& content = window()->getWindowContent();
    auto& peer = *window()->getPeer();
    const auto centreOf = [&] (juce::Component& c)
    { return window()->getLocalPoint (&c, c.getLocalBounds().getCentre()); };
    const juce::Point<int> offset (40, 25);
    struct Case
    {
        const char* what;
        juce::Point<int> from;
        bool moves;
    };
    const Case cases[] = {
        {"title", centreOf (content.titleLabel), true},
        // Left of the 300 pixels wide editor, centred in the 800 of the window.
        {"bare background beside the editor", {50, 74 + 100}, true},
        {"toolbar", centreOf (*content.getToolbar()), false},
        {"editor", centreOf (*shownContent()), false},
        {"pin toggle", centreOf (content.alwaysOnTopButton), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = window()->getPosition();
        const auto from = c.from.toFloat();
        uitest::mouseEvent (peer, from, {});
        uitest::mouseEvent (peer, from, juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (peer, from + offset.toFloat(), juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (peer, from + offset.toFloat(), {});
        uitest::pump (5);
        EXPECT_EQ (window()->getPosition(), c.moves ? before + offset : before);
        EXPECT_EQ (window()->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 800, 74 + 200));
    }
    EXPECT_FALSE (model().settings.pluginWindowIsAlwaysOnTop.get()) << "a drag off the toggle is no click";
}

/** One command with a key of its own, standing for play/pause. */
struct CountingTarget : juce::ApplicationCommandTarget
{
    static constexpr juce::CommandID command = 0x7001;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (command); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Play/Pause", {}, "Playback", 0);
    }
    bool perform (const InvocationInfo&) override
    {
        ++performed;
        return true;
    }
    int performed = 0;
};

TEST_F (PluginWindowTest, TheApplicationsShortcutsWorkWhileThePluginWindowHasTheFocus)
{
    CountingTarget target;
    auto& commands = application->getCommandManager();
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    commands.getKeyMappings()->addKeyPress (CountingTarget::command,
                                            juce::KeyPress (juce::KeyPress::spaceKey));

    storeEffect();
    shown().set (true);
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (uitest::pressKey (*window()->getPeer(), juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return target.performed == 1; }));
    commands.setFirstCommandTarget (nullptr);
    commands.removeCommand (CountingTarget::command);
}

/** Runs the message loop until a timer of the order keeper's interval, started now, has fired that often;
    the framework fires timers in the order they fall due, so the keeper's has fired at least once less. */
void runKeeperPeriods (int periods)
{
    struct Counter : juce::Timer
    {
        void timerCallback() override { ++fired; }
        int fired = 0;
    } counter;
    counter.startTimer (Views::ZOrderMaintainer::intervalMilliseconds);
    uitest::pumpUntil ([&] { return counter.fired >= periods; });
}

TEST_F (PluginWindowTest, PinnedTheWindowStaysAboveTheMainWindowItOverlapsAndIsMarkedTransientForIt)
{
    testing::XServerView server;
    ASSERT_TRUE (server.isConnected());
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    auto& main = *application->getMainWindow();
    auto& pinned = model().settings.pluginWindowIsAlwaysOnTop;
    const auto centred = window()->getPosition();
    ASSERT_TRUE (window()->getScreenBounds().intersects (main.getScreenBounds()));
    // Below the main window at {60, 40, 1200, 700}, on the 1920 by 1080 screen.
    const juce::Point<int> besideMain (60, 760);

    struct Case
    {
        const char* what;
        bool pin;
        bool overlapping;
        bool pluginWindowAbove;
    };
    // In this order: the mark set by the first cases is cleared by the last.
    const Case cases[] = {
        {"pinned and overlapping", true, true, true},
        {"pinned, side by side: nothing reordered", true, false, false},
        {"not pinned: the main window may cover it", false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        pinned.set (c.pin);
        window()->setTopLeftPosition (c.overlapping ? centred : besideMain);
        EXPECT_TRUE (uitest::pumpUntil (
            [&] { return server.transientFor (*window()) == (c.pin ? server.idOf (main) : 0); }));

        // A click into the main window where the plug-in window leaves it bare; a window manager raises it.
        if (c.pin)
        {
            ASSERT_TRUE (uitest::pumpUntil ([&] { return server.isAbove (*window(), main); }));
        }
        server.raise (main);
        uitest::click (*main.getPeer(), {20.0f, 20.0f});
        if (c.pluginWindowAbove)
            EXPECT_TRUE (uitest::pumpUntil ([&] { return server.isAbove (*window(), main); }));
        else
        {
            runKeeperPeriods (3);
            EXPECT_TRUE (server.isAbove (main, *window()));
        }
    }
}

TEST_F (PluginWindowTest, TheWindowWithTheTestEditorMatchesItsPicture)
{
    storeEffect();
    shown().set (true);
    ASSERT_TRUE (showsEditor());
    testing::XServerView server;
    const auto editorCentre =
        window()->getLocalPoint (shownContent(), shownContent()->getLocalBounds().getCentre());

    // What the server shows, the plug-in's own window inside ours included, once two pictures in a row agree.
    juce::Image picture, previous;
    EXPECT_TRUE (uitest::pumpUntil (
        [&]
        {
            previous = picture;
            picture = uitest::grabWindow (server.idOf (*window()));
            return picture.isValid() && previous.isValid() &&
                   uitest::compareImages (picture, previous).meanChannelDifference == 0.0 &&
                   picture.getPixelAt (editorCentre.x, editorCentre.y) == juce::Colours::darkslategrey;
        }));
    ASSERT_TRUE (picture.isValid());
    const auto screenshots = juce::File (VENDRALL_PLUGIN_VIEWS_SCREENSHOTS);
    screenshots.createDirectory();
    juce::FileOutputStream out (screenshots.getChildFile ("plugin-window.png"));
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (picture, out);
    uitest::expectMatchesReference (
        picture, juce::File (VENDRALL_PLUGIN_VIEWS_TESTDATA).getChildFile ("plugin-window-dark.png"));
}

} // namespace
} // namespace ostrel::Vendrall
