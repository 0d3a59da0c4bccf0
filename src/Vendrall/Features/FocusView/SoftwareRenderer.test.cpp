#include "AnimatedFocusDisplay.h"

#include "FocusViewTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace ostrel::Vendrall::Features::FocusView
{
namespace
{
using SoftwareRenderer = AnimatedFocusDisplay::SoftwareRenderer;
using testing::FocusDisplayTest;

//==============================================================================
// blurAndFade on small hand-made images, against the 3 × 3 Gaussian written out in double precision.

/** Raw premultiplied bytes of an ARGB image, row by row; the blur treats the four channels alike. */
struct Bytes
{
    int width, height;
    std::vector<int> values; // width × height × 4

    int& at (int x, int y, int channel)
    {
        return values[static_cast<size_t> ((y * width + x) * 4 + channel)];
    }
    int at (int x, int y, int channel) const
    {
        return values[static_cast<size_t> ((y * width + x) * 4 + channel)];
    }

    static Bytes of (int width, int height, int fill = 0)
    {
        return {width, height, std::vector<int> (static_cast<size_t> (width * height * 4), fill)};
    }
    static Bytes read (const juce::Image& image)
    {
        auto bytes = of (image.getWidth(), image.getHeight());
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < bytes.height; ++y)
            for (int x = 0; x < bytes.width; ++x)
                for (int c = 0; c < 4; ++c)
                    bytes.at (x, y, c) = data.getPixelPointer (x, y)[c];
        return bytes;
    }
    juce::Image toImage() const
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    data.getPixelPointer (x, y)[c] = static_cast<juce::uint8> (at (x, y, c));
        return image;
    }
};

/** The weighted sum before truncation, for an inner pixel. */
double referenceSum (const Bytes& source, int x, int y, int channel, double factor)
{
    double weights[3][3], total = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            total += weights[dy + 1][dx + 1] = std::exp (-(dx * dx + dy * dy) / 2.0);
    double sum = 0.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            sum += weights[dy + 1][dx + 1] / total * factor * source.at (x + dx, y + dy, channel);
    return sum;
}

/** Checks every pixel: inner rows blurred, truncated and limited; their edge columns cleared; the outer
    rows untouched (`before` holds the destination's earlier content). */
void expectBlurred (const Bytes& source, const Bytes& before, const Bytes& after, double factor)
{
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c)
            {
                SCOPED_TRACE (juce::String (x) + ", " + juce::String (y) + " channel " + juce::String (c));
                if (y == 0 || y == source.height - 1)
                {
                    EXPECT_EQ (after.at (x, y, c), before.at (x, y, c));
                }
                else if (x == 0 || x == source.width - 1)
                {
                    EXPECT_EQ (after.at (x, y, c), 0);
                }
                else
                {
                    const auto sum = referenceSum (source, x, y, c, factor);
                    // Single-precision sums may fall either side of a whole number lying this close.
                    if (std::abs (sum - std::round (sum)) < 1e-3)
                        continue;
                    EXPECT_EQ (after.at (x, y, c), std::min (static_cast<int> (sum), 255));
                }
            }
}

TEST (BlurAndFade, BlursInnerRowsClearsTheirEdgeColumnsAndKeepsTheOuterRows)
{
    auto source = Bytes::of (6, 5);
    // A lone pixel, one beside the left edge and a bright block reaching the right edge.
    const int lone[4] = {0, 50, 100, 200};
    for (int c = 0; c < 4; ++c)
    {
        source.at (2, 2, c) = lone[c];
        source.at (0, 1, c) = 90;
        for (int y = 2; y < 5; ++y)
            for (int x = 4; x < 6; ++x)
                source.at (x, y, c) = 255;
    }
    const auto before = Bytes::of (6, 5, 0x11);
    auto destination = before.toImage();
    SoftwareRenderer::blurAndFade (source.toImage(), destination, 0.95f);
    const auto after = Bytes::read (destination);
    expectBlurred (source, before, after, 0.95);

    // Spot values: the lone pixel's own place keeps 0.2042 × 0.95 of it, 200 → 38.79 → 38.
    EXPECT_EQ (after.at (2, 2, 3), 38);
    // Column 1 gets the edge pixel's share (90 × 0.1238 × 0.95 = 10.6) though column 0 is cleared.
    EXPECT_EQ (after.at (1, 1, 0), 10);
    EXPECT_EQ (after.at (0, 1, 0), 0);
}

TEST (BlurAndFade, SumsAreTruncatedAndLimitedAndEmptyPixelsStayEmpty)
{
    // All 255: 255 × 0.95 = 242.25 → 242; with a factor of 1.2 the sum of 306 is limited to 255.
    const auto full = Bytes::of (4, 4, 255);
    auto destination = Bytes::of (4, 4).toImage();
    SoftwareRenderer::blurAndFade (full.toImage(), destination, 0.95f);
    EXPECT_EQ (Bytes::read (destination).at (1, 1, 0), 242);
    SoftwareRenderer::blurAndFade (full.toImage(), destination, 1.2f);
    EXPECT_EQ (Bytes::read (destination).at (2, 2, 3), 255);
    expectBlurred (full, Bytes::of (4, 4), Bytes::read (destination), 1.2);

    // An empty source empties the inner rows of a used destination.
    destination = Bytes::of (4, 4, 0x7f).toImage();
    SoftwareRenderer::blurAndFade (Bytes::of (4, 4).toImage(), destination, 0.95f);
    const auto emptied = Bytes::read (destination);
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ (emptied.at (x, 1, 0), 0);
        EXPECT_EQ (emptied.at (x, 2, 3), 0);
        EXPECT_EQ (emptied.at (x, 0, 0), 0x7f);
        EXPECT_EQ (emptied.at (x, 3, 0), 0x7f);
    }
}

TEST (BlurAndFade, ImagesTooSmallForTheKernel)
{
    // Fewer than three rows: untouched.
    auto destination = Bytes::of (5, 2, 0x33).toImage();
    SoftwareRenderer::blurAndFade (Bytes::of (5, 2, 200).toImage(), destination, 0.95f);
    EXPECT_EQ (Bytes::read (destination).values, Bytes::of (5, 2, 0x33).values);

    // Two columns: both are edge columns, cleared in the inner rows.
    destination = Bytes::of (2, 4, 0x33).toImage();
    SoftwareRenderer::blurAndFade (Bytes::of (2, 4, 200).toImage(), destination, 0.95f);
    const auto narrow = Bytes::read (destination);
    EXPECT_EQ (narrow.at (0, 1, 0), 0);
    EXPECT_EQ (narrow.at (1, 2, 2), 0);
    EXPECT_EQ (narrow.at (1, 0, 2), 0x33);
}

//==============================================================================
/** Time that moves only by the renderer's own sleeps, which return at once and are counted. */
struct CountingClock : SoftwareRenderer::Clock
{
    double getMilliseconds() override { return now.load(); }
    void sleep (int milliseconds) override
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            threadName = juce::Thread::getCurrentThread() != nullptr
                             ? juce::Thread::getCurrentThread()->getThreadName()
                             : juce::String ("not a juce::Thread");
            lastSleep = milliseconds;
        }
        now.store (now.load() + milliseconds); // only the renderer's thread writes
        ++sleeps;
    }
    juce::String getThreadName()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return threadName;
    }

    std::atomic<double> now{1000.0};
    std::atomic<int> sleeps{0};
    std::mutex mutex;
    juce::String threadName;
    std::atomic<int> lastSleep{0};
};

struct RendererThreadTest : FocusDisplayTest
{
    RendererThreadTest() { renderer().setClock (clock); }
    ~RendererThreadTest() override { renderer().setActive (false); }

    SoftwareRenderer& renderer() { return dynamic_cast<SoftwareRenderer&> (display->getRenderer()); }

    bool waitForSleeps (int count)
    {
        return modeltest::dispatchUntil ([&] { return clock->sleeps.load() >= count; });
    }

    bool hasImage()
    {
        const juce::ScopedLock sl (renderer().lock);
        return renderer().displayImage.isValid();
    }

    std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
};

TEST_F (RendererThreadTest, StartsAndStopsWithSetActiveAndStopsPromptlyWithoutAPaint)
{
    EXPECT_FALSE (renderer().isActive());
    renderer().setActive (true);
    EXPECT_TRUE (renderer().isActive());
    ASSERT_TRUE (waitForSleeps (1));
    EXPECT_EQ (clock->getThreadName(), "Ostrel Vendrall: Animated focus display");
    EXPECT_EQ (clock->lastSleep.load(), 50); // 20 frames a second
    renderer().setActive (true);             // the current state again: nothing
    EXPECT_TRUE (renderer().isActive());

    // Nothing painted the display: the thread waits for a paint, and stopping still ends it at once.
    renderer().setActive (false);
    EXPECT_FALSE (renderer().isActive());
    renderer().setActive (false);
    EXPECT_FALSE (renderer().isActive());

    renderer().setActive (true);
    ASSERT_TRUE (waitForSleeps (2));
}

TEST_F (RendererThreadTest, ComputesOneFrameForEachPaint)
{
    renderer().setActive (true);
    ASSERT_TRUE (waitForSleeps (1));
    // The posted repaint reaches a display that is on no screen, so no paint follows: no further frame.
    // A negative check: a thread that runs ahead is caught here on any machine that gives it the time.
    uitest::pump (200);
    EXPECT_EQ (clock->sleeps.load(), 1);

    for (int i = 1; i <= 4; ++i)
    {
        // Size and level change between frames, as they do while the user works.
        display->setSize (FocusDisplayTest::width - 10 * i, FocusDisplayTest::height);
        file().getAnalysis().rms.set (Model::Level (0.01 * i));
        uitest::render (*display);
        ASSERT_TRUE (waitForSleeps (i + 1));
    }
    uitest::pump (100);
    EXPECT_EQ (clock->sleeps.load(), 5);

    const juce::ScopedLock sl (renderer().lock);
    EXPECT_EQ (renderer().displayImage.getWidth(), FocusDisplayTest::width - 40);
}

TEST_F (RendererThreadTest, AtZeroSizeOnlyPostsRepaintsAndWaits)
{
    display->setSize (0, FocusDisplayTest::height);
    renderer().setActive (true);
    // Watched without serving messages, so the posted repaint is still pending.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (clock->sleeps.load() < 1 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ (clock->sleeps.load(), 1);
    EXPECT_TRUE (renderer().isRepaintPending());
    EXPECT_FALSE (hasImage());

    // A paint lets it go round again, still without a frame.
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    renderer().paint (g);
    ASSERT_TRUE (waitForSleeps (2));
    EXPECT_FALSE (hasImage());
}

TEST_F (RendererThreadTest, RestartsFromClearedImages)
{
    file().getAnalysis().rms.set (Model::Level::fromDecibels (-20.0));
    const auto centre = [this] { return uitest::render (*display).getPixelAt (width / 2, height / 2); };
    // A loud point in the middle; with no engine the copy of the points stays as set.
    renderer().pointInfos = {{50.0 * std::pow (160.0, 0.5), 0.0f, 0.3f, false}};

    renderer().setActive (true);
    ASSERT_TRUE (waitForSleeps (1));
    EXPECT_GT (uitest::colourDistance (centre(), background), 40);
    ASSERT_TRUE (waitForSleeps (2));
    testing::keepScreenshot (uitest::render (*display), "focus-active-frame.png");
    ASSERT_TRUE (waitForSleeps (3));

    // While inactive only the background shows.
    renderer().setActive (false);
    EXPECT_EQ (centre(), background);

    // Started again without points: its first frame holds nothing of the old picture.
    renderer().pointInfos.clear();
    const int before = clock->sleeps.load();
    renderer().setActive (true);
    ASSERT_TRUE (waitForSleeps (before + 1));
    EXPECT_TRUE (hasImage());
    EXPECT_EQ (centre(), background);
}

} // namespace
} // namespace ostrel::Vendrall::Features::FocusView
