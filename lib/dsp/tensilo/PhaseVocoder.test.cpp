#include <dsp/tensilo/CPhaseVocoderV3.h>
#include <dsp/tensilo/CPhaseVocoderV3mobile.h>

#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

// Counts every global allocation of the test binary, so that a processing loop can prove it
// allocates nothing.
static std::atomic<long> g_newCount{0};

void* operator new (std::size_t size)
{
    ++g_newCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    ++g_newCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
constexpr double kPiD = 3.14159265358979323846;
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

std::vector<float> sine (double freq, double amp, size_t length, double phase = 0.0)
{
    std::vector<float> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = static_cast<float> (
            amp * std::sin (2.0 * kPiD * freq * static_cast<double> (i) / kSampleRate + phase));
    return s;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

double db (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// Frequency of the strongest component near `guess`, from a Hann-windowed DFT evaluated in
// double precision on a grid of 0.1 Hz.
double dominantFrequency (const std::vector<float>& x, size_t from, size_t length, double guess, double span)
{
    double best = 0.0;
    double bestFreq = guess;
    for (double f = guess - span; f <= guess + span; f += 0.1)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * kPiD * f / kSampleRate;
        for (size_t i = 0; i < length; ++i)
        {
            const double hann =
                0.5 - 0.5 * std::cos (2.0 * kPiD * static_cast<double> (i) / static_cast<double> (length));
            const double v = hann * x[from + i];
            re += v * std::cos (w * static_cast<double> (i));
            im -= v * std::sin (w * static_cast<double> (i));
        }
        const double m = re * re + im * im;
        if (m > best)
        {
            best = m;
            bestFreq = f;
        }
    }
    return bestFreq;
}

// Reference Hamming power window in double precision.
std::vector<double> hammingPower (int n, int exponent)
{
    std::vector<double> w (n);
    for (int i = 0; i < n; ++i)
        w[i] = std::pow (0.53836 - 0.46164 * std::cos (2.0 * kPiD * i / (n - 1)), exponent);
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
        Signal in{sine (tc.freq, 0.5, length), sine (tc.freq, 0.125, length, 1.0)};

        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, hs, tc.stretch, 2);
        const Signal out = run (*v, in, tc.hop, hs, frames);

        const size_t from = 4 * kN;
        const size_t window = 32768;
        ASSERT_GT (out[0].size(), from + window);
        for (int c = 0; c < 2; ++c)
        {
            const double f = dominantFrequency (out[c], from, window, tc.freq, 2.0 * binHz);
            EXPECT_NEAR (f, tc.freq, binHz) << "channel " << c;
            const double gain = rms (out[c], from, from + window) / rms (in[c], 0, length);
            EXPECT_LT (std::fabs (db (gain)), 0.5) << "channel " << c;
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
            const std::vector<float> partial = sine (196.0 * h, 0.3 / h, length, 0.7 * h);
            for (size_t i = 0; i < length; ++i)
                in[0][i] += partial[i];
        }
        auto v = makeVocoder (tc.kind);
        prepare (*v, kN, tc.hop, hs, tc.stretch, 1);
        const Signal out = run (*v, in, tc.hop, hs, frames);
        const size_t from = 4 * kN;
        const double gain = rms (out[0], from, out[0].size()) / rms (in[0], 0, length);
        EXPECT_LT (std::fabs (db (gain)), 0.5) << db (gain);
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
            EXPECT_NEAR (static_cast<double> (peaks[i] - peaks[i - 1]), outPeriod, 0.05 * outPeriod);

        // Crest factor against the ideally stretched train (the same clicks, stretched spacing).
        const size_t from = peaks.front() - static_cast<size_t> (outPeriod / 2);
        const size_t to = from + static_cast<size_t> (outPeriod) * (peaks.size() - 1);
        double peak = 0.0;
        for (size_t i = from; i < to; ++i)
            peak = std::max (peak, static_cast<double> (std::fabs (y[i])));
        const double crest = peak / rms (y, from, to);
        const double idealCrest = std::sqrt (outPeriod);
        EXPECT_LT (std::fabs (db (crest / idealCrest)), 3.0) << "crest " << crest << " ideal " << idealCrest;
    }
}
