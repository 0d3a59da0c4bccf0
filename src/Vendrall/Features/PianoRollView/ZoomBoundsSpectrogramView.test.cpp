#include "PianoRollTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;

// The drag component keeps its offset and scale as floats: a few parts in ten million of the span.
constexpr double toleranceHz = 1e-3;

bool hasInk (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;
    return false;
}

struct SpectrogramViewTest : PianoRollTest
{
    juce::Point<float> middle()
    {
        return at (spectrogram(), spectrogram().getWidth() / 2, spectrogram().getHeight() / 2);
    }

    /** The view as its parent shows it: with a picture or frames drawn, or not. */
    juce::Image render() { return uitest::render (spectrogram()); }

    bool waitForPicture()
    {
        return uitest::pumpUntil (
            [this] {
                return !spectrogram().isRebuildPending() &&
                       spectrogram().getCachedImage().getImage().isValid();
            });
    }
};

TEST_F (SpectrogramViewTest, PreviewsArePublishedAtTheRateOfTheProcessorSpeed)
{
    struct Case
    {
        int megahertz;
        int intervalMs; // 0: no previews while dragging
    };
    // n = (MHz - 1500) x 15 / 1500 + 10 updates a second, truncated; unknown speeds count as 2500 MHz.
    for (const auto& c : {Case{1500, 100}, Case{2500, 50}, Case{3500, 33}, Case{0, 50}, Case{1000, 200},
                          Case{500, 0}, Case{4000, 28}})
    {
        SCOPED_TRACE (c.megahertz);
        cpuMegahertz = c.megahertz;
        showPianoRoll (true);
        loadSong();
        ASSERT_TRUE (waitForPicture());

        const auto start = middle();
        pressAt (start);
        dragTo (start + juce::Point<float> (40.0f, 0.0f));
        ASSERT_TRUE (spectrogram().isDragging());
        EXPECT_EQ (spectrogram().getPreviewInterval(), c.intervalMs);
        if (c.intervalMs > 0)
        {
            // Dragged right: earlier times show; the preview follows at the next tick.
            EXPECT_TRUE (
                uitest::pumpUntil ([this] { return viewState().zoomBoundsPreview.get().getStart() < 10.0; }));
        }
        releaseAt (start + juce::Point<float> (40.0f, 0.0f));
        EXPECT_EQ (spectrogram().getPreviewInterval(), 0);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));

        gestures = nullptr;
        window().setMainContent (nullptr, false);
        content = nullptr;
        file().setState (Model::File::resetting);
    }
}

TEST_F (SpectrogramViewTest, HorizontalDragsStopAtBothEndsOfTheSong)
{
    showPianoRoll (true);
    loadSong();
    ASSERT_TRUE (waitForPicture());
    const auto w = static_cast<float> (spectrogram().getWidth());

    struct Case
    {
        float dx;     // pixels; the view shows 10 s over its width
        double start; // of the dragged range, seconds
    };
    for (const auto& c :
         {Case{0.5f * w, 5.0}, Case{3.0f * w, 0.0}, Case{-2.0f * w, 30.0}, Case{-9.0f * w, 50.0}})
    {
        SCOPED_TRACE (c.dx);
        showRanges ({10.0, 20.0}, hz (100.0, 1600.0));
        const auto start = middle();
        pressAt (start);
        // In steps, as a pointer moves; the far ends lie outside the window.
        for (int i = 1; i <= 10; ++i)
            dragTo (start + juce::Point<float> (c.dx * static_cast<float> (i) / 10.0f, 0.0f));
        const auto shown = spectrogram().getDraggedRanges().time;
        // One pixel of the view is a tenth of a second over its width.
        const double pixel = 10.0 / w;
        EXPECT_NEAR (shown.getStart(), c.start, pixel);
        EXPECT_NEAR (shown.getLength(), 10.0, pixel);
        EXPECT_TRUE (uitest::pumpUntil (
            [&]
            { return std::abs (viewState().zoomBoundsPreview.get().getStart() - shown.getStart()) < 1e-9; }));

        releaseAt (start + juce::Point<float> (c.dx, 0.0f));
        EXPECT_NEAR (viewState().zoomBounds.get().getStart(), c.start, pixel);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
    }
}

TEST_F (SpectrogramViewTest, VerticalDragsKeepTheFrequencyRangeInsideC1ToC7)
{
    showPianoRoll (true);
    loadSong();
    ASSERT_TRUE (waitForPicture());
    const auto h = static_cast<float> (spectrogram().getHeight());
    const auto c1 = SpectrogramController::getLowestFrequency().getHz();
    const auto c7 = SpectrogramController::getHighestFrequency().getHz();

    // Down shows higher frequencies, up lower ones; far enough either way the range meets C7 or C1. The
    // band of four octaves over the height has 0.39 octaves of room above it and 1.6 below.
    for (const float dy : {0.05f * h, 4.0f * h, -0.05f * h, -4.0f * h})
    {
        SCOPED_TRACE (dy);
        showRanges ({10.0, 20.0}, hz (100.0, 1600.0));
        const auto start = middle();
        pressAt (start);
        for (int i = 1; i <= 10; ++i)
            dragTo (start + juce::Point<float> (0.0f, dy * static_cast<float> (i) / 10.0f));
        const auto shown = spectrogram().getDraggedRanges().frequency;
        EXPECT_GE (shown.getStart().getHz(), c1 - toleranceHz);
        EXPECT_LE (shown.getEnd().getHz(), c7 + toleranceHz);
        // The band keeps its four octaves.
        EXPECT_NEAR (std::log2 (shown.getEnd().getHz() / shown.getStart().getHz()), 4.0, 1e-5);
        EXPECT_EQ (shown.getStart().getHz() > 100.0, dy > 0.0f);
        if (std::abs (dy) > h)
        {
            EXPECT_NEAR (dy > 0.0f ? shown.getEnd().getHz() : shown.getStart().getHz(), dy > 0.0f ? c7 : c1,
                         toleranceHz);
        }
        EXPECT_TRUE (uitest::pumpUntil (
            [&]
            {
                return std::abs (viewState().spectrogramRangePreview.get().getStart().getHz() -
                                 shown.getStart().getHz()) < 0.01;
            }));
        EXPECT_EQ (viewState().spectrogramRange.get().getStart().getHz(), 100.0); // not committed yet

        releaseAt (start + juce::Point<float> (0.0f, dy));
        EXPECT_NEAR (viewState().spectrogramRange.get().getStart().getHz(), shown.getStart().getHz(),
                     toleranceHz);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
    }
}

TEST_F (SpectrogramViewTest, DrawsFramesWhenStillAndThePictureWhileAPreviewDiffers)
{
    showPianoRoll (false);
    loadSong();
    ASSERT_TRUE (waitForPicture());
    EXPECT_TRUE (hasInk (render()));

    // A preview off its range: the picture is drawn, or nothing while a rebuild holds it.
    viewState().zoomBoundsPreview.set ({11.0, 21.0});
    EXPECT_TRUE (hasInk (render()));

    std::atomic<bool> held{false};
    juce::WaitableEvent release;
    std::thread rebuild (
        [&]
        {
            const juce::ScopedLock lock (spectrogram().getImageLock());
            held = true;
            // Released once the paint has returned; a paint that waited for the lock
            // would hold the test here until the limit.
            release.wait (static_cast<int> (uitest::waitLimitMs));
        });
    while (!held)
        std::this_thread::yield();
    const auto duringRebuild = render();
    release.signal();
    rebuild.join();
    EXPECT_FALSE (hasInk (duringRebuild));
    EXPECT_TRUE (hasInk (render()));

    // A song of length 0 has no picture: a preview off its range shows nothing.
    file().setState (Model::File::resetting);
    file().length.set (juce::RelativeTime (0.0));
    file().setState (Model::File::analysed);
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !spectrogram().isRebuildPending(); }));
    EXPECT_TRUE (spectrogram().getCachedImage().getImage().isNull());
    showRanges ({0.0, 10.0}, hz (100.0, 1600.0));
    viewState().zoomBoundsPreview.set ({1.0, 11.0});
    EXPECT_FALSE (hasInk (render()));
}

TEST_F (SpectrogramViewTest, TheHighResolutionListsReplaceTheCoarseOne)
{
    showPianoRoll (false);
    loadSong();
    // One loud peak per list, each at a pitch of its own, over the whole loop region.
    const auto list = [] (double hz)
    {
        auto frames = std::make_shared<Frames>();
        std::vector<Peak> peaks (24, Peak{3000.0, 0.0f});
        peaks.push_back ({hz, 5.0f});
        for (double t = 10.0; t < 20.0; t += 0.5)
            frames->push_back (makeFrame (t, 0.5, peaks));
        return frames;
    };
    auto& analysis = file().getAnalysis();
    analysis.getSpectrogram() = list (200.0);
    analysis.notifyListeners();
    const auto rowOf = [this] (double hz)
    { return spectrogram().getRoundedPositionOfFrequency (MusicTheory::Frequency (hz)); };
    const auto inkAt = [this] (const juce::Image& image, int row)
    { return image.getPixelAt (spectrogram().getWidth() / 2, row).getAlpha(); };

    auto image = render();
    EXPECT_GT (inkAt (image, rowOf (200.0)), 0);

    // The primary list replaces the coarse one; the harmonic sums lie over it, at 65 % of their colour.
    analysis.getHighResolutionPeaks() = list (400.0);
    analysis.getHarmonicSums() = list (800.0);
    analysis.notifyListeners();
    image = render();
    EXPECT_EQ (inkAt (image, rowOf (200.0)), 0);
    EXPECT_EQ (inkAt (image, rowOf (400.0)),
               spectrogram().findColour (ZoomBoundsSpectrogramView::peakColourId).getAlpha());
    const auto sums = spectrogram().findColour (ZoomBoundsSpectrogramView::harmonicSumColourId);
    EXPECT_NEAR (inkAt (image, rowOf (800.0)), sums.getAlpha() * 0.65, 1.0);
}

TEST_F (SpectrogramViewTest, ResettingTheSongWaitsForARunningRebuild)
{
    showPianoRoll (false);
    loadSong();
    ASSERT_TRUE (waitForPicture());

    std::atomic<bool> held{false}, finished{false};
    std::thread rebuild (
        [&]
        {
            const juce::ScopedLock lock (spectrogram().getImageLock());
            held = true;
            // Stands for a rebuild that takes a while.
            juce::Thread::sleep (200);
            finished = true;
        });
    while (!held)
        std::this_thread::yield();
    file().setState (Model::File::resetting);
    EXPECT_TRUE (finished.load());
    rebuild.join();
}

TEST_F (SpectrogramViewTest, DestroyingTheViewDropsAQueuedRebuildAtOnce)
{
    // Every pool thread busy until the test lets go: the rebuild stays queued.
    auto& pool = application->getThreadPool();
    juce::WaitableEvent letGo (true); // manual reset: one signal frees every blocker
    std::atomic<int> blockersDone{0};
    for (int i = 0; i < pool.getNumThreads(); ++i)
        pool.addJob (
            [&]
            {
                letGo.wait (static_cast<int> (uitest::waitLimitMs));
                ++blockersDone;
            });

    showPianoRoll (false);
    loadSong();
    ASSERT_TRUE (spectrogram().isRebuildPending());
    window().setMainContent (nullptr, false);
    content = nullptr; // returns without waiting for the blocked pool
    EXPECT_EQ (blockersDone.load(), 0);

    letGo.signal();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return blockersDone.load() == pool.getNumThreads(); }));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return pool.getNumJobs() == 0; }));
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
