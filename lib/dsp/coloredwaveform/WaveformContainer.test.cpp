/*
 * Checks the container's argument errors, its channel interleaving and copying, and the way a
 * reader cuts and merges columns. The reader tests use a ramp whose values depend on the sample
 * index, so a merged column reveals which samples went into it. Their time unit is exact in
 * binary, which keeps rounding at halves predictable. Expected columns are listed as tables and
 * run through shared loops.
 */
#include <dsp/coloredwaveform/WaveformContainer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace ostColoredWaveform;

namespace
{
WaveformSample makeSample (float lo, float hi, float r, float g, float b)
{
    // The colour is stored unchecked, and the ramp relies on that to hold values above 1 and below
    // 0.
    WaveformSample s;
    s.amplitude = Range<float> (lo, hi);
    s.red = r;
    s.green = g;
    s.blue = b;
    return s;
}

// 4 samples at 32 Hz: 0.125 s per waveform sample, exact in binary, so positions are exact.
constexpr float kSecondsPerSample = 0.125f;

// Waveform sample j of a one-channel container: range (-j/100, j/50), colour (j/10, 0.5, 2 - j/10).
WaveformContainer rampContainer (int count, int mode)
{
    // The 4 audio samples at 32 Hz must match kSecondsPerSample, since the tests use that constant
    // to turn sample positions into seconds.
    WaveformContainer container (32.0f, 1, 4, mode);
    for (int j = 0; j < count; ++j)
    {
        const float f = static_cast<float> (j);
        EXPECT_TRUE (
            container.append ({makeSample (-f / 100.0f, f / 50.0f, f / 10.0f, 0.5f, 2.0f - f / 10.0f)}));
    }
    return container;
}
} // namespace

TEST (WaveformContainerTest, ConstructionNamesTheFirstBadArgument)
{
    struct Case
    {
        float sampleRate;
        int channels;
        int samplesPerWaveformSample;
        int mode;
        const char* message;
    };
    // Rows with several bad arguments pin the order of the checks: {-1, 0, 0} must complain about
    // the sample rate, and {44100, -2, 0} about the channels.
    const Case cases[] = {
        {0.0f, 1, 30, 1, "Sample rate must be greater than 0."},
        {-1.0f, 0, 0, 1, "Sample rate must be greater than 0."},
        {44100.0f, 0, 30, 1, "Number of channels must be greater than 0."},
        {44100.0f, -2, 0, 1, "Number of channels must be greater than 0."},
        {44100.0f, 1, 0, 1, "Number of source samples per waveform sample must be greater than 0."},
        {44100.0f, 1, 30, 3, "Amplitude mode must be 0, 1 or 2."},
    };
    for (const Case& c : cases)
    {
        try
        {
            WaveformContainer container (c.sampleRate, c.channels, c.samplesPerWaveformSample, c.mode);
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            // The std::string makes this a comparison of text; two char pointers would compare by
            // address.
            EXPECT_EQ (std::string (e.what()), c.message);
        }
    }
}

TEST (WaveformContainerTest, AppendInterleavesChannelsAndRefusesTheWrongCount)
{
    WaveformContainer container (44100.0f, 2, 30, kMinAndMaxAmplitude);
    // One sample for two channels is refused, and the count of 0 below shows that nothing was
    // stored.
    EXPECT_FALSE (container.append ({makeSample (0, 1, 0, 0, 0)}));
    EXPECT_EQ (container.getNumWaveformSamples(), 0);
    // Channel 1 is offset by 10, so a mixed-up channel or index shows in the value.
    for (int j = 0; j < 3; ++j)
        EXPECT_TRUE (container.append ({makeSample (-j, j, 0, 0, 0), makeSample (-10 - j, 10 + j, 0, 0, 0)}));
    EXPECT_EQ (container.getNumWaveformSamples(), 3);
    // These three reads hit elements 4, 5 and 3 of the interleaved storage.
    EXPECT_EQ (container.getSample (2, 0).getMax(), 2.0f);
    EXPECT_EQ (container.getSample (2, 1).getMax(), 12.0f);
    EXPECT_EQ (container.getSample (1, 1).getMin(), -11.0f);
    EXPECT_FLOAT_EQ (container.getSecondsPerWaveformSample(), 30.0f / 44100.0f);
    // 3 waveform samples of 30 audio samples make 90, whatever the channel count.
    EXPECT_FLOAT_EQ (container.getDurationSeconds(), 90.0f / 44100.0f);

    // A copy is independent of the original.
    WaveformContainer copy = container;
    // Appending after the copy would raise the copy's count too if both shared one Impl.
    container.append ({makeSample (0, 0, 0, 0, 0), makeSample (0, 0, 0, 0, 0)});
    EXPECT_EQ (copy.getNumWaveformSamples(), 3);
    EXPECT_EQ (container.getNumWaveformSamples(), 4);
    EXPECT_EQ (copy.getSample (2, 1).getMax(), 12.0f);
}

TEST (WaveformContainerTest, ReaderColumnsCoverWholeWaveformSamplesUntilTheEnd)
{
    // The last valid index is 24, so a column ending at 25 must already be refused.
    const WaveformContainer container = rampContainer (25, kMinAndMaxAmplitude);

    struct Case
    {
        float start;                              // waveform samples
        float step;                               // waveform samples
        std::vector<std::pair<int, int>> columns; // first, last waveform sample of each column
    };
    const Case cases[] = {
        {0.0f, 10.0f, {{0, 9}, {10, 19}}}, // the third column would end at 29
        {20.0f, 3.0f, {{20, 22}}},
        {22.0f, 1.0f, {{22, 22}, {23, 23}, {24, 24}}},
        // Column ends round halves up, starts round to nearest: columns of one and two alternate.
        {0.5f,
         1.5f,
         {{1, 1},
          {2, 3},
          {4, 4},
          {5, 6},
          {7, 7},
          {8, 9},
          {10, 10},
          {11, 12},
          {13, 13},
          {14, 15},
          {16, 16},
          {17, 18},
          {19, 19},
          {20, 21},
          {22, 22},
          {23, 24}}},
        {-1.0f, 10.0f, {}}, // a negative start is invalid
        {0.0f, 0.5f, {}},   // half a waveform sample per column is invalid
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "start " << c.start << " step " << c.step);
        // Multiplying by 0.125 here and dividing by it in createReader() returns the exact start
        // and step, so 0.5 + 1.5 is exactly 2.
        auto reader = container.createReader (c.start * kSecondsPerSample, c.step * kSecondsPerSample);
        for (const auto& [first, last] : c.columns)
        {
            // Asserted rather than expected, because after a failed call the outputs would still
            // hold the previous column.
            ASSERT_TRUE (reader->next()) << "column " << first << " ... " << last;
            // The mean red is (first + last) / 20, which together with the known last sample fixes
            // the first. Samples 0 to 9 give 0.45; 10 to 19 would give 1.45 and are clamped to 1.
            const WaveformSample& s = reader->getChannelSamples()[0];
            // Minima fall and maxima rise with j: the column's extremes name its last sample.
            EXPECT_FLOAT_EQ (s.getMin(), -static_cast<float> (last) / 100.0f);
            EXPECT_FLOAT_EQ (s.getMax(), static_cast<float> (last) / 50.0f);
            // The mean red names the first.
            EXPECT_NEAR (s.red, std::min (1.0f, static_cast<float> (first + last) / 20.0f), 1e-6f);
        }
        // The column after the listed ones must not fit: from 20 with step 3, the second would
        // cover 23 to 25. The invalid readers have no columns and must fail at once.
        EXPECT_FALSE (reader->next());
    }

    auto halfStep = container.createReader (0.0f, 0.5f * kSecondsPerSample);
    EXPECT_FALSE (halfStep->isValid());
    auto exact = container.createReader (0.0f, container.getSecondsPerWaveformSample());
    EXPECT_TRUE (exact->isValid()) << "a step of exactly one waveform sample is valid";
    EXPECT_EQ (exact->getStep(), 1.0f);

    // Another rate: a step of exactly one waveform sample in seconds still reads as 1.
    WaveformContainer odd (44100.0f, 1, 30, kMinAndMaxAmplitude);
    // 30 / 44100 has no exact binary form. A step that came out just below 1 would make the reader
    // invalid, hence the exact comparison.
    EXPECT_EQ (odd.createReader (0.0f, odd.getSecondsPerWaveformSample())->getStep(), 1.0f);
}

TEST (WaveformContainerTest, ColumnsMergeByTheAmplitudeRuleAndAverageTheColour)
{
    struct Case
    {
        int mode;
        float min;
        float max;
    };
    // Column of waveform samples 2 ... 4: minima -0.02, -0.03, -0.04; maxima 0.04, 0.06, 0.08.
    const float rms = std::sqrt ((0.02f * 0.02f + 0.03f * 0.03f + 0.04f * 0.04f) / 3.0f);
    // The first two modes share one merge rule. The absolute-maximum row is lopsided only because
    // the ramp's ranges are not symmetric.
    const Case cases[] = {
        {kAbsMaxAmplitude, -0.04f, 0.08f},
        {kMinAndMaxAmplitude, -0.04f, 0.08f},
        {kRmsAmplitude, -rms, rms},
    };
    for (const Case& c : cases)
    {
        const WaveformContainer container = rampContainer (10, c.mode);
        // Position 2 and step 3 end at 5, exclusive, which gives samples 2 to 4.
        auto reader = container.createReader (2.0f * kSecondsPerSample, 3.0f * kSecondsPerSample);
        ASSERT_TRUE (reader->next());
        const WaveformSample& s = reader->getChannelSamples()[0];
        EXPECT_FLOAT_EQ (s.getMin(), c.min) << "mode " << c.mode;
        EXPECT_FLOAT_EQ (s.getMax(), c.max) << "mode " << c.mode;
        // Red is (0.2 + 0.3 + 0.4) / 3; blue averages 1.8, 1.7 and 1.6 before it is clamped.
        EXPECT_NEAR (s.red, 0.3f, 1e-6f);
        EXPECT_NEAR (s.green, 0.5f, 1e-6f);
        EXPECT_NEAR (s.blue, 1.0f, 1e-6f) << "the mean 1.7 is clamped to 1";
    }
}
