/*
 * Tests the play cursor, the navigation buttons and the bar selection that lie over the loop view.
 * Each fixture builds on LoopLayersTest and shows its layer; the tests then change the model or
 * the engine state, or send mouse events, and check what the layer shows or stores. Unless a test
 * sets another range, 16 seconds span the layer's 1024 pixels, so 64 pixels are one second and the
 * expected positions follow from that. Steps that go through the command manager need the messages
 * to run before their result can be read.
 */
#include "BarSelectionLayer.h"
#include <Vendrall/Features/MainView/Feature.h>
#include "LoopLayersTestSupport.h"
#include "NavigationButtonsLayer.h"
#include "PlayCursorLayer.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using testing::LoopLayersTest;
using Seconds = juce::Range<juce::RelativeTime>;

Seconds seconds (double start, double end)
{
    return {juce::RelativeTime (start), juce::RelativeTime (end)};
}

//==============================================================================
struct PlayCursor : LoopLayersTest
{
    // The base has built the application before the layer member uses it, and the layer is
    // complete by the time it is shown.
    PlayCursor() { show (layer); }

    juce::Rectangle<int> lineBounds() const { return layer.getCursorLine().getBounds(); }
    bool lineShown() const { return layer.getCursorLine().isVisible(); }

    PlayCursorLayer layer{*application};
};

TEST_F (PlayCursor, HiddenOutsideTheLayerShownAgainInRangeAndAfterAStopAndStartAtTheSameX)
{
    ASSERT_TRUE (hasDisplay);
    // The position is set while stopped, so starting alone has to show the line at 2 × 64 = 128,
    // without a further position change.
    engineState().setPlayPosition (2.0);
    EXPECT_FALSE (lineShown()) << "stopped";

    engineState().setPlaying (true);
    ASSERT_TRUE (lineShown());
    // The play position at the line's x = 3.
    EXPECT_EQ (lineBounds(), juce::Rectangle<int> (128 - 3, 0, 10, layerHeight));

    struct Step
    {
        const char* name;
        double position;
        bool shown;
        int x;
    };
    // The order matters: 2.0 follows a position outside the range, so the line has to appear again
    // although its x is the 128 it had before. 16.0 gives x 1024, one past the last pixel, and is
    // hidden; one pixel less gives 1023 and is shown. The last step leaves the cursor at 192 for
    // the stop and start below.
    const Step steps[] = {
        {"left of the range", -0.5, false, 0},
        {"back at the same x", 2.0, true, 128},
        {"at exactly the layer width", 16.0, false, 0},
        {"the last pixel", 16.0 - 1.0 / 64.0, true, 1023},
        {"moving on", 3.0, true, 192},
    };
    for (const auto& s : steps)
    {
        engineState().setPlayPosition (s.position);
        EXPECT_EQ (lineShown(), s.shown) << s.name;
        // A hidden line's place is not checked, so the zeros in the hidden steps stand for no
        // expected position.
        if (s.shown)
        {
            EXPECT_EQ (lineBounds(), juce::Rectangle<int> (s.x - 3, 0, 10, layerHeight)) << s.name;
        }
    }

    engineState().setPlaying (false);
    EXPECT_FALSE (lineShown()) << "stopped again";
    engineState().setPlaying (true);
    EXPECT_TRUE (lineShown()) << "started again at the same position";
    EXPECT_EQ (lineBounds(), juce::Rectangle<int> (192 - 3, 0, 10, layerHeight));

    // The loop, not the displayed range, places the cursor; a fixed range replaces it.
    showRange (0.0, 8.0);
    // Loop and displayed range are both 8 seconds long, 128 pixels a second, but start apart:
    // position 4 lies at (4 - 2) × 128 = 256 in the loop and would lie at 512 in the displayed
    // range.
    viewState().zoomBounds.set ({2.0, 10.0});
    engineState().setPlayPosition (4.0);
    EXPECT_EQ (lineBounds().getX(), 256 - 3) << "the loop";
    // No new position is sent after this, so the move to 4 × 128 = 512 comes from the range alone.
    layer.setTimeRange (seconds (0.0, 8.0));
    EXPECT_EQ (lineBounds().getX(), 512 - 3) << "a fixed range re-places at once";

    // Hidden, the layer no longer follows the engine state.
    layer.setVisible (false);
    // Were it followed, this would put the line at x 128; the check expects the old 512.
    engineState().setPlayPosition (1.0);
    EXPECT_EQ (lineBounds().getX(), 512 - 3);
    layer.setVisible (true);
    // One pixel further than the position set while hidden: (1 + 1/128) × 128 = 129. The result
    // can thus come neither from that position nor from the old one.
    engineState().setPlayPosition (1.0 + 1.0 / 128.0);
    EXPECT_EQ (lineBounds().getX(), 129 - 3);
}

TEST_F (PlayCursor, LineIsAWhiteBarBetweenTwoShadows)
{
    ASSERT_TRUE (hasDisplay);
    engineState().setPlaying (true);
    engineState().setPlayPosition (2.0);
    // Taking a snapshot is not a const operation, hence the cast.
    auto& line = const_cast<PlayCursorLayer::CursorLine&> (layer.getCursorLine());
    // Taken in the line's own coordinates at scale 1, so an x in the image is a pixel column of
    // the 10-pixel line.
    const auto image = line.createComponentSnapshot (line.getLocalBounds(), false, 1.0f);
    const int y = layerHeight / 2;
    const auto alpha = [&] (int x) { return image.getPixelAt (x, y).getAlpha(); };
    // The white bar from x 4 to 8, the play position (x 3) at its left.
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::white) << x;
    // The shadows: grey (white and black half and half) growing towards the bar up to alpha 102.
    EXPECT_LT (alpha (0), alpha (1));
    // The left shadow grows towards the bar and the right one fades away from it, so the
    // comparisons below run in opposite directions.
    EXPECT_LT (alpha (1), alpha (2));
    EXPECT_LE (alpha (2), 102);
    EXPECT_GT (alpha (8), alpha (9));
    EXPECT_LE (alpha (8), 102);
    // The image stores colours multiplied by their alpha; reading a faint pixel back rounds the
    // grey, which the tolerance of 3 allows for.
    EXPECT_LE (std::abs (image.getPixelAt (2, y).getRed() - 0x7f), 3);
    EXPECT_EQ (image.getPixelAt (2, y).getRed(), image.getPixelAt (2, y).getBlue());
}

//==============================================================================
/** The real main-view command set (the feature's), routed by the application's command manager. */
struct NavigationButtons : LoopLayersTest
{
    NavigationButtons()
    {
        // The feature comes first, so that its commands are there when the layer binds its buttons
        // to them.
        application->addFeature (std::make_unique<Feature> (*application));
        layer = std::make_unique<NavigationButtonsLayer> (*application);
        show (*layer);
    }

    ~NavigationButtons() override
    {
        // Left to the member's own destruction, the layer would outlive the features, since
        // members go only after this body has run.
        layer = nullptr;
        application->destroyFeatures();
    }

    bool enabled (NavigationButtonsLayer::ButtonIndex b) { return layer->getButton (b).isEnabled(); }

    void statesFollow()
    {
        // The command manager tells its listeners asynchronously, so the buttons' enabled states
        // are up to date only after the messages have run.
        application->getCommandManager().commandStatusChanged();
        uitest::pump (30);
    }

    std::unique_ptr<NavigationButtonsLayer> layer;
};

TEST_F (NavigationButtons, SitAtTheEdgesFollowTheirCommandsAndHideInCorrectionMode)
{
    ASSERT_TRUE (hasDisplay);
    using L = NavigationButtonsLayer;
    struct Placement
    {
        L::ButtonIndex button;
        const char* name;
        juce::Rectangle<int> bounds;
    };
    // Below the 18-pixel strip the rest (222) is shared by a spacer, the scroll row and the length
    // column: the scroll row from y 92 to 166 holds 60-pixel buttons in its middle, the length row
    // ends 5 above the bottom and is 54 high.
    const Placement placements[] = {
        {L::scrollLeftButton, "ScrollLeft", {0, 99, 60, 60}},
        {L::scrollRightButton, "ScrollRight", {layerWidth - 60, 99, 60, 60}},
        {L::expandLeftButton, "ExpandLeft", {0, 181, 48, 54}},
        {L::reduceLeftButton, "ReduceLeft", {48, 181, 48, 54}},
        {L::reduceRightButton, "ReduceRight", {layerWidth - 96, 181, 48, 54}},
        {L::expandRightButton, "ExpandRight", {layerWidth - 48, 181, 48, 54}},
    };
    // The three shares are 222 / 3 = 74 high, so a scroll button starts at 92 + (74 - 60) / 2 =
    // 99. The length row starts at 240 - 5 - 54 = 181.
    for (const auto& p : placements)
    {
        EXPECT_EQ (layer->getButton (p.button).getName(), p.name);
        EXPECT_EQ (layer->getButton (p.button).getBounds(), p.bounds) << p.name;
        EXPECT_TRUE (layer->getButton (p.button).isVisible()) << p.name;
    }
    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail the checks.
    bool selfClicks = true, childClicks = false;
    layer->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);

    // A side scrolls or expands only while the song goes on beyond it, and reduces only while the
    // loop is longer than one bar. From 4 to 8 s there is room on both sides and a bar to give up;
    // from 14 to 16 s the loop touches the song's end and is a single bar.
    struct Case
    {
        const char* name;
        double start, end;
        bool scrollLeft, scrollRight, expandLeft, expandRight, reduceLeft, reduceRight;
    };
    // Bar steps in a song of eight 2-second bars.
    const Case cases[] = {
        {"one bar at the start", 0.0, 2.0, false, true, false, true, false, false},
        {"two bars in the middle", 4.0, 8.0, true, true, true, true, true, true},
        {"the last bar", 14.0, 16.0, true, false, true, false, false, false},
    };
    for (const auto& c : cases)
    {
        viewState().zoomBounds.set ({c.start, c.end});
        statesFollow();
        EXPECT_EQ (enabled (L::scrollLeftButton), c.scrollLeft) << c.name;
        EXPECT_EQ (enabled (L::scrollRightButton), c.scrollRight) << c.name;
        EXPECT_EQ (enabled (L::expandLeftButton), c.expandLeft) << c.name;
        EXPECT_EQ (enabled (L::expandRightButton), c.expandRight) << c.name;
        EXPECT_EQ (enabled (L::reduceLeftButton), c.reduceLeft) << c.name;
        EXPECT_EQ (enabled (L::reduceRightButton), c.reduceRight) << c.name;
    }

    // A click on a button performs its command.
    viewState().zoomBounds.set ({4.0, 8.0});
    // The last case left the expand-right button disabled, and a disabled button ignores clicks;
    // its state has to follow the new loop first.
    statesFollow();
    const auto centre = layer->getButton (L::expandRightButton).getBounds().getCentre();
    press (centre.x, centre.y);
    release (centre.x, centre.y);
    // A button hands its command to the message queue, so the loop grows by its 2-second bar, from
    // 8 to 10, only once the messages have run.
    uitest::pump (10);
    EXPECT_EQ (viewState().zoomBounds.get(), juce::Range<double> (4.0, 10.0));

    // The tooltip comes from the command.
    const auto* info = application->getCommandManager().getCommandForID (expandLoopLengthRight);
    ASSERT_NE (info, nullptr);
    // The button's automatic tooltip takes the description, or the short name when there is none,
    // and may add the key presses; hence only its beginning is compared.
    const auto text = info->description.isNotEmpty() ? info->description : info->shortName;
    EXPECT_TRUE (text.isNotEmpty());
    EXPECT_TRUE (layer->getButton (L::expandRightButton).getTooltip().startsWith (text))
        << layer->getButton (L::expandRightButton).getTooltip();

    auto& correction = file().getEditState().isInCorrectionMode;
    // No messages run before the check: the layer has to hide within the property's own
    // notification.
    correction.set (true);
    EXPECT_FALSE (layer->isVisible());
    correction.set (false);
    EXPECT_TRUE (layer->isVisible());
}

//==============================================================================
struct BarSelection : LoopLayersTest
{
    BarSelection()
    {
        // The callbacks write one letter each into a single string, which records their order as
        // well as their number.
        layer.onMouseDown = [this] (const juce::MouseEvent&) { calls += "d"; };
        layer.onSelectionChanged = [this] { calls += "c"; };
        layer.onMouseUp = [this] { calls += "u"; };
        show (layer);
    }

    // A denominator other than 8 is taken as a quarter.
    void setTimeSignature (int numerator, int denominator)
    {
        file().getAnalysis().timeSignature.set (
            MusicTheory::TimeSignature (numerator, denominator == 8 ? MusicTheory::NoteValue::eighth()
                                                                    : MusicTheory::NoteValue::quarter()));
    }

    /** Draws with the mouse from one x to another (through their middle). */
    void drawBar (int fromX, int toX)
    {
        // The stop halfway makes two drags, so a drawn bar reports two selection changes: "dccu"
        // in the log, with none for the press or the release.
        press (fromX);
        drag ((fromX + toX) / 2);
        drag (toX);
        release (toX);
    }

    void expectSelection (double start, double end, const char* name)
    {
        EXPECT_DOUBLE_EQ (layer.getSelection().getStart().inSeconds(), start) << name;
        EXPECT_DOUBLE_EQ (layer.getSelection().getEnd().inSeconds(), end) << name;
    }

    BarSelectionLayer layer{*application};
    std::string calls;
};

TEST_F (BarSelection, DrawnBarsAreClassifiedByTheirTempoLimitsIncluded)
{
    ASSERT_TRUE (hasDisplay);
    // The cases put the limits at 40 and 180 quarter notes a minute. In 6/8, 64 pixels give 6 × 30
    // × 64 / 64 = 180 and one pixel less about 182.9, which is too short a bar; 288 pixels give
    // exactly 40 and one more about 39.9, which is too long.
    struct Case
    {
        const char* name;
        int numerator, denominator;
        int fromX, toX;
        int check;
        double tempo;
    };
    // 64 pixels a second: a bar of n eighths over p pixels is n × 30 × 64 / p quarter notes a minute.
    const Case cases[] = {
        {"2 s in 4/4", 4, 4, 100, 228, BarSelectionLayer::valid, 120.0},
        {"0.5 s in 4/4", 4, 4, 100, 132, BarSelectionLayer::tooShort, 480.0},
        {"13 s in 4/4", 4, 4, 100, 932, BarSelectionLayer::tooLong, 8 * 30.0 / 13.0}, // 18.5
        {"at the maximum, 1 s in 6/8", 6, 8, 300, 364, BarSelectionLayer::valid, 180.0},
        {"just above it", 6, 8, 300, 363, BarSelectionLayer::tooShort, 6 * 30.0 * 64 / 63},
        {"at the minimum, 4.5 s in 6/8", 6, 8, 300, 588, BarSelectionLayer::valid, 40.0},
        {"just below it", 6, 8, 300, 589, BarSelectionLayer::tooLong, 6 * 30.0 * 64 / 289},
        {"3/4", 3, 4, 0, 96, BarSelectionLayer::valid, 120.0},
    };
    for (const auto& c : cases)
    {
        // Set before drawing, because the same length in seconds has another tempo in another time
        // signature.
        setTimeSignature (c.numerator, c.denominator);
        calls.clear();
        drawBar (c.fromX, c.toX);
        EXPECT_EQ (calls, "dccu") << c.name;
        EXPECT_TRUE (layer.isIdle()) << c.name;
        expectSelection (c.fromX / 64.0, c.toX / 64.0, c.name);
        EXPECT_EQ (layer.checkDrawnBar(), c.check) << c.name;
        EXPECT_NEAR (layer.getDrawnBarTempo(), c.tempo, 1e-9) << c.name;
        // Each new press far from the drawn bar starts a new one: clear it for the next case.
        layer.setSelection ({});
    }
}

TEST_F (BarSelection, PressesNearAnEdgeMoveItAndAClickWithoutADragLeavesNoBar)
{
    ASSERT_TRUE (hasDisplay);
    // 10 mm at 96 dpi are 37.8 pixels.
    struct Case
    {
        const char* name;
        int pressX;
        // A second drag shows what crossing the other edge leaves behind. The start dragged to 600
        // pushes the end from 512 to 600, and going back to 400 moves the start only, leaving 400
        // to 600. The end dragged to 100 likewise pulls the start to 100, which stays there when
        // the end returns to 200.
        std::vector<int> dragXs; // the last is the release
        double start, end;
    };
    // The bar before each case: 4 s to 8 s, x 256 to 512.
    const Case cases[] = {
        {"near the start moves the start", 256 + 37, {230}, 230 / 64.0, 8.0},
        {"the start dragged past the end pushes it", 250, {600, 400}, 400 / 64.0, 600 / 64.0},
        {"near the end moves the end", 512 - 37, {700}, 4.0, 700 / 64.0},
        {"the end dragged before the start takes it along", 520, {100, 200}, 100 / 64.0, 200 / 64.0},
        {"away from both edges a new bar", 256 + 38, {320, 400}, 294 / 64.0, 400 / 64.0},
        {"dragged past the layer's end stops at the range end", 200, {1500}, 200 / 64.0, 16.0},
    };
    // An edge jumps to the mouse and does not keep its distance from the press: pressed at 293 and
    // dragged to 230, the start lies at 230. A press at 294 is 38 pixels from the start, just out
    // of reach, and begins a new bar there.
    for (const auto& c : cases)
    {
        layer.setSelection (seconds (4.0, 8.0));
        press (c.pressX);
        for (auto x : c.dragXs)
            drag (x);
        release (c.dragXs.back());
        expectSelection (c.start, c.end, c.name);
    }

    layer.setSelection ({});
    // With the selection cleared there is no edge to take hold of, so this press sets a point: a
    // selection without length that still counts as one until the release.
    press (300);
    EXPECT_TRUE (layer.hasSelection()) << "a pressed point shows while the button is down";
    release (300);
    EXPECT_FALSE (layer.hasSelection());
    expectSelection (0.0, 0.0, "click without a drag");
    EXPECT_EQ (layer.checkDrawnBar(), BarSelectionLayer::noBar);
}

TEST_F (BarSelection, InThePianoRollTheTimeRangeStartsRightOfTheKeyboard)
{
    ASSERT_TRUE (hasDisplay);
    // The keyboard takes 61 pixels, so the range is made as long as the remaining width at 64
    // pixels a second. The 128 pixels drawn from x 61 are then the 2 seconds after the range's
    // start.
    showRange (2.0, 2.0 + (layerWidth - 61) / 64.0);
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    drawBar (61, 61 + 128);
    expectSelection (2.0, 4.0, "piano roll");
    EXPECT_EQ (layer.hitTestEdge (61 + 10), BarSelectionLayer::startEdge);

    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    // The old bar would lie at x 0 to 128 in the new range, and the press at 0 would take hold of
    // its start instead of drawing a new bar.
    layer.setSelection ({});
    showRange (2.0, 18.0);
    drawBar (0, 128);
    expectSelection (2.0, 4.0, "waveform");
}

TEST_F (BarSelection, ValidAndInvalidBarsMatchTheirReferencesAndUseTheirColours)
{
    ASSERT_TRUE (hasDisplay);
    const juce::File testData (VENDRALL_MAINVIEW_TESTDATA);
    struct Case
    {
        const char* name;
        const char* file;
        int numerator, denominator;
        int fromX, toX;
        // Picks the expected colours. The layer's own verdict is not asked for, so a wrong one
        // shows as a wrong colour.
        bool plausible;
    };
    // The bar at the maximum tempo is valid, so it is painted as such.
    const Case cases[] = {
        {"valid 4/4", "bar-selection-valid.png", 4, 4, 100, 228, true},
        {"at the maximum tempo in 6/8", "bar-selection-maximum.png", 6, 8, 100, 164, true},
        {"too short 4/4", "bar-selection-too-short.png", 4, 4, 100, 132, false},
        {"too long 6/8", "bar-selection-too-long.png", 6, 8, 100, 600, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setTimeSignature (c.numerator, c.denominator);
        // The selection is set directly, without the mouse, so the pictures show a bar at rest.
        layer.setSelection (seconds (c.fromX / 64.0, c.toX / 64.0));
        uitest::pump (10);
        const auto picture = window->createComponentSnapshot ({0, 0, 700, layerHeight}, true, 1.0f);
        // Kept before the comparison, so that the picture is there even when it does not match.
        Vendrall::testing::keepScreenshot (picture, c.file);
        uitest::expectMatchesReference (picture, testData.getChildFile (c.file));

        // Inside the bar, away from its lines and outline: the fill over the window's white.
        auto fill = lookAndFeel.findColour (Appearance::Palette::alertFillColourId);
        auto outline = lookAndFeel.findColour (Appearance::Palette::strongAlertColourId);
        if (!c.plausible)
        {
            // An implausible bar is duller: its fill has half the saturation, and its outline goes
            // 40 percent of the way to mid grey at an alpha of 178 of 255, about 70 percent.
            fill = fill.withSaturation (fill.getSaturation() / 2);
            outline = outline.interpolatedWith (juce::Colour (0xff808080), 0.4f).withAlpha ((juce::uint8)178);
        }
        const int inside = c.fromX + 5;
        EXPECT_LE (
            uitest::colourDistance (picture.getPixelAt (inside, 8), juce::Colours::white.overlaidWith (fill)),
            2);
        // The outline's outer pixel at the left edge.
        EXPECT_LE (uitest::colourDistance (picture.getPixelAt (c.fromX, 100),
                                           juce::Colours::white.overlaidWith (fill).overlaidWith (outline)),
                   3);
        EXPECT_EQ (picture.getPixelAt (c.fromX - 2, 100), juce::Colours::white) << "nothing left of the bar";
    }
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
