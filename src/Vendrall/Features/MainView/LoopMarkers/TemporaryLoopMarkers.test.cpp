/*
 * Drives the temporary loop's marker strip with simulated mouse input and checks the selection,
 * markers, guides, highlight, labels and cursor. State goes in through viewState() and
 * engineState(), pump() lets the components react, and the results are read back from the view
 * state or through impl(). The strip shows 10 pixels per second, so x 100 stands for 10.0 s. The
 * click, drag and label tables run their cases one after another in the same window, so each case
 * first sets its selection and dismisses any open callout.
 */
#include "LoopMarksTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <optional>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{

using testing::LoopMarksTest;

// The strip is 18 pixels high: markers 14 wide (0.8 × 18), ranges at least 29 wide (2 × 18 × 0.8).
constexpr int markerWidth = 14;
constexpr double tolerance = 1e-9; // seconds; the mapping divides by the width

// Gives plain seconds in a std::optional, so that "no selection" can be compared as a value and
// the two ends can be checked with a tolerance.
std::optional<std::pair<double, double>> asSeconds (const Optional<juce::Range<juce::RelativeTime>>& range)
{
    if (!range.hasValue())
        return std::nullopt;
    return std::make_pair (range.value().getStart().inSeconds(), range.value().getEnd().inSeconds());
}

// An empty expected value means that there must be no selection at all. The ASSERT leaves only
// this helper, not the test: it keeps the ends from being read out of an empty optional, and the
// caller goes on with its next case.
void expectSelection (const Optional<juce::Range<juce::RelativeTime>>& actual,
                      std::optional<std::pair<double, double>> expected, const juce::String& label)
{
    const auto got = asSeconds (actual);
    ASSERT_EQ (got.has_value(), expected.has_value()) << label;
    if (expected)
    {
        EXPECT_NEAR (got->first, expected->first, tolerance) << label;
        EXPECT_NEAR (got->second, expected->second, tolerance) << label;
    }
}

// Each case clicks once without moving. The click makes a point (start equal to end) on an empty
// strip or over another point, removes a loop when it hits no marker, and leaves the loop alone on
// a marker.
TEST_F (LoopMarksTest, PlainClicksMakeAPointClearALoopAndKeepItOnAMarker)
{
    struct Case
    {
        const char* name;
        // nullopt is no selection, equal ends are a point and different ends a loop.
        std::optional<std::pair<double, double>> before;
        int x;
        std::optional<std::pair<double, double>> after;
    };
    // With a loop from 20 s to 40 s the markers cover x 200–213 and 386–399.
    const std::pair<double, double> loop{20.0, 40.0};
    // x / 10 gives the seconds: 25 makes a point at 2.5 s, while 24 is already too near the left
    // edge. 198 lies two pixels left of the drawn start marker and still counts as a hit, so the
    // grab area is wider than the marker.
    const Case cases[] = {
        {"empty strip makes a point", std::nullopt, 100, std::make_pair (10.0, 10.0)},
        {"first x that keeps a point", std::nullopt, 25, std::make_pair (2.5, 2.5)},
        {"near the left edge nothing", std::nullopt, 24, std::nullopt},
        {"off the markers clears", loop, 600, std::nullopt},
        {"inside the loop off the markers clears", loop, 300, std::nullopt},
        {"on the start marker keeps", loop, 203, loop},
        {"just beside the start marker keeps", loop, 198, loop},
        {"on the end marker keeps", loop, 395, loop},
        {"a point is replaced by a point", std::make_pair (10.0, 10.0), 300, std::make_pair (30.0, 30.0)},
    };

    for (const auto& c : cases)
    {
        // Set in the state and not by mouse, so that a case does not depend on how the one before
        // it ended.
        viewState().selectedLoopBounds.set (
            c.before ? Optional<TimeRange> (seconds (c.before->first, c.before->second))
                     : Optional<TimeRange>());
        uitest::pump (5);
        // The pause callout sits in an overlay made with catchClicks; one still open could take
        // the click meant for the strip.
        dismissCallout();
        clickAt (onStrip (c.x));
        expectSelection (viewState().selectedLoopBounds.get(), c.after, c.name);
        EXPECT_FALSE (impl().getDragger().isDragging()) << c.name;

        // What is drawn follows the selection: only the start marker for a point.
        EXPECT_EQ (impl().getStartMarker().isVisible(), c.after.has_value()) << c.name;
        EXPECT_EQ (impl().getEndMarker().isVisible(),
                   c.after.has_value() && c.after->first != c.after->second)
            << c.name;
    }
}

// The second click comes two pixels further right, where a single click would give 10.2 s. That is
// far outside the tolerance, so an ignored click can be told from a handled one.
TEST_F (LoopMarksTest, DoubleClicksAreIgnored)
{
    clickAt (onStrip (100));
    expectSelection (viewState().selectedLoopBounds.get(), std::make_pair (10.0, 10.0), "first click");
    // The second click of a double click would move the point as a single click.
    send (onStrip (102), {});
    // Move, press and release are sent one by one with no pump between them, to keep this press
    // close enough to the first click to count as a double click.
    send (onStrip (102), juce::ModifierKeys::leftButtonModifier);
    send (onStrip (102), {});
    uitest::pump (5);
    expectSelection (viewState().selectedLoopBounds.get(), std::make_pair (10.0, 10.0), "double click");
}

// The minimum width is 29 pixels, or 2.9 s. A new range is measured from the pressed position, its
// anchor; a marker keeps the distance it had from the pointer when it was grabbed.
TEST_F (LoopMarksTest, DragsKeepTheMinimumWidthStopAtTheEndsAndCarryTheAnchor)
{
    const double right = 0.1 * width(); // the time at the strip's right end
    struct Case
    {
        const char* name;
        std::optional<std::pair<double, double>> before;
        // Decides the kind of drag: with the loop set, 203 grabs the start marker and 395 the end
        // marker; on an empty strip the press sets the anchor.
        int pressX;
        std::vector<int> dragXs; // the last one is the release
        std::pair<double, double> after;
    };
    const std::pair<double, double> loop{20.0, 40.0};
    // Creating: 100 to 128 is 28 pixels and stays a point, 129 gives 12.9 s. Dragging left takes
    // the anchor along: 300 to 250 moves it to 25.0 s, so 270 is still too near and 400 gives 25
    // to 40 s. 203 is 3 right of the start: 153 puts it at 150, while 393 would give 390 but stops
    // at 400 − 29 = 371. 395 is 5 left of the end: 445 gives 450, and 100 stops at 200 + 29 = 229.
    const Case cases[] = {
        {"create to the right", std::nullopt, 100, {150, 200}, {10.0, 20.0}},
        {"create within the minimum width changes nothing", std::nullopt, 100, {110, 128}, {10.0, 10.0}},
        {"create at the minimum width", std::nullopt, 100, {129}, {10.0, 12.9}},
        {"create past the right end stops there", std::nullopt, 100, {width() + 80}, {10.0, right}},
        {"left of the anchor a point follows", std::nullopt, 300, {280, 250}, {25.0, 25.0}},
        {"back within the width of the moved anchor", std::nullopt, 300, {250, 270}, {25.0, 25.0}},
        {"the moved anchor starts the range", std::nullopt, 300, {250, 400}, {25.0, 40.0}},
        {"start marker stops a minimum width before the end", loop, 203, {300, 393}, {37.1, 40.0}},
        {"start marker stops at the left edge", loop, 203, {-150}, {0.0, 40.0}},
        {"start marker moves", loop, 203, {153}, {15.0, 40.0}},
        {"end marker stops at the right end", loop, 395, {width() + 200}, {20.0, right}},
        {"end marker stops a minimum width after the start", loop, 395, {100}, {20.0, 22.9}},
        {"end marker moves", loop, 395, {445}, {20.0, 45.0}},
    };

    for (const auto& c : cases)
    {
        viewState().selectedLoopBounds.set (
            c.before ? Optional<TimeRange> (seconds (c.before->first, c.before->second))
                     : Optional<TimeRange>());
        uitest::pump (5);
        dismissCallout();
        pressAt (onStrip (c.pressX));
        for (auto x : c.dragXs)
            dragTo (onStrip (x));
        // Released where the last move ended, so the release adds no movement of its own.
        releaseAt (onStrip (c.dragXs.back()));
        expectSelection (viewState().selectedLoopBounds.get(), c.after, c.name);
    }
}

TEST_F (LoopMarksTest, MarkersSitAtTheirTimesAndTheDraggedOneIsOutlined)
{
    // Looping has to be on here, since the end marker is otherwise drawn in the muted colour,
    // dragged or not.
    engineState().isLooping.set (true);
    select (20.0, 40.0);
    uitest::pump (5);
    EXPECT_EQ (impl().getStartMarker().getBounds(), juce::Rectangle<int> (200, 0, markerWidth, 18));
    // The end marker's right edge stands on its time, the start marker's left edge on its own, so
    // both lie inside the loop.
    EXPECT_EQ (impl().getEndMarker().getBounds(),
               juce::Rectangle<int> (400 - markerWidth, 0, markerWidth, 18));
    EXPECT_EQ (impl().getStartMarker().getFill().colour, colour (Appearance::Palette::alternateLaneColourId));
    EXPECT_EQ (impl().getEndMarker().getStrokeFill().colour,
               colour (Appearance::Palette::alternateLaneColourId));

    dismissCallout();
    pressAt (onStrip (395));
    dragTo (onStrip (420));
    // The dragged marker changes both fill and stroke, while the one standing still takes the
    // accent colour for its stroke.
    EXPECT_EQ (impl().getEndMarker().getFill().colour, colour (Appearance::Palette::accentColourId));
    EXPECT_EQ (impl().getEndMarker().getStrokeFill().colour, colour (Appearance::Palette::evenRowColourId));
    EXPECT_EQ (impl().getStartMarker().getStrokeFill().colour, colour (Appearance::Palette::accentColourId));
    releaseAt (onStrip (420));
    EXPECT_EQ (impl().getEndMarker().getFill().colour, colour (Appearance::Palette::alternateLaneColourId));
}

// The guides are children of the window's content, because the strip, only 18 pixels high, would
// clip a line that runs down the view. A null parent after the release shows that they were taken
// away.
TEST_F (LoopMarksTest, GuideLinesRunFromTheDraggedMarkerToTheViewsBottom)
{
    engineState().isLooping.set (true);
    select (20.0, 40.0);
    uitest::pump (5);
    auto& content = *window().getContentComponent();
    // The guide's bounds are in the content's coordinates, so the view's bottom is converted to
    // them before comparing.
    const int viewBottom =
        content.getLocalPoint (&loopView->view, juce::Point<int> (0, loopView->view.getHeight())).y;

    dismissCallout();
    pressAt (onStrip (203));
    dragTo (onStrip (250));
    auto& guide = impl().getStartGuide();
    ASSERT_EQ (guide.getParentComponent(), &content);
    // 9 is half the strip's height: the line begins at the middle of the marker.
    const auto top = content.getLocalPoint (&markers(), juce::Point<int> (impl().getStartMarker().getX(), 9));
    EXPECT_EQ (guide.getBounds(), juce::Rectangle<int> (top.x, top.y, 2, viewBottom - top.y));
    EXPECT_EQ (guide.findColour (ColoredBox::backgroundColourId),
               colour (Appearance::Palette::accentColourId));
    // Both ends show where they stand while either moves.
    EXPECT_EQ (impl().getEndGuide().getParentComponent(), &content);
    releaseAt (onStrip (250));
    EXPECT_EQ (guide.getParentComponent(), nullptr);
    EXPECT_EQ (impl().getEndGuide().getParentComponent(), nullptr);

    dismissCallout();
    // The first drag moved just the start, to 247 (250 less the grab offset of 3). The end marker
    // still covers 386–399, so 395 hits it.
    pressAt (onStrip (395));
    dragTo (onStrip (450));
    auto& endGuide = impl().getEndGuide();
    // The end's guide is flush with the marker's right edge, so being 2 pixels wide it starts at
    // 453; the start's guide begins at its marker's left edge.
    ASSERT_EQ (endGuide.getParentComponent(), &content);
    // Pressed at 395 on the end (400), dragged by 55: the end marker's right edge is at 455.
    EXPECT_EQ (endGuide.getX(), content.getLocalPoint (&markers(), juce::Point<int> (455 - 2, 0)).x);
    EXPECT_EQ (endGuide.getBottom(), viewBottom);
    releaseAt (onStrip (450));
}

// Looping is switched on after the drag without selecting the loop again, which shows that the
// dimming, highlight and timer follow the looping state by themselves.
TEST_F (LoopMarksTest, WithLoopingOffTheEndMarkerIsDimmedWithoutGuideOrHighlight)
{
    engineState().isLooping.set (false);
    select (20.0, 40.0);
    uitest::pump (5);
    EXPECT_EQ (impl().getEndMarker().getFill().colour, colour (Appearance::Palette::mutedColourId));
    EXPECT_FALSE (impl().getRangeHighlight().isVisible());
    // The timer drives the highlight's pulse, so it has nothing to do while the highlight is
    // hidden.
    EXPECT_FALSE (impl().isTimerRunning());

    dismissCallout();
    pressAt (onStrip (395));
    dragTo (onStrip (450));
    // The muted colour takes precedence over the drag's accent colour. The drag still moves the
    // end, and the highlight's width checked further down depends on that.
    EXPECT_EQ (impl().getEndMarker().getFill().colour, colour (Appearance::Palette::mutedColourId));
    EXPECT_EQ (impl().getEndGuide().getParentComponent(), nullptr);
    EXPECT_FALSE (impl().getRangeHighlight().isVisible());
    releaseAt (onStrip (450));

    // Looping on: the same loop is highlighted over its range and pulses.
    engineState().isLooping.set (true);
    uitest::pump (5);
    EXPECT_NE (impl().getEndMarker().getFill().colour, colour (Appearance::Palette::mutedColourId));
    EXPECT_TRUE (impl().getRangeHighlight().isVisible());
    EXPECT_EQ (impl().getRangeHighlight().getBounds(),
               juce::Rectangle<int> (200, 0, 255, 18)); // the end dragged by 55
    EXPECT_TRUE (impl().isTimerRunning());
}

// The colour depends on where the clock stands within its second and not on how many callbacks
// have run, so the cases may jump back in time.
TEST_F (LoopMarksTest, TheHighlightPulsesOnceASecond)
{
    engineState().isLooping.set (true);
    select (20.0, 40.0);
    uitest::pump (5);
    ASSERT_TRUE (impl().isTimerRunning());
    const auto full = colour (Appearance::Palette::selectionColourId);

    struct Case
    {
        juce::int64 clock;
        // The distance from the half second divided by 500 ms: 250 ms gives 250 / 500 = 0.5, and
        // 900 ms gives 400 / 500 = 0.8.
        float towardsTransparent;
    };
    // Fully visible half-way through each second, transparent at its turn.
    const Case cases[] = {
        {1000500, 0.0f}, {1000000, 1.0f}, {1000250, 0.5f}, {1000750, 0.5f}, {1000900, 0.8f}};
    for (const auto& c : cases)
    {
        // The clock is set and the callback called by hand, so nothing has to wait. No pump runs
        // inside the loop, so the timer's own callback cannot change the colour before the check.
        clockMs = c.clock;
        impl().timerCallback();
        EXPECT_EQ (impl().getRangeHighlight().findColour (ColoredBox::backgroundColourId),
                   full.interpolatedWith (juce::Colours::transparentBlack, c.towardsTransparent))
            << c.clock;
    }

    // Without a range the highlight gets its colour back and the pulse stops.
    viewState().selectedLoopBounds.set ({});
    uitest::pump (5);
    EXPECT_FALSE (impl().isTimerRunning());
    EXPECT_FALSE (impl().getRangeHighlight().isVisible());
}

TEST_F (LoopMarksTest, LabelsShowTheirTimesOnlyWhileHoveredOrDragged)
{
    auto& content = *window().getContentComponent();
    // The labels lie in the window's content; converting back lets the cases give positions in
    // strip pixels.
    const auto labelX = [&] (juce::Label& label)
    { return markers().getLocalPoint (&content, label.getPosition()).x; };

    struct Case
    {
        const char* name;
        std::optional<std::pair<double, double>> selection; // none: the visible range is shown
        // The start position has its own label when it differs from the loop start: 30.4 against
        // 20.0 shows it, 20.0 against 20.0 hides it.
        double startPosition, loopStart;
        const char *startText, *endText;
        // Beside a loop the labels keep 3 pixels of distance and take 50 for themselves: 20 s
        // gives 200 − 53 = 147, and 40 s gives 400 + 3 = 403.
        int startX, endX;              // in the strip
        const char* startPositionText; // null: hidden
    };
    // The cases hold raw pointers into this string's text, so it must stay alive and unchanged as
    // long as they are used.
    const auto rightText = TemporaryLoopMarkers::formatTime (0.1 * width());
    const Case cases[] = {
        {"the visible range inside the edges", std::nullopt, 0.0, 0.0, "00:00", rightText.toRawUTF8(), 0,
         width() - 50, nullptr},
        {"a loop outside its markers", std::make_pair (20.0, 40.0), 20.0, 20.0, "00:20", "00:40", 200 - 53,
         403, nullptr},
        {"times round as a whole", std::make_pair (59.6, 75.0), 59.6, 59.6, "01:00", "01:15", 596 - 53, 753,
         nullptr},
        {"a start position apart from the loop start", std::make_pair (20.0, 40.0), 30.4, 20.0, "00:20",
         "00:40", 147, 403, "00:30"},
        {"a point shows the visible range", std::make_pair (30.0, 30.0), 30.0, 0.0, "00:00",
         rightText.toRawUTF8(), 0, width() - 50, "00:30"},
    };

    moveTo (onStrip (700));
    for (const auto& c : cases)
    {
        viewState().selectedLoopBounds.set (
            c.selection ? Optional<TimeRange> (seconds (c.selection->first, c.selection->second))
                        : Optional<TimeRange>());
        engineState().startPosition.set (juce::RelativeTime (c.startPosition));
        engineState().loopBounds.set (
            {juce::RelativeTime (c.loopStart), juce::RelativeTime (c.loopStart + 10.0)});
        uitest::pump (10);
        dismissCallout();
        // Leaving the strip and coming back gives each case a fresh hover after the callout was
        // dismissed.
        moveTo (window().getLocalPoint (&loopView->view, juce::Point<int> (700, 40)).toFloat());
        moveTo (onStrip (700));

        auto& start = impl().getStartLabel();
        auto& end = impl().getEndLabel();
        auto& startPosition = impl().getStartPositionLabel();
        // labelX() converts from the content's space, so the positions below mean something only
        // if the content is the parent.
        ASSERT_EQ (start.getParentComponent(), &content) << c.name;
        EXPECT_TRUE (start.isVisible()) << c.name;
        EXPECT_TRUE (end.isVisible()) << c.name;
        EXPECT_EQ (start.getText(), c.startText) << c.name;
        EXPECT_EQ (end.getText(), c.endText) << c.name;
        EXPECT_EQ (labelX (start), c.startX) << c.name;
        EXPECT_EQ (labelX (end), c.endX) << c.name;
        EXPECT_EQ (start.getHeight(), 18) << c.name;
        EXPECT_EQ (startPosition.isVisible(), c.startPositionText != nullptr) << c.name;
        if (c.startPositionText != nullptr)
        {
            EXPECT_EQ (startPosition.getText(), c.startPositionText) << c.name;
            EXPECT_EQ (labelX (startPosition), juce::roundToInt (c.startPosition * 10.0) - 53) << c.name;
        }
    }

    // Off the strip (over the view below it) the labels go; a drag keeps them and hides the start position.
    moveTo (window().getLocalPoint (&loopView->view, juce::Point<int> (700, 40)).toFloat());
    EXPECT_FALSE (impl().getStartLabel().isVisible());
    EXPECT_FALSE (impl().getEndLabel().isVisible());
    EXPECT_FALSE (impl().getStartPositionLabel().isVisible());

    select (20.0, 40.0);
    // Apart from the loop start, so a mere hover would show this label; that it is hidden below is
    // due to the drag.
    engineState().startPosition.set (juce::RelativeTime (30.0));
    uitest::pump (10);
    dismissCallout();
    pressAt (onStrip (395));
    dragTo (onStrip (500));
    // The pointer leaves the strip with the button held. A hover would lose its labels here, a
    // drag must not.
    dragTo (window().getLocalPoint (&loopView->view, juce::Point<int> (600, 40)).toFloat());
    Vendrall::testing::keepScreenshot (uitest::render (*window().getContentComponent()),
                                       "loop-marks-dragging.png");
    EXPECT_TRUE (impl().getStartLabel().isVisible());
    EXPECT_EQ (impl().getEndLabel().getText(), "01:00");
    EXPECT_FALSE (impl().getStartPositionLabel().isVisible());
    releaseAt (window().getLocalPoint (&loopView->view, juce::Point<int> (600, 40)).toFloat());
}

// Times are rounded to whole seconds before being split, so 59.6 gives "01:00" and not "00:60".
// Hours appear from 3600 s on, without padding: 3725 = 3600 + 2 × 60 + 5 gives "1:02:05".
TEST_F (LoopMarksTest, TimeTexts)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{0.0, "00:00"},      {0.4, "00:00"},      {59.4, "00:59"},
                          {59.6, "01:00"},     {75.0, "01:15"},     {599.5, "10:00"},
                          {3599.6, "1:00:00"}, {3725.0, "1:02:05"}, {36000.0, "10:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ (TemporaryLoopMarkers::formatTime (c.seconds), c.text) << c.seconds;
}

TEST_F (LoopMarksTest, TheCursorShowsWhereALoopWouldStartOrThatAMarkerMoves)
{
    // Nothing is selected yet, so a press here would begin a range. The cursor for that is a
    // custom one and is checked by ruling out two standard ones.
    moveTo (onStrip (300));
    const auto plain = markers().getMouseCursor();
    EXPECT_NE (plain, juce::MouseCursor (juce::MouseCursor::NormalCursor)); // the start-marker cursor
    EXPECT_NE (plain, juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    select (20.0, 40.0);
    uitest::pump (5);
    dismissCallout();
    moveTo (onStrip (398));
    EXPECT_EQ (markers().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    // Inside the loop but on no marker: a click would clear the loop instead of starting one,
    // hence the normal cursor.
    moveTo (onStrip (300));
    EXPECT_EQ (markers().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
