// Tone fidelity of the whole engine driven as the file player drives it: what a pitch shift does
// to a sine in the vocoder modes, how the realised pitch follows the hop quantisation, where the
// flushed output ends, and that the solo modes deliver their very first block. Signals are short
// so that the sanitizer build stays quick.

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineTestSupport.h>
#include <dsp/tensilo/testing/PlayerRun.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using ostftest::PlayerRun;
using ostftest::Segment;
using ostftest::Tone;
using ostftest::ToneSearch;

namespace
{
using enginetest::kBlock;
using enginetest::kRate;
constexpr double kGain = 0.5;

using enginetest::EnginePtr;

EnginePtr makeEngine (int mode)
{
    CTensiloProV3If* e = nullptr;
    EXPECT_EQ (CTensiloProV3If::createInstance (e, kBlock, 1, kRate, mode, 0.1f), 0);
    return EnginePtr (e);
}

// Input for at least `outputFrames` of output after the start-up of the analysis.
std::size_t inputFor (std::size_t outputFrames, float stretch)
{
    return static_cast<std::size_t> (static_cast<double> (outputFrames) / stretch) + 8192;
}

PlayerRun playSine (int mode, double hz, float stretch, float semitones, std::size_t frames)
{
    EnginePtr e = makeEngine (mode);
    const std::vector<std::vector<float>> in{
        ostftest::sine (Tone().hz (hz).rate (kRate).gain (kGain), frames)};
    return ostftest::runAsPlayer (*e, in, kBlock, stretch, semitones);
}

// The fit over 8192 frames in the middle of the blocks, near the expected frequency.
ostftest::ToneFit fitMiddle (const PlayerRun& run, double expectedHz)
{
    const std::size_t window = 8192;
    EXPECT_GE (run.blockFrames, window + 2 * kBlock);
    const std::size_t first = (run.blockFrames - window) / 2;
    return ostftest::fitTone (run.out[0], Segment::fromFor (first, window),
                              ToneSearch().rate (kRate).near (expectedHz, 40.0));
}
} // namespace

// A pitch shift up cuts the vocoder's band below the output's Nyquist frequency. The highest
// peak below that cut used to be moved onto the cut, so a lone sine was turned by the phase
// advance of the band's last bin and came out as noise (SINAD about 0 dB, 5-9 dB quieter, tens
// of cents off). Ratios at which the sine keeps its exact pitch: (int)(hop x ratio) / hop is exact.
TEST (TensiloFidelity, PitchShiftUpKeepsASineInTheVocoderModes)
{
    struct Case
    {
        int mode;
        double hz;
        float stretch, semitones;
    };
    const Case cases[] = {{1, 440.0, 2.0f, 12.0f}, {2, 440.0, 2.0f, 12.0f},  {0, 440.0, 2.0f, 12.0f},
                          {1, 400.0, 1.0f, 24.0f}, {2, 1760.0, 2.0f, 12.0f}, {1, 880.0, 1.0f, 24.0f}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << tc.mode << " " << tc.hz << " Hz stretch " << tc.stretch
                                         << " semitones " << tc.semitones);
        const double expected = tc.hz * std::pow (2.0, tc.semitones / 12.0);
        const PlayerRun run =
            playSine (tc.mode, tc.hz, tc.stretch, tc.semitones, inputFor (12288, tc.stretch));
        ASSERT_EQ (run.failedStatus, 0);
        const auto fit = fitMiddle (run, expected);
        // Healthy runs reach 75 dB and more; the fault gave less than 10.
        EXPECT_GT (fit.sinadDb(), 50.0);
        // Well within the half decibel a musician would not hear.
        EXPECT_NEAR (ostftest::amplitudeToDb (fit.amplitude / kGain), 0.0, 0.1);
        // These ratios need no quantisation, so the pitch is exact up to the fit's precision.
        EXPECT_NEAR (ostftest::centsBetween (fit.frequency, expected), 0.0, 0.1);
    }
}

// The hybrid mode takes a sine above its 1500 Hz split through PSOLA. Its walk keeps close
// behind the mark analysis; at small ratios with the pitch lowered it reached the last mark in a
// share of the hops, found no next mark and left the hop to the vocoder alone, and each switch
// cancelled the tone for tens of milliseconds (SINAD near 0 dB there, -15 at ratio 0.375).
TEST (TensiloFidelity, HybridModeKeepsAnUpperBandSineThroughEveryWindow)
{
    struct Case
    {
        double hz;
        float stretch, semitones;
    };
    const Case cases[] = {{1760.0, 0.75f, -5.0f},
                          {1760.0, 0.6f, -5.0f},
                          {2000.0, 0.75f, -7.0f},
                          {1760.0, 0.75f, -12.0f},
                          {3000.0, 0.5f, -5.0f}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << tc.hz << " Hz stretch " << tc.stretch << " semitones " << tc.semitones);
        const double expected = tc.hz * std::pow (2.0, tc.semitones / 12.0);
        const PlayerRun run = playSine (0, tc.hz, tc.stretch, tc.semitones, inputFor (28672, tc.stretch));
        ASSERT_EQ (run.failedStatus, 0);
        const std::size_t window = 2048;
        int windows = 0;
        // From the second 8192 frames on: the start-up is not what this is about.
        for (std::size_t first = 8192; first + window + kBlock <= run.blockFrames; first += window)
        {
            const auto fit = ostftest::fitTone (run.out[0], Segment::fromFor (first, window),
                                                ToneSearch().rate (kRate).near (expected, 40.0));
            // Its PSOLA keeps about 30 dB on such a tone; a switch to the vocoder gave -9 to 13.
            EXPECT_GT (fit.sinadDb(), 22.0) << "window at " << first;
            ++windows;
        }
        EXPECT_GE (windows, 8);
    }
}

// With the stretch kept, the cores realise the ratio stretch x pitch as a whole synthesis hop over
// the analysis hop (truncated), and the pitch absorbs the difference: a pitch shift comes out
// flat by up to 1200 log2 (1 + 1 / synthesis hop) cents. The expected pitch is computed here from
// the hop alone: 4096-frame frames at 44.1 kHz, an analysis hop of 512 up to a ratio of 2.2.
TEST (TensiloFidelity, RealisedPitchIsTheQuantisedRatioOverTheStretch)
{
    struct Case
    {
        int mode;
        float stretch, semitones;
    };
    const Case cases[] = {
        {1, 0.5f, -5.0f}, {0, 0.5f, -5.0f}, {1, 1.0f, 3.0f}, {1, 0.8f, 0.0f}, {0, 1.25f, -5.0f}};
    const double hz = 440.0;
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "mode " << tc.mode << " stretch " << tc.stretch << " semitones " << tc.semitones);
        const float pitch = static_cast<float> (std::pow (2.0, tc.semitones / 12.0));
        const int analysisHop = 512;
        const int synthesisHop = static_cast<int> (static_cast<float> (analysisHop) * (tc.stretch * pitch));
        const double realised = static_cast<double> (synthesisHop) / analysisHop / tc.stretch;
        const PlayerRun run = playSine (tc.mode, hz, tc.stretch, tc.semitones, inputFor (12288, tc.stretch));
        ASSERT_EQ (run.failedStatus, 0);
        const auto fit = fitMiddle (run, hz * realised);
        // The fit resolves far below a tenth of a cent on 8192 frames of a clean sine.
        EXPECT_NEAR (ostftest::centsBetween (fit.frequency, hz * realised), 0.0, 0.1);
        EXPECT_LE (ostftest::centsBetween (hz * realised, hz * pitch), 0.0);
        EXPECT_GE (ostftest::centsBetween (hz * realised, hz * pitch),
                   -1200.0 * std::log2 (1.0 + 1.0 / synthesisHop));
    }
}

// After the last input block the player flushes until -1. The vocoder modes used to run on
// through the tail of their last frames (250-6000 frames past the end); the solo modes stopped
// with their last whole grain, up to two low periods short (770 frames at 110 Hz an octave down).
TEST (TensiloFidelity, FlushedOutputEndsWithinOneBlockOfTheStretchedInput)
{
    struct Sound
    {
        double hz;
        float semitones;
    };
    for (int mode : {0, 1, 2, 3, 4})
        for (float stretch : {0.5f, 0.75f, 1.0f, 1.25f, 2.0f})
            for (const Sound sound : {Sound{440.0, 0.0f}, Sound{110.0, -12.0f}})
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " stretch " << stretch << " "
                                                 << sound.hz << " Hz semitones " << sound.semitones);
                const PlayerRun run = playSine (mode, sound.hz, stretch, sound.semitones, 24000);
                ASSERT_EQ (run.failedStatus, 0);
                const double expected = static_cast<double> (run.consumed) * stretch;
                EXPECT_NEAR (static_cast<double> (run.out[0].size()), expected, kBlock);
                // The flush ended with -1 well before the guard.
                EXPECT_LT (run.flushCalls, 40);
            }
}

// Mode 3's tracking analysis holds more than a frame of input beyond the last mark it places; the
// first block asked for a frame only, found no mark and failed with -1 at stretch 1 and above.
TEST (TensiloFidelity, SoloModesDeliverTheirFirstBlockAtEveryFactor)
{
    const std::vector<float> in = ostftest::sine (Tone().hz (110.0).rate (kRate).gain (kGain), 40000);
    std::vector<float> out (kBlock);
    float* outRows[] = {out.data()};
    for (int mode : {3, 4})
        for (float stretch : {0.5f, 1.0f, 1.25f, 2.0f})
            for (float semitones : {-12.0f, 0.0f, 3.0f, 12.0f})
            {
                SCOPED_TRACE (testing::Message()
                              << "mode " << mode << " stretch " << stretch << " semitones " << semitones);
                EnginePtr e = makeEngine (mode);
                float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
                ASSERT_EQ (e->setFactorsKeepStretch (stretch, &pitch, false), 0);
                const int need = e->getFramesNeeded (kBlock);
                ASSERT_GT (need, 0);
                ASSERT_LE (static_cast<std::size_t> (need), in.size());
                const float* inRows[] = {in.data()};
                EXPECT_EQ (e->processData (inRows, need, outRows), 0);
            }
}
