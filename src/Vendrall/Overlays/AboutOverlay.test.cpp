/*
 * Checks the about box from its text to its pixels. The text test calls createText directly, while
 * the others show the overlay in a real window and follow it through the hide token, which turns
 * empty once the overlay is closed. They cover the centred layout, the input that closes it, its
 * independence from the registered overlays and its look against a reference picture.
 */
#include "AboutOverlay.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <ui/platform/SystemInformation.h>

#include <sqlite3.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::AboutOverlay;
using Vendrall::OverlayFrame;

// Opens the window in the constructor, so each test starts with one of the same size and the
// layout and picture checks have a fixed base.
struct AboutOverlays : Vendrall::testing::OverlayTest
{
    AboutOverlays() { openWindow (1200, 700); }

    // Gives null when the token has no container or the container holds another kind of overlay,
    // so callers assert on the result before using it.
    static AboutOverlay* overlayOf (const OverlayPlacer::HideToken& token)
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<AboutOverlay*> (container->getOverlay()) : nullptr;
    }
};

TEST_F (AboutOverlays, NamesProductVersionPlatformAndTheLibrariesItRunsWith)
{
    const auto text = AboutOverlay::createText ("1.3.2+abc1234");
    juce::StringArray lines;
    lines.addLines (text);
    ASSERT_TRUE (text.endsWith ("\n"));
    // Seven written lines plus the empty string after the closing line break, which lines[7]
    // confirms below.
    ASSERT_EQ (lines.size(), 8);
    EXPECT_EQ (lines[0], "Ostrel Vendrall 1.3.2+abc1234 (" + juce::SystemStats::getOperatingSystemName() +
                             ", " + getBuildArchitecture() + ")");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "Third party libraries:");
    // The JUCE version is spelled out, so moving to another JUCE means changing this line. The
    // sqlite line follows the linked library, and the TagLib line accepts 1.x.
    EXPECT_EQ (lines[3], "JUCE v7.0.5 (https://juce.com)");
    EXPECT_TRUE (lines[4].isNotEmpty());
    // The first literal is wrapped in juce::String because two plain char pointers cannot be
    // joined with +.
    EXPECT_EQ (lines[5], juce::String ("sqlite ") + sqlite3_libversion() + " (https://www.sqlite.org)");
    EXPECT_TRUE (lines[6].startsWith ("TagLib 1.")) << lines[6];
    EXPECT_TRUE (lines[6].endsWith (" under MPL (https://taglib.org)")) << lines[6];
    EXPECT_EQ (lines[7], "");
}

TEST_F (AboutOverlays, TheContentBlockIsCentredWithTheLabelAsHighAsItsLines)
{
    // An assertion, not a skip: without a display the test fails here.
    ASSERT_TRUE (hasDisplay);
    const auto token = AboutOverlay::show (*application);
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));
    EXPECT_TRUE (overlay->getTextLabel().getText().startsWith ("Ostrel Vendrall " +
                                                               application->getApplicationVersion()));

    // Seven lines and the empty one after the closing line break: 8 x 18.
    auto& label = overlay->getTextLabel();
    EXPECT_EQ (label.getHeight(), 144);
    EXPECT_EQ (label.getWidth(), overlay->getWidth());
    EXPECT_EQ (label.getFont().getHeight(), 18.0f);
    EXPECT_EQ (label.findColour (juce::Label::textColourId),
               lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::panelTextColourId));

    // The logo keeps its drawing's proportions at 192 wide.
    auto& logo = overlay->getLogo();
    ASSERT_NE (logo.getDrawable(), nullptr);
    const auto drawing = logo.getDrawable()->getDrawableBounds();
    EXPECT_EQ (logo.getWidth(), 192);
    // Component bounds are whole pixels while the proportion is a fraction, hence the tolerance of
    // one pixel.
    EXPECT_NEAR (logo.getHeight(), 192.0 * drawing.getHeight() / drawing.getWidth(), 1.0);
    EXPECT_NEAR (logo.getBounds().getCentreX(), overlay->getWidth() / 2, 1);

    auto& wordMark = overlay->getWordMark();
    EXPECT_EQ (wordMark.getName(), "Logo");
    EXPECT_EQ (wordMark.getHeight(), 35);
    EXPECT_EQ (wordMark.getWidth(), overlay->getWidth());
    // The word mark follows the logo with no gap; the 35 pixels of space come only between it and
    // the text.
    EXPECT_EQ (wordMark.getY(), logo.getBottom());
    EXPECT_EQ (label.getY(), wordMark.getBottom() + 35);
    // As much room above the block as below it.
    EXPECT_NEAR (logo.getY(), overlay->getHeight() - label.getBottom(), 1);
}

TEST_F (AboutOverlays, AnyClickAndAPlainEscapeCloseItControlEscapeDoesNot)
{
    ASSERT_TRUE (hasDisplay);
    // One row per input. The lambdas capture nothing, so the fixture and the overlay shown for
    // that round are passed in.
    struct Case
    {
        const char* name;
        std::function<void (AboutOverlays&, AboutOverlay&)> act;
        bool closes;
    };
    const Case cases[]{
        {"a click on the text",
         [] (AboutOverlays& t, AboutOverlay& o) { click (t.peer(), t.centreOf (o.getTextLabel())); }, true},
        {"a click on the empty area",
         [] (AboutOverlays& t, AboutOverlay&) {
             click (t.peer(), {30.0f, 30.0f});
         },
         true},
        {"a right click",
         [] (AboutOverlays& t, AboutOverlay&) {
             click (t.peer(), {30.0f, 30.0f}, juce::ModifierKeys::rightButtonModifier);
         },
         true},
        {"escape",
         [] (AboutOverlays& t, AboutOverlay&)
         { EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey))); },
         true},
        {"ctrl escape",
         [] (AboutOverlays& t, AboutOverlay&)
         {
             // The key press is expected to come back unhandled, where plain escape above is
             // expected to be taken.
             EXPECT_FALSE (pressKey (
                 t.peer(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
         },
         false},
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to a failure message, since all rows share the checks below.
        SCOPED_TRACE (c.name);
        const auto token = AboutOverlay::show (*application);
        ASSERT_NE (overlayOf (token), nullptr);
        c.act (*this, *overlayOf (token));
        pump (20);
        EXPECT_EQ (token.isEmpty(), c.closes);
        // The click that closes the overlay must not also reach the window content beneath it.
        EXPECT_EQ (window().getContent()->clicks, 0);
        // Only the ctrl escape row still has an overlay to hide here; in the other four the token
        // is already empty.
        OverlayFrame::hideThrough (token, false, true);
    }
}

TEST_F (AboutOverlays, ClosingTheRegisteredOverlaysLeavesItOpenQuittingClosesIt)
{
    ASSERT_TRUE (hasDisplay);
    // Counted before the overlay exists, so the comparison at the end shows whether it left a
    // listener behind on the application.
    const int listenersBefore = application->getNumListeners();
    const auto token = AboutOverlay::show (*application);
    // The overlay did not register itself, which is why closeAllOverlays on the next line is
    // expected to pass it by.
    EXPECT_TRUE (registered.empty());
    application->closeAllOverlays();
    EXPECT_FALSE (token.isEmpty());
    // Sends the quitting notice by hand, so the overlay's reaction can be checked while the
    // application keeps running.
    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
}

TEST_F (AboutOverlays, LooksAsItsReferencePicture)
{
    ASSERT_TRUE (hasDisplay);
    // A fixed version line, so that the picture does not change with every build.
    const auto token = AboutOverlay::show (*application);
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    // The replacement text has the same eight lines as the one the overlay was laid out with, so
    // the label height still fits without a new layout.
    overlay->getTextLabel().setText (AboutOverlay::createText ("1.3.2+0000000"), juce::dontSendNotification);
    const auto picture = render (*window().getContentComponent());
    // Kept before the comparison, so a mismatch still leaves the new picture to look at.
    Vendrall::testing::keepScreenshot (picture,
                                       juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("about.png"));
    expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("about.png"));
    OverlayFrame::hideThrough (token, false, true);
}

} // namespace
