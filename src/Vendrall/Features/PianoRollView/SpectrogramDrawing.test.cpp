#include "CachedSpectrogramImage.h"
#include "PianoRollTestSupport.h"
#include "SpectrogramDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;

const juce::Colour black (0xff000000u), white (0xffffffffu);

// 100 Hz to 1600 Hz over 480 pixels: 120 pixels an octave, 10 a semitone; 100 pixels for a second.
constexpr int width = 100, height = 480;
const FrequencyRange range = hz (100.0, 1600.0);

/** The Part's placement, computed here in double precision: y of a frequency in the 480-pixel area. */
double referenceY (double f)
{
    return height * (1.0 - std::log (f / 100.0) / std::log (16.0));
}

/** The rows a peak's bar covers for a proportion v of the colour: [top, bottom). */
juce::Range<int> referenceRows (double f, double v)
{
    const double q = std::pow (2.0, v * 0.25 / 12.0);
    return {static_cast<int> (std::nearbyint (referenceY (f * q))),
            static_cast<int> (std::nearbyint (referenceY (f / q)))};
}

juce::Image draw (const Frames& frames, juce::Range<double> time, double semitones = 0.0)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawSpectrogram (g, image.getBounds(), time, frames, range, semitones, black, white);
    return image;
}

/** The grey level (0 black, 255 white) at a pixel. */
int grey (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getGreen();
}

struct SpectrogramDrawingTest : Vendrall::testing::ControllerTest
{
};

TEST_F (SpectrogramDrawingTest, FramesStartingInTheHalfOpenRangeFillItWithoutGaps)
{
    // Each frame one peak at its own pitch, all alike loud (v = 0.2 of the colour at the mean level).
    const double a = 210.0, b = 420.0, c = 830.0, before = 310.0, atEnd = 620.0;
    Frames frames;
    frames.push_back (makeFrame (-0.1, 0.25, {{before, 1.0f}})); // starts before the range, reaches into it
    frames.push_back (makeFrame (0.15, 0.25, {{a, 1.0f}}));      // drawn from the left edge to x 40
    frames.push_back (makeFrame (0.40, 0.20, {{b, 1.0f}}));      // x 40 to 60
    frames.push_back (makeFrame (0.60, 0.10, {{c, 1.0f}}));      // x 60 to 70
    frames.push_back (makeFrame (1.00, 0.25, {{atEnd, 1.0f}}));  // at the range's end: not drawn
    const auto image = draw (frames, {0.0, 1.0});

    const auto middle = [] (double f)
    {
        const auto rows = referenceRows (f, 0.2);
        return (rows.getStart() + rows.getEnd() - 1) / 2;
    };
    struct Case
    {
        double hz;
        int firstX, endX; // the frame's columns, [first, end)
    };
    for (const auto& probe : {Case{a, 0, 40}, Case{b, 40, 60}, Case{c, 60, 70}})
    {
        SCOPED_TRACE (probe.hz);
        const int y = middle (probe.hz);
        // 0.2 of the way from black to white (51); the framework's interpolation truncates.
        EXPECT_NEAR (grey (image, probe.firstX, y), 51, 2);
        EXPECT_NEAR (grey (image, probe.endX - 1, y), 51, 2);
        EXPECT_EQ (grey (image, probe.endX, y), 0);
        if (probe.firstX > 0)
        {
            EXPECT_EQ (grey (image, probe.firstX - 1, y), 0);
        }
    }
    for (int x = 0; x < width; ++x)
    {
        EXPECT_EQ (grey (image, x, middle (before)), 0) << x;
        EXPECT_EQ (grey (image, x, middle (atEnd)), 0) << x;
    }
    // Right of the last drawn frame the background is filled over the whole height.
    EXPECT_EQ (image.getPixelAt (85, 0), black);
    EXPECT_EQ (image.getPixelAt (85, height - 1), black);
}

TEST_F (SpectrogramDrawingTest, ColourAndHeightFollowTheMagnitudeAgainstTheMean)
{
    // Per-frame levels 1, 3 and 0 (no peaks): the mean is (1 + 3) / 3 over all three frames. The second
    // frame's root mean square of 1 and the root of 17 is 3.
    const double mean = 4.0 / 3.0;
    Frames frames;
    frames.push_back (makeFrame (0.0, 0.5, {{210.0, 1.0f}}));
    frames.push_back (
        makeFrame (0.5, 0.25, {{420.0, 1.0f}, {1000.0, static_cast<float> (std::sqrt (17.0))}}));
    frames.push_back (makeFrame (0.75, 0.25, {}));
    const auto image = draw (frames, {0.0, 1.0});

    struct Case
    {
        int x;
        double hz, magnitude;
    };
    for (const auto& probe : {Case{10, 210.0, 1.0}, Case{60, 420.0, 1.0}, Case{60, 1000.0, std::sqrt (17.0)}})
    {
        SCOPED_TRACE (probe.hz);
        const double v = juce::jlimit (0.0, 1.0, probe.magnitude / mean * 0.2);
        const auto rows = referenceRows (probe.hz, v);
        ASSERT_FALSE (rows.isEmpty());
        // The framework's colour interpolation truncates each channel: within two steps of the level.
        EXPECT_NEAR (grey (image, probe.x, rows.getStart()), 255.0 * v, 2.0);
        EXPECT_NEAR (grey (image, probe.x, rows.getEnd() - 1), 255.0 * v, 2.0);
        EXPECT_EQ (grey (image, probe.x, rows.getStart() - 1), 0);
        EXPECT_EQ (grey (image, probe.x, rows.getEnd()), 0);
    }
}

TEST_F (SpectrogramDrawingTest, PeaksAtTheRangeEndsAndASilentSong)
{
    // Mean 2.5, so both peaks get 0.4 of the colour and bars of +-0.1 semitones, one pixel each way.
    Frames frames;
    frames.push_back (makeFrame (0.0, 0.5, {{100.0, 5.0f}, {1600.0, 5.0f}}));
    frames.push_back (makeFrame (0.5, 0.5, {{1000.0, 0.0f}}));
    auto image = draw (frames, {0.0, 1.0});
    // The lower end is drawn (the upper half of its bar lies inside), the upper end is not.
    EXPECT_NEAR (grey (image, 25, height - 1), 102, 2);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ (grey (image, 25, y), 0) << y;

    // Every magnitude 0: the mean is 0, the peaks take the background colour.
    Frames silent;
    silent.push_back (makeFrame (0.0, 0.5, {{400.0, 0.0f}}));
    silent.push_back (makeFrame (0.5, 0.5, {{800.0, 0.0f}}));
    image = draw (silent, {0.0, 1.0});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getBrightness(), 0.0f) << x << ", " << y;
}

TEST_F (SpectrogramDrawingTest, AnOctaveUpDrawsOneOctaveHigherDirectlyAndFromThePicture)
{
    // One loud peak among 24 silent ones above C7: the frames' level is 1, the peak five times it, so it
    // gets the full colour and bars of +-0.25 semitones.
    auto frames = std::make_shared<Frames>();
    std::vector<Peak> peaks (24, Peak{3000.0, 0.0f});
    peaks.push_back ({210.0, 5.0f});
    for (double t = 0.0; t < 1.0; t += 0.1)
        frames->push_back (makeFrame (t, 0.1, peaks));
    const auto rows420 = referenceRows (420.0, 1.0), rows210 = referenceRows (210.0, 1.0);

    const auto direct = draw (*frames, {0.0, 1.0}, 12.0);
    EXPECT_EQ (grey (direct, 50, rows420.getStart()), 255);
    EXPECT_EQ (grey (direct, 50, rows420.getEnd() - 1), 255);
    EXPECT_EQ (grey (direct, 50, rows210.getStart()), 0);

    // The picture: 200 Hz at C1-C7 over 200 rows, read for 100-1600 Hz with the ratio 2.
    CachedSpectrogramImage picture (model());
    picture.rebuild ({frames, 1.0}, white);
    ASSERT_TRUE (picture.getImage().isValid());

    juce::Image fromPicture (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (fromPicture);
        g.fillAll (black);
        picture.draw (g, fromPicture.getBounds(), {0.0, 1.0}, range, 2.0);
    }
    // The picture's bar, half a semitone tall at full colour, is stretched from 200 / 72 to 10 pixels a
    // semitone: the centre of 420 Hz is lit, 210 Hz is not.
    const int y420 = static_cast<int> (referenceY (420.0)), y210 = static_cast<int> (referenceY (210.0));
    EXPECT_GT (grey (fromPicture, 50, y420), 200);
    EXPECT_EQ (grey (fromPicture, 50, y210), 0);
}

TEST_F (SpectrogramDrawingTest, PictureSizeFollowsTheSongLengthUpToTheCap)
{
    CachedSpectrogramImage picture (model());
    const auto frames = std::make_shared<Frames> (makeMelodyFrames (2.0));
    struct Case
    {
        double seconds;
        int width;
    };
    // 0 and 4 ms round below one pixel; 700 s would be 70,000 pixels.
    for (const auto& c : {Case{0.0, 0}, Case{0.004, 0}, Case{-1.0, 0}, Case{3.0, 300}, Case{123.456, 12346},
                          Case{700.0, CachedSpectrogramImage::maxWidth}})
    {
        SCOPED_TRACE (c.seconds);
        picture.rebuild ({frames, c.seconds}, white);
        if (c.width == 0)
        {
            EXPECT_TRUE (picture.getImage().isNull());
            continue;
        }
        ASSERT_TRUE (picture.getImage().isValid());
        EXPECT_EQ (picture.getImage().getWidth(), c.width);
        EXPECT_EQ (picture.getImage().getHeight(), CachedSpectrogramImage::height);
        // The whole song spreads over the picture, however long.
        EXPECT_NEAR (picture.getXForTime (c.seconds), c.width, 1e-6);
    }

    // Without a picture nothing is drawn.
    picture.rebuild ({frames, 0.0}, white);
    juce::Image target (juce::Image::ARGB, 10, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (target);
        picture.draw (g, target.getBounds(), {0.0, 1.0}, range, 1.0);
    }
    EXPECT_EQ (target.getPixelAt (5, 5), juce::Colour());
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
