/*
 * Pushes a ramp through ColoredWaveform whose values encode frame and channel, so the minimum and
 * maximum of a waveform sample reveal which frames it was made from. push builds and sends a
 * block, and expectFromFrames checks the resulting range. The tests use this to pin down block
 * splitting and the last short sample, and also cover constructor messages, refused arguments and
 * the amplitude modes.
 */
#include <dsp/coloredwaveform/ColoredWaveform.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace ostColoredWaveform;

namespace
{
// Frame n of channel c holds (n + 1000·c) / 10000, so every range names the frames it came from.
float frameValue (int n, int c)
{
    // Channels stay distinct while n is below 1000: frame 599 of channel 0 gives 0.0599, frame 0
    // of channel 1 gives 0.1.
    return static_cast<float> (n + 1000 * c) / 10000.0f;
}

// Pushes frames [from, to) of the ramp in one block.
int push (ColoredWaveform& waveform, int channels, int from, int to)
{
    std::vector<std::vector<float>> data (static_cast<size_t> (channels));
    std::vector<const float*> pointers;
    for (int c = 0; c < channels; ++c)
    {
        for (int n = from; n < to; ++n)
            data[static_cast<size_t> (c)].push_back (frameValue (n, c));
        // The pointer is taken only after the channel is filled, since push_back may move the
        // storage. The outer vector already has its final size.
        pointers.push_back (data[static_cast<size_t> (c)].data());
    }
    return waveform.process (pointers.data(), to - from);
}

// Both frame numbers are inclusive. The ramp rises with n, so the first frame is the minimum and
// the last the maximum; this holds only for waveforms made with kMinAndMaxAmplitude.
void expectFromFrames (const WaveformContainer& w, int index, int channels, int first, int last)
{
    for (int c = 0; c < channels; ++c)
    {
        EXPECT_FLOAT_EQ (w.getSample (index, c).getMin(), frameValue (first, c))
            << "waveform sample " << index << " channel " << c;
        EXPECT_FLOAT_EQ (w.getSample (index, c).getMax(), frameValue (last, c))
            << "waveform sample " << index << " channel " << c;
    }
}
} // namespace

TEST (ColoredWaveformTest, ConstructorTexts)
{
    struct Case
    {
        float sampleRate;
        int channels;
        int samplesPerWaveformSample;
        int colorMode;
        int amplitudeMode;
        const char* message;
    };
    // The third case breaks all three numeric rules at once and expects the sample rate text,
    // which fixes the order of the checks.
    const Case cases[] = {
        {44100.0f, 0, 30, 0, 1, "Number of channels must be greater than 0."},
        {0.0f, 1, 30, 0, 1, "Sample rate must be greater than 0."},
        {0.0f, 0, 0, 0, 1, "Sample rate must be greater than 0."},
        {44100.0f, 1, 0, 0, 1, "Number of source samples per waveform sample must be greater than 0."},
        {44100.0f, 1, 30, 2, 1, "Color mode must be 0 or 1."},
        {44100.0f, 1, 30, 0, 5, "Amplitude mode must be 0, 1 or 2."},
    };
    for (const Case& c : cases)
    {
        try
        {
            ColoredWaveform waveform (c.sampleRate, c.channels, c.samplesPerWaveformSample, c.colorMode,
                                      c.amplitudeMode);
            // Reached only if construction succeeds, so a missing exception counts as a failure.
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (ColoredWaveformTest, BlocksOfAnyLengthYieldOneSamplePerThirtyFrames)
{
    struct Case
    {
        int channels;
        std::vector<int> blocks; // frames per process call
        int expectedSamples;
    };
    // Expected counts are the total frames divided by 30, rounded down: 1 + 1 + 1 + 27 + 0 + 30 =
    // 60 gives 2, and 7 + 100 + 13 + 0 + 60 = 180 gives 6.
    const Case cases[] = {
        {1, {29, 31}, 2}, // the first waveform sample is made from 29 + 1 frames
        {2, {29, 31}, 2}, {1, {1, 1, 1, 27, 0, 30}, 2}, {2, {95}, 3}, // 5 frames stay buffered
        {1, {600}, 20},   {3, {7, 100, 13, 0, 60}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.channels << " channels, " << c.blocks.size() << " blocks");
        ColoredWaveform waveform (44100.0f, c.channels, 30, kMonochromeColor, kMinAndMaxAmplitude);
        int frame = 0;
        for (int frames : c.blocks)
        {
            EXPECT_EQ (push (waveform, c.channels, frame, frame + frames), 0);
            frame += frames;
        }
        const WaveformContainer& w = waveform.getWaveform();
        // Fatal on a mismatch, because the loop below reads samples by the expected count.
        ASSERT_EQ (w.getNumWaveformSamples(), c.expectedSamples);
        for (int j = 0; j < c.expectedSamples; ++j)
            expectFromFrames (w, j, c.channels, 30 * j, 30 * j + 29);
        EXPECT_EQ (w.getSample (0, 0).getColour().green, 1.0f);
    }
}

TEST (ColoredWaveformTest, FinishTurnsTheRestIntoOneSampleAndThenRefuses)
{
    ColoredWaveform waveform (44100.0f, 2, 30, kMulticoloredColor, kMinAndMaxAmplitude);
    // Frames 0 to 29 make the first sample; the 15 frames from 30 to 44 wait for finish.
    EXPECT_EQ (push (waveform, 2, 0, 45), 0);
    EXPECT_EQ (waveform.getWaveform().getNumWaveformSamples(), 1);
    EXPECT_EQ (waveform.finish(), 0);
    const WaveformContainer& w = waveform.getWaveform();
    ASSERT_EQ (w.getNumWaveformSamples(), 2);
    expectFromFrames (w, 1, 2, 30, 44);

    // 3 is kAlreadyFinished, for a second finish and for later audio alike.
    EXPECT_EQ (waveform.finish(), 3);
    EXPECT_EQ (push (waveform, 2, 45, 100), 3);
    EXPECT_EQ (w.getNumWaveformSamples(), 2) << "nothing is added after finish";

    // Finishing on a whole number of waveform samples adds nothing.
    ColoredWaveform exact (44100.0f, 1, 30, kMonochromeColor, kAbsMaxAmplitude);
    // 60 frames are exactly two samples, so nothing is left over, yet the first finish still
    // returns 0.
    push (exact, 1, 0, 60);
    EXPECT_EQ (exact.finish(), 0);
    EXPECT_EQ (exact.getWaveform().getNumWaveformSamples(), 2);
}

TEST (ColoredWaveformTest, ProcessRefusesBadArguments)
{
    ColoredWaveform waveform (44100.0f, 1, 30, kMonochromeColor, kMinAndMaxAmplitude);
    // 2 is kInvalidArgument; the refused calls and the empty one must all leave the waveform
    // empty.
    EXPECT_EQ (waveform.process (nullptr, 10), 2);
    std::vector<float> x (10, 0.5f);
    const float* channels[] = {x.data()};
    EXPECT_EQ (waveform.process (channels, -1), 2);
    EXPECT_EQ (waveform.process (channels, 0), 0);
    EXPECT_EQ (waveform.getWaveform().getNumWaveformSamples(), 0);
}

TEST (ColoredWaveformTest, AmplitudeModesOnAConstantBlock)
{
    struct Case
    {
        int mode;
        float min, max;
    };
    // A constant 0.5 separates the rules: minimum and maximum keep the one-sided range (0.5, 0.5),
    // while the other two rules mirror their value around zero.
    const Case cases[] = {
        {kMinAndMaxAmplitude, 0.5f, 0.5f}, {kAbsMaxAmplitude, -0.5f, 0.5f}, {kRmsAmplitude, -0.5f, 0.5f}};
    for (const Case& c : cases)
    {
        ColoredWaveform waveform (44100.0f, 1, 30, kMonochromeColor, c.mode);
        std::vector<float> x (30, 0.5f);
        const float* channels[] = {x.data()};
        ASSERT_EQ (waveform.process (channels, 30), 0);
        const WaveformSample& s = waveform.getWaveform().getSample (0, 0);
        EXPECT_FLOAT_EQ (s.getMin(), c.min) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (s.getMax(), c.max) << "mode " << c.mode;
    }
}
