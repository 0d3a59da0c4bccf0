#include "Spinner.h"

#include <ui/testing/UiTestSupport.h>

#include <vector>

namespace
{

using namespace ostrel::uitest;
using ostrel::Spinner;

struct RecordingSpinner : Spinner
{
    void selectedIndexChanged (int newIndex) override { told.push_back (newIndex); }
    std::vector<int> told;
};

/**
    A spinner of four items (ids 11 to 14) and rows of 20 pixels in a window. Events go through the
    window's peer with chosen time stamps; the real pointer is left alone, since nothing here reads it.
*/
struct SpinnerWindow : GuiTest
{
    static constexpr float left = 50.0f, top = 40.0f;

    TestWindow window{{100, 100, 300, 200}};
    RecordingSpinner spinner;
    juce::int64 time = juce::Time::currentTimeMillis();

    SpinnerWindow()
    {
        for (int i = 0; i < 4; ++i)
            spinner.addItem ({11 + i, "Item " + juce::String (i)});
        spinner.setBounds ((int)left, (int)top, 100, 60);
        window.addAndMakeVisible (spinner);
        pump();
    }

    juce::Component& labels() { return *spinner.getChildComponent (0); }

    void send (juce::Point<float> inSpinner, juce::ModifierKeys mods)
    {
        window.peer().handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, inSpinner + juce::Point{left, top}, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 10);
    }

    void clickAt (float y)
    {
        send ({50.0f, y}, {});
        send ({50.0f, y}, juce::ModifierKeys::leftButtonModifier);
        send ({50.0f, y}, {});
        pump (5);
    }

    /** Press in the middle row, move by dy, release. */
    void dragBy (float dy)
    {
        send ({50.0f, 30.0f}, {});
        send ({50.0f, 30.0f}, juce::ModifierKeys::leftButtonModifier);
        send ({50.0f, 30.0f + dy / 2.0f}, juce::ModifierKeys::leftButtonModifier);
        send ({50.0f, 30.0f + dy}, juce::ModifierKeys::leftButtonModifier);
        send ({50.0f, 30.0f + dy}, {});
        pump (5);
    }

    void wheel (float deltaY, juce::int64 stamp, bool inertial = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isInertial = inertial;
        window.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                        {left + 50.0f, top + 30.0f}, stamp, details);
        pump (5);
    }

    /** Waits for the slide to end (timers are late on a busy machine). */
    bool waitForLabelsAt (juce::Rectangle<int> expected)
    {
        return pumpUntil ([&] { return labels().getBounds() == expected; });
    }
};

TEST_F (SpinnerWindow, RowsSitAroundTheSelectionAndSlideToANewOne)
{
    ASSERT_TRUE (hasDisplay);
    // Four items and two blank rows of 20 px; the selected row is the middle one.
    EXPECT_EQ (labels().getBounds(), juce::Rectangle<int> (0, 0, 100, 120));

    spinner.setSelectedItemId (13);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
    EXPECT_EQ (spinner.getSelectedItem().text, "Item 2");
    EXPECT_EQ (spinner.told, std::vector<int>{2});
    EXPECT_TRUE (waitForLabelsAt ({0, -40, 100, 120}));

    // A resize places the rows at once, from the new row height (70 / 3 = 23).
    spinner.setSize (100, 70);
    EXPECT_EQ (labels().getBounds(), juce::Rectangle<int> (0, -46, 100, 138));

    spinner.setSelectedItemId (99); // unknown: ignored
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
    EXPECT_EQ (spinner.told, std::vector<int>{2});
    EXPECT_EQ (spinner.getItem (4).id, -1);
    EXPECT_EQ (spinner.getItem (-1).text, "");
}

TEST_F (SpinnerWindow, ClicksOnTheOuterRowsStepOnceAndClampSilently)
{
    ASSERT_TRUE (hasDisplay);
    clickAt (10.0f); // upper row at the first item
    EXPECT_EQ (spinner.getSelectedIndex(), 0);
    EXPECT_TRUE (spinner.told.empty());

    clickAt (50.0f); // lower row
    clickAt (30.0f); // middle row: no change
    clickAt (59.0f);
    EXPECT_EQ (spinner.told, (std::vector<int>{1, 2}));
    clickAt (0.0f); // upper row steps back
    EXPECT_EQ (spinner.told, (std::vector<int>{1, 2, 1}));
    EXPECT_TRUE (waitForLabelsAt ({0, -20, 100, 120}));
}

TEST_F (SpinnerWindow, DragsCountRowsFromTheLastReleaseRoundingHalvesToEven)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        float dy;
        int expected;
    };
    // From index 1 with rows of 20 px: 1.5 rows rounds to 2, 2.5 rows also to 2, 0.5 rows to 0.
    const Case cases[] = {{-30.0f, 3}, {-50.0f, 3}, {-10.0f, 1}, {-11.0f, 2},
                          {20.0f, 0},  {90.0f, 0},  {-200.0f, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dy);
        spinner.setSelectedIndex (1);
        clickAt (30.0f); // a release: the drag base becomes 1
        dragBy (c.dy);
        EXPECT_EQ (spinner.getSelectedIndex(), c.expected);
    }
}

TEST_F (SpinnerWindow, WheelStepsOncePerTimeStampAndIgnoresInertia)
{
    ASSERT_TRUE (hasDisplay);
    const auto stamp = juce::Time::currentTimeMillis();
    // Each unit of wheel travel moves 0.3 x 4 / 3 = 0.4 of the way: index round (3 x 0.4) = 1.
    wheel (1.0f, stamp);
    wheel (1.0f, stamp);
    EXPECT_EQ (spinner.told, std::vector<int>{1});
    wheel (1.0f, stamp + 50, true);
    EXPECT_EQ (spinner.told, std::vector<int>{1});
    wheel (1.0f, stamp + 100); // 0.8 of the way: round (2.4) = 2
    wheel (1.0f, stamp + 150); // clamped at the end
    wheel (1.0f, stamp + 200); // already at the end: nothing
    EXPECT_EQ (spinner.told, (std::vector<int>{1, 2, 3}));
    wheel (-0.5f, stamp + 250); // 0.8: index 2
    EXPECT_EQ (spinner.getSelectedIndex(), 2);

    // A drag after a wheel step counts from it.
    dragBy (-20.0f);
    EXPECT_EQ (spinner.getSelectedIndex(), 3);
}

TEST_F (SpinnerWindow, ADragAfterSelectingByIdCountsFromTheLastReleaseOrWheelStep)
{
    ASSERT_TRUE (hasDisplay);
    clickAt (50.0f); // release at index 1
    spinner.setSelectedItemId (14);
    EXPECT_EQ (spinner.getSelectedIndex(), 3);
    dragBy (-20.0f); // one row up from the base 1, not from 3
    EXPECT_EQ (spinner.getSelectedIndex(), 2);

    spinner.setSelectedIndex (0);
    wheel (0.75f, juce::Time::currentTimeMillis()); // wheel step from position 2/3: 0.97, index 3
    EXPECT_EQ (spinner.getSelectedIndex(), 3);
    spinner.setSelectedItemId (11);
    dragBy (20.0f); // one row down from the wheel step's 3
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
}

TEST_F (SpinnerWindow, RowsArePaintedFromTheBlankRowAboveToTheBlankRowBelow)
{
    ASSERT_TRUE (hasDisplay);
    struct Painting : Spinner
    {
        void paintItem (juce::Graphics&, juce::Rectangle<int> area, int index) override
        {
            rows.push_back ({index, area});
        }
        std::vector<std::pair<int, juce::Rectangle<int>>> rows;
    } painting;
    painting.addItem ({1, "a"});
    painting.addItem ({2, "b"});
    painting.setSize (80, 61); // rows of 20, the spare pixel dropped
    render (painting);
    const std::vector<std::pair<int, juce::Rectangle<int>>> expected{
        {-1, {0, 0, 80, 20}}, {0, {0, 20, 80, 20}}, {1, {0, 40, 80, 20}}, {2, {0, 60, 80, 20}}};
    EXPECT_EQ (painting.rows, expected);

    // The base draws the frame and the item texts in black: the middle row shows "a" in ink.
    Spinner plain;
    plain.addItem ({1, "WWW"});
    plain.setSize (90, 60);
    const auto image = render (plain);
    EXPECT_EQ (image.getPixelAt (0, 30).getARGB(), juce::Colours::black.getARGB());
    int ink = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 1; x < 89; ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (ink, 20);
    for (int x = 1; x < 89; ++x)
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha(), 0) << x; // blank row above
}

TEST_F (SpinnerWindow, SpinnersWithFewerThanTwoItemsNeverDivideByZero)
{
    ASSERT_TRUE (hasDisplay);
    RecordingSpinner empty;
    empty.setBounds (200, 40, 60, 60);
    window.addAndMakeVisible (empty);
    const auto inEmpty = [this] (float x, float y, juce::ModifierKeys mods)
    {
        window.peer().handleMouseEvent (
            juce::MouseInputSource::InputSourceType::mouse, {200.0f + x, 40.0f + y}, mods,
            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 10);
    };
    inEmpty (30, 50, {});
    inEmpty (30, 50, juce::ModifierKeys::leftButtonModifier);
    inEmpty (30, 10, juce::ModifierKeys::leftButtonModifier);
    inEmpty (30, 10, {});
    EXPECT_TRUE (empty.told.empty());
    EXPECT_EQ (empty.getSelectedItem().id, -1);

    // One item: releases and the wheel leave the position at 0, so once there are more items the
    // wheel starts from the top.
    empty.addItem ({5, "only"});
    inEmpty (30, 50, {});
    inEmpty (30, 50, juce::ModifierKeys::leftButtonModifier);
    inEmpty (30, 50, {});
    window.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {230.0f, 70.0f},
                                    time += 10, juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    EXPECT_TRUE (empty.told.empty());
    for (int id : {6, 7, 8})
        empty.addItem ({id, {}});
    window.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, {230.0f, 70.0f},
                                    time += 10, juce::MouseWheelDetails{0.0f, 1.0f, false, false, false});
    EXPECT_EQ (empty.told, std::vector<int>{1});
}

} // namespace
