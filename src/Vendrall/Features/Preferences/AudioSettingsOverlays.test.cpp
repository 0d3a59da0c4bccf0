/*
 * Tests both overlays in a main window, with the device manager on a test device type. The fixture
 * opens the window and the default devices; its show helpers go through the public show functions,
 * serve the message queue and return the one overlay found. The tests then check texts, colours
 * and positions, click buttons through the window's peer and count how often onHide runs. An
 * overlay has to be hidden before another of its type is shown, as the lookup expects exactly one.
 */
#include "AudioSettingsOverlays.h"
#include "AudioSettingsTestSupport.h"

#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

#include <memory>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using Vendrall::Features::Preferences::AudioSettings;
using Vendrall::testing::ConfigurableDeviceType;

/** The overlays over a 1200 × 900 main window, the device manager on a test type with its defaults open. */
struct AudioOverlays : Vendrall::testing::AudioGroupTest
{
    // The overlays need a main window to be placed over. The device type has to be added before
    // openDefaults, which opens the first type's devices.
    AudioOverlays()
    {
        openWindow (1200, 900);
        addType (std::make_unique<ConfigurableDeviceType> ("Test", juce::StringArray ("Main"),
                                                           juce::StringArray ("Mic")));
        openDefaults();
    }

    // Serves the queue first, so that work already posted is done before the lookup. It throws
    // because a fatal gtest assertion can only be used in functions returning void.
    template <typename Overlay> Overlay& shown()
    {
        modeltest::serveQueuedMessages();
        const auto found = findOverlays<Overlay>();
        if (found.size() != 1)
            throw std::runtime_error ("expected one overlay");
        return *found.front();
    }

    ChangeAudioSettingsOverlay& showChange (const juce::String& error)
    {
        ChangeAudioSettingsOverlay::show (*application, error, [counter = hides] { ++*counter; });
        return shown<ChangeAudioSettingsOverlay>();
    }

    InitialAudioSettingsOverlay& showInitial()
    {
        InitialAudioSettingsOverlay::show (*application, [counter = hides] { ++*counter; });
        return shown<InitialAudioSettingsOverlay>();
    }

    /** The column is centred: as much room above its first part as below its last. */
    static void expectCentredColumn (juce::Component& overlay, juce::Component& top, juce::Component& bottom,
                                     AudioSettings& group)
    {
        // One pixel of tolerance, as the room left may not split into whole pixels: 900 - 385 =
        // 515 gives 257.5 on each side.
        EXPECT_NEAR (top.getY(), overlay.getHeight() - bottom.getBottom(), 1);
        EXPECT_EQ (group.getWidth(), 670);
        EXPECT_EQ (group.getX(), (overlay.getWidth() - 670) / 2);
        EXPECT_EQ (group.getHeight(), group.getContentHeight());
    }

    static void keep (juce::Component& overlay, const juce::String& name)
    {
        Vendrall::testing::keepScreenshot (uitest::render (overlay),
                                           juce::File (VENDRALL_PREFERENCES_SCREENSHOTS).getChildFile (name));
    }

    /** Shared with the callbacks: an overlay left open is closed after the fixture's own members are gone. */
    std::shared_ptr<int> hides = std::make_shared<int> (0);
};

TEST_F (AudioOverlays, TheMessageNamesTheErrorAndIsAsHighAsItsLines)
{
    struct Case
    {
        juce::String error, text;
        int height;
    };
    const juce::String problem = "There was a problem with your audio setup";
    // At 20 per line: an error adds a line below the problem, no error leaves just one, and a
    // break inside the error makes three.
    for (const auto& c : {Case{"Device gone", problem + ":\nDevice gone", 40}, Case{"", problem + ".", 20},
                          Case{"First\nSecond", problem + ":\nFirst\nSecond", 60}})
    {
        SCOPED_TRACE (c.error);
        auto& overlay = showChange (c.error);
        EXPECT_EQ (overlay.getBounds(), window().getContentComponent()->getLocalBounds());
        EXPECT_EQ (overlay.getTitleLabel().getText(), "AUDIO DEVICE INITIALIZATION");
        EXPECT_EQ (overlay.getMessageLabel().getText(), c.text);
        EXPECT_EQ (overlay.getMessageLabel().getHeight(), c.height);
        EXPECT_EQ (overlay.getHintLabel().getText(), "Please check your audio setup.");
        EXPECT_EQ (overlay.getCloseButton().getButtonText(), "Close");
        // The group's captions in the overlay's text colour.
        const auto colour = overlay.findColour (Appearance::OverlayColours::headingColourId);
        EXPECT_EQ (overlay.getTitleLabel().findColour (juce::Label::textColourId), colour);
        EXPECT_EQ (overlay.getAudioSettings().getSystemDevicesRow().getLabel().findColour (
                       juce::Label::textColourId),
                   colour);
        // The next case shows the same overlay type and shown accepts only one, so this one is
        // hidden and the queue served first.
        OverlayFrame::hideThrough (overlay.getHideToken(), false, true);
        modeltest::serveQueuedMessages();
    }
    // Each was registered with the main window.
    EXPECT_EQ (registered.size(), 3u);
}

TEST_F (AudioOverlays, TheToggleGrowsTheGroupAndTheColumnIsCentredAgain)
{
    {
        auto& overlay = showChange ("No device");
        auto& group = overlay.getAudioSettings();
        EXPECT_EQ (group.getHeight(), 120);
        expectCentredColumn (overlay, overlay.getTitleLabel(), overlay.getCloseButton(), group);
        // Kept to measure the shift. The other rows take 220, so a group of 120 leaves 560 of 900
        // and the title starts at 280; with a group of 480 it starts at 100, which is 180 higher.
        const int titleWithSystemDevices = overlay.getTitleLabel().getY();

        // Clicking covers the whole path: the button changes the setting, the group grows, and
        // onLayoutChanged has the column laid out again.
        uitest::click (peer(), centreOf (group.getSystemDevicesRow().getButton()));
        modeltest::serveQueuedMessages();
        EXPECT_FALSE (settings().useSystemAudioDevices.get());
        EXPECT_EQ (group.getHeight(), 480);
        expectCentredColumn (overlay, overlay.getTitleLabel(), overlay.getCloseButton(), group);
        EXPECT_EQ (overlay.getTitleLabel().getY(), titleWithSystemDevices - 180);
        keep (overlay, "change-audio-settings.png");
        OverlayFrame::hideThrough (overlay.getHideToken(), false, true);
    }
    {
        // The click above switched the setting off; it is put back so that the new overlay starts
        // with the short group.
        settings().useSystemAudioDevices.set (true);
        auto& overlay = showInitial();
        auto& group = overlay.getAudioSettings();
        EXPECT_EQ (group.getHeight(), 120);
        expectCentredColumn (overlay, overlay.getWelcomeLabel(), overlay.getNextButton(), group);
        // The logo right below the greeting, as high as a line.
        EXPECT_EQ (overlay.getLogo().getY(), overlay.getWelcomeLabel().getBottom());
        EXPECT_EQ (overlay.getLogo().getHeight(), 35);
        EXPECT_EQ (overlay.getWelcomeLabel().getText(), "WELCOME TO");
        EXPECT_EQ (overlay.getSetupLabel().getText(), "INITIAL AUDIO SETUP");
        EXPECT_EQ (overlay.getHintLabel().getText(), "Please configure your audio setup now.");
        EXPECT_EQ (overlay.getNextButton().getButtonText(), "Next");
        keep (overlay, "initial-audio-settings.png");

        settings().useSystemAudioDevices.set (false);
        modeltest::serveQueuedMessages();
        EXPECT_EQ (group.getHeight(), 480);
        expectCentredColumn (overlay, overlay.getWelcomeLabel(), overlay.getNextButton(), group);
    }
}

TEST_F (AudioOverlays, TheLogoIsABlueGreyPictureOfItsOwnSize)
{
    auto logo = juce::Drawable::createFromSVG (*juce::parseXML (juce::String (audioSetupLogoSvg())));
    ASSERT_NE (logo, nullptr);
    // Cleared to transparent and exactly 187 × 30, so each opaque pixel was painted by the logo at
    // its own size.
    const auto image = juce::Image (juce::Image::ARGB, 187, 30, true);
    juce::Graphics g (image);
    logo->drawAt (g, 0, 0, 1.0f);

    // Every drawn pixel is one of the logo's blue-grey tones: blue above red and green.
    int drawn = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
            {
                ++drawn;
                EXPECT_GT (pixel.getBlue(), pixel.getRed()) << x << ", " << y;
                EXPECT_GT (pixel.getBlue(), pixel.getGreen()) << x << ", " << y;
            }
    // Guards against a blank picture, for which the loop would check nothing: more than 187 * 30 /
    // 5 = 1122 of the 5610 pixels must be opaque.
    EXPECT_GT (drawn, 187 * 30 / 5);
    EXPECT_LE (logo->getDrawableBounds().getRight(), 187.0f);
    EXPECT_LE (logo->getDrawableBounds().getBottom(), 30.0f);
    // The light bars under the letters.
    EXPECT_EQ (image.getPixelAt (10, 28), juce::Colour (0xffbcc8de));
}

TEST_F (AudioOverlays, TheBackgroundIsOpaqueEvenWhenItsColourIsNot)
{
    const auto seeThrough = juce::Colours::darkred.withAlpha (0.25f);
    // Both overlays are shown before the loop body first runs; shown still finds one of each, as
    // it looks them up by type.
    for (auto* overlay :
         {static_cast<juce::Component*> (&showChange ("x")), static_cast<juce::Component*> (&showInitial())})
    {
        // Set after the overlay was built; paint looks the colour up each time, so the next
        // picture uses it.
        overlay->setColour (Appearance::Palette::panelColourId, seeThrough);
        const auto picture = uitest::render (*overlay);
        // A corner where nothing but the background is drawn.
        EXPECT_EQ (picture.getPixelAt (2, 2), juce::Colours::darkred);
        // getHideToken is reached through the Overlay base, which is unrelated to juce::Component,
        // so the pointer has to be cast across at run time.
        OverlayFrame::hideThrough (dynamic_cast<OverlayPlacer::Overlay*> (overlay)->getHideToken(), false,
                                   true);
        modeltest::serveQueuedMessages();
    }
}

TEST_F (AudioOverlays, CloseNextAndClosingAllOverlaysHideAndWakeTheWaiterOnce)
{
    struct Case
    {
        const char* name;
        std::function<void (AudioOverlays&)> show, close;
    };
    const std::vector<Case> cases{
        {"Close", [] (AudioOverlays& t) { t.showChange ("x"); },
         [] (AudioOverlays& t)
         { uitest::click (t.peer(), t.centreOf (t.shown<ChangeAudioSettingsOverlay>().getCloseButton())); }},
        {"Next", [] (AudioOverlays& t) { t.showInitial(); },
         [] (AudioOverlays& t)
         { uitest::click (t.peer(), t.centreOf (t.shown<InitialAudioSettingsOverlay>().getNextButton())); }},
        {"all overlays", [] (AudioOverlays& t) { t.showInitial(); },
         [] (AudioOverlays& t) { t.application->closeAllOverlays(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        *hides = 0;
        c.show (*this);
        EXPECT_EQ (*hides, 0);
        c.close (*this);
        // The callback has to have run by now, before the overlay's removal is waited for.
        EXPECT_EQ (*hides, 1);
        EXPECT_TRUE (uitest::pumpUntil (
            [this]
            {
                return findOverlays<ChangeAudioSettingsOverlay>().empty() &&
                       findOverlays<InitialAudioSettingsOverlay>().empty();
            }));
        // Counted again once both overlay types are gone, so that a second call during removal
        // would be noticed.
        EXPECT_EQ (*hides, 1);
    }
}

} // namespace
