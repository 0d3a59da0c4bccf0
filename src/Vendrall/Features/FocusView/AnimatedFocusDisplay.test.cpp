#include "AnimatedFocusDisplay.h"

#include "FocusViewTestSupport.h"

#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>

#include <future>
#include <thread>

namespace ostrel::Vendrall::Features::FocusView
{
namespace
{
using Model::FocusState;
using MusicTheory::Frequency;
using testing::FocusDisplayTest;

/** Where the display puts a frequency, from the formula: 50 Hz at the bottom, 8000 Hz at the top. */
double yOf (double hz, int height = FocusDisplayTest::height)
{
    return height * (1.0 - std::log (hz / 50.0) / std::log (8000.0 / 50.0));
}

/** The frequency the display puts at y. */
double hzAt (double y, int height = FocusDisplayTest::height)
{
    return 50.0 * std::pow (160.0, 1.0 - y / height);
}

juce::Colour dim (juce::Colour c, int alpha)
{
    return c.overlaidWith (juce::Colours::black.withAlpha (static_cast<juce::uint8> (alpha)));
}

// Within 2 levels: blending rounds each channel once or twice.
#define EXPECT_COLOUR(actual, expected)                                                                      \
    EXPECT_LE (uitest::colourDistance ((actual), (expected)), 2)                                             \
        << (actual).toDisplayString (true) << " vs " << (expected).toDisplayString (true)

TEST_F (FocusDisplayTest, MapsFiftyToEightThousandHertzOverItsHeight)
{
    EXPECT_EQ (display->getPositionRange(), juce::Range<int> (0, height));
    EXPECT_EQ (display->getFrequencyRange().getStart().getHz(), 50.0);
    EXPECT_EQ (display->getFrequencyRange().getEnd().getHz(), 8000.0);
    EXPECT_NEAR (display->getPositionOfFrequency (Frequency (8000.0)), 0.0, 1e-9);
    EXPECT_NEAR (display->getPositionOfFrequency (Frequency (50.0)), height, 1e-9);
    EXPECT_NEAR (display->getPositionOfFrequency (Frequency (1000.0)), yOf (1000.0), 1e-9);

    file().getAnalysis().tuningFrequency.set (Frequency (432.0));
    EXPECT_EQ (display->getTuningFrequency().getHz(), 432.0);

    display->setSize (width, 0);
    EXPECT_EQ (display->getPositionRange(), juce::Range<int> (0, 0));
    EXPECT_EQ (display->getRoundedPositionOfFrequency (Frequency (1000.0)), 0);
}

TEST_F (FocusDisplayTest, ShadesWhatTheFocusRemovesAndOutlinesTheSelection)
{
    const juce::Rectangle<int> selection (40, 30, 80, 50);
    const auto bg = background;
    struct Case
    {
        const char* name;
        FocusState state;
        bool notBypassed;
        juce::Rectangle<int> selection;
        juce::Colour inside, outside, edge; // edge: on the outline's left side
    };
    const std::vector<Case> cases = {
        {"disabled", FocusState::disabled, true, selection, bg, bg, bg},
        {"enabled", FocusState::enabled, true, selection, bg, dim (bg, 153), outline},
        {"inverted", FocusState::enabledInverted, true, selection, dim (bg, 230), bg,
         dim (bg, 230).overlaidWith (outline.withAlpha (static_cast<juce::uint8> (128)))},
        {"enabled, bypassed", FocusState::enabled, false, selection, dim (bg, 153), dim (bg, 153), outline},
        {"inverted, bypassed", FocusState::enabledInverted, false, selection, dim (bg, 153), dim (bg, 153),
         dim (bg, 153).overlaidWith (outline.withAlpha (static_cast<juce::uint8> (128)))},
        {"enabled without a selection", FocusState::enabled, true, {}, bg, bg, bg},
        {"enabled, selection without width", FocusState::enabled, true, {40, 30, 0, 50}, bg, bg, bg},
        {"inverted, selection without height",
         FocusState::enabledInverted,
         true,
         {40, 30, 80, 0},
         bg,
         bg,
         bg},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        focus().state.set (c.state);
        focus().isNotBypassed.set (c.notBypassed);
        display->setSelection (c.selection);
        EXPECT_EQ (display->getSelection(), c.selection);
        const auto image = uitest::render (*display);

        EXPECT_COLOUR (image.getPixelAt (80, 55), c.inside);
        // Above, below, left and right of the selection, and the corners.
        for (auto p : {juce::Point<int> (80, 10), {80, 100}, {20, 55}, {150, 55}, {5, 5}, {195, 115}})
            EXPECT_COLOUR (image.getPixelAt (p.x, p.y), c.outside) << p.toString();
        // The 2-px outline runs inside the selection's edge.
        EXPECT_COLOUR (image.getPixelAt (40, 55), c.edge);
        EXPECT_COLOUR (image.getPixelAt (41, 55), c.edge);
        EXPECT_COLOUR (image.getPixelAt (42, 55), c.inside);
    }
}

TEST_F (FocusDisplayTest, InTheApplicationsColoursEachFocusStateShowsItsSelection)
{
    for (int id : {AnimatedFocusDisplay::backgroundColourId, AnimatedFocusDisplay::gridColourId,
                   AnimatedFocusDisplay::outlineColourId})
        display->removeColour (id);
    const auto schemeOutline = lookAndFeel.findColour (AnimatedFocusDisplay::outlineColourId);
    display->setSelection ({40, 30, 80, 50});
    struct Case
    {
        const char* file;
        FocusState state;
        bool notBypassed;
    };
    for (const auto& c : {Case{"focus-disabled.png", FocusState::disabled, true},
                          Case{"focus-enabled.png", FocusState::enabled, true},
                          Case{"focus-inverted.png", FocusState::enabledInverted, true},
                          Case{"focus-bypassed.png", FocusState::enabled, false}})
    {
        SCOPED_TRACE (c.file);
        focus().state.set (c.state);
        focus().isNotBypassed.set (c.notBypassed);
        const auto image = uitest::render (*display);
        testing::keepScreenshot (image, c.file);
        const auto edge = image.getPixelAt (40, 55);
        if (c.state == FocusState::disabled)
            EXPECT_EQ (edge, lookAndFeel.findColour (AnimatedFocusDisplay::backgroundColourId));
        else if (c.state == FocusState::enabled)
            EXPECT_EQ (edge, schemeOutline);
        else
            EXPECT_LE (uitest::colourDistance (edge, schemeOutline), 160); // half the outline over the shade
    }
}

TEST_F (FocusDisplayTest, BrightensTheBandThePianoRollShows)
{
    auto& view = file().getViewState();
    const auto band =
        background.overlaidWith (juce::Colours::white.withAlpha (static_cast<juce::uint8> (26)));
    const int top = juce::roundToInt (yOf (800.0)), bottom = juce::roundToInt (yOf (200.0)); // 54 and 86
    focus().state.set (FocusState::disabled); // shown all the same

    view.spectrogramRangePreview.set ({Frequency (200.0), Frequency (800.0)});
    view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    auto image = uitest::render (*display);
    EXPECT_COLOUR (image.getPixelAt (10, top), band);
    EXPECT_COLOUR (image.getPixelAt (10, bottom - 1), band);
    EXPECT_COLOUR (image.getPixelAt (10, top - 1), background);
    EXPECT_COLOUR (image.getPixelAt (10, bottom), background);

    view.loopViewContent.set (Model::LoopViewContent::waveform);
    image = uitest::render (*display);
    EXPECT_COLOUR (image.getPixelAt (10, (top + bottom) / 2), background);

    // Before the view state holds a usable range: no band, and nothing from non-finite positions.
    view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    view.spectrogramRangePreview.set ({Frequency (0.0), Frequency (0.0)});
    image = uitest::render (*display);
    for (int y = 0; y < height; y += 7)
        EXPECT_COLOUR (image.getPixelAt (10, y), background) << y;
}

TEST_F (FocusDisplayTest, TheBackgroundHoldsTheAzimuthAndFrequencyGrid)
{
    const juce::Colour grid (0xff00ff00);
    display->setColour (AnimatedFocusDisplay::gridColourId, grid);
    const auto image = uitest::render (*display);

    for (int x : {50, 100, 150})
        EXPECT_EQ (image.getPixelAt (x, 20), grid) << x;
    EXPECT_EQ (image.getPixelAt (51, 20), background);

    // Lines at 60, 100, 1000 and 7000 Hz; none at 50 Hz (the bottom edge) nor at 8000 Hz (the top).
    for (double hz : {60.0, 100.0, 1000.0, 7000.0})
        EXPECT_EQ (image.getPixelAt (10, juce::roundToInt (yOf (hz))), grid) << hz;
    EXPECT_EQ (image.getPixelAt (10, juce::roundToInt (yOf (1000.0)) + 1), background);
    EXPECT_EQ (image.getPixelAt (10, height - 1), background);
    EXPECT_EQ (image.getPixelAt (10, 0), background);
}

//==============================================================================
/** Draws the renderer's points on a transparent image of the display's size. */
struct PointsTest : FocusDisplayTest
{
    AnimatedFocusDisplay::Renderer& renderer() { return display->getRenderer(); }

    void setRmsDecibels (double decibels)
    {
        file().getAnalysis().rms.set (Model::Level::fromDecibels (decibels));
    }

    juce::Image drawPoints (std::vector<PointInfo> points)
    {
        renderer().pointInfos = std::move (points);
        return drawPoints();
    }

    juce::Image drawPoints()
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        renderer().drawPoints (g);
        return image;
    }

    /** A point at the centre of the display (azimuth 0) at a level in dB (below -100 dB: magnitude 0). */
    static PointInfo centred (double decibels, double y = height / 2.0)
    {
        const auto magnitude =
            decibels < -100.0 ? 0.0f : static_cast<float> (std::pow (10.0, decibels / 20.0));
        return {hzAt (y), 0.0f, magnitude, false};
    }

    /** The dot's width: the run of at least half-covered pixels along its row. */
    static int dotWidth (const juce::Image& image, int row = height / 2)
    {
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, row).getAlpha() >= 128 ? 1 : 0;
        return n;
    }
};

TEST_F (PointsTest, DotsAreSizedByTheirLevelInTheSongsLoudnessWindow)
{
    struct Case
    {
        const char* name;
        double rmsDb, pointDb;
        double diameter; // 0: not drawn
    };
    const std::vector<Case> cases = {
        {"5 dB above the song: the full 55 px", -20.0, -15.0, 55.0},
        {"10 dB above: (40/35)^2 x 55", -20.0, -10.0, 71.84},
        {"20 dB below: (10/35)^2 x 55", -20.0, -40.0, 4.49},
        {"at the window's bottom: not drawn", -20.0, -50.0, 0.0},
        {"silent song, silent point: (30/35)^2 x 55", -200.0, -200.0, 40.41},
        {"song above -70 dB, silent point: not drawn", -60.0, -200.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRmsDecibels (c.rmsDb);
        const auto image = drawPoints ({centred (c.pointDb)});
        // ±2 px: anti-aliased edges on either side.
        EXPECT_NEAR (dotWidth (image), c.diameter, 2.0);
    }
}

TEST_F (PointsTest, DotsFadeTowardsTheBottomColourAndIntoTransparency)
{
    setRmsDecibels (-20.0);

    // Full weight: top colour at the top, bottom colour at the bottom, half-way between in the middle.
    auto image = drawPoints ({centred (-15.0, 12.0), centred (-15.0, 60.0)});
    EXPECT_COLOUR (image.getPixelAt (100, 12), juce::Colour (230, 0, 25)); // a tenth of the way down
    EXPECT_COLOUR (image.getPixelAt (100, 60), juce::Colour (128, 0, 128));

    // Weight 10/35: (1 - sqrt (2/7)) / 2 = 0.233 of the way to transparent black, alpha 255 x 0.767.
    image = drawPoints ({centred (-40.0)});
    const auto dot = image.getPixelAt (100, 60);
    EXPECT_NEAR (dot.getAlpha(), 196, 3);
    EXPECT_NEAR (dot.getRed(), dot.getBlue(), 2);

    // The frequency limits: 8000 Hz is not drawn, 50 Hz at the bottom edge is.
    image = drawPoints ({{8000.0, 0.0f, 0.1f, false}});
    EXPECT_EQ (dotWidth (image, 0) + dotWidth (image, 1), 0);
    image = drawPoints ({{50.0, 0.0f, 0.1f, false}});
    EXPECT_GT (dotWidth (image, height - 1), 20);
    // Azimuth -1 is the left edge, +1 the right.
    image = drawPoints ({{1000.0, -1.0f, 0.1f, false}, {1000.0, 1.0f, 0.1f, false}});
    const int row = juce::roundToInt (yOf (1000.0));
    // Weight 30/35: alpha 255 × (1 − (1 − sqrt (6/7)) / 2) = 246.
    EXPECT_NEAR (image.getPixelAt (0, row).getAlpha(), 246, 2);
    EXPECT_NEAR (image.getPixelAt (width - 1, row).getAlpha(), 246, 2);
    EXPECT_EQ (image.getPixelAt (width / 2, row).getAlpha(), 0);
}

TEST_F (PointsTest, ABusyPointListRepeatsThePreviousPoints)
{
    setRmsDecibels (-20.0);
    application->getEngine().createImplementation (*application);
    auto& lock = application->getEngine().getImpl()->engineProcessor.getFocus().getDisplayLock();

    // The audio thread publishing: the lock is held elsewhere, so the last copy is drawn again.
    std::promise<void> held, release;
    std::thread audio (
        [&]
        {
            const juce::ScopedLock sl (lock);
            held.set_value();
            release.get_future().wait();
        });
    held.get_future().wait();
    EXPECT_GT (dotWidth (drawPoints ({centred (-15.0)})), 50);
    EXPECT_GT (dotWidth (drawPoints()), 50);
    release.set_value();
    audio.join();

    // Free again: the processor's list (empty, nothing played yet) replaces the copy.
    EXPECT_EQ (dotWidth (drawPoints()), 0);
    EXPECT_TRUE (renderer().pointInfos.empty());
}

} // namespace
} // namespace ostrel::Vendrall::Features::FocusView
