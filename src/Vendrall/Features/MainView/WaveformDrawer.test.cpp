#include "WaveformDrawer.h"

#include "MainViewTestSupport.h"

#include <dsp/coloredwaveform/WaveformContainer.h>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
using ostColoredWaveform::WaveformContainer;
using ostColoredWaveform::WaveformSample;

struct WaveformDrawerTest : testing::MainViewTest
{
    WaveformDrawer drawer{*application};

    /** Waveform values at `seconds` per value, each the range (lo, hi) the function gives for its index. */
    void setWaveform (double seconds, int numValues, std::function<std::pair<float, float> (int)> value)
    {
        // 30 values a second from a 48 kHz song is 1600 samples a value.
        const float rate = 48000.0f;
        auto container =
            std::make_unique<WaveformContainer> (rate, 1, juce::roundToInt (seconds * rate),
                                                 static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < numValues; ++i)
        {
            WaveformSample sample;
            const auto [lo, hi] = value (i);
            sample.amplitude = {lo, hi};
            container->append ({sample});
        }
        file().getAnalysis().getWaveform() = std::move (container);
    }

    juce::Image draw (juce::Rectangle<int> area, juce::Range<double> range, bool wholeHeight,
                      juce::Colour c1 = juce::Colours::red, juce::Colour c2 = juce::Colours::red)
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true);
        juce::Graphics g (image);
        drawer.draw (g, area, range, c1, c2, wholeHeight);
        return image;
    }

    static bool isPainted (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha() > 0;
    }
    static int countPainted (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += isPainted (image, x, y) ? 1 : 0;
        return n;
    }
};

TEST_F (WaveformDrawerTest, NothingIsDrawnWithoutDataInATooNarrowAreaOrForAnEmptyRange)
{
    EXPECT_EQ (countPainted (draw ({0, 0, 200, 100}, {0.0, 10.0}, false)), 0);

    setWaveform (1.0 / 30.0, 300, [] (int) { return std::make_pair (-1.0f, 1.0f); });
    EXPECT_GT (countPainted (draw ({0, 0, 200, 100}, {0.0, 10.0}, false)), 0);
    EXPECT_EQ (countPainted (draw ({0, 0, 1, 100}, {0.0, 10.0}, false)), 0);
    EXPECT_EQ (countPainted (draw ({0, 0, 200, 100}, {4.0, 4.0}, false)), 0);
}

TEST_F (WaveformDrawerTest, StandingAndMirroredOutlinesFollowTheValuesAndTheGain)
{
    // Full level for the first 5 s, half for the next 5 s; the gain doubles the half.
    setWaveform (1.0 / 30.0, 300,
                 [] (int i)
                 { return i < 150 ? std::make_pair (-1.0f, 1.0f) : std::make_pair (-0.25f, 0.25f); });
    file().getAnalysis().setWaveformGain (1.0f);

    const auto standing = draw ({0, 0, 200, 100}, {0.0, 10.0}, true);
    EXPECT_TRUE (isPainted (standing, 50, 2));    // full level reaches the top
    EXPECT_FALSE (isPainted (standing, 150, 70)); // a quarter level stands 25 px high
    EXPECT_TRUE (isPainted (standing, 150, 80));
    EXPECT_TRUE (isPainted (standing, 150, 98));

    const auto mirrored = draw ({0, 0, 200, 100}, {0.0, 10.0}, false);
    EXPECT_TRUE (isPainted (mirrored, 50, 2));
    EXPECT_TRUE (isPainted (mirrored, 50, 97));
    // (1 - 0.25) * 50 = 37.5 down to (1 + 0.25) * 50 = 62.5: symmetric about the middle.
    EXPECT_FALSE (isPainted (mirrored, 150, 33));
    EXPECT_TRUE (isPainted (mirrored, 150, 42));
    EXPECT_TRUE (isPainted (mirrored, 150, 58));
    EXPECT_FALSE (isPainted (mirrored, 150, 67));

    file().getAnalysis().setWaveformGain (2.0f);
    const auto louder = draw ({0, 0, 200, 100}, {0.0, 10.0}, true);
    EXPECT_TRUE (isPainted (louder, 150, 55)); // half level with gain 2: 50 px high
    EXPECT_FALSE (isPainted (louder, 150, 45));
}

TEST_F (WaveformDrawerTest, TheOutlineIsSampledOnALatticeFixedInSongTime)
{
    // Ten values a second; blocks of 5 s alternate loud and quiet for the first 50 s, then every value does.
    setWaveform (0.1, 1000,
                 [] (int i)
                 {
                     const bool loud = i < 500 ? (i / 50) % 2 == 0 : i % 2 == 0;
                     return loud ? std::make_pair (-1.0f, 1.0f) : std::make_pair (-0.2f, 0.2f);
                 });

    // 100 s on 200 px: a step of max (0.1, 100 / 100) = 1 s, one point a second on whole seconds. Scrolled
    // by half a step, the same song times are read and the picture moves by exactly one pixel; a lattice
    // that followed the range start would read columns across the blocks' edges instead.
    const auto atZero = draw ({0, 0, 200, 100}, {0.0, 100.0}, true);
    const auto scrolled = draw ({0, 0, 200, 100}, {0.5, 100.5}, true);
    for (int x = 4; x < 180; ++x)
        for (int y = 0; y < 100; y += 3)
            ASSERT_EQ (scrolled.getPixelAt (x, y), atZero.getPixelAt (x + 1, y)) << x << ", " << y;
    EXPECT_FALSE (isPainted (atZero, 15, 40)); // 7.5 s is quiet: it stands 20 px high
    EXPECT_TRUE (isPainted (atZero, 15, 90));
    EXPECT_TRUE (isPainted (atZero, 5, 3)); // 2.5 s is loud

    // A short range on a wide area takes the waveform's own resolution: one value a point, 20 px apart.
    const auto shortRange = draw ({0, 0, 200, 100}, {60.0, 61.0}, true);
    EXPECT_TRUE (isPainted (shortRange, 40, 3));   // 60.2 s: loud
    EXPECT_FALSE (isPainted (shortRange, 60, 40)); // 60.3 s: quiet
    EXPECT_TRUE (isPainted (shortRange, 60, 90));
}

TEST_F (WaveformDrawerTest, TheGradientRunsFromColourTwoAtTheTopToColourOneAtTheBottom)
{
    setWaveform (1.0 / 30.0, 300, [] (int) { return std::make_pair (-1.0f, 1.0f); });
    const auto image = draw ({0, 0, 200, 100}, {0.0, 10.0}, true, juce::Colours::blue, juce::Colours::red);
    const auto top = image.getPixelAt (100, 1);
    const auto bottom = image.getPixelAt (100, 98);
    EXPECT_GT (top.getRed(), 240);
    EXPECT_LT (top.getBlue(), 15);
    EXPECT_GT (bottom.getBlue(), 240);
    EXPECT_LT (bottom.getRed(), 15);

    const auto flat = draw ({0, 0, 200, 100}, {0.0, 10.0}, true, juce::Colours::green, juce::Colours::green);
    EXPECT_EQ (flat.getPixelAt (100, 1), flat.getPixelAt (100, 98));
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
