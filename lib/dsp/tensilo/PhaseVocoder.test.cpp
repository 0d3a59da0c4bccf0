#include <dsp/tensilo/CPhaseVocoderV3.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/tensilo/CPhaseVocoderV3mobile.h>

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

using ostf::MathConstants;
using ostftest::amplitudeToDb;
using ostftest::FrequencySearch;
using ostftest::Segment;
using ostftest::Tone;

namespace
{
constexpr double kSampleRate = 44100.0;

using Signal = std::vector<std::vector<float>>;

enum class Kind
{
    Mobile,
    Full
};

const char* kindName (Kind k)
{
    return k == Kind::Mobile ? "mobile" : "full";
}

std::unique_ptr<CPhaseVocoderV3mobile> makeVocoder (Kind kind)
{
    if (kind == Kind::Full)
        return std::make_unique<CPhaseVocoderV3>();
    return std::make_unique<CPhaseVocoderV3mobile>();
}

// The set-up every core performs: init, reset, then the parameters.
void prepare (CPhaseVocoderV3mobile& v, int n, int ha, int hs, float stretch, int channels)
{
    ASSERT_EQ (v.init (n, ha, hs, 1.0f, channels), 0);
    v.reset();
    v.setParameters (n, ha, hs, stretch);
}

// Drives whole frames: every step of every channel in order, Ha samples in, Hs samples out.
Signal run (CPhaseVocoderV3mobile& v, const Signal& in, int ha, int hs, int frames)
{
    const int channels = static_cast<int> (in.size());
    Signal out (channels, std::vector<float> (static_cast<size_t> (frames * hs), 0.0f));
    std::vector<const float*> inPtr (channels);
    std::vector<float*> outPtr (channels);
    for (int f = 0; f < frames; ++f)
    {
        for (int c = 0; c < channels; ++c)
        {
            inPtr[c] = in[c].data() + static_cast<size_t> (f) * ha;
            outPtr[c] = out[c].data() + static_cast<size_t> (f) * hs;
        }
        for (int step = 0; step < 5 * channels; ++step)
            EXPECT_EQ (v.processStep (inPtr.data(), outPtr.data(), step), hs);
    }
    return out;
}

// A sine at the tests' sample rate.
Tone tone (double hz)
{
    return Tone().hz (hz).rate (kSampleRate);
}

// Reference Hamming power window in double precision.
std::vector<double> hammingPower (int n, int exponent)
{
    std::vector<double> w (n);
    for (int i = 0; i < n; ++i)
        w[i] =
            std::pow (0.53836 - 0.46164 * std::cos (2.0 * MathConstants<double>::pi * i / (n - 1)), exponent);
    return w;
}

double maxWindowError (const float* actual, const std::vector<double>& expected)
{
    double e = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
        e = std::max (e, std::fabs (actual[i] - expected[i]));
    return e;
}

constexpr int kN = 4096;
} // namespace

// ---------------------------------------------------------------------------------------------
// Unity stretch
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, UnityStretchReproducesTheDelayedInput)
{
    struct Case
    {
        Kind kind;
        int hop;
    };
    const Case cases[] = {
        {Kind::Mobile, kN / 4}, {Kind::Mobile, kN / 8}, {Kind::Full, kN / 8}, {Kind::Full, kN / 32}};

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    const int frames = 40;
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << kindName (tc.kind) << " hop " << tc.hop);
        const size_t length = static_cast<size_t> (frames * tc.hop);
        Signal in (2, std::vector<float> (length));
        for (auto& ch : in)
            for (auto& s : ch)
                s = dist (rng);

        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, tc.hop, 1.0f, 2);
        const Signal out = run (*v, in, tc.hop, tc.hop, frames);

        // Frame j holds input [(j+1) Ha - N, (j+1) Ha) and emits its first Hs samples.
        const size_t delay = static_cast<size_t> (kN - tc.hop);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t o = delay + kN; o < length; ++o)
                worst = std::max (worst, static_cast<double> (std::fabs (out[c][o] - in[c][o - delay])));
        // Float rounding of the FFT round trip and the overlap-add of four or more frames.
        EXPECT_LT (worst, 1e-4);
    }
}

// ---------------------------------------------------------------------------------------------
// Stretched sines: frequency and level survive
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, StretchedSineKeepsFrequencyAndLevel)
{
    struct Case
    {
        Kind kind;
        float stretch;
        int hop;
        double freq;
    };
    // Hops as the cores choose them for these ratios.
    const Case cases[] = {
        {Kind::Mobile, 0.5f, kN / 4, 440.0},   {Kind::Mobile, 0.75f, kN / 4, 1234.5},
        {Kind::Mobile, 1.25f, kN / 4, 3000.0}, {Kind::Mobile, 2.0f, kN / 8, 440.0},
        {Kind::Mobile, 2.0f, kN / 8, 5100.0},  {Kind::Full, 0.5f, kN / 8, 440.0},
        {Kind::Full, 0.75f, kN / 8, 1234.5},   {Kind::Full, 1.25f, kN / 8, 3000.0},
        {Kind::Full, 2.0f, kN / 8, 440.0},     {Kind::Full, 2.0f, kN / 8, 5100.0},
    };
    const double binHz = kSampleRate / kN;

    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << kindName (tc.kind) << " stretch " << tc.stretch << " f " << tc.freq);
        const int hs = static_cast<int> (tc.hop * tc.stretch);
        const int frames = 200000 / hs;
        const size_t length = static_cast<size_t> (frames * tc.hop);
        // Two channels at different levels and phases.
        Signal in{ostftest::sine (tone (tc.freq).gain (0.5), length),
                  ostftest::sine (tone (tc.freq).gain (0.125).startPhase (1.0), length)};

        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, hs, tc.stretch, 2);
        const Signal out = run (*v, in, tc.hop, hs, frames);

        const size_t from = 4 * kN;
        const size_t window = 32768;
        ASSERT_GT (out[0].size(), from + window);
        for (int c = 0; c < 2; ++c)
        {
            const double f =
                ostftest::dominantFrequency (out[c], Segment::fromFor (from, window),
                                             FrequencySearch()
                                                 .rate (kSampleRate)
                                                 .between (tc.freq - 2.0 * binHz, tc.freq + 2.0 * binHz)
                                                 .steps (1.0, 0.05));
            // One bin: a phase vocoder may let a partial wander within its bin, not beyond.
            EXPECT_NEAR (f, tc.freq, binHz) << "channel " << c;
            const double gain = ostftest::rms (out[c], Segment::fromTo (from, from + window)) /
                                ostftest::rms (in[c], Segment::fromTo (0, length));
            // 0.5 dB: well below an audible level change, above the window-sum ripple.
            EXPECT_LT (std::fabs (amplitudeToDb (gain)), 0.5) << "channel " << c;
        }
    }
}

// A steady harmonic tone keeps its level at every stretch: the overlap-add normalisation is
// right for every synthesis hop and window.
TEST (PhaseVocoder, SteadyStateGainOfAHarmonicToneIsUnity)
{
    struct Case
    {
        Kind kind;
        float stretch;
        int hop;
    };
    const Case cases[] = {{Kind::Mobile, 0.8f, kN / 4}, {Kind::Mobile, 1.6f, kN / 8},
                          {Kind::Mobile, 2.2f, kN / 8}, {Kind::Full, 0.6f, kN / 8},
                          {Kind::Full, 1.6f, kN / 8},   {Kind::Full, 3.0f, kN / 16}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << kindName (tc.kind) << " stretch " << tc.stretch);
        const int hs = static_cast<int> (tc.hop * tc.stretch);
        const int frames = 240000 / hs;
        const size_t length = static_cast<size_t> (frames * tc.hop);
        Signal in (1, std::vector<float> (length, 0.0f));
        // Five partials of 196 Hz with falling levels.
        for (int h = 1; h <= 5; ++h)
        {
            const std::vector<float> partial =
                ostftest::sine (tone (196.0 * h).gain (0.3 / h).startPhase (0.7 * h), length);
            for (size_t i = 0; i < length; ++i)
                in[0][i] += partial[i];
        }
        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, hs, tc.stretch, 1);
        const Signal out = run (*v, in, tc.hop, hs, frames);
        const size_t from = 4 * kN;
        const double gain = ostftest::rms (out[0], Segment::fromTo (from, out[0].size())) /
                            ostftest::rms (in[0], Segment::fromTo (0, length));
        // 0.5 dB: well below an audible level change, above the window-sum ripple.
        EXPECT_LT (std::fabs (amplitudeToDb (gain)), 0.5) << amplitudeToDb (gain);
    }
}

// ---------------------------------------------------------------------------------------------
// Clicks: timing scaled, still clicks
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, ClickTrainKeepsItsTimingAndCrestFactor)
{
    struct Case
    {
        Kind kind;
        float stretch;
        int hop;
    };
    const Case cases[] = {{Kind::Mobile, 2.0f, kN / 8},
                          {Kind::Full, 2.0f, kN / 8},
                          {Kind::Mobile, 0.75f, kN / 4},
                          {Kind::Full, 0.75f, kN / 8}};
    const int period = 8820; // 0.2 s between clicks
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << kindName (tc.kind) << " stretch " << tc.stretch);
        const int hs = static_cast<int> (tc.hop * tc.stretch);
        const int frames = 400000 / hs;
        const size_t length = static_cast<size_t> (frames * tc.hop);
        Signal in (1, std::vector<float> (length, 0.0f));
        for (size_t i = period / 2; i < length; i += period)
            in[0][i] = 1.0f;

        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, hs, tc.stretch, 1);
        const Signal out = run (*v, in, tc.hop, hs, frames);
        const std::vector<float>& y = out[0];

        // Each click's output peak within one stretched period of where it belongs; the
        // spacing of neighbouring peaks is the stretched period.
        const double outPeriod = period * static_cast<double> (tc.stretch);
        std::vector<size_t> peaks;
        const size_t start = 2 * kN;
        for (size_t lo = start; lo + static_cast<size_t> (outPeriod) < y.size();
             lo += static_cast<size_t> (outPeriod))
        {
            size_t best = lo;
            for (size_t i = lo; i < lo + static_cast<size_t> (outPeriod); ++i)
                if (std::fabs (y[i]) > std::fabs (y[best]))
                    best = i;
            peaks.push_back (best);
        }
        ASSERT_GE (peaks.size(), 4u);
        for (size_t i = 1; i < peaks.size(); ++i)
            // 5 %: clicks land on whole samples and may move within the hop they fall in.
            EXPECT_NEAR (static_cast<double> (peaks[i] - peaks[i - 1]), outPeriod, 0.05 * outPeriod);

        // Crest factor against the ideally stretched train (the same clicks, stretched spacing).
        const size_t from = peaks.front() - static_cast<size_t> (outPeriod / 2);
        const size_t to = from + static_cast<size_t> (outPeriod) * (peaks.size() - 1);
        double peak = 0.0;
        for (size_t i = from; i < to; ++i)
            peak = std::max (peak, static_cast<double> (std::fabs (y[i])));
        const double crest = peak / ostftest::rms (y, Segment::fromTo (from, to));
        const double idealCrest = std::sqrt (outPeriod);
        // 3 dB: a click smeared over two or three samples still counts as sharp; a smeared one
        // over a hop loses far more.
        EXPECT_LT (std::fabs (amplitudeToDb (crest / idealCrest)), 3.0)
            << "crest " << crest << " ideal " << idealCrest;
    }
}

// ---------------------------------------------------------------------------------------------
// Window design
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, MobileWindowSwitchesOnlyWhenTheStretchCrossesOnePointFive)
{
    constexpr int n = 1024;
    constexpr int ha = n / 8;
    struct Step
    {
        int hs;
        float stretch;
        int exponent; // expected analysis window w^exponent; synthesis window equal
    };
    const Step steps[] = {
        {ha, 1.0f, 2},
        {ha + 50, 1.4f, 2},
        {ha * 3 / 2, 1.5f, 3}, // crosses
        {ha * 2, 2.0f, 3},
        {ha * 2, 1.0f, 3},          // same hops: nothing happens at all
        {ha * 3 / 2 - 1, 1.49f, 2}, // crosses back
    };
    CPhaseVocoderV3mobile v;
    ASSERT_EQ (v.init (n, ha, ha, 1.0f, 1), 0);
    v.reset();
    for (const Step& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << s.stretch);
        v.setParameters (n, ha, s.hs, s.stretch);
        // Float window values against a double-precision reference: a few float roundings.
        EXPECT_LT (maxWindowError (v.getAnalysisWindow(), hammingPower (n, s.exponent)), 1e-6);
        EXPECT_LT (maxWindowError (v.getSynthesisWindow(), hammingPower (n, s.exponent)), 1e-6);
    }
    EXPECT_FLOAT_EQ (v.getNextStretch(), 1.49f);
}

TEST (PhaseVocoder, FullWindowsFollowHopAndStretchClasses)
{
    constexpr int n = 1024;
    // Rising side h^10 and falling side h^3 of the Hann shape h.
    std::vector<double> asymmetric (n, 0.0);
    for (int i = 0; i < n / 2; ++i)
    {
        const double h = 0.5 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * i / (n - 1));
        asymmetric[i] = std::pow (h, 10) < 1e-20 ? 0.0 : std::pow (h, 10);
        asymmetric[n - 1 - i] = h * h * h;
    }
    const auto w4 = hammingPower (n, 4), w3 = hammingPower (n, 3), w1 = hammingPower (n, 1);

    struct Step
    {
        int ha;
        int hs;
        float stretch;
        const std::vector<double>* analysis;
        const std::vector<double>* synthesis;
    };
    const Step steps[] = {
        {n / 8, n / 8, 1.0f, &w4, &w4},          // after reset the synthesis window follows
        {n / 8, n / 8 + 80, 1.6f, &w3, &w4},     // analysis narrows, synthesis kept
        {n / 4, n / 4 + 100, 1.6f, &w1, &w4},    // long hop: plain Hamming
        {n / 8, n / 16, 0.5f, &w4, &asymmetric}, // compression from above 1: asymmetric
        {n / 8, n / 8 * 6 / 10, 0.6f, &w4, &asymmetric},
        {n / 8, n / 8 * 9 / 10, 0.9f, &w4, &w4}, // leaving compression: back to the analysis window
    };
    CPhaseVocoderV3 v;
    ASSERT_EQ (v.init (n, n / 8, n / 8, 1.0f, 1), 0);
    v.reset();
    for (const Step& s : steps)
    {
        SCOPED_TRACE (testing::Message() << "stretch " << s.stretch << " ha " << s.ha);
        EXPECT_FLOAT_EQ (v.setParameters (n, s.ha, s.hs, s.stretch), s.stretch);
        // Float window values against a double-precision reference: a few float roundings.
        EXPECT_LT (maxWindowError (v.getAnalysisWindow(), *s.analysis), 1e-6);
        EXPECT_LT (maxWindowError (v.getSynthesisWindow(), *s.synthesis), 1e-6);
    }
}

// ---------------------------------------------------------------------------------------------
// setParameters with unchanged hops
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, SetParametersWithTheSameHopsChangesNothing)
{
    for (Kind kind : {Kind::Mobile, Kind::Full})
    {
        SCOPED_TRACE (kindName (kind));
        const int ha = kN / 8;
        const int hs = ha * 5 / 4;
        const int frames = 60;
        Signal in{ostftest::sine (tone (523.0).gain (0.4), static_cast<size_t> (frames * ha))};
        for (size_t i = 0; i < in[0].size(); i += 5000)
            in[0][i] += 0.8f;

        auto a = makeVocoder (kind);
        auto b = makeVocoder (kind);
        prepare (*a, kN, ha, hs, 1.25f, 1);
        prepare (*b, kN, ha, hs, 1.25f, 1);

        const Signal first = run (*a, in, ha, hs, frames);
        Signal firstHalf{std::vector<float> (in[0].begin(), in[0].begin() + frames / 2 * ha)};
        Signal secondHalf{std::vector<float> (in[0].begin() + frames / 2 * ha, in[0].end())};
        Signal part1 = run (*b, firstHalf, ha, hs, frames / 2);
        EXPECT_FLOAT_EQ (b->setParameters (kN, ha, hs, 2.5f), 1.25f);
        Signal part2 = run (*b, secondHalf, ha, hs, frames - frames / 2);
        part1[0].insert (part1[0].end(), part2[0].begin(), part2[0].end());
        ASSERT_EQ (part1[0].size(), first[0].size());
        EXPECT_EQ (part1[0], first[0]);
        EXPECT_FLOAT_EQ (b->getNextStretch(), 1.25f);
    }
}

// ---------------------------------------------------------------------------------------------
// Real-time safety and failures
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoder, NothingAllocatesAfterInit)
{
    for (Kind kind : {Kind::Mobile, Kind::Full})
    {
        SCOPED_TRACE (kindName (kind));
        constexpr int channels = 2;
        const int ha = kN / 8;
        const size_t length = 200000;
        Signal in{ostftest::sine (tone (300.0).gain (0.5), length),
                  ostftest::sine (tone (700.0).gain (0.5), length)};
        Signal aux{ostftest::sine (tone (9000.0).gain (0.1), length),
                   ostftest::sine (tone (9500.0).gain (0.1), length)};
        Signal out (channels, std::vector<float> (4 * length));

        auto v = makeVocoder (kind);
        auto* full = dynamic_cast<CPhaseVocoderV3*> (v.get());
        ASSERT_EQ (v->init (kN, ha, ha, 1.0f, channels), 0);

        const ostftest::AllocationProbe probe;

        const float stretches[] = {1.0f, 1.3f, 0.7f, 2.0f, 1.0f};
        size_t inPos = 0, outPos = 0;
        for (float stretch : stretches)
        {
            v->reset();
            if (full != nullptr)
            {
                full->setMaskEnabled (true);
                full->setAuxInputEnabled (true);
                full->setSplitBin (kN / 4);
            }
            const int hs = static_cast<int> (ha * stretch);
            v->setParameters (kN, ha, hs, stretch);
            v->setPerBinMode (stretch > 1.9f);
            for (int c = 0; c < channels; ++c)
            {
                const float* p[channels] = {in[0].data() + inPos, in[1].data() + inPos};
                v->processStep (p, nullptr, -(c + 1));
            }
            inPos += ha;
            for (int f = 0; f < 20; ++f)
            {
                const float* p[channels] = {in[0].data() + inPos, in[1].data() + inPos};
                const float* a[channels] = {aux[0].data() + outPos, aux[1].data() + outPos};
                float* o[channels] = {out[0].data() + outPos, out[1].data() + outPos};
                for (int step = 0; step < 5 * channels; ++step)
                {
                    if (full != nullptr)
                        full->processStep (p, a, o, step);
                    else
                        v->processStep (p, o, step);
                }
                // A repeated frame, as a frozen core runs it.
                for (int step = 3; step < 5 * channels; step += (step % 5 == 4) ? 4 : 1)
                    v->processStep (p, o, step);
                inPos += ha;
                outPos += 2 * hs;
            }
        }
        probe.expectNone ("phase vocoder steps");
        for (float s : out[0])
            ASSERT_TRUE (std::isfinite (s));
    }
}

namespace
{
int refuseFft (CostfFFT_If** out, int, int, int)
{
    *out = nullptr;
    return 5000003;
}
} // namespace

TEST (PhaseVocoder, InitFailsWhenTheFftCannotBeMade)
{
    auto* const original = ostfFFTCreateInstance;
    ostfFFTCreateInstance = refuseFft;
    const int mobile = CPhaseVocoderV3mobile().init (kN, kN / 8, kN / 8, 1.0f, 2);
    const int full = CPhaseVocoderV3().init (kN, kN / 8, kN / 8, 1.0f, 2);
    ostfFFTCreateInstance = original;
    EXPECT_EQ (mobile, 1000001);
    EXPECT_EQ (full, 1000001);
    EXPECT_EQ (CPhaseVocoderV3mobile().init (kN, kN / 8, kN / 8, 1.0f, 2), 0);
}

// ---------------------------------------------------------------------------------------------
// Peak picking on hand-made frames
// ---------------------------------------------------------------------------------------------

namespace
{
// Sets channel 0's magnitudes and instantaneous frequencies directly and runs the peak search.
class PeakProbe : public CPhaseVocoderV3mobile
{
public:
    PeakProbe (int n)
    {
        EXPECT_EQ (init (n, n / 8, n / 8, 1.0f, 1), 0);
        reset();
        setParameters (n, n / 8, n / 8, 1.0f);
    }

    // instBin[k] is the bin of bin k's instantaneous frequency; regions are [from, to) -> bin.
    struct Region
    {
        int from, to, bin;
    };
    void setFrame (const std::vector<Region>& regions, const std::vector<std::pair<int, float>>& mags,
                   float floorMag = 0.01f)
    {
        const int half = m_fftSize / 2;
        const float perBin = 2.0f * MathConstants<float>::pi * static_cast<float> (m_analysisHop) /
                             static_cast<float> (m_fftSize);
        for (int k = 0; k < half; ++k)
        {
            m_omega[0][k] = static_cast<float> (k) * perBin;
            m_magnitude[0][k] = floorMag;
        }
        for (const Region& r : regions)
            for (int k = r.from; k < r.to; ++k)
                m_omega[0][k] = static_cast<float> (r.bin) * perBin;
        for (auto [bin, m] : mags)
            m_magnitude[0][bin] = m;
    }

    std::vector<int> pick()
    {
        pickPeaks();
        return std::vector<int> (getPeaks(), getPeaks() + getNumPeaks());
    }
};
} // namespace

TEST (PhaseVocoderPeaks, RegionsAndCandidatesGiveTheExpectedPeaks)
{
    // F = 512: every bin below 2 is a candidate, bins below 8 are kept, 8 .. 63 are judged by
    // their region edges, the rest by their neighbouring candidates. The highest kept peak
    // always becomes bin K - 1 = 255.
    struct Case
    {
        const char* name;
        std::vector<PeakProbe::Region> regions;
        std::vector<std::pair<int, float>> mags;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"middle-band peak below its upper edge is dropped",
         {{2, 25, 20}, {25, 40, 30}, {40, 256, 50}},
         {{1, 0.1f}, {20, 1.0f}, {30, 0.3f}, {25, 0.05f}, {39, 0.4f}, {50, 0.6f}, {40, 0.1f}},
         {1, 20, 255}},
        {"middle-band peak above both edges is kept",
         {{2, 25, 20}, {25, 40, 30}, {40, 256, 50}},
         {{1, 0.1f}, {20, 1.0f}, {30, 0.3f}, {25, 0.05f}, {39, 0.2f}, {50, 0.6f}, {40, 0.1f}},
         {1, 20, 30, 255}},
        {"upper-band local maxima",
         {{2, 125, 100}, {125, 175, 150}, {175, 205, 200}, {205, 256, 210}},
         {{1, 0.1f}, {100, 1.0f}, {150, 0.5f}, {200, 0.8f}, {210, 0.2f}},
         {1, 100, 255}},
    };
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        PeakProbe probe (512);
        probe.setFrame (tc.regions, tc.mags);
        EXPECT_EQ (probe.pick(), tc.expected);
    }
}

TEST (PhaseVocoderPeaks, MissingNeighbourCountsAsSilence)
{
    PeakProbe probe (512);
    // First frame leaves a fifth candidate (bin 210) behind in the candidate list.
    probe.setFrame ({{2, 125, 100}, {125, 175, 150}, {175, 205, 200}, {205, 256, 210}},
                    {{1, 0.1f}, {100, 1.0f}, {150, 0.5f}, {200, 0.8f}, {210, 0.2f}});
    probe.pick();
    // Now bin 200 is the last candidate; the loud bin 210 is no candidate and must not be
    // compared with it.
    probe.setFrame ({{2, 125, 100}, {125, 175, 150}, {175, 256, 200}},
                    {{1, 0.1f}, {100, 1.0f}, {150, 0.5f}, {200, 0.8f}, {210, 5.0f}});
    EXPECT_EQ (probe.pick(), (std::vector<int>{1, 100, 255}));

    // Bins join the peak nearest to their instantaneous frequency.
    const int* map = probe.getBinToPeak();
    const std::pair<int, int> joins[] = {{0, 1},     {1, 1},     {50, 100}, {110, 100},
                                         {160, 100}, {190, 255}, {255, 255}};
    for (auto [bin, peak] : joins)
        EXPECT_EQ (map[bin], peak) << "bin " << bin;
}

TEST (PhaseVocoderPeaks, NoCrossingGivesOnePeakAtTheBandLimit)
{
    PeakProbe probe (256); // below 512 points no bin is a candidate by itself
    probe.setNumBins (100);
    std::vector<PeakProbe::Region> regions;
    for (int k = 0; k < 100; ++k)
        regions.push_back ({k, k + 1, k + 5});
    probe.setFrame (regions, {{40, 1.0f}});
    EXPECT_EQ (probe.pick(), std::vector<int>{99});
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ (probe.getBinToPeak()[k], 99) << k;
}

TEST (PhaseVocoderPeaks, PerBinModeMakesEveryBinAPeak)
{
    PeakProbe probe (512);
    probe.setNumBins (200);
    probe.setPerBinMode (true);
    probe.setFrame ({{2, 256, 100}}, {{100, 1.0f}});
    const std::vector<int> peaks = probe.pick();
    ASSERT_EQ (peaks.size(), 200u);
    for (int k = 0; k < 200; ++k)
    {
        EXPECT_EQ (peaks[k], k);
        EXPECT_EQ (probe.getBinToPeak()[k], k);
    }
}

// ---------------------------------------------------------------------------------------------
// Transients
// ---------------------------------------------------------------------------------------------

namespace
{
void runFrame (CPhaseVocoderV3mobile& v, const float* in, float* out, int channels = 1)
{
    const float* p[1] = {in};
    float* o[1] = {out};
    for (int step = 0; step < 5 * channels; ++step)
        v.processStep (p, o, step);
}
} // namespace

TEST (PhaseVocoderTransients, OnsetsAreMarkedAndRepeatedFramesClearThem)
{
    const int ha = kN / 32; // start-up span (N/8)/Ha: frames 2 .. 4 mark nothing
    const int hs = ha * 3 / 2;
    const int frames = 80;
    const int onsetFrame = 60;
    const size_t length = static_cast<size_t> ((frames + 1) * ha);
    std::vector<float> in = ostftest::sine (tone (440.0).gain (0.3), length);
    // A loud 3 kHz tone enters in the newest hop of frame `onsetFrame`.
    const size_t onset = static_cast<size_t> (onsetFrame * ha + ha / 2);
    const std::vector<float> burst = ostftest::sine (tone (3000.0).gain (0.6), length);
    for (size_t i = onset; i < length; ++i)
        in[i] += burst[i];
    std::vector<float> out (static_cast<size_t> (frames + 4) * hs);

    CPhaseVocoderV3mobile v;
    prepare (v, kN, ha, hs, 1.5f, 1);
    const int toneBin = static_cast<int> (3000.0 / kSampleRate * kN + 0.5);
    const int sineBin = static_cast<int> (440.0 / kSampleRate * kN + 0.5);
    auto stateAt = [&] (int bin) { return v.getTransientState (v.getBinToPeak()[bin]); };
    auto anyMarked = [&]
    {
        for (int j = 0; j < v.getNumPeaks(); ++j)
            if (v.getTransientState (v.getPeaks()[j]) == CPhaseVocoderV3mobile::kTransient)
                return true;
        return false;
    };

    bool toneMarked = false;
    for (int f = 0; f < onsetFrame + 3; ++f)
    {
        runFrame (v, in.data() + static_cast<size_t> (f) * ha, out.data() + static_cast<size_t> (f) * hs);
        if (f == 0)
            EXPECT_EQ (stateAt (sineBin), CPhaseVocoderV3mobile::kTransient)
                << "the first frame marks what sounds";
        else if (f < 4)
            EXPECT_FALSE (anyMarked()) << "start-up frame " << f;
        else if (f > kN / ha + 2 && f < onsetFrame)
            EXPECT_FALSE (anyMarked()) << "steady frame " << f;
        else if (f >= onsetFrame)
        {
            toneMarked = toneMarked || stateAt (toneBin) == CPhaseVocoderV3mobile::kTransient;
            EXPECT_EQ (stateAt (sineBin), CPhaseVocoderV3mobile::kStationary) << "frame " << f;
        }
    }
    EXPECT_TRUE (toneMarked);

    // Mark the tone again with a fresh onset frame, then repeat the analysed frame (stages 3 and
    // 4 only): the pending transient is propagated normally and cleared.
    CPhaseVocoderV3mobile w;
    prepare (w, kN, ha, hs, 1.5f, 1);
    int f = 0;
    for (; f < onsetFrame + 3; ++f)
    {
        runFrame (w, in.data() + static_cast<size_t> (f) * ha, out.data());
        if (w.getTransientState (w.getBinToPeak()[toneBin]) == CPhaseVocoderV3mobile::kTransient)
            break;
    }
    ASSERT_EQ (w.getTransientState (w.getBinToPeak()[toneBin]), CPhaseVocoderV3mobile::kTransient);
    const float* p[1] = {in.data()};
    float* o[1] = {out.data()};
    w.processStep (p, o, 3);
    w.processStep (p, o, 4);
    EXPECT_EQ (w.getTransientState (w.getBinToPeak()[toneBin]), CPhaseVocoderV3mobile::kStationary);
}

// A frozen sound: repeating one analysed frame keeps a sine's frequency and level, also at
// stretch 1 where a freshly analysed frame would be resynthesised unchanged (repeating that
// unchanged frame would buzz at the hop rate).
TEST (PhaseVocoderTransients, RepeatedFramesContinueASineCoherently)
{
    struct Case
    {
        Kind kind;
        bool perBin;
    };
    const Case cases[] = {
        {Kind::Mobile, true}, {Kind::Mobile, false}, {Kind::Full, true}, {Kind::Full, false}};
    for (const Case& tc : cases)
    {
        SCOPED_TRACE (testing::Message() << kindName (tc.kind) << " per-bin " << tc.perBin);
        const int ha = kN / 8;
        const int hs = ha;
        const std::vector<float> in = ostftest::sine (tone (660.0).gain (0.5), 40 * static_cast<size_t> (ha));
        std::vector<float> out (200 * static_cast<size_t> (hs));
        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, ha, hs, 1.0f, 1);
        if (tc.perBin)
            v->setPerBinMode (true);
        size_t pos = 0;
        for (int f = 0; f < 30; ++f, pos += hs)
            runFrame (*v, in.data() + static_cast<size_t> (f) * ha, out.data() + pos);
        const float* p[1] = {in.data()};
        for (int r = 0; r < 120; ++r, pos += hs)
        {
            float* o[1] = {out.data() + pos};
            v->processStep (p, o, 3);
            v->processStep (p, o, 4);
        }
        const size_t from = pos - 16384;
        // One bin of the vocoder's transform for the frequency, 1 dB for the level.
        EXPECT_NEAR (
            ostftest::dominantFrequency (
                out, Segment::fromFor (from, 16384),
                FrequencySearch().rate (kSampleRate).between (660.0 - 60.0, 660.0 + 60.0).steps (1.0, 0.05)),
            660.0, kSampleRate / kN);
        EXPECT_LT (std::fabs (amplitudeToDb (ostftest::rms (out, Segment::fromTo (from, pos)) /
                                             ostftest::rms (in, Segment::fromTo (0, in.size())))),
                   1.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Extended vocoder: bypass and the auxiliary path
// ---------------------------------------------------------------------------------------------

TEST (PhaseVocoderV3, BypassHoldsAtUnityUntilTheStretchChanges)
{
    CPhaseVocoderV3 v;
    ASSERT_EQ (v.init (kN, kN / 8, kN / 8, 1.0f, 1), 0);
    v.reset();
    EXPECT_TRUE (v.getBypass());
    v.setParameters (kN, kN / 8, kN / 8, 1.0f);
    EXPECT_TRUE (v.getBypass());
    v.setParameters (kN, kN / 8, kN / 8 + 100, 1.2f);
    EXPECT_FALSE (v.getBypass());
    v.setParameters (kN, kN / 8, kN / 8, 1.0f); // only reset and transients restore it
    EXPECT_FALSE (v.getBypass());
    v.reset();
    v.setParameters (kN, kN / 8, kN / 8, 1.0f);
    v.setPerBinMode (false);
    EXPECT_FALSE (v.getBypass());
}

namespace
{
// Mean power of x over 24 frequencies from lo to hi.
double bandLevel (const std::vector<float>& x, size_t from, size_t length, double lo, double hi)
{
    double sum = 0.0;
    int count = 0;
    for (double f = lo; f < hi; f += (hi - lo) / 24.0, ++count)
    {
        const double m = ostftest::dftMagnitude (x, Segment::fromFor (from, length), tone (f));
        sum += m * m;
    }
    return sum / count;
}
} // namespace

TEST (PhaseVocoderV3, AuxiliaryPathFillsTheBandAboveTheSplit)
{
    const int ha = kN / 8;
    const int hs = ha * 5 / 4;
    const int frames = 120;
    const int split = kN / 8; // 5512.5 Hz
    std::mt19937 rng (3);
    std::normal_distribution<float> dist (0.0f, 0.2f);
    std::vector<float> silence (static_cast<size_t> (frames * ha), 0.0f);
    std::vector<float> aux (static_cast<size_t> (frames * hs));
    for (auto& s : aux)
        s = dist (rng);
    std::vector<float> out (aux.size());

    CPhaseVocoderV3 v;
    ASSERT_EQ (v.init (kN, ha, hs, 1.0f, 1), 0);
    v.reset();
    v.setMaskEnabled (true);
    v.setParameters (kN, ha, hs, 1.25f);
    v.setAuxInputEnabled (true);
    v.setSplitBin (split);
    for (int f = 0; f < frames; ++f)
    {
        const float* p[1] = {silence.data() + static_cast<size_t> (f) * ha};
        const float* a[1] = {aux.data() + static_cast<size_t> (f) * hs};
        float* o[1] = {out.data() + static_cast<size_t> (f) * hs};
        for (int step = 0; step < 5; ++step)
            v.processStep (p, a, o, step);
    }
    const double splitHz = split * kSampleRate / kN;
    const size_t from = 3 * kN, length = 32768;
    const double auxHigh = bandLevel (aux, from, length, splitHz + 500.0, 15000.0);
    const double outHigh = bandLevel (out, from, length, splitHz + 500.0, 15000.0);
    const double outLow = bandLevel (out, from, length, 300.0, splitHz - 500.0);
    // Above the split the output is the auxiliary band within 1.5 dB (the crossover's edge bins
    // and the overlap-add ripple); below it the auxiliary band is at least 40 dB down.
    EXPECT_LT (std::fabs (10.0 * std::log10 (outHigh / auxHigh)), 1.5);
    EXPECT_LT (10.0 * std::log10 (outLow / auxHigh), -40.0);
}
