/*
 * Checks the real FFT of each processor level against double-precision references, spectra known
 * by hand and the portable class. The parameterised tests create instances through
 * ostfFFTCreateInstance and mostly hold them in FftPtr, which returns them through
 * ostfFFTDestroyInstance, so an instance has to die before another level is installed. The last
 * test calls the per-level factories instead. Spectra are packed: slot 0 holds bin 0, slot 1 holds
 * bin N/2, and slots 2k and 2k+1 hold the real and imaginary parts of bin k. The inverse is not
 * normalised, so a round trip gains a factor N.
 */
#include <dsp/vector/Fft.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/FftFactory.h>
#include <dsp/vector/FftTestSupport.h>
#include <dsp/vector/VectorLib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

using ostf::MathConstants;

using namespace ostftest;

namespace
{
// The status that create and destroy return when they refuse their arguments; 0 means success.
constexpr int fftInvalidArgument = 5000003;

// The windows written out in double precision, independently of the library's float code.
double referenceWindow (int type, int i, int length)
{
    // Kept as a double so that the divisions by l + 1, l - 1 and (l - 1) / 2 below are not integer
    // divisions.
    const double l = length;
    switch (type)
    {
    // Types 1 and 2 count from i + 1 over l + 1, so neither end is zero: at length 4, type 1 gives
    // 0.588, 0.951, 0.951, 0.588.
    case 1:
        return std::sin (MathConstants<double>::pi * (i + 1) / (l + 1));
    case 2:
        return 0.5 * (1.0 - std::cos (2.0 * MathConstants<double>::pi * (i + 1) / (l + 1)));
    // Types 3 and 4 span l - 1 steps, so both ends sit on the extremes of the cosine: 0.54 - 0.46
    // = 0.08 here, and 0.42 - 0.5 + 0.08 = 0 for type 4.
    case 3:
        return 0.54 - 0.46 * std::cos (2.0 * MathConstants<double>::pi * i / (l - 1));
    case 4:
        return 0.42 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * i / (l - 1)) +
               0.08 * std::cos (4.0 * MathConstants<double>::pi * i / (l - 1));
    case 5:
    case 6:
    {
        // j is the distance to the nearer end, which makes the ramp symmetric. At length 4 it runs
        // 0, 1, 1, 0 and is divided by 1.5, so type 5 gives 0, 0.667, 0.667, 0 and type 6 the
        // squares; an even length never reaches 1.
        const int j = i < length / 2 ? i : length - 1 - i;
        const double v = j / ((l - 1) / 2);
        return type == 5 ? v : v * v;
    }
    // A type 7 instance has a window of zeros until the caller sets one.
    case 7:
        return 0.0;
    // Type 0 and every number outside the known range are rectangular.
    default:
        return 1.0;
    }
}

struct FftDeleter
{
    // Destroy clears the pointer it is given, which here is the local parameter, not the one
    // inside the unique_ptr.
    void operator() (CostfFFT_If* fft) const
    {
        if (fft != nullptr)
            ostfFFTDestroyInstance (&fft);
    }
};
using FftPtr = std::unique_ptr<CostfFFT_If, FftDeleter>;

// Creates an instance through the installed dispatch. A function that returns a value cannot use
// ASSERT, so a failed create is only recorded here and the caller receives a null pointer.
FftPtr makeFft (int frameLength, int zeroPad, int windowType)
{
    CostfFFT_If* fft = nullptr;
    EXPECT_EQ (ostfFFTCreateInstance (&fft, frameLength, zeroPad, windowType), 0);
    return FftPtr (fft);
}

// Bins to check against the naive transform: all of them for small sizes, a spread (with both
// ends and the middle) for the large ones, where a full O(N^2) reference would be slow.
std::vector<int> binsToCheck (int n)
{
    // N = 4 yields bins 0, 1, 2. For N = 8192 the result is the ten fixed bins plus 24 spaced
    // ones, 5, 178, 351 up to 3984; the odd step makes them alternate between odd and even bins. A
    // bin may occur twice, which costs time but does no harm.
    std::vector<int> bins;
    if (n <= 4096)
    {
        for (int k = 0; k <= n / 2; ++k)
            bins.push_back (k);
        return bins;
    }
    for (int k : {0, 1, 2, 3, n / 4 - 1, n / 4, n / 4 + 1, n / 2 - 2, n / 2 - 1, n / 2})
        bins.push_back (k);
    for (int k = 5; k < n / 2; k += 173)
        bins.push_back (k);
    return bins;
}

// Compares a packed spectrum with the naive DFT of the windowed, zero-padded frame.
void expectMatchesNaiveDft (const std::vector<float>& spectrum, const std::vector<float>& frame,
                            const std::vector<double>& window, int n, const char* what)
{
    // Samples past the frame stay zero, which is the zero padding. The window must be at least as
    // long as the frame, and the frame no longer than n.
    std::vector<double> padded (static_cast<std::size_t> (n), 0.0);
    for (std::size_t i = 0; i < frame.size(); ++i)
        padded[i] = static_cast<double> (frame[i]) * window[i];
    const std::vector<int> bins = binsToCheck (n);
    std::vector<double> re, im;
    naiveDft (padded, bins, re, im);
    // Single-precision FFT error grows with log2 N times the signal's energy.
    const double tolerance = 1.0e-6 * std::log2 (static_cast<double> (n)) * (norm2 (padded) + 1.0);
    double worst = 0.0;
    for (std::size_t b = 0; b < bins.size(); ++b)
    {
        // re and im are indexed by the position b in the bin list, while the spectrum is indexed
        // by the bin number k.
        const int k = bins[b];
        double gotRe, gotIm;
        // Bins 0 and N/2 of a real signal have no imaginary part, which is why they can share the
        // first two slots. For N = 8, bins 1 to 3 then fill slots 2 to 7.
        if (k == 0)
            gotRe = spectrum[0], gotIm = 0.0;
        else if (k == n / 2)
            gotRe = spectrum[1], gotIm = 0.0;
        else
            gotRe = spectrum[2 * k], gotIm = spectrum[2 * k + 1];
        worst = std::max (worst, std::hypot (gotRe - re[b], gotIm - im[b]));
    }
    EXPECT_LE (worst, tolerance) << what << " N=" << n;
}

struct SizeCase
{
    int frameLength;
    int zeroPad;
};

// The transform length is the product of both numbers, so {256, 16} runs 4096 points. The lengths
// cover even and odd powers of two, and with them stage sequences with and without the radix-2
// stage.
const SizeCase sizeCases[] = {
    {4, 1},    {8, 1},    {16, 1},   {32, 1},   {64, 1},    {128, 1},   {256, 1}, {512, 1},
    {1024, 1}, {2048, 1}, {4096, 1}, {8192, 1}, {16384, 1}, {32768, 1}, {4, 2},   {4, 4},
    {8, 8},    {16, 4},   {64, 2},   {256, 16}, {1024, 2},  {4096, 4},
};

// The parameter of the suite is the processor level, read through GetParam.
class FftLevelTest : public LevelTest
{
};

TEST_P (FftLevelTest, ForwardMatchesNaiveDftForEverySizeAndWindow)
{
    unsigned seed = 1;
    for (const SizeCase& size : sizeCases)
    {
        // Only products above 4096 are thinned out below, so {256, 16} still gets all eight
        // windows while {4096, 4} gets two.
        const int n = size.frameLength * size.zeroPad;
        for (int type = 0; type <= 7; ++type)
        {
            // The largest sizes get the two windows the system uses most; the rest get all.
            if (n > 4096 && type != 0 && type != 2)
                continue;
            FftPtr fft = makeFft (size.frameLength, size.zeroPad, type);
            ASSERT_NE (fft, nullptr);
            std::vector<double> window (static_cast<std::size_t> (size.frameLength));
            if (type == 7)
            {
                // A custom window is whatever the caller sets.
                const std::vector<float> custom = randomSignal (size.frameLength, 999);
                // The same floats go to the instance and, widened to double, to the reference.
                fft->setWindow (custom.data());
                for (std::size_t i = 0; i < window.size(); ++i)
                    window[i] = custom[i];
            }
            else
            {
                for (int i = 0; i < size.frameLength; ++i)
                    window[static_cast<std::size_t> (i)] = referenceWindow (type, i, size.frameLength);
            }
            const std::vector<float> frame = randomSignal (size.frameLength, seed++);
            // The fill value makes a slot that forward leaves unwritten stand out in the
            // comparison.
            std::vector<float> spectrum (static_cast<std::size_t> (n), 12345.0f);
            fft->forward (spectrum.data(), frame.data());
            expectMatchesNaiveDft (spectrum, frame, window, n, ("window " + std::to_string (type)).c_str());
        }
    }
}

TEST_P (FftLevelTest, InverseOfForwardIsNTimesWindowedFrame)
{
    unsigned seed = 100;
    for (const SizeCase& size : sizeCases)
    {
        const int n = size.frameLength * size.zeroPad;
        for (int type : {0, 2, 4, 5})
        {
            FftPtr fft = makeFft (size.frameLength, size.zeroPad, type);
            ASSERT_NE (fft, nullptr);
            const std::vector<float> frame = randomSignal (size.frameLength, seed++);
            std::vector<float> spectrum (static_cast<std::size_t> (n));
            // One extra element past the frame acts as a guard. With zero padding the inverse
            // transform has more samples than the frame, and only the first frameLength of them
            // may reach the caller.
            std::vector<float> back (static_cast<std::size_t> (size.frameLength) + 1, 777.0f);
            fft->forward (spectrum.data(), frame.data());
            fft->inverse (back.data(), spectrum.data());
            // The bound scales with N because the result does: for N = 1024 it is 2e-6 * 10 *
            // 1024, about 0.02.
            const double tolerance = 2.0e-6 * std::log2 (static_cast<double> (n)) * n;
            for (int i = 0; i < size.frameLength; ++i)
            {
                const double expected = static_cast<double> (n) * frame[static_cast<std::size_t> (i)] *
                                        referenceWindow (type, i, size.frameLength);
                ASSERT_NEAR (back[static_cast<std::size_t> (i)], expected, tolerance)
                    << "N=" << n << " window " << type << " sample " << i;
            }
            EXPECT_EQ (back[static_cast<std::size_t> (size.frameLength)], 777.0f) << "wrote past frameLength";
        }
    }
}

// The inverse against the synthesis formula in double for an arbitrary packed spectrum (not only
// spectra of real frames), so a wrong sign on a bin that a round trip would cancel shows up.
TEST_P (FftLevelTest, InverseMatchesSynthesisFormula)
{
    for (int n : {4, 8, 16, 32, 64, 128, 512, 2048})
    {
        // With no padding and a rectangular window, all n output samples can be compared.
        FftPtr fft = makeFft (n, 1, 0);
        const std::vector<float> packed = randomSignal (n, static_cast<unsigned> (n));
        std::vector<float> out (static_cast<std::size_t> (n));
        fft->inverse (out.data(), packed.data());
        for (int t = 0; t < n; ++t)
        {
            // Bins 0 and N/2 occur once in the sum; at bin N/2 the exponential is just +1 or -1 by
            // the parity of t.
            double y = packed[0] + ((t % 2 == 0) ? 1.0 : -1.0) * packed[1];
            for (int k = 1; k < n / 2; ++k)
            {
                const double angle = 2.0 * MathConstants<double>::pi * k * t / n;
                // Bins k and N - k are conjugates, so each pair adds twice the real part of one
                // term. The packed values 10, -2, -2, 2 give 10 - 2 - 4 = 4 at t = 0 and 10 + 2 -
                // 4 = 8 at t = 1, which is 4 times the samples 1 and 2.
                y += 2.0 * (packed[2 * k] * std::cos (angle) - packed[2 * k + 1] * std::sin (angle));
            }
            ASSERT_NEAR (out[static_cast<std::size_t> (t)], y, 1.0e-5 * n) << "N=" << n << " t=" << t;
        }
    }
}

TEST_P (FftLevelTest, KnownSpectra)
{
    {
        FftPtr fft = makeFft (4, 1, 0);
        // Worked by hand: the sum is 10, the alternating sum 1 - 2 + 3 - 4 = -2, and bin 1 is (1 -
        // 3) - i(2 - 4) = -2 + 2i. The sign in the last slot pins the negative exponent of the
        // forward transform.
        const float frame[4] = {1, 2, 3, 4};
        float spectrum[4];
        fft->forward (spectrum, frame);
        EXPECT_FLOAT_EQ (spectrum[0], 10.0f);
        EXPECT_FLOAT_EQ (spectrum[1], -2.0f);
        EXPECT_FLOAT_EQ (spectrum[2], -2.0f);
        EXPECT_FLOAT_EQ (spectrum[3], 2.0f);
    }
    for (int n : {8, 64, 1024})
    {
        FftPtr fft = makeFft (n, 1, 0);
        std::vector<float> frame (static_cast<std::size_t> (n), 0.0f);
        std::vector<float> spectrum (static_cast<std::size_t> (n));
        frame[0] = 1.0f; // impulse: 1 in every real slot, 0 in every imaginary one
        fft->forward (spectrum.data(), frame.data());
        EXPECT_FLOAT_EQ (spectrum[0], 1.0f);
        EXPECT_FLOAT_EQ (spectrum[1], 1.0f);
        for (int k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR (spectrum[2 * k], 1.0f, 1e-6f);
            EXPECT_NEAR (spectrum[2 * k + 1], 0.0f, 1e-6f);
        }
        const float c = 0.25f; // constant: N c at DC only
        std::fill (frame.begin(), frame.end(), c);
        fft->forward (spectrum.data(), frame.data());
        // For n = 8 this is 8 * 0.25 = 2.
        EXPECT_FLOAT_EQ (spectrum[0], n * c);
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR (spectrum[i], 0.0f, 1e-5f * n) << i;
        for (int i = 0; i < n; ++i) // alternating: N at Nyquist only
            frame[static_cast<std::size_t> (i)] = (i % 2 == 0) ? 1.0f : -1.0f;
        fft->forward (spectrum.data(), frame.data());
        EXPECT_NEAR (spectrum[0], 0.0f, 1e-5f * n);
        EXPECT_FLOAT_EQ (spectrum[1], static_cast<float> (n));
        // Starts at 2 because slot 1 holds the Nyquist bin, which was just checked.
        for (int i = 2; i < n; ++i)
            EXPECT_NEAR (spectrum[i], 0.0f, 1e-5f * n) << i;
    }
}

TEST_P (FftLevelTest, ZeroPaddedFrameAndLengthsOfBothDirections)
{
    FftPtr fft = makeFft (1024, 2, 0);
    EXPECT_EQ (fft->getFftSize(), 2048);
    // A null destination asks for the window length alone, which is the frame length and not the
    // padded size.
    EXPECT_EQ (fft->getWindow (nullptr), 1024);
    // The same frame followed by explicit zeros through a 2048-point transform gives the same spectrum.
    FftPtr full = makeFft (2048, 1, 0);
    std::vector<float> frame = randomSignal (1024, 5);
    std::vector<float> padded (frame);
    padded.resize (2048, 0.0f);
    // a starts at 1 so that slots left unwritten would not pass as zeros.
    std::vector<float> a (2048, 1.0f), b (2048);
    fft->forward (a.data(), frame.data());
    full->forward (b.data(), padded.data());
    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (a[static_cast<std::size_t> (i)], b[static_cast<std::size_t> (i)], 1e-4f) << i;
}

TEST_P (FftLevelTest, InPlaceUseAndUntouchedInputs)
{
    for (int n : {4, 16, 256, 4096})
    {
        // In the accelerated classes type 0 hands the caller's array straight to the passes, while
        // type 3 goes through the work buffer first, so both routes are tried for aliasing.
        for (int type : {0, 3})
        {
            FftPtr fft = makeFft (n, 1, type);
            const std::vector<float> frame = randomSignal (n, 77);
            std::vector<float> frameCopy (frame);
            std::vector<float> outOfPlace (static_cast<std::size_t> (n));
            fft->forward (outOfPlace.data(), frameCopy.data());
            EXPECT_EQ (frameCopy, frame) << "forward changed its input";

            std::vector<float> inPlace (frame);
            fft->forward (inPlace.data(), inPlace.data());
            // Exact equality is intended here: the same arithmetic must run whether or not the
            // output overlaps the input.
            EXPECT_EQ (inPlace, outOfPlace) << "N=" << n;

            const std::vector<float> spectrum (outOfPlace);
            std::vector<float> back (static_cast<std::size_t> (n));
            fft->inverse (back.data(), outOfPlace.data());
            EXPECT_EQ (outOfPlace, spectrum) << "inverse changed its input";
            // inPlace holds the spectrum at this point, the same values that produced back.
            fft->inverse (inPlace.data(), inPlace.data());
            EXPECT_EQ (inPlace, back) << "N=" << n;
        }
    }
}

TEST_P (FftLevelTest, WindowsMatchTheirFormulas)
{
    for (int length : {4, 16, 1024})
    {
        for (int type = 0; type <= 7; ++type)
        {
            FftPtr fft = makeFft (length, 1, type);
            // The extra last element is a guard against writing beyond the window length.
            std::vector<float> w (static_cast<std::size_t> (length) + 1, -9.0f);
            EXPECT_EQ (fft->getWindow (w.data()), length);
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (w[static_cast<std::size_t> (i)], referenceWindow (type, i, length), 2e-6)
                    << "type " << type << " length " << length << " i " << i;
            EXPECT_EQ (w[static_cast<std::size_t> (length)], -9.0f);
        }
    }
}

TEST_P (FftLevelTest, CustomWindowIsZeroUntilSetAndUnknownTypesAreRectangular)
{
    FftPtr custom = makeFft (64, 2, 7);
    const std::vector<float> frame = randomSignal (64, 3);
    // Filled with ones so that the zeros checked below must have been written by forward.
    std::vector<float> spectrum (128, 1.0f);
    custom->forward (spectrum.data(), frame.data());
    for (float v : spectrum)
        ASSERT_EQ (v, 0.0f);

    std::vector<float> ones (64, 1.0f);
    custom->setWindow (ones.data());
    FftPtr rectangular = makeFft (64, 2, 0);
    std::vector<float> expected (128);
    rectangular->forward (expected.data(), frame.data());
    custom->forward (spectrum.data(), frame.data());
    // Multiplying by 1 leaves a float unchanged, so a window of ones has to match the rectangular
    // type bit for bit.
    EXPECT_EQ (spectrum, expected);

    // Setting a null window returns the instance to the all-zero state.
    custom->setWindow (nullptr);
    std::vector<float> w (64, 1.0f);
    custom->getWindow (w.data());
    for (float v : w)
        ASSERT_EQ (v, 0.0f);

    for (int type : {-1, 8, 1000})
    {
        FftPtr unknown = makeFft (64, 2, type);
        // w holds zeros from the check above on the first pass, so the ones must come from this
        // instance.
        unknown->getWindow (w.data());
        for (float v : w)
            ASSERT_EQ (v, 1.0f) << "type " << type;
        unknown->forward (spectrum.data(), frame.data());
        EXPECT_EQ (spectrum, expected) << "type " << type;
    }
}

TEST_P (FftLevelTest, InvalidSizesAreRefusedWithNullInstance)
{
    struct Case
    {
        int frameLength;
        int zeroPad;
    };
    // 6 and 12 are not powers of two; 2 and 1 are, but are not multiples of four. The last two
    // products, 2^32 and 2^40, do not fit a 32-bit int, so the size check has to multiply in a
    // wider type.
    const Case cases[] = {{6, 1},  {0, 1},   {-4, 1},      {12, 1},           {2, 1}, {1, 1}, {16, 0},
                          {16, 3}, {16, -2}, {1 << 30, 4}, {1 << 20, 1 << 20}};
    for (const Case& c : cases)
    {
        CostfFFT_If* fft = reinterpret_cast<CostfFFT_If*> (0x1); // must be cleared
        EXPECT_EQ (ostfFFTCreateInstance (&fft, c.frameLength, c.zeroPad, 0), fftInvalidArgument)
            << c.frameLength << " x " << c.zeroPad;
        EXPECT_EQ (fft, nullptr);
    }
}

TEST_P (FftLevelTest, DestroyAcceptsOnlyInstancesOfTheInstalledLevel)
{
    CostfFFT_If* none = nullptr;
    EXPECT_EQ (ostfFFTDestroyInstance (&none), fftInvalidArgument);

    CostfFFT_If* fft = nullptr;
    ASSERT_EQ (ostfFFTCreateInstance (&fft, 16, 1, 0), 0);
    ASSERT_NE (fft, nullptr);

    // An instance of another level's class is refused and left alone.
    CostfFFT_If* other = nullptr;
    // Picks a class that differs from the one installed: SSE2 when the portable level runs, the
    // portable class otherwise.
    if (GetParam() == 0)
        ASSERT_EQ (ostfFFTCreateSSE2 (&other, 16, 1, 0), 0);
    else
        ASSERT_EQ (ostfFFTCreateGen (&other, 16, 1, 0), 0);
    CostfFFT_If* const otherBefore = other;
    EXPECT_EQ (ostfFFTDestroyInstance (&other), fftInvalidArgument);
    EXPECT_EQ (other, otherBefore);
    // The refused instance is still alive and goes back through its own destroy function,
    // otherwise it would leak.
    EXPECT_EQ (GetParam() == 0 ? ostfFFTDestroySSE2 (&other) : ostfFFTDestroyGen (&other), 0);

    EXPECT_EQ (ostfFFTDestroyInstance (&fft), 0);
    EXPECT_EQ (fft, nullptr);
}

TEST_P (FftLevelTest, EachLevelBuildsItsOwnClass)
{
    // typeid on the dereferenced pointer gives the class of the object itself, which shows what
    // the dispatch really built.
    FftPtr fft = makeFft (16, 1, 0);
    switch (GetParam())
    {
    case 0:
        EXPECT_EQ (typeid (*fft), typeid (CostfFFTGen));
        break;
    case 3:
        EXPECT_EQ (typeid (*fft), typeid (CostfFFTSSE2));
        break;
    case 4:
        EXPECT_EQ (typeid (*fft), typeid (CostfFFTSSE3));
        break;
    case 5:
        EXPECT_EQ (typeid (*fft), typeid (CostfFFTSSE4));
        break;
    default:
        EXPECT_EQ (typeid (*fft), typeid (CostfFFTAVX));
        break;
    }
}

// Runs each TEST_P above once for every entry of allLevels.
INSTANTIATE_TEST_SUITE_P (Levels, FftLevelTest, ::testing::ValuesIn (allLevels));

// Every level against the portable reference on the same input: within float rounding.
TEST (FftLevels, AcceleratedLevelsAgreeWithPortable)
{
    for (int n : {32, 64, 128, 1024, 8192})
    {
        const std::vector<float> frame = randomSignal (n, 4242);
        std::vector<float> reference (static_cast<std::size_t> (n));
        CostfFFT_If* gen = nullptr;
        ASSERT_EQ (ostfFFTCreateGen (&gen, n, 1, 2), 0);
        gen->forward (reference.data(), frame.data());
        // Released before any comparison, so a failing ASSERT further down cannot leak it.
        ostfFFTDestroyGen (&gen);

        using Create = int (*) (CostfFFT_If**, int, int, int);
        using Destroy = int (*) (CostfFFT_If**);
        // Pairs each level number with its own factory functions, so the test does not depend on
        // which level is installed.
        const struct
        {
            int level;
            Create create;
            Destroy destroy;
        } levels[] = {{3, ostfFFTCreateSSE2, ostfFFTDestroySSE2},
                      {4, ostfFFTCreateSSE3, ostfFFTDestroySSE3},
                      {5, ostfFFTCreateSSE4, ostfFFTDestroySSE4},
                      {6, ostfFFTCreateAVX, ostfFFTDestroyAVX}};
        const OstfCpuFlags flags = ostfQueryCpuFlags();
        for (const auto& level : levels)
        {
            // An entry is run only if the selection returns the very level asked for; with any
            // other answer it is skipped.
            if (ostfSelectCpuLevel (flags, level.level) != level.level)
                continue;
            CostfFFT_If* fft = nullptr;
            ASSERT_EQ (level.create (&fft, n, 1, 2), 0);
            std::vector<float> spectrum (static_cast<std::size_t> (n));
            fft->forward (spectrum.data(), frame.data());
            EXPECT_EQ (level.destroy (&fft), 0);
            // The bound grows with log2 N and the square root of N: for N = 1024 it is 2e-6 * 10 *
            // 32 = 0.00064.
            const float tolerance =
                2e-6f * std::log2 (static_cast<float> (n)) * std::sqrt (static_cast<float> (n));
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (spectrum[static_cast<std::size_t> (i)], reference[static_cast<std::size_t> (i)],
                             tolerance)
                    << "level " << level.level << " N=" << n << " i=" << i;
        }
    }
}
} // namespace
