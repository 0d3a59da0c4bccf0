#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gmock/gmock.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
using ostrel::MusicTheory::Frequency;
using ostrel::Vendrall::testing::ControllerTest;

constexpr double c1Hz = 32.703196;   // typed in: 440 Hz * 2^(-45/12)
constexpr double c7Hz = 2093.004522; // 440 Hz * 2^(27/12)
// Printed frequencies carry six or so digits.
constexpr double hzTolerance = 1.0e-4;

/** A 200 s song with a beat every half second (4/4 at 120 bpm, so four bars last 8 s), shown in the
    piano roll, spectrogram range 100 Hz to 1600 Hz (four octaves, around 400 Hz). */
struct SpectrogramControllerTest : ControllerTest
{
    SpectrogramController& controller =
        application->addController (std::make_unique<SpectrogramController> (*application));
    Model::File& file = model().file;
    Model::ViewState& view = file.getViewState();
    Model::Analysis& analysis = file.getAnalysis();

    SpectrogramControllerTest()
    {
        file.length.set (juce::RelativeTime (200.0));
        for (int beat = 0; beat < 400; ++beat)
            analysis.beats.addBeat (beat * 0.5, (beat % 4) * 2);
        analysis.beats.notifyListeners();
        view.zoomBounds.set ({100.0, 101.0});
        file.updateGrids();
        view.spectrogramRange.set ({Frequency (100.0), Frequency (1600.0)});
        view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    }

    void fillResults()
    {
        const auto oneFrame = []
        {
            auto frames = std::make_shared<Model::Analysis::SpectrogramFrames>();
            const ::Vector<float> frequencies (1), magnitudes (1);
            frames->emplace_back (0.0, 0.1, frequencies, magnitudes);
            return frames;
        };
        analysis.getHighResolutionPeaks() = oneFrame();
        analysis.getHarmonicSums() = oneFrame();
    }

    bool resultsEmpty()
    {
        return analysis.getHighResolutionPeaks() == nullptr && analysis.getHarmonicSums() == nullptr;
    }

    std::pair<double, double> jobRange() const
    {
        const auto& settings = controller.getProcessor().getSettings();
        return {settings.startTime, settings.endTime};
    }
};

TEST_F (SpectrogramControllerTest, RowsSplitTheShownRangeInOctavesAroundItsMiddle)
{
    struct Case
    {
        double numRows, row, low, high;
    };
    // Typed in: the range's geometric middle is 400 Hz; four rows are one octave each.
    const std::vector<Case> cases{{1.0, 0.0, 100.0, 1600.0},
                                  {4.0, 0.0, 400.0 / std::sqrt (2.0), 400.0 * std::sqrt (2.0)},
                                  {4.0, 1.0, 800.0 / std::sqrt (2.0), 800.0 * std::sqrt (2.0)},
                                  {4.0, -1.5, 100.0, 200.0},
                                  {2.0, 0.5, 400.0, 1600.0},
                                  {0.5, 0.0, 25.0, 6400.0}};
    for (const auto& c : cases)
    {
        const auto range = controller.frequencyRangeOfRow (c.numRows, c.row);
        EXPECT_NEAR (range.getStart().getHz(), c.low, hzTolerance) << c.numRows << " " << c.row;
        EXPECT_NEAR (range.getEnd().getHz(), c.high, hzTolerance) << c.numRows << " " << c.row;
    }

    // A reversed range counts as empty: every row is its lower end.
    view.spectrogramRange.set ({Frequency (1600.0), Frequency (100.0)});
    const auto range = controller.frequencyRangeOfRow (4.0, 1.0);
    EXPECT_NEAR (range.getStart().getHz(), 1600.0, hzTolerance);
    EXPECT_NEAR (range.getEnd().getHz(), 1600.0, hzTolerance);
}

TEST_F (SpectrogramControllerTest, PreviewAndApplyWriteTheirOwnPropertyAndThePreviewFollowsTheRange)
{
    controller.previewRowAsRange (4.0, -1.5);
    EXPECT_NEAR (view.spectrogramRangePreview.get().getStart().getHz(), 100.0, hzTolerance);
    EXPECT_NEAR (view.spectrogramRangePreview.get().getEnd().getHz(), 200.0, hzTolerance);
    EXPECT_NEAR (view.spectrogramRange.get().getEnd().getHz(), 1600.0, hzTolerance);

    controller.applyRowAsRange (2.0, 0.5);
    for (const auto& range : {view.spectrogramRange.get(), view.spectrogramRangePreview.get()})
    {
        EXPECT_NEAR (range.getStart().getHz(), 400.0, hzTolerance);
        EXPECT_NEAR (range.getEnd().getHz(), 1600.0, hzTolerance);
    }
}

TEST_F (SpectrogramControllerTest, ConstrainedZoomKeepsTheBandBetweenC1AndC7)
{
    struct Case
    {
        double zoom, offset, low, high;
    };
    const double third = std::pow (2.0, 1.5 / 12.0);
    const double middle = std::log2 (40.0); // 400 Hz in octaves above 10 Hz
    const std::vector<Case> cases{
        {1.0, 0.0, 100.0, 1600.0},     // inside: unchanged
        {0.1, 0.0, c1Hz, c7Hz},        // wider than allowed: the whole range
        {2.0, 5.0, c7Hz / 4.0, c7Hz},  // two octaves pushed above C7: C5 to C7
        {2.0, -5.0, c1Hz, c1Hz * 4.0}, // two octaves pushed below C1: C1 to C3
        {100.0, 0.0, 10.0 * std::exp2 (middle / third), 10.0 * std::exp2 (middle * third)}, // widened
    };
    for (const auto& c : cases)
    {
        double zoom = c.zoom, offset = c.offset;
        controller.constrainZoom (zoom, offset);
        const auto range = controller.frequencyRangeOfRow (zoom, offset);
        EXPECT_NEAR (range.getStart().getHz(), c.low, 1.0e-3) << c.zoom << " " << c.offset;
        EXPECT_NEAR (range.getEnd().getHz(), c.high, 1.0e-3) << c.zoom << " " << c.offset;
    }

    // Over a sweep, including tiny bands at either end that widen past C1 or C7.
    for (double requested : {0.05, 0.3, 0.9, 1.0, 1.7, 4.0, 20.0, 300.0})
        for (double requestedOffset = -200.0; requestedOffset <= 200.0; requestedOffset += 3.7)
        {
            double zoom = requested, offset = requestedOffset;
            controller.constrainZoom (zoom, offset);
            ASSERT_TRUE (std::isfinite (zoom) && zoom > 0.0 && std::isfinite (offset));
            const auto range = controller.frequencyRangeOfRow (zoom, offset);
            EXPECT_GE (range.getStart().getHz(), c1Hz - 1.0e-3) << requested << " " << requestedOffset;
            EXPECT_LE (range.getEnd().getHz(), c7Hz + 1.0e-3) << requested << " " << requestedOffset;
            // At least a minor third's worth: the octave values' ratio is 2^(3/12) or more.
            EXPECT_GE (std::log2 (range.getEnd().getHz() / 10.0) /
                           std::log2 (range.getStart().getHz() / 10.0),
                       third * third - 1.0e-9);
        }
}

TEST_F (SpectrogramControllerTest, OnlyLoopsOfUpToEightFourBarGroupsAreComputed)
{
    // Four-bar lines every 8 s from the loop start; 0.1 s around the loop counts.
    struct Case
    {
        double start, end;
        bool computed;
    };
    // Typed in: nine lines (8 ... 72 s) are eight groups; the line at 80 s counts from 79.9 s on.
    const std::vector<Case> cases{{8.0, 72.0, true},  {8.0, 79.8, true}, {8.0, 79.95, false},
                                  {8.0, 90.0, false}, {0.0, 64.0, true}, {0.0, 72.0, false},
                                  {20.0, 21.0, true}};
    for (const auto& c : cases)
    {
        view.zoomBounds.set ({50.0, 51.0}); // a short loop: the job is the zoom bounds
        ASSERT_EQ (jobRange(), std::make_pair (50.0, 51.0));
        fillResults();
        view.zoomBounds.set ({c.start, c.end});
        EXPECT_TRUE (resultsEmpty()) << c.start << " " << c.end;
        EXPECT_EQ (jobRange(), c.computed ? std::make_pair (c.start, c.end) : std::make_pair (50.0, 51.0))
            << c.start << " " << c.end;
    }
}

TEST_F (SpectrogramControllerTest, LoopViewSwitchesClearAndRecompute)
{
    view.zoomBounds.set ({10.0, 12.0});
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);

    view.loopViewContent.set (Model::LoopViewContent::waveform);
    fillResults();
    view.zoomBounds.set ({20.0, 22.0}); // the next loop move clears
    EXPECT_TRUE (resultsEmpty());
    EXPECT_EQ (jobRange(), std::make_pair (10.0, 12.0));

    view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (jobRange(), std::make_pair (20.0, 22.0));

    // Results already there are kept when the piano roll comes back.
    view.loopViewContent.set (Model::LoopViewContent::waveform);
    fillResults();
    view.zoomBounds.set ({30.0, 32.0});
    fillResults();
    view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (jobRange(), std::make_pair (20.0, 22.0));
    EXPECT_FALSE (resultsEmpty());

    // Before the song is analysed the view switch computes nothing.
    file.setState (Model::File::audioLoaded);
    view.loopViewContent.set (Model::LoopViewContent::waveform);
    analysis.getHighResolutionPeaks() = nullptr;
    view.loopViewContent.set (Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (jobRange(), std::make_pair (20.0, 22.0));

    // A new song computes when the piano roll shows and nothing is there.
    file.setState (Model::File::analysed);
    EXPECT_EQ (jobRange(), std::make_pair (30.0, 32.0));
}

TEST_F (SpectrogramControllerTest, TheFocusIsPartOfTheJob)
{
    auto& focus = file.getEngineState().getFocus();
    focus.frequencyRange.set ({Frequency (200.0), Frequency (800.0)});
    focus.azimuthRange.set ({-0.5, 0.25});
    focus.state.set (Model::FocusState::enabledInverted);
    const auto& settings = controller.getProcessor().getSettings();
    EXPECT_TRUE (settings.focusEnabled);
    EXPECT_TRUE (settings.focusInverted);
    EXPECT_DOUBLE_EQ (settings.lowFrequency.getHz(), 200.0);
    EXPECT_DOUBLE_EQ (settings.highFrequency.getHz(), 800.0);
    EXPECT_DOUBLE_EQ (settings.azimuthLow, -0.5);
    EXPECT_DOUBLE_EQ (settings.azimuthHigh, 0.25);

    focus.state.set (Model::FocusState::disabled);
    EXPECT_FALSE (settings.focusEnabled);
}

/** The fixture over 30 s of a 440 Hz sine, so that the processor has a song to read. */
struct SpectrogramComputationTest : SpectrogramControllerTest, Model::Analysis::Listener
{
    SpectrogramComputationTest()
    {
        constexpr double rate = 44100.0;
        juce::AudioBuffer<float> song (2, static_cast<int> (30 * rate));
        for (int i = 0; i < song.getNumSamples(); ++i)
        {
            const auto sample =
                static_cast<float> (ostftest::Tone().hz (440.0).rate (rate).gain (0.5).valueAt (i));
            song.setSample (0, i, sample);
            song.setSample (1, i, sample);
        }
        file.setAudioFormatReaderFactory (
            std::make_shared<ostrel::Vendrall::testing::MemoryReaderFactory> (song, rate));
        analysis.addListener (this);
    }
    ~SpectrogramComputationTest() override { analysis.removeListener (this); }

    // Whenever the buffers are seen emptied, the computation must already be down.
    void analysisDataChanged() override
    {
        if (resultsEmpty())
            emptiedWhileRunning += controller.getProcessor().isThreadRunning() ? 1 : 0;
    }

    void waitForResults()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (resultsEmpty() && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
            ostrel::uitest::pump (20);
    }

    int emptiedWhileRunning = 0;
};

TEST_F (SpectrogramComputationTest, ANewLoopStopsTheRunningComputationBeforeTheBuffersChange)
{
    // A long stretch is running (its results, if any, would cover 0 to 24 s) when the loop moves.
    view.zoomBounds.set ({0.0, 24.0});
    fillResults(); // stale buffers from before
    view.zoomBounds.set ({10.0, 10.5});
    EXPECT_EQ (jobRange(), std::make_pair (10.0, 10.5));
    EXPECT_EQ (emptiedWhileRunning, 0);
    EXPECT_TRUE (resultsEmpty());

    // What arrives is the new loop's, never the overtaken stretch's.
    waitForResults();
    ASSERT_FALSE (resultsEmpty());
    ostrel::uitest::pump (200);
    for (const auto* frames : {analysis.getHighResolutionPeaks().get(), analysis.getHarmonicSums().get()})
    {
        ASSERT_FALSE (frames->empty());
        // A frame lies within its analysis block of 4096 samples (< 0.1 s) around the loop.
        EXPECT_GT (frames->front().getTime(), 9.8);
        EXPECT_LT (frames->back().getTime(), 10.7);
    }

    // Clearing, and a loop move while the waveform shows, stop a running computation first as well;
    // nothing of what they stopped arrives later.
    view.zoomBounds.set ({0.0, 24.0});
    fillResults();
    controller.clearHighResSpectrogram();
    EXPECT_TRUE (resultsEmpty());
    view.zoomBounds.set ({0.5, 24.0});
    fillResults();
    view.loopViewContent.set (Model::LoopViewContent::waveform);
    view.zoomBounds.set ({1.0, 24.0});
    EXPECT_TRUE (resultsEmpty());
    EXPECT_FALSE (controller.getProcessor().isThreadRunning());
    ostrel::uitest::pump (200);
    EXPECT_TRUE (resultsEmpty());
    EXPECT_EQ (emptiedWhileRunning, 0);
}

TEST_F (SpectrogramComputationTest, ALongLoopStartsNoComputation)
{
    // Ten four-bar lines (0 ... 72 s) lie within it: nine groups.
    fillResults();
    view.zoomBounds.set ({0.0, 72.0});
    EXPECT_FALSE (controller.getProcessor().isThreadRunning());
    ostrel::uitest::pump (100);
    EXPECT_TRUE (resultsEmpty());
}

TEST_F (SpectrogramComputationTest, AStoppedComputationNeverDeliversAndAFinishedOneFillsTheBuffers)
{

    // A longer stretch, stopped at once: the thread is down when the call returns and nothing arrives.
    view.zoomBounds.set ({0.0, 24.0});
    controller.clearHighResSpectrogram();
    EXPECT_FALSE (controller.getProcessor().isThreadRunning());
    ostrel::uitest::pump (100);
    EXPECT_TRUE (resultsEmpty());

    view.zoomBounds.set ({1.0, 1.5});
    waitForResults();
    ASSERT_FALSE (resultsEmpty());
    EXPECT_FALSE (analysis.getHighResolutionPeaks()->empty());
    EXPECT_EQ (analysis.getHighResolutionPeaks()->size(), analysis.getHarmonicSums()->size());

    // Moving the loop while the waveform shows empties them again.
    view.loopViewContent.set (Model::LoopViewContent::waveform);
    view.zoomBounds.set ({2.0, 2.5});
    EXPECT_TRUE (resultsEmpty());
}

} // namespace
