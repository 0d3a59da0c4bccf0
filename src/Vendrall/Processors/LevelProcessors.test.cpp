/*
 * Checks both level processors by feeding them synthetic songs in uneven blocks and comparing the
 * results with values computed directly from the whole song. The RMS test runs a table of signals
 * against a reference or a known level. The waveform tests rebuild the mono mix in double
 * precision, or choose channels whose mix is known in advance. Results arrive through variables
 * bound at construction, so each is read only after feed.
 */
#include <Vendrall/Processors/LevelProcessors.h>
#include <Vendrall/Processors/AnalysisTestSupport.h>

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::processortest;

// As block lengths, these do not line up with the 30-sample waveform steps: 1024 leaves 4 samples
// over and 7 is shorter than one step, so state must carry across blocks.
const std::vector<int> unevenBlocks = {1024, 300, 1024, 7, 1000};

/** Root mean square over all samples of all channels, in double precision. */
double referenceRms (const juce::AudioBuffer<float>& song)
{
    double sum = 0.0;
    for (int c = 0; c < song.getNumChannels(); ++c)
        for (int i = 0; i < song.getNumSamples(); ++i)
            sum += static_cast<double> (song.getSample (c, i)) * song.getSample (c, i);
    // Needs at least one sample, since an empty song would give 0/0; the empty case states its
    // expected level and never gets here.
    return std::sqrt (sum / (song.getNumChannels() * song.getNumSamples()));
}

struct LevelCase
{
    const char* description;
    int channels;
    int length;
    std::function<double (int, int)> signal;
    double expectedRms; // < 0: the double-precision reference of the samples
};

TEST (RmsProcessor, StoresTheLinearLevelOfAllSamples)
{
    const auto sine = [] (int, int i) { return Tone().hz (440.0).rate (sampleRate).valueAt (i); };
    // With 0.5 on one of two channels, the mean square is 0.25 / 2, so the level is about 0.354:
    // silent channels count in the divisor.
    const std::vector<LevelCase> cases = {
        {"full-scale sine on two channels", 2, 44100, sine, -1.0},
        {"inverted copies still count", 2, 44100,
         [&] (int c, int i) { return (c == 0 ? 1.0 : -1.0) * sine (c, i); }, -1.0},
        {"one loud and one silent channel", 2, 5000, [] (int c, int) { return c == 0 ? 0.5 : 0.0; },
         0.5 / std::sqrt (2.0)},
        {"-94 dB is kept", 1, 3000, [] (int, int) { return 2.0e-5; }, -1.0},
        {"below -100 dB is stored as 0", 1, 3000, [] (int, int) { return 5.0e-6; }, 0.0},
        {"silence", 2, 3000, [] (int, int) { return 0.0; }, 0.0},
        {"no samples", 2, 0, [] (int, int) { return 0.0; }, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto song = makeSong (c.channels, c.length, c.signal);
        // No RMS is negative, so a finish that left the output untouched would fail every case,
        // including those expecting 0.
        double rms = -1.0;
        RmsProcessor processor (rms);
        feed (processor, song, unevenBlocks);
        // Zero is compared exactly because the tolerance below is relative and the floor promises
        // a true 0.
        if (c.expectedRms == 0.0)
            EXPECT_EQ (rms, 0.0);
        else
            // Squares summed from float products: relative error far below 1e-6 for these lengths.
            EXPECT_NEAR (rms, c.expectedRms < 0 ? referenceRms (song) : c.expectedRms, 1e-6 * rms);
    }

    // Checked against the closed form 1/sqrt(2), so this does not depend on referenceRms, which
    // uses the same formula as the processor.
    double sineRms = 0.0;
    RmsProcessor processor (sineRms);
    feed (processor, makeSong (2, 44100, sine), unevenBlocks);
    EXPECT_NEAR (sineRms, std::sqrt (0.5), 1e-4); // 440 whole periods in one second
}

TEST (WaveformProcessor, PeakAndWaveformFollowTheMonoMix)
{
    // Left a slow ramp, right a different one: the mono mix is their mean.
    const auto left = [] (int i) { return Tone().hz (50.0).rate (sampleRate).gain (0.9).valueAt (i); };
    const auto right = [] (int i)
    { return Tone().hz (130.0).rate (sampleRate).gain (0.3).startPhase (pi / 2.0).valueAt (i); };
    // 6017 samples: 200 full steps of 30, plus 17 that must not produce a waveform sample of their
    // own.
    const int length = 30 * 200 + 17;
    const auto song = makeSong (2, length, [&] (int c, int i) { return c == 0 ? left (i) : right (i); });

    std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
    float gain = 0.0f;
    WaveformProcessor processor (sampleRate, waveform, gain);
    feed (processor, song, unevenBlocks);

    double peak = 0.0;
    std::vector<double> mono (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        mono[static_cast<size_t> (i)] =
            (static_cast<double> (song.getSample (0, i)) + song.getSample (1, i)) / 2.0;
        peak = std::max (peak, std::abs (mono[static_cast<size_t> (i)]));
    }
    EXPECT_NEAR (gain, 1.0 / peak, 1e-5); // the mix in float: a few ulps

    ASSERT_NE (waveform, nullptr);
    ASSERT_EQ (waveform->getNumWaveformSamples(), length / 30);
    for (int k = 0; k < waveform->getNumWaveformSamples(); ++k)
    {
        const auto first = mono.begin() + 30 * k;
        // Step k covers samples 30k up to but not including 30k + 30, whatever block borders fall
        // inside it.
        const auto [lo, hi] = std::minmax_element (first, first + 30);
        EXPECT_NEAR (waveform->getSample (k, 0).getMin(), *lo, 1e-6) << k;
        EXPECT_NEAR (waveform->getSample (k, 0).getMax(), *hi, 1e-6) << k;
    }
}

// Each channel is loud but the two cancel exactly, so a peak taken before mixing would give a gain
// other than 1. The gain starts at 0 to show that finish writes it.
TEST (WaveformProcessor, ASilentMonoMixKeepsAFiniteGain)
{
    const auto song =
        makeSong (2, 5000,
                  [] (int c, int i)
                  { return Tone().hz (440.0).rate (sampleRate).gain (c == 0 ? 0.7 : -0.7).valueAt (i); });
    std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
    float gain = 0.0f;
    WaveformProcessor processor (sampleRate, waveform, gain);
    feed (processor, song, unevenBlocks);

    EXPECT_EQ (gain, 1.0f);
    ASSERT_NE (waveform, nullptr);
    for (int k = 0; k < waveform->getNumWaveformSamples(); ++k)
    {
        EXPECT_EQ (waveform->getSample (k, 0).getMin(), 0.0f);
        EXPECT_EQ (waveform->getSample (k, 0).getMax(), 0.0f);
    }
}

// Equal channels average back to the same sine; adding them without the 1/channels factor would
// peak at 2 and give a gain of 0.5.
TEST (WaveformProcessor, AFullScaleSineOnTwoEqualChannelsHasGainOne)
{
    const auto song =
        makeSong (2, 44100, [] (int, int i) { return Tone().hz (441.0).rate (sampleRate).valueAt (i); });
    std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
    float gain = 0.0f;
    WaveformProcessor processor (sampleRate, waveform, gain);
    feed (processor, song, unevenBlocks);
    EXPECT_NEAR (gain, 1.0f, 1e-6f); // 441 Hz: every 25th sample lies on a crest
}
} // namespace
