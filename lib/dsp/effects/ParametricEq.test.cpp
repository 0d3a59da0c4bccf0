/*
 * Tests the equaliser through its interface, and through the concrete class where coefficients or
 * the noise table are needed. The central test compares three answers for the same settings: the
 * response the filter reports, the gain measured by filtering a sine, and a reference computed in
 * double precision. The remaining tests cover refused arguments, bypass, reset, split blocks, a
 * corner above Nyquist and the denormal noise. Each test builds its own instances, so no filter
 * memory passes from one to another. Status 0 is expected for success and 2 for a refused
 * argument.
 */
#include <dsp/effects/DenormalNoise.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/effects/FactoryTestSupport.h>
#include <dsp/effects/ParametricEq.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using ostf::MathConstants;

namespace
{
using Complex = std::complex<double>;

// Owns an instance for the length of a test.
struct Eq
{
    Eq (float sampleRate, int channels)
    {
        // The member initialiser has already set instance to null. The check is an EXPECT because
        // gtest's ASSERT macros return from the function and cannot be used in a constructor.
        const int status = CParametricEqIf::createInstance (instance, sampleRate, channels);
        EXPECT_EQ (status, 0);
    }
    // Frees the instance once, so an Eq must be handed on by reference; a copy would hold the same
    // pointer and destroy it again.
    ~Eq() { CParametricEqIf::destroyInstance (instance); }
    CParametricEqIf* operator->() const { return instance; }
    // Gives access to getCoefficients and getNoiseTable on the concrete class; the cast holds
    // because createInstance builds exactly that type.
    oParamEQ::CParametricEq& impl() const { return *static_cast<oParamEQ::CParametricEq*> (instance); }
    CParametricEqIf* instance = nullptr;
};

// One complete set of filter settings, in the field order that the brace lists in the tests rely
// on. Types that ignore Q or gain still need valid values there, since apply sets all of them.
struct Setting
{
    int type;
    float frequency;
    float q;
    float gainDb;
};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test carries on with whatever was set up to then.
void apply (Eq& eq, const Setting& s)
{
    ASSERT_EQ (eq->setFilterType (s.type), 0);
    ASSERT_EQ (eq->setParameter (CParametricEqIf::kFrequency, s.frequency), 0);
    ASSERT_EQ (eq->setParameter (CParametricEqIf::kQ, s.q), 0);
    ASSERT_EQ (eq->setParameter (CParametricEqIf::kGain, s.gainDb), 0);
}

// Reference: the second-order types are bilinear transforms, prewarped at the corner, of the
// textbook analogue sections; evaluate the analogue section at the frequency that maps onto f.
Complex analogueReference (const Setting& s, double f, double fs)
{
    // The corner is not capped here as it is in designIfStale, so the two agree only for settings
    // below 0.49 times the sample rate.
    const double w0 = 2.0 * MathConstants<double>::pi * s.frequency / fs;
    const double w = 2.0 * MathConstants<double>::pi * f / fs;
    // The analogue frequency relative to the corner, on the imaginary axis. At f equal to the
    // corner p is j, so the low pass gives 1 / (j/Q), a magnitude of Q; at 0 Hz p is 0.
    const Complex p (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0));
    const double Q = s.q;
    // As in the design, A carries half the gain in dB: 6 dB gives 10^0.15 ≈ 1.41, and the peak at
    // p = j gives A² ≈ 2.0.
    const double A = std::pow (10.0, s.gainDb / 40.0);
    const double sA = std::sqrt (A);
    switch (s.type)
    {
    case CParametricEqIf::LowPass2:
        return 1.0 / (p * p + p / Q + 1.0);
    case CParametricEqIf::HighPass2:
        return p * p / (p * p + p / Q + 1.0);
    case CParametricEqIf::BandPass:
        return (p / Q) / (p * p + p / Q + 1.0);
    case CParametricEqIf::Notch:
        return (p * p + 1.0) / (p * p + p / Q + 1.0);
    case CParametricEqIf::AllPass2:
        return (p * p - p / Q + 1.0) / (p * p + p / Q + 1.0);
    case CParametricEqIf::Peak:
        return (p * p + p * (A / Q) + 1.0) / (p * p + p / (A * Q) + 1.0);
    case CParametricEqIf::LowShelf2:
        // At p = 0 this is A², the full shelf gain, and for large p it tends to A / A = 1. The
        // high shelf below has the two ends exchanged.
        return A * (p * p + p * (sA / Q) + A) / (A * p * p + p * (sA / Q) + 1.0);
    case CParametricEqIf::HighShelf2:
        return A * (A * p * p + p * (sA / Q) + 1.0) / (p * p + p * (sA / Q) + A);
    default:
        break;
    }

    // First-order sections, from their defining pole and zero in double precision.
    const Complex zInv = std::polar (1.0, -w);
    const double g = s.gainDb;
    double b0 = 0, b1 = 0, a1 = 0;
    // These sections place their poles with exp(-w0) and have no bilinear counterpart. The
    // reference therefore follows the same recipe as the design, and the comparison shows the
    // effect of single precision and of the processing loop.
    switch (s.type)
    {
    case CParametricEqIf::LowPass1:
    {
        const double pole = std::exp (-w0);
        b0 = (1 - pole) / 1.12;
        b1 = 0.12 * b0;
        a1 = -pole;
        break;
    }
    case CParametricEqIf::HighPass1:
    {
        const double pole = std::exp (-w0);
        b0 = (1 + pole) / 2;
        b1 = -b0;
        a1 = -pole;
        break;
    }
    case CParametricEqIf::LowShelf1:
    {
        const double L = std::pow (10.0, -std::fabs (g) / 20.0);
        const double pole = g > 0 ? std::exp (-L * w0) : std::exp (-w0);
        const double zero = g > 0 ? std::exp (-w0) : std::exp (-L * w0);
        b0 = -1;
        b1 = zero;
        a1 = -pole;
        break;
    }
    case CParametricEqIf::HighShelf1:
    {
        const double H = std::pow (10.0, std::fabs (g) / 20.0);
        const double pole = g > 0 ? std::exp (-H * w0) : std::exp (-w0);
        const double zero = g > 0 ? std::exp (-w0) : std::exp (-H * w0);
        const double k = (1 - pole) / (zero - 1);
        b0 = -k;
        b1 = zero * k;
        a1 = -pole;
        break;
    }
    case CParametricEqIf::AllPass1:
    {
        const double pole = std::exp (-w0);
        b0 = pole;
        b1 = -1;
        a1 = -pole;
        break;
    }
    default:
        // A type added without a reference fails the test here; the zero coefficients would
        // otherwise pass for a filter that outputs nothing.
        ADD_FAILURE() << "no reference for type " << s.type;
    }
    return (b0 + b1 * zInv) / (1.0 + a1 * zInv);
}

// Takes a magnitude, not a power, hence 20 where getMagnitudeResponse applies 10 to squared
// values.
double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

// Amplitude of a sine of `bin` cycles per `window` samples after the filter has settled,
// from a single DFT bin over whole cycles (no leakage).
double measuredGain (Eq& eq, int bin, int window)
{
    // Two windows are discarded so that the starting transient has died away. For the 100 Hz low
    // pass at 44.1 kHz the transient shrinks by about 1 % per sample, so nothing measurable is
    // left after 8192 samples.
    const int settle = 2 * window;
    std::vector<float> x (static_cast<size_t> (settle + window));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = static_cast<float> (
            std::sin (2.0 * MathConstants<double>::pi * bin * static_cast<double> (n) / window));
    std::vector<float> y (x.size());
    const float* in[] = {x.data()};
    float* out[] = {y.data()};
    EXPECT_EQ (eq->process (in, out, static_cast<int> (x.size())), 0);
    Complex acc = 0.0;
    for (int n = 0; n < window; ++n)
        acc += static_cast<double> (y[static_cast<size_t> (settle + n)]) *
               std::polar (1.0, -2.0 * MathConstants<double>::pi * bin * static_cast<double> (n) / window);
    // A sine of amplitude G adds up to G · window / 2 in its own bin, so the factor 2 / window
    // gives back G. The absolute value drops the phase, so an inverting filter measures the same
    // as one that keeps polarity.
    return 2.0 * std::abs (acc) / window;
}
} // namespace

TEST (ParametricEqTest, FactoryRefusesBadArgumentsAndLeavesNull)
{
    // Each row holds a sample rate, a channel count and the expected status. The refused rows
    // cover zero and negative counts and rates as well as NaN and infinity, which need separate
    // conditions in createInstance.
    effectstest::expectFactoryContract<CParametricEqIf> ({
        {44100.0f, 0, 2},
        {44100.0f, -3, 2},
        {0.0f, 1, 2},
        {-44100.0f, 2, 2},
        {std::numeric_limits<float>::quiet_NaN(), 1, 2},
        {std::numeric_limits<float>::infinity(), 1, 2},
        {11025.0f, 1, 0},
        {96000.0f, 8, 0},
    });
}

TEST (ParametricEqTest, DefaultsAndClosedParameterRanges)
{
    Eq eq (44100.0f, 1);
    EXPECT_EQ (eq->getFilterType(), CParametricEqIf::LowPass2);
    EXPECT_EQ (eq->getParameter (CParametricEqIf::kFrequency), 1000.0f);
    EXPECT_EQ (eq->getParameter (CParametricEqIf::kQ), 1.0f);
    EXPECT_EQ (eq->getParameter (CParametricEqIf::kGain), 0.0f);
    EXPECT_TRUE (eq->isDenormalNoiseOn());
    EXPECT_FALSE (eq->isBypassed());

    struct Case
    {
        int index;
        float value;
        int status;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both end points of a range are accepted and values just outside are refused, for example 24
    // and 24.5 for Q. The last two rows use indices on either side of the valid ones.
    const Case cases[] = {
        {0, 5.0f, 2},   {0, 10.0f, 0},  {0, 20000.0f, 0}, {0, 20001.0f, 2}, {1, 24.0f, 0},
        {1, 0.1f, 0},   {1, 0.05f, 2},  {1, 24.5f, 2},    {2, -96.0f, 0},   {2, 24.0f, 0},
        {2, -96.5f, 2}, {2, 24.01f, 2}, {0, nan, 2},      {3, 1.0f, 2},     {-1, 1.0f, 2},
    };
    for (const Case& c : cases)
    {
        // Read before the call so that a refusal can be shown to leave the old value. For indices
        // 3 and -1 getParameter returns 0 both times.
        const float before = eq->getParameter (c.index);
        EXPECT_EQ (eq->setParameter (c.index, c.value), c.status)
            << "index " << c.index << " value " << c.value;
        if (c.status == 0)
            EXPECT_EQ (eq->getParameter (c.index), c.value);
        else
            EXPECT_EQ (eq->getParameter (c.index), before) << "a refused value must not be stored";
    }
    EXPECT_EQ (eq->getParameter (7), 0.0f);
}

TEST (ParametricEqTest, FreshInstanceIsAThousandHertzLowPass)
{
    // No setter is called, so this also shows that a new instance starts out stale and designs
    // itself on the first query.
    Eq eq (44100.0f, 1);
    EXPECT_NEAR (eq->getMagnitudeResponse (1000.0f), 0.0f, 0.01f) << "gain at the corner equals Q = 1";
    EXPECT_NEAR (eq->getMagnitudeResponse (10.0f), 0.0f, 0.01f);
    const float octaveDrop = eq->getMagnitudeResponse (8000.0f) - eq->getMagnitudeResponse (4000.0f);
    // Second order: about 12 dB per octave, a little more near Nyquist where the bilinear zero sits.
    EXPECT_LT (octaveDrop, -11.0f);
    // The expected drop is about 13.8 dB: the bilinear mapping puts 4 kHz at 4.1 times the corner
    // and 8 kHz at 9.0 times, more than the octave between them.
    EXPECT_GT (octaveDrop, -15.0f);
}

// The equaliser's reported response and its processed output both match the analytic response
// of its settings.
TEST (ParametricEqTest, ResponseMatchesAnalyticReferenceAcrossTypes)
{
    struct Case
    {
        float sampleRate;
        Setting setting;
    };
    // Each of the types appears at least once, and the first-order shelves with both signs of gain
    // because the sign decides which of pole and zero is moved. The 11025 Hz row repeats a low
    // pass at another rate to show that the corner follows the rate.
    const Case cases[] = {
        {44100.0f, {CParametricEqIf::LowPass2, 1000.0f, 1.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::LowPass2, 100.0f, 0.7071068f, 0.0f}},
        {11025.0f, {CParametricEqIf::LowPass2, 100.0f, 0.7071068f, 0.0f}},
        {44100.0f, {CParametricEqIf::HighPass2, 500.0f, 0.7071068f, 0.0f}},
        {44100.0f, {CParametricEqIf::BandPass, 2000.0f, 2.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::LowShelf2, 300.0f, 0.7071068f, 9.0f}},
        {44100.0f, {CParametricEqIf::HighShelf2, 4000.0f, 0.7071068f, -12.0f}},
        {44100.0f, {CParametricEqIf::Peak, 1000.0f, 4.0f, 6.0f}},
        {44100.0f, {CParametricEqIf::Peak, 3000.0f, 1.0f, -15.0f}},
        {44100.0f, {CParametricEqIf::Notch, 1000.0f, 2.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::AllPass2, 1500.0f, 1.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::LowPass1, 800.0f, 1.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::HighPass1, 800.0f, 1.0f, 0.0f}},
        {44100.0f, {CParametricEqIf::LowShelf1, 250.0f, 1.0f, 8.0f}},
        {44100.0f, {CParametricEqIf::LowShelf1, 250.0f, 1.0f, -8.0f}},
        {44100.0f, {CParametricEqIf::HighShelf1, 3000.0f, 1.0f, 6.0f}},
        {44100.0f, {CParametricEqIf::HighShelf1, 3000.0f, 1.0f, -6.0f}},
        {44100.0f, {CParametricEqIf::AllPass1, 2000.0f, 1.0f, 0.0f}},
    };
    const float frequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 20000};
    constexpr int kWindow = 4096;

    for (const Case& c : cases)
    {
        const Setting& s = c.setting;
        SCOPED_TRACE (::testing::Message() << "type " << s.type << " at " << s.frequency << " Hz, Q " << s.q
                                           << ", " << s.gainDb << " dB, fs " << c.sampleRate);
        for (float f : frequencies)
        {
            // At 11025 Hz the limit is 5512.5 Hz, so 10, 15 and 20 kHz are left out and 5 kHz is
            // the highest frequency tested.
            if (f >= 0.5f * c.sampleRate)
                continue;
            // A new instance for each frequency, so a measurement cannot inherit filter memory
            // from the one before.
            Eq eq (c.sampleRate, 1);
            apply (eq, s);
            const double reference = toDb (std::abs (analogueReference (s, f, c.sampleRate)));
            // Single-precision coefficients: a few hundredths of a dB in the passband, relatively
            // more deep in a stop band where the response is a small difference of large terms.
            const double tolerance = std::max (0.03, 0.01 * std::fabs (reference));
            EXPECT_NEAR (eq->getMagnitudeResponse (f), reference, tolerance) << "at " << f << " Hz";

            // Processing: a sine at the DFT bin nearest f.
            const int bin = std::max (1, static_cast<int> (std::lround (f * kWindow / c.sampleRate)));
            // The bin's own frequency, 21.5 Hz for bin 2, and not f is what the reference is
            // evaluated at; otherwise the rounding to a bin would show up as a gain error.
            const double binFrequency = bin * static_cast<double> (c.sampleRate) / kWindow;
            eq->reset();
            const double gain = measuredGain (eq, bin, kWindow);
            const double expected = std::abs (analogueReference (s, binFrequency, c.sampleRate));
            // Float recursion noise is around 1e-6 of full scale; allow 0.3 % plus that floor.
            EXPECT_NEAR (gain, expected, 1e-5 + 3e-3 * expected) << "processed at " << binFrequency << " Hz";
        }
    }
}

TEST (ParametricEqTest, FirstOrderShelvesSetTheirGainAtTheRightEndAndPolarity)
{
    // A first-order shelf only approaches its far plateau: with a 200 Hz corner at 44.1 kHz the
    // plateau falls short of |g| by about w0·(1 - 10^(-|g|/20))/2 in relative terms, 0.1 dB.
    struct Case
    {
        int type;
        float gainDb;
        double dcDb;   // response at 0 Hz
        double dcSign; // sign of the 0 Hz response
        double topDb;  // response at 21 kHz
    };
    // Low shelves act at 0 Hz and invert the signal, high shelves act at the top and keep
    // polarity. Boost and cut are both listed because they take different branches of the design.
    const Case cases[] = {
        {CParametricEqIf::LowShelf1, 12.0f, 12.0, -1.0, 0.0},
        {CParametricEqIf::LowShelf1, -12.0f, -12.0, -1.0, 0.0},
        {CParametricEqIf::HighShelf1, 12.0f, 0.0, 1.0, 12.0},
        {CParametricEqIf::HighShelf1, -12.0f, 0.0, 1.0, -12.0},
    };
    constexpr double kPlateauTolerance = 0.15;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << " " << c.gainDb << " dB");
        Eq eq (44100.0f, 1);
        apply (eq, {c.type, 200.0f, 1.0f, c.gainDb});
        EXPECT_NEAR (eq->getMagnitudeResponse (0.0f), c.dcDb, kPlateauTolerance);
        // 21 kHz is close to the Nyquist frequency of 22.05 kHz, where the upper plateau has been
        // reached.
        EXPECT_NEAR (eq->getMagnitudeResponse (21000.0f), c.topDb, kPlateauTolerance);

        // Polarity and level from the settled response to a constant input.
        const double dcGain = std::pow (10.0, eq->getMagnitudeResponse (0.0f) / 20.0);
        // 20000 samples are ample for settling: the slowest pole here, that of the boosted low
        // shelf, decays by about 0.7 % per sample.
        std::vector<float> dc (20000, 0.25f), y (dc.size());
        const float* in[] = {dc.data()};
        float* out[] = {y.data()};
        eq->process (in, out, static_cast<int> (dc.size()));
        EXPECT_NEAR (y.back(), c.dcSign * 0.25 * dcGain, 1e-4);
    }
}

TEST (ParametricEqTest, ZeroGainPeakIsFlatAndZeroGainLowShelfIsAnInvertingAllPass)
{
    Eq peak (44100.0f, 1);
    apply (peak, {CParametricEqIf::Peak, 1000.0f, 2.0f, 0.0f});
    const auto p = peak.impl().getCoefficients();
    EXPECT_FLOAT_EQ (p.b0, 1.0f);
    // At 0 dB A is 1, so numerator and denominator are the same polynomial and cancel. The
    // comparison allows a few units in the last place for rounding in the divisions.
    EXPECT_FLOAT_EQ (p.b1, p.a1);
    EXPECT_FLOAT_EQ (p.b2, p.a2);
    for (float f : {20.0f, 1000.0f, 15000.0f})
        EXPECT_NEAR (peak->getMagnitudeResponse (f), 0.0f, 1e-3f);

    Eq shelf (44100.0f, 1);
    apply (shelf, {CParametricEqIf::LowShelf1, 1000.0f, 1.0f, 0.0f});
    const auto s = shelf.impl().getCoefficients();
    EXPECT_EQ (s.b0, -1.0f);
    // Compared exactly: at 0 dB L is exp(-0) = 1, so the design evaluates the same exponential for
    // the pole and the zero. What remains is a constant factor of -1.
    EXPECT_EQ (s.b1, -s.a1) << "pole and zero coincide";
    // Includes both ends of the band, 0 Hz and the Nyquist frequency of 22050 Hz.
    for (float f : {0.0f, 100.0f, 1000.0f, 10000.0f, 22050.0f})
        EXPECT_NEAR (shelf->getMagnitudeResponse (f), 0.0f, 1e-3f) << f;
}

TEST (ParametricEqTest, BypassCopiesAndLeavesTheFilterMemoryForLater)
{
    constexpr int kBlock = 64;
    // Three different inputs: a tone, a ramp, a low tone starting at its peak.
    const auto a = ostftest::sine (ostftest::Tone().hz (2106.0).rate (44100.0), kBlock);
    const auto c = ostftest::sine (
        ostftest::Tone().hz (351.0).rate (44100.0).startPhase (MathConstants<double>::pi / 2.0), kBlock);
    std::vector<float> b (kBlock);
    for (int n = 0; n < kBlock; ++n)
        b[static_cast<size_t> (n)] = 0.5f - 0.01f * static_cast<float> (n);

    Eq bypassed (44100.0f, 1), reference (44100.0f, 1);
    // Both instances get the same settings, so the only difference between them is the bypassed
    // blocks that one of them sees.
    for (Eq* eq : {&bypassed, &reference})
    {
        apply (*eq, {CParametricEqIf::Peak, 2000.0f, 3.0f, 9.0f});
        (*eq)->setDenormalNoise (false);
    }

    std::vector<float> out (kBlock), refOut (kBlock);
    const float* inA[] = {a.data()};
    const float* inB[] = {b.data()};
    const float* inC[] = {c.data()};
    float* o[] = {out.data()};
    float* r[] = {refOut.data()};

    // Loads both filter memories with the same non-zero history, without which a memory cleared by
    // bypass would go unnoticed.
    bypassed->process (inA, o, kBlock);
    reference->process (inA, r, kBlock);

    ASSERT_EQ (bypassed->setBypass (true), 0);
    EXPECT_TRUE (bypassed->isBypassed());
    // The reference never receives this block. If bypass let it into the filter memory, the
    // outputs for the last block would differ.
    EXPECT_EQ (bypassed->process (inB, o, kBlock), 0);
    EXPECT_EQ (out, b) << "bypass copies input to output";

    // In place while bypassed: the block is untouched.
    std::vector<float> inPlace = b;
    float* ip[] = {inPlace.data()};
    EXPECT_EQ (bypassed->process (ip, ip, kBlock), 0);
    EXPECT_EQ (inPlace, b);

    bypassed->setBypass (false);
    bypassed->process (inC, o, kBlock);
    reference->process (inC, r, kBlock);
    // Exact equality is fair because both instances run the same arithmetic from the same memory.
    EXPECT_EQ (out, refOut) << "the filter continues from the state it had before bypass";
}

TEST (ParametricEqTest, SplitBlocksMatchOneBlockAndChannelsKeepTheirOwnMemory)
{
    constexpr int kFrames = 300;
    // Cuts the signal at frame 113, well after the click on frame 5, so the second call depends on
    // memory left by the first.
    constexpr int kSplit = 113;
    // Left a tone with a click on frame 5, right silent.
    auto left = ostftest::sine (ostftest::Tone().hz (1528.0).rate (48000.0), kFrames);
    left[5] += 1.0f;
    std::vector<float> right (kFrames, 0.0f);

    Eq whole (48000.0f, 2), split (48000.0f, 2);
    // The noise has to be off for the exact checks below. Its index restarts with each call, so
    // the split run would add a different sequence after frame 113, and the silent channel would
    // no longer be exactly zero.
    for (Eq* eq : {&whole, &split})
    {
        apply (*eq, {CParametricEqIf::Peak, 3000.0f, 2.0f, 9.0f});
        (*eq)->setDenormalNoise (false);
    }

    std::vector<float> wl (kFrames), wr (kFrames), sl (kFrames), sr (kFrames);
    const float* win[] = {left.data(), right.data()};
    float* wout[] = {wl.data(), wr.data()};
    EXPECT_EQ (whole->process (win, wout, kFrames), 0);

    const float* s1in[] = {left.data(), right.data()};
    float* s1out[] = {sl.data(), sr.data()};
    EXPECT_EQ (split->process (s1in, s1out, kSplit), 0);
    // Both channel pointers move on by the same number of frames, so the second call picks up
    // where the first ended.
    const float* s2in[] = {left.data() + kSplit, right.data() + kSplit};
    float* s2out[] = {sl.data() + kSplit, sr.data() + kSplit};
    EXPECT_EQ (split->process (s2in, s2out, kFrames - kSplit), 0);

    // Holds bit for bit because process stores its two memory values per channel as the same
    // floats the loop works with.
    EXPECT_EQ (sl, wl);
    for (float v : wr)
        EXPECT_EQ (v, 0.0f) << "a silent channel stays silent: states are per channel";

    // With the noise on, every output differs from the noise-free one by far less than audible.
    Eq noisy (48000.0f, 2);
    apply (noisy, {CParametricEqIf::Peak, 3000.0f, 2.0f, 9.0f});
    std::vector<float> nl (kFrames), nr (kFrames);
    float* nout[] = {nl.data(), nr.data()};
    noisy->process (win, nout, kFrames);
    for (int n = 0; n < kFrames; ++n)
    {
        EXPECT_NEAR (nl[static_cast<size_t> (n)], wl[static_cast<size_t> (n)], 1e-6f);
        // The offsets are at most about 2e-20 in size and a 9 dB peak multiplies by about 2.8, so
        // even the amplified noise stays well below this limit.
        EXPECT_LE (std::fabs (nr[static_cast<size_t> (n)]), 1e-18f);
    }
}

TEST (ParametricEqTest, ProcessRefusesBadArgumentsWithoutWriting)
{
    Eq eq (44100.0f, 1);
    // The output is filled with -7, a value this input of ones would not be expected to produce,
    // so any write by a refused call shows up in the final loop.
    std::vector<float> x (8, 1.0f), y (8, -7.0f);
    const float* in[] = {x.data()};
    float* out[] = {y.data()};
    EXPECT_EQ (eq->process (in, out, 0), 2);
    EXPECT_EQ (eq->process (in, out, -4), 2);
    EXPECT_EQ (eq->process (nullptr, out, 8), 2);
    EXPECT_EQ (eq->process (in, nullptr, 8), 2);
    for (float v : y)
        EXPECT_EQ (v, -7.0f);
}

TEST (ParametricEqTest, UnknownFilterTypeIsRefusedAndKeepsTheFilter)
{
    Eq eq (44100.0f, 1);
    apply (eq, {CParametricEqIf::HighPass2, 700.0f, 1.5f, 0.0f});
    // Asking for the response also runs the design, so the high pass is in place before the bad
    // types are tried.
    const float before = eq->getMagnitudeResponse (300.0f);
    for (int type : {-1, 13, 1000})
    {
        EXPECT_EQ (eq->setFilterType (type), 2);
        EXPECT_EQ (eq->getFilterType(), CParametricEqIf::HighPass2);
        // Equal to the last bit, because a refused type returns before the design is marked stale
        // and the same coefficients are used again.
        EXPECT_EQ (eq->getMagnitudeResponse (300.0f), before);
    }
}

TEST (ParametricEqTest, ResetClearsTheFilterMemory)
{
    Eq used (44100.0f, 1), fresh (44100.0f, 1);
    std::vector<float> burst (500, 0.9f), impulse (200, 0.0f), a (500), b (200), c (200);
    impulse[0] = 1.0f;
    const float* inBurst[] = {burst.data()};
    const float* inImpulse[] = {impulse.data()};
    float* oa[] = {a.data()};
    float* ob[] = {b.data()};
    float* oc[] = {c.data()};
    // The burst fills the memory of one instance only; without the reset its decaying tail would
    // be added to the impulse response.
    used->process (inBurst, oa, 500);
    EXPECT_EQ (used->reset(), 0);
    used->process (inImpulse, ob, 200);
    fresh->process (inImpulse, oc, 200);
    // Besides clearing the memory, reset forces a new design, so this also shows that the redesign
    // from unchanged settings gives the same coefficients.
    EXPECT_EQ (b, c);
}

TEST (ParametricEqTest, CornerAboveNyquistStaysStable)
{
    // 20 kHz is a valid setting but lies above Nyquist at 22.05 kHz; the filter must not blow up.
    for (int type : {CParametricEqIf::LowPass2, CParametricEqIf::HighPass2, CParametricEqIf::Peak,
                     CParametricEqIf::AllPass2, CParametricEqIf::HighShelf2})
    {
        Eq eq (22050.0f, 1);
        // The design limits the corner to 0.49 · 22050 = 10804.5 Hz, just under the Nyquist
        // frequency of 11025 Hz. The gain of 12 dB matters only for the peak and the shelf.
        apply (eq, {type, 20000.0f, 0.5f, 12.0f});
        std::vector<float> x (22050, 0.0f), y (x.size());
        x[0] = 1.0f;
        const float* in[] = {x.data()};
        float* out[] = {y.data()};
        eq->process (in, out, static_cast<int> (x.size()));
        // An ASSERT ends the test at the first bad sample, since a diverging filter would
        // otherwise report thousands of them.
        for (size_t n = 0; n < y.size(); ++n)
            ASSERT_TRUE (std::isfinite (y[n])) << "type " << type << " sample " << n;
        // Finite output alone would also allow a lasting oscillation, so the response must have
        // died away after one second. It need not reach exactly zero because the denormal noise is
        // on by default.
        EXPECT_LT (std::fabs (y.back()), 1e-6f) << "type " << type << ": the impulse response decays";
        EXPECT_TRUE (std::isfinite (eq->getMagnitudeResponse (5000.0f)));
    }
}

TEST (ParametricEqTest, DenormalNoiseStaysInItsRange)
{
    oParamEQ::DenormalNoiseGenerator generator;
    // The start values lie outside the expected range on opposite sides, so the first draw
    // replaces both.
    int lowest = 1 << 30, highest = -1;
    for (int i = 0; i < 1000000; ++i)
    {
        const int r = generator.next();
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
    }
    // Both end values must actually occur. A million draws over 32768 values give about 30 hits
    // for each, so missing one would be very unlikely for an even spread.
    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, 32767);

    Eq eq (44100.0f, 1);
    const float* table = eq.impl().getNoiseTable();
    double sum = 0.0;
    // The entries are expected between -2e-20 and 0, so 0 and -1 are starting points that the
    // first comparisons can only move inwards.
    float smallest = 0.0f, largest = -1.0f;
    for (int i = 0; i < oParamEQ::CParametricEq::kNoiseTableSize; ++i)
    {
        sum += table[i];
        smallest = std::min (smallest, table[i]);
        largest = std::max (largest, table[i]);
    }
    // [-2e-20, 0], allowing the one rounding of the final division.
    EXPECT_GE (smallest, -2e-20f * (1.0f + 1e-6f));
    EXPECT_LE (largest, 0.0f);
    EXPECT_LT (largest - smallest, 2.1e-20f);
    EXPECT_GT (largest - smallest, 1e-20f) << "the offsets must vary";
    // The sum of two uniform draws centres the offsets on -1e-20.
    EXPECT_NEAR (sum / oParamEQ::CParametricEq::kNoiseTableSize, -1e-20, 0.1e-20);
}
