#include "BeatMarks.h"

#include "MainViewTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
namespace MT = MusicTheory;

constexpr int width = 1000;
constexpr double bpm = 120.0; // a quarter every 0.5 s

/** How many multiples of the step lie strictly inside (0, end): the grid points a range from 0 shows. */
int multiplesInside (double step, double end)
{
    return static_cast<int> (std::ceil (end / step - 1e-9)) - 1;
}

/** The range length from 0 that makes a beat (a quarter, 0.5 s) this many pixels wide. */
double rangeForBeatWidth (double pixelsPerBeat)
{
    return 0.5 * width / pixelsPerBeat;
}

struct BeatMarksTest : testing::MainViewTest
{
    std::unique_ptr<uitest::TestWindow> window;
    std::unique_ptr<BeatMarks> marks;

    void make (BeatMarks::Options options, int height = 40)
    {
        marks = std::make_unique<BeatMarks> (*application, options);
        window = std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (100, 100, width, height));
        window->addAndMakeVisible (*marks);
        marks->setBounds (0, 0, width, height);
    }

    /** The placed marks, left to right. */
    std::vector<juce::Rectangle<int>> markBounds() const
    {
        std::vector<juce::Rectangle<int>> result;
        for (const auto& mark : marks->getMarks())
            result.push_back (mark.bounds);
        EXPECT_TRUE (std::is_sorted (result.begin(), result.end(),
                                     [] (auto& a, auto& b) { return a.getX() < b.getX(); }));
        EXPECT_TRUE (std::all_of (result.begin(), result.end(), [] (auto& m) { return m.getWidth() == 1; }));
        return result;
    }

    std::vector<BeatMarks::BarNumberLabel*> visibleLabels() const
    {
        std::vector<BeatMarks::BarNumberLabel*> result;
        for (auto* child : marks->getChildren())
            if (auto* label = dynamic_cast<BeatMarks::BarNumberLabel*> (child);
                label != nullptr && label->isVisible())
                result.push_back (label);
        return result;
    }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }
};

TEST_F (BeatMarksTest, EachKindOfMarkAppearsAboveItsThreshold)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 60);
    make ({});

    struct Case
    {
        double pixelsPerBeat;
        double shownStep; // the finest grid step drawn, in seconds
    };
    // Quarters above 6 pixels a beat, eighths above 12 (1.5 times their note division).
    const Case cases[] = {{5.9, 2.0}, {6.1, 0.5}, {11.9, 0.5}, {12.1, 0.25}, {40.0, 0.25}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pixelsPerBeat);
        const double end = rangeForBeatWidth (c.pixelsPerBeat);
        showRange (0.0, end);
        EXPECT_EQ (static_cast<int> (markBounds().size()), multiplesInside (c.shownStep, end));
    }
}

TEST_F (BeatMarksTest, ASixEightSongDrawsItsEighthsAsQuartersAboveTheEighthsThreshold)
{
    makeSong (bpm, MT::TimeSignature (6, MT::NoteValue::eighth()), 60);
    make ({true, false, false}, 40);

    showRange (0.0, rangeForBeatWidth (12.1));
    const auto all = markBounds();
    EXPECT_EQ (static_cast<int> (all.size()), multiplesInside (0.25, rangeForBeatWidth (12.1)));
    for (const auto& mark : all)
    {
        const bool isBarLine = mark.getY() < 0;
        if (!isBarLine)
        {
            // A quarter's height: the bottom half of the area.
            EXPECT_EQ (mark.getY(), 20);
            EXPECT_EQ (mark.getHeight(), 20);
        }
    }

    showRange (0.0, rangeForBeatWidth (11.9));
    const auto fewer = markBounds();
    EXPECT_LT (fewer.size(), static_cast<size_t> (multiplesInside (0.25, rangeForBeatWidth (11.9))));
    EXPECT_GE (fewer.size(), static_cast<size_t> (multiplesInside (1.5, rangeForBeatWidth (11.9))));
}

TEST_F (BeatMarksTest, WithBarNumbersMarksCoverTheBottomFractionOfTheirKind)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 4);
    make ({true, false, false}, 40);
    showRange (0.0, 4.0); // 125 pixels a beat: every eighth shows

    std::map<int, std::pair<int, int>> byX; // x -> (top, height)
    for (const auto& mark : markBounds())
        byX[mark.getX()] = {mark.getY(), mark.getHeight()};

    struct Case
    {
        double time;
        int top, height; // round ((1 - f) * 40), round (f * 40), f = 1 / division + 1/4, halves to even
    };
    const Case cases[] = {
        {2.0, -10, 50}, // bar line
        {2.5, 20, 20},  // quarter
        {2.25, 25, 15}, // eighth
        {3.75, 25, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        const int x = juce::roundToInt (c.time / 4.0 * width);
        ASSERT_EQ (byX.count (x), 1u);
        EXPECT_EQ (byX[x], std::make_pair (c.top, c.height));
    }
}

TEST_F (BeatMarksTest, TheBarLineAtOrLeftOfTheEdgeIsNotDrawnButItsNumberIs)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 8);
    file().getAnalysis().beats.firstBarNumber.set (5);
    make ({true, false, false}, 40);

    showRange (2.5, 6.5); // bars at 2 (x = -125), 4 (x = 375) and 6 (x = 875)
    const auto labels = visibleLabels();
    ASSERT_EQ (labels.size(), 3u);
    std::map<int, juce::Rectangle<int>> byNumber;
    for (auto* label : labels)
        byNumber[label->getBarNumber()] = label->getBounds();
    EXPECT_EQ (byNumber[6], juce::Rectangle<int> (-125, 0, 500, 40)); // the second bar, from its own line
    EXPECT_EQ (byNumber[7], juce::Rectangle<int> (375, 0, 500, 40));
    EXPECT_EQ (byNumber[8], juce::Rectangle<int> (875, 0, 125, 40));

    // Marks of the beats before the first shown bar line are placed; that line itself is not.
    const auto bounds = markBounds();
    EXPECT_TRUE (std::none_of (bounds.begin(), bounds.end(), [] (auto& m) { return m.getX() == -125; }));
    EXPECT_TRUE (std::any_of (bounds.begin(), bounds.end(), [] (auto& m) { return m.getX() == 375; }));
}

TEST_F (BeatMarksTest, LabelsHideWhenABarIsTooNarrowForItsNumber)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 200);
    make ({true, false, false}, 40);

    showRange (0.0, 20.0); // 25 pixels a beat: a bar of 100 pixels
    EXPECT_FALSE (visibleLabels().empty());

    showRange (0.0, 400.0); // 1.25 pixels a beat: 5 pixels a bar, narrower than "100"
    EXPECT_TRUE (visibleLabels().empty());
}

TEST_F (BeatMarksTest, ShadingAlternatesAndCoversTheTimeBeforeTheFirstBar)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 4, 3.0);
    make ({false, false, true}, 40);
    showRange (0.0, 10.0); // bars from 3 s, 2 s each: 100 pixels a second

    const auto image = uitest::render (*marks);
    struct Probe
    {
        double time;
        int colourId;
    };
    const Probe probes[] = {
        {1.0, Appearance::Palette::oddRowColourId},  // before the first bar
        {4.0, Appearance::Palette::evenRowColourId}, // bar 0
        {6.0, Appearance::Palette::oddRowColourId},  // bar 1
        {8.0, Appearance::Palette::evenRowColourId}, // bar 2
    };
    for (const auto& p : probes)
    {
        SCOPED_TRACE (p.time);
        // Between marks: an eighth mark sits every 25 pixels.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (p.time * 100.0) + 12, 20), colour (p.colourId));
    }

    // After a jump that puts bar 2 at the left edge, the time before the first bar is out of view: its
    // cover must not stay where it was.
    showRange (7.0, 17.0);
    EXPECT_EQ (uitest::render (*marks).getPixelAt (112, 20), colour (Appearance::Palette::evenRowColourId));
}

TEST_F (BeatMarksTest, AnEmptyRangeShowsNothingAndTheSameFixedRangeUpdatesOnce)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 8);
    make ({true, true, true}, 40);
    showRange (3.0, 3.0);
    const auto showsNothing = [this]
    {
        // Neither the shading nor the base line, below the 36-pixel area of a time line, is drawn.
        const auto image = uitest::render (*marks);
        return marks->getMarks().empty() && visibleLabels().empty() &&
               image.getPixelAt (500, 20).isTransparent() && image.getPixelAt (500, 36).isTransparent();
    };
    EXPECT_TRUE (showsNothing());

    const juce::Range<juce::RelativeTime> range (juce::RelativeTime (0.0), juce::RelativeTime (8.0));
    marks->setTimeRange (range, false);
    ASSERT_FALSE (marks->getMarks().empty());
    EXPECT_FALSE (visibleLabels().empty());

    // A new bar colour shows only when the marks are placed again: the same range must not place them.
    const auto otherColour = colour (Appearance::Palette::barLineColourId).contrasting();
    const auto barLinesInOtherColour = [&]
    {
        const auto& all = marks->getMarks();
        return std::count_if (all.begin(), all.end(), [&] (auto& m) { return m.colour == otherColour; });
    };
    ASSERT_EQ (barLinesInOtherColour(), 0);
    marks->setColour (Appearance::Palette::barLineColourId, otherColour);
    marks->setTimeRange (range, false);
    EXPECT_EQ (barLinesInOtherColour(), 0);
    marks->setTimeRange ({juce::RelativeTime (0.0), juce::RelativeTime (8.5)}, false);
    EXPECT_EQ (barLinesInOtherColour(), 4); // the bar lines at 2, 4, 6 and 8 s

    // A fixed range no longer follows the view state, until told to again.
    showRange (5.0, 5.0);
    EXPECT_FALSE (marks->getMarks().empty());
    marks->setFollowsViewState (true);
    marks->resized();
    EXPECT_TRUE (showsNothing());
}

TEST_F (BeatMarksTest, ASongWithoutATempoShowsBarLinesOnly)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 8);
    file().getAnalysis().tempo.set (Model::Tempo (0.0));
    make ({true, true, false}, 40);
    showRange (0.0, 16.0);
    EXPECT_EQ (static_cast<int> (markBounds().size()), multiplesInside (2.0, 16.0));
}

TEST_F (BeatMarksTest, ListenersHearMouseUpsNewestFirstAndCorrectionModeHalvesTheOpacity)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 8);
    make ({}, 40);
    showRange (10.0, 20.0);

    std::vector<std::pair<char, double>> heard;
    struct Recorder : BeatMarks::Listener
    {
        Recorder (char n, std::vector<std::pair<char, double>>& h) : name (n), log (h) {}
        void timeClicked (juce::Component&, juce::RelativeTime time) override
        {
            log.emplace_back (name, time.inSeconds());
        }
        char name;
        std::vector<std::pair<char, double>>& log;
    } a{'A', heard}, b{'B', heard};

    bool interceptsClicks = false, ignored = false;
    marks->getInterceptsMouseClicks (interceptsClicks, ignored);
    EXPECT_FALSE (interceptsClicks);
    marks->addListener (&a);
    marks->addListener (&b);
    marks->addListener (&a);
    marks->getInterceptsMouseClicks (interceptsClicks, ignored);
    EXPECT_TRUE (interceptsClicks);

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    uitest::pump();
    uitest::moveTo (*peer, {500.0f, 20.0f});
    uitest::click (*peer, {500.0f, 20.0f}); // on the mark of the beat at 15 s
    uitest::click (*peer, {30.0f, 20.0f});  // near the left edge: the range start
    EXPECT_EQ (heard,
               (std::vector<std::pair<char, double>>{{'B', 15.0}, {'A', 15.0}, {'B', 10.0}, {'A', 10.0}}));

    marks->removeListener (&a);
    marks->removeListener (&b);
    marks->getInterceptsMouseClicks (interceptsClicks, ignored);
    EXPECT_FALSE (interceptsClicks);

    file().getEditState().isInCorrectionMode.set (true);
    EXPECT_NEAR (marks->getAlpha(), 0.5f, 1.0f / 255.0f); // kept as a byte
    file().getEditState().isInCorrectionMode.set (false);
    EXPECT_FLOAT_EQ (marks->getAlpha(), 1.0f);
}

TEST_F (BeatMarksTest, ATimeLineHasItsBaseLineAndPreferredHeight)
{
    makeSong (bpm, MT::TimeSignature::fourFour(), 4);
    make ({true, true, false}, 22);
    EXPECT_EQ (marks->getPreferredHeight(), 22);
    showRange (0.0, 8.0);

    const auto image = uitest::render (*marks);
    EXPECT_EQ (
        image.getPixelAt (300, 18),
        colour (Appearance::Palette::subdivisionLineColourId)); // the base line below the 18-pixel area
    // Below it a shadow, darkest at its top.
    EXPECT_GT (image.getPixelAt (300, 19).getAlpha(), image.getPixelAt (300, 21).getAlpha());
    EXPECT_GT (image.getPixelAt (300, 21).getAlpha(), 0);
    // Every mark stands on the bottom of the 18-pixel area, above the base line, drawn in its colour.
    ASSERT_FALSE (marks->getMarks().empty());
    for (const auto& mark : marks->getMarks())
    {
        EXPECT_EQ (mark.bounds.getBottom(), 18);
        EXPECT_EQ (image.getPixelAt (mark.bounds.getX(), 17), mark.colour);
    }

    BeatMarks plain (*application, {});
    EXPECT_EQ (plain.getPreferredHeight(), 18);
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
