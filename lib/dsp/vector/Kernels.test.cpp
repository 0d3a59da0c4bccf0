// Every kernel slot at every level this processor runs, against references computed in double
// precision or by hand. Odd lengths and offset pointers exercise the remainders of the SIMD
// loops.

#include <dsp/vector/VectorLib.h>
#include <dsp/vector/MathConstants.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using ostf::MathConstants;

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Zero checks the empty call, and 1 and 3 are shorter than a vector of four floats. The others
// leave different remainders: 7 is 4 + 3, 17 and 33 are one more than a multiple of eight, and 100
// divides by four but leaves four over with vectors of eight.
constexpr int lengths[] = {0, 1, 3, 7, 17, 33, 100};

// Keeps a level only when the selection grants it unchanged for this processor's flags. SetUp
// later demands that the active level equals the parameter, so a level that the selection would
// swap for another must not get into this list.
std::vector<int> supportedLevels()
{
    std::vector<int> levels;
    const OstfCpuFlags flags = ostfQueryCpuFlags();
    for (int level : {0, 3, 4, 5, 6})
        if (ostfSelectCpuLevel (flags, level) == level)
            levels.push_back (level);
    return levels;
}

// Deterministic values in [lo, hi).
std::vector<float> signal (int n, unsigned seed, float lo, float hi)
{
    // The seed alone decides the values for given n, lo and hi, so a failure repeats exactly on
    // the next run.
    std::vector<float> v (static_cast<std::size_t> (n));
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the overflow here and in the loop is
    // well defined.
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        // Uses the upper 24 bits, because the low bits of such a generator repeat after short
        // periods. A 24-bit integer converts to float without rounding, and dividing by 2^24 gives
        // a fraction below 1. With lo = -5 and hi = 5, s = 2^31 gives 8388608 / 16777216 = 0.5 of
        // the span, which is 0.
        x = lo + (hi - lo) * static_cast<float> (s >> 8) / 16777216.0f;
    }
    return v;
}

// A buffer whose data starts `offset` floats into its storage, so kernels see unaligned starts.
struct Buffer
{
    // The eight extra floats are guards: offset of them lie before the data and 8 - offset after
    // it. Seventeen values at offset 1 occupy elements 1 to 17 of 25, with element 0 and elements
    // 18 to 24 as guards. The offset must stay within 0 to 8, or the copy would run past the
    // storage.
    Buffer (const std::vector<float>& values, int offset) : storage (values.size() + 8, -777.0f), at (offset)
    {
        std::copy (values.begin(), values.end(), storage.begin() + at);
    }
    float* data() { return storage.data() + at; }
    std::vector<float> values (int n) const
    {
        return std::vector<float> (storage.begin() + at, storage.begin() + at + n);
    }
    // The guard values around the data are untouched.
    bool guardsIntact (int n) const
    {
        // n must be the number of values the buffer was built with, or data would be taken for
        // guards. A NaN written into a guard is noticed too, since NaN differs from the fill
        // value. Writes beyond the storage itself are out of reach of this check.
        for (int i = 0; i < static_cast<int> (storage.size()); ++i)
            if ((i < at || i >= at + n) && storage[static_cast<std::size_t> (i)] != -777.0f)
                return false;
        return true;
    }
    std::vector<float> storage;
    int at;
};

// Stricter than == on the floats in one way and looser in another: 0 and -0 differ, while two NaNs
// with the same bits match. The size test comes first so that memcmp stays within both vectors,
// and the empty case returns early because data() may then be null.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}

// |got - want| within tol relative to max(|want|, floor); NaN matches NaN.
::testing::AssertionResult near (float got, double want, double tol, double floor = 1.0)
{
    // Has to come before the subtraction, which would give NaN and fail the comparison below. When
    // just one side is NaN, that failure is the wanted result. Equal infinities also fail, as inf
    // - inf is NaN, so callers that expect an infinity compare it with == instead.
    if (std::isnan (want) && std::isnan (got))
        return ::testing::AssertionSuccess();
    const double err = std::fabs (static_cast<double> (got) - want);
    // The floor turns the relative limit into an absolute one for small results. With tol 1e-5 and
    // floor 1, a wanted 0.001 may be off by 1e-5 and a wanted 30 by 3e-4. With floor 0 the limit
    // is purely relative, and a wanted 0 must be met exactly.
    if (err <= tol * std::max (std::fabs (want), floor))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (error " << err << ")";
}

// Runs each test with the dispatch forced to the level given as the parameter. The dispatch is
// shared by the whole process, so these tests must not run at the same time on several threads.
class KernelsAtLevel : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (GetParam());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test can pass by
        // exercising a level other than the one in its name.
        ASSERT_EQ (ostfGetCpuLevel(), GetParam());
    }
    void TearDown() override
    {
        // Leaves the forced level behind, so that tests outside this fixture do not inherit it.
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (-1);
    }
};

// --- element-wise slots -----------------------------------------------------------------------

struct ElementwiseCase
{
    // One in-place operation with its formula per element. run treats dst as the left operand and
    // the result; reference receives the same two inputs in double. The ranges keep the inputs
    // inside the domain of the formula, such as a divisor of 0.25 to 4 for Div and 0 to 100 for
    // Sqrt.
    const char* name;
    std::function<void (float* dst, const float* src, int n)> run;
    std::function<double (double dst, double src)> reference;
    double tolerance; // relative; 0 means the correctly rounded result exactly
    float dstLo, dstHi, srcLo, srcHi;
};

const std::vector<ElementwiseCase>& elementwiseCases()
{
    // Static constants can be used in the lambdas below without a capture. ThresholdLn passes
    // value * -1, which is 3.25, because the logarithm of -3.25 would be NaN: an input of 0.2 lies
    // below the level 0.5 and becomes ln(3.25), about 1.1787.
    static constexpr float c = 1.75f, level = 0.5f, value = -3.25f;
    static const std::vector<ElementwiseCase> cases = {
        {"MaxEvery", [] (float* d, const float* s, int n) { ostfMaxEvery (d, s, n); },
         [] (double d, double s) { return d > s ? d : s; }, 0, -5, 5, -5, 5},
        {"Add", [] (float* d, const float* s, int n) { ostfAdd (d, s, n); },
         [] (double d, double s) { return d + s; }, 0, -5, 5, -5, 5},
        {"AddC", [] (float* d, const float*, int n) { ostfAddC (d, c, n); },
         [] (double d, double) { return d + c; }, 0, -5, 5, 0, 1},
        {"Sub", [] (float* d, const float* s, int n) { ostfSub (d, s, n); },
         [] (double d, double s) { return d - s; }, 0, -5, 5, -5, 5},
        {"Mul", [] (float* d, const float* s, int n) { ostfMul (d, s, n); },
         [] (double d, double s) { return d * s; }, 0, -5, 5, -5, 5},
        {"MulC", [] (float* d, const float*, int n) { ostfMulC (d, c, n); },
         [] (double d, double) { return d * c; }, 0, -5, 5, 0, 1},
        {"Div", [] (float* d, const float* s, int n) { ostfDiv (d, s, n); },
         [] (double d, double s) { return d / s; }, 0, -5, 5, 0.25f, 4},
        {"ComplexAdd", [] (float* d, const float* s, int n) { ostfComplexAdd (d, s, n / 2); },
         [] (double d, double s) { return d + s; }, 0, -5, 5, -5, 5},
        {"Abs", [] (float* d, const float*, int n) { ostfAbs (d, n); },
         [] (double d, double) { return std::fabs (d); }, 0, -5, 5, 0, 1},
        {"Sqrt", [] (float* d, const float*, int n) { ostfSqrt (d, n); },
         [] (double d, double) { return std::sqrt (d); }, 0, 0, 100, 0, 1},
        {"Exp", [] (float* d, const float*, int n) { ostfExp (d, n); },
         [] (double d, double) { return std::exp (d); }, 4 * FLT_EPSILON, -20, 20, 0, 1},
        {"ThresholdLn", [] (float* d, const float*, int n) { ostfThresholdLn (d, level, value * -1, n); },
         [] (double d, double) { return std::log (d < level ? -value : d); }, 4 * FLT_EPSILON, -1, 50, 0, 1},
        {"ThresholdLT", [] (float* d, const float*, int n) { ostfThresholdLT (d, level, value, n); },
         [] (double d, double) { return d < level ? value : d; }, 0, -2, 2, 0, 1},
        {"ThresholdGT", [] (float* d, const float*, int n) { ostfThresholdGT (d, level, value, n); },
         [] (double d, double) { return d > level ? value : d; }, 0, -2, 2, 0, 1},
        {"WrapPhase", [] (float* d, const float*, int n) { ostfWrapPhase (d, d, n); },
         // Away from odd multiples of pi the float formula differs from exact wrapping by rounding of
         // the shifted angle only (a few ulp of 30).
         [] (double d, double)
         {
             // Subtracts the whole turns. For d = 5, (5 + 3.14159) / 6.28319 is 1.296, whose floor
             // is 1, so the result is 5 - 6.28319 = -1.28319.
             return d - 2 * MathConstants<double>::pi *
                            std::floor ((d + MathConstants<double>::pi) / (2 * MathConstants<double>::pi));
         },
         1e-5, -30, 30, 0, 1},
    };
    return cases;
}

TEST_P (KernelsAtLevel, ElementwiseSlotsMatchTheirFormula)
{
    for (const ElementwiseCase& k : elementwiseCases())
        for (int n : lengths)
            for (int offset : {0, 1})
            {
                // The seeds depend on n and not on the offset, so both offsets see the same values
                // and differ only in alignment. The distinct seeds keep dst and src from being
                // scaled copies of each other.
                const auto dstIn = signal (n, static_cast<unsigned> (n) + 1, k.dstLo, k.dstHi);
                const auto srcIn = signal (n, static_cast<unsigned> (n) + 99, k.srcLo, k.srcHi);
                // Pairs the offsets 0 with 3 and 1 with 2, so the two pointers never share an
                // alignment relative to their storage. A kernel that aligns its loop to one of
                // them still has to cope with the other.
                Buffer dst (dstIn, offset), src (srcIn, 3 - offset);
                k.run (dst.data(), src.data(), n);
                // ComplexAdd counts bins of two floats. For n = 7 it gets 3 bins and covers 6
                // floats, so element 6 is expected to keep its input value.
                const int done = std::string (k.name) == "ComplexAdd" ? n / 2 * 2 : n;
                for (int i = 0; i < n; ++i)
                {
                    const double want = i < done ? k.reference (dstIn[i], srcIn[i]) : dstIn[i];
                    const float got = dst.data()[i];
                    // Computing in double and then rounding to float gives the correctly rounded
                    // float result for a single addition, subtraction, multiplication, division or
                    // square root, because double has more than twice the precision of float plus
                    // two bits. This is why equality can be demanded. It treats 0 and -0 as equal;
                    // the bitwise comparison with the portable level tells them apart.
                    if (k.tolerance == 0)
                        ASSERT_EQ (got, static_cast<float> (want)) << k.name << " n=" << n << " i=" << i;
                    else
                        ASSERT_TRUE (near (got, want, k.tolerance)) << k.name << " n=" << n << " i=" << i;
                }
                EXPECT_TRUE (dst.guardsIntact (n)) << k.name << " wrote outside n=" << n;
                EXPECT_TRUE (sameBits (src.values (n), srcIn)) << k.name << " wrote its source";
            }
}

// The arrays have nine elements: eight fill whole vectors of four or eight floats, and the ninth
// goes through the remainder. The checks on the last element therefore hold the remainder code to
// the same rules as the vector code.
TEST_P (KernelsAtLevel, SpecialValuesOfElementwiseSlots)
{
    const float inf = std::numeric_limits<float>::infinity();
    {
        // MaxEvery keeps dst only when it is strictly greater, so a NaN on either side picks src.
        float d[] = {nan, 1, 2, -0.0f, 5, 5, 5, 5, 5};
        const float s[] = {1, nan, 2, 0.0f, 6, 6, 6, 6, 6};
        ostfMaxEvery (d, s, 9);
        EXPECT_EQ (d[0], 1.0f);
        EXPECT_TRUE (std::isnan (d[1]));
        // -0 is not strictly greater than 0, so src is taken and its positive zero must appear. A
        // maximum that kept dst on equality would return -0.
        EXPECT_FALSE (std::signbit (d[3]));
        EXPECT_EQ (d[8], 6.0f);
    }
    {
        float p[] = {-0.0f, -inf, nan, -1.5f, 2, -3, 4, -5, 6};
        // Negation flips the sign bit of the NaN, so the check below can see whether the kernel
        // clears that bit. An absolute value built from comparisons could leave it set, as NaN
        // compares false with everything.
        p[2] = -nan;
        ostfAbs (p, 9);
        EXPECT_FALSE (std::signbit (p[0]));
        EXPECT_EQ (p[1], inf);
        EXPECT_TRUE (std::isnan (p[2]));
        EXPECT_FALSE (std::signbit (p[2]));
        EXPECT_EQ (p[7], 5.0f);
    }
    {
        // The threshold replaces before the logarithm, so zero becomes ln(1e-10).
        float p[] = {0, 1e-12f, 1, -4, 0, 0, 0, 0, 0};
        ostfThresholdLn (p, 1e-10f, 1e-10f, 9);
        EXPECT_TRUE (near (p[0], std::log (1e-10f), 4 * FLT_EPSILON));
        EXPECT_TRUE (near (p[1], std::log (1e-10f), 4 * FLT_EPSILON));
        // The logarithm of 1 must be exactly 0, while the replaced inputs, about -23.026, may be
        // off by a few ulp.
        EXPECT_EQ (p[2], 0.0f);
        EXPECT_TRUE (near (p[8], std::log (1e-10f), 4 * FLT_EPSILON));
    }
    {
        // Angles land in (-pi, pi]: pi stays, -pi and 3pi/2 wrap.
        const float in[] = {1.5f * MathConstants<float>::pi,
                            MathConstants<float>::pi,
                            -MathConstants<float>::pi,
                            0,
                            -0.5f * MathConstants<float>::pi,
                            5,
                            2 * MathConstants<float>::pi,
                            0.25f,
                            -100};
        float out[9];
        ostfWrapPhase (out, in, 9);
        EXPECT_TRUE (near (out[0], -0.5 * MathConstants<double>::pi, 1e-6));
        EXPECT_EQ (out[1], MathConstants<float>::pi);
        // -pi moves up a full turn to exactly the float pi. This fixes which end of the interval
        // is closed: a kernel that kept -pi would describe the same angle but fail here.
        EXPECT_EQ (out[2], MathConstants<float>::pi);
        EXPECT_EQ (out[3], 0.0f);
        EXPECT_TRUE (near (out[4], -0.5 * MathConstants<double>::pi, 1e-6));
        EXPECT_TRUE (near (out[5], 5 - 2 * MathConstants<double>::pi, 1e-6));
        EXPECT_TRUE (near (out[6], 0, 1e-6));
        EXPECT_TRUE (near (out[7], 0.25, 1e-6));
        // -100 lies 16 turns away: 32 pi is 100.53096, so the result is 0.53096. The tolerance is
        // wider than for the smaller angles because floats near 100 are about 7.6e-6 apart, which
        // the subtraction carries into the result.
        EXPECT_TRUE (near (out[8], -100 + 32 * MathConstants<double>::pi, 1e-5));
    }
}

// The pointers refer to real storage and the operands would change the value 42, so a kernel that
// does one step before looking at its count leaves a trace instead of crashing. This matters for
// the packed kernels too, which treat bin 0 separately and must skip it when there are no bins.
TEST_P (KernelsAtLevel, CountZeroTouchesNothing)
{
    const std::vector<float> guard (4, 42.0f);
    Buffer d (guard, 0);
    const float s[4] = {1, 2, 3, 4};
    ostfZero (d.data(), 0);
    ostfMaxEvery (d.data(), s, 0);
    ostfAdd (d.data(), s, 0);
    ostfAddC (d.data(), 1, 0);
    ostfSub (d.data(), s, 0);
    ostfMul (d.data(), s, 0);
    ostfMulC (d.data(), 2, 0);
    ostfDiv (d.data(), s, 0);
    ostfAddProduct (d.data(), s, s, 0);
    ostfAbs (d.data(), 0);
    ostfExp (d.data(), 0);
    ostfSqrt (d.data(), 0);
    ostfThresholdLn (d.data(), 1, 1, 0);
    // 42 is below 100 here and above 0 in the next call, so either threshold would replace it with
    // 1 if it ran.
    ostfThresholdLT (d.data(), 100, 1, 0);
    ostfThresholdGT (d.data(), 0, 1, 0);
    ostfComplexAdd (d.data(), s, 0);
    ostfComplexMul (d.data(), s, 0);
    ostfComplexMulAdd (d.data(), s, s, 0);
    ostfPhase (d.data(), s, 0);
    ostfMagnitude (d.data(), s, 0);
    ostfConjugate (d.data(), 0);
    ostfWrapPhase (d.data(), s, 0);
    ostfSinCos (d.data(), d.data() + 2, s, 0);
    ostfNoOp();
    EXPECT_TRUE (sameBits (d.values (4), guard));
}

TEST_P (KernelsAtLevel, ZeroAndAddProduct)
{
    for (int n : lengths)
    {
        const auto acc = signal (n, 5, -3, 3), a = signal (n, 6, -3, 3), b = signal (n, 7, -3, 3);
        Buffer z (acc, 1);
        ostfZero (z.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (z.data()[i], 0.0f);
        EXPECT_TRUE (z.guardsIntact (n));

        Buffer out (acc, 1);
        ostfAddProduct (out.data(), a.data(), b.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // The error is measured against the sizes of the two terms and not of their sum,
            // because they may cancel. With acc = 2 and a * b = -2 the wanted sum is 0, yet the
            // term sizes add up to 4 and allow an error of about 9.5e-7.
            const double want = double (acc[i]) + double (a[i]) * double (b[i]);
            // Two roundings (product, then sum) against one.
            ASSERT_TRUE (
                near (out.data()[i], want, 2 * FLT_EPSILON, std::fabs (acc[i]) + std::fabs (a[i] * b[i])))
                << "n=" << n << " i=" << i;
        }
    }
}

TEST_P (KernelsAtLevel, SinCos)
{
    for (int n : lengths)
    {
        const auto x = signal (n, 11, -20, 20);
        std::vector<float> s (x.size()), c (x.size());
        ostfSinCos (s.data(), c.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
        {
            // Sine and cosine never exceed 1, so the default floor of 1 makes this an absolute
            // limit. A relative one would be far too strict near the zeros of either function.
            ASSERT_TRUE (near (s[i], std::sin (double (x[i])), 2e-7)) << "sin n=" << n << " i=" << i;
            ASSERT_TRUE (near (c[i], std::cos (double (x[i])), 2e-7)) << "cos n=" << n << " i=" << i;
        }
        // The sine may overwrite the angles.
        std::vector<float> inPlace = x;
        // The check is on the cosine because that is what goes wrong when a kernel stores the sine
        // first and then reads the angle again: it would return the cosine of the sine.
        ostfSinCos (inPlace.data(), c.data(), inPlace.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (near (c[i], std::cos (double (x[i])), 2e-7)) << "in place, i=" << i;
    }
}

// Over the whole range where the accelerated levels use their own approximations, and on
// values just outside it. Exp and ln are held to a few ulp of the result; sine and cosine to
// an absolute error well below the rounding of the angle itself (ulp(8000) is 5e-4).
TEST_P (KernelsAtLevel, TranscendentalsAcrossTheirRange)
{
    struct Range
    {
        const char* what;
        float lo, hi;
        bool logScale; // the values are 2^v for v in [lo, hi)
    };
    // The second range stays where exp gives normal floats, as ln(FLT_MIN) is about -87.34 and
    // ln(FLT_MAX) about 88.72. The third crosses both limits, so some results are subnormal, zero
    // or infinite. The last runs from subnormal inputs near 2^-140 up to 2^127 for the logarithm.
    const Range ranges[] = {
        {"small", -1, 1, false},      {"exp domain", -86.9f, 87.9f, false}, {"edges", -104, 100, false},
        {"wide", -8200, 8200, false}, {"tiny to huge", -140, 127, true},
    };
    // One more than 125 vectors of eight, so the remainder code is used as well.
    constexpr int n = 1001;
    for (const Range& r : ranges)
    {
        auto x = signal (n, 81, r.lo, r.hi);
        // Spreading the exponent evenly gives each power of two its share of samples. Values drawn
        // evenly up to 2^127 would almost all lie near the top.
        if (r.logScale)
            for (float& v : x)
                v = std::exp2 (v);
        // Exp and ThresholdLn overwrite their input, so each gets a copy and x keeps the arguments
        // for the references.
        std::vector<float> e = x, l = x, s (n), c (n);
        ostfExp (e.data(), n);
        // Inputs below 0 are replaced by 1, whose logarithm is 0. The check passes a floor of 0,
        // so for an input such as -5 the result must be exactly 0.
        ostfThresholdLn (l.data(), 0.0f, 1.0f, n);
        ostfSinCos (s.data(), c.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const double xi = x[i];
            const float wantExp = static_cast<float> (std::exp (xi));
            // An infinity cannot go through near, and subnormal results have too few bits for a
            // relative limit, so both are compared with the rounded double result directly. An
            // input of 95, for example, gives about 1.8e41, which is infinite as a float.
            if (std::isinf (wantExp) || wantExp < FLT_MIN)
                ASSERT_EQ (e[i], wantExp) << r.what << " exp(" << xi << ")";
            else
                ASSERT_TRUE (near (e[i], std::exp (xi), 2 * FLT_EPSILON, 0))
                    << r.what << " exp(" << xi << ")";
            ASSERT_TRUE (near (l[i], std::log (xi < 0 ? 1.0 : xi), 2 * FLT_EPSILON, 0) ||
                         (xi == 0 && l[i] == 0.0f))
                << r.what << " ln(" << xi << ")";
            // The limit excludes only values from the last range; the others end at 8200 or below.
            // The large values are still handed to the kernel along with the rest.
            if (std::fabs (xi) < 1e6)
            {
                ASSERT_TRUE (near (s[i], std::sin (xi), 1.5e-7)) << r.what << " sin(" << xi << ")";
                ASSERT_TRUE (near (c[i], std::cos (xi), 1.5e-7)) << r.what << " cos(" << xi << ")";
            }
        }
    }
}

// A vector holding any value outside the approximations' range is computed by the portable
// kernel, so special values come out exactly as at the portable level.
TEST_P (KernelsAtLevel, TranscendentalSpecialValuesMatchPortable)
{
    const float inf = std::numeric_limits<float>::infinity();
    using Run = void (*) (std::vector<float> & out, const std::vector<float>& in);
    // The adapters give kernels with different signatures one shape, and each sizes out itself.
    // Phase yields one value per two inputs, so the comparison below runs over the size of got and
    // not of x.
    struct Case
    {
        const char* name;
        std::vector<float> outOfRange;
        Run run;
    };
    // ThresholdLn gets a level of minus infinity. Nothing is below that, so no input is replaced
    // and the logarithm itself meets zero, negative, infinite and NaN values.
    const Case cases[] = {
        {"Exp",
         {nan, inf, -inf, 100, -100, 88.5f, -87.5f, 1e30f},
         [] (std::vector<float>& o, const std::vector<float>& x)
         {
             o = x;
             ostfExp (o.data(), static_cast<int> (o.size()));
         }},
        {"ThresholdLn",
         {0, -0.0f, -1, 1e-40f, inf, nan, -inf},
         [] (std::vector<float>& o, const std::vector<float>& x)
         {
             o = x;
             ostfThresholdLn (o.data(), -std::numeric_limits<float>::infinity(), 1,
                              static_cast<int> (o.size()));
         }},
        {"Sin",
         {nan, inf, -inf, 1e30f, 8192.5f, -9000},
         [] (std::vector<float>& o, const std::vector<float>& x)
         {
             std::vector<float> c (x.size());
             o.resize (x.size());
             ostfSinCos (o.data(), c.data(), x.data(), static_cast<int> (x.size()));
         }},
        {"Cos",
         {nan, inf, -inf, 1e30f, 8192.5f, -9000},
         [] (std::vector<float>& o, const std::vector<float>& x)
         {
             std::vector<float> s (x.size());
             o.resize (x.size());
             ostfSinCos (s.data(), o.data(), x.data(), static_cast<int> (x.size()));
         }},
        // Every other bin has a zero, infinite or NaN part.
        {"Phase",
         {0, -0.0f, inf, -inf, nan},
         [] (std::vector<float>& o, const std::vector<float>& x)
         {
             o.resize (x.size() / 2);
             ostfPhase (o.data(), x.data(), static_cast<int> (x.size() / 2));
         }},
    };
    for (const Case& c : cases)
    {
        // Every group of four holds a special value, so every SIMD vector does.
        std::vector<float> x = signal (64, 91, -2, 2);
        // Alternates between the first and second place of each group of four, which gives
        // elements 0, 5, 8, 13 and so on. Read as packed bins, these are in turn real and
        // imaginary parts. Phase has five special values, an odd number, so over the 16 groups
        // each of them appears in both roles.
        for (std::size_t i = 0; i < x.size(); i += 4)
            x[i + (i / 4) % 2] = c.outOfRange[(i / 4) % c.outOfRange.size()];
        std::vector<float> got, want;
        c.run (got, x);
        // Switches to the portable level for the reference run and back again before anything is
        // checked. Without the way back, the next case would compare the portable level with
        // itself.
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (0);
        c.run (want, x);
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (GetParam());
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            // The sign and payload of a NaN may depend on the instructions that made it, so any
            // NaN matches any other. All other results must agree to the bit, including the sign
            // of zero.
            const bool bothNan = std::isnan (got[i]) && std::isnan (want[i]);
            ASSERT_TRUE (bothNan || sameBits ({got[i]}, {want[i]}))
                << c.name << " at " << i << ": " << got[i] << " vs portable " << want[i];
        }
    }
}

// --- reductions -------------------------------------------------------------------------------

TEST_P (KernelsAtLevel, ReductionsMatchDoublePrecision)
{
    for (int n : lengths)
    {
        // With no elements the mean would divide by zero, so this test has no reference for it.
        if (n == 0)
            continue;
        const auto x = signal (n, 21, -4, 6), y = signal (n, 22, -4, 6);
        double sum = 0, sumSq = 0, dot = 0, sumAbs = 0, sumAbsDot = 0;
        for (int i = 0; i < n; ++i)
        {
            sum += x[i];
            sumSq += double (x[i]) * x[i];
            dot += double (x[i]) * y[i];
            sumAbs += std::fabs (x[i]);
            sumAbsDot += std::fabs (double (x[i]) * y[i]);
        }
        const double mean = sum / n;
        double dev = 0;
        for (int i = 0; i < n; ++i)
            dev += (x[i] - mean) * (x[i] - mean);
        // Float accumulation error grows with the count and the magnitude of the terms.
        const double eps = 2.0 * n * FLT_EPSILON;
        float out = 0;
        ostfMean (x.data(), &out, n);
        // The levels may add the terms in different orders and so round differently, which rules
        // out equality. The values have both signs and their sum can be small, so the mean is
        // judged against the average size of the terms, and the dot product likewise against the
        // sum of its absolute products. For n = 100, eps is about 2.4e-5.
        EXPECT_TRUE (near (out, mean, eps, sumAbs / n)) << "mean n=" << n;
        ostfRms (x.data(), &out, n);
        EXPECT_TRUE (near (out, std::sqrt (sumSq / n), eps)) << "rms n=" << n;
        ostfDotProduct (x.data(), y.data(), &out, n);
        EXPECT_TRUE (near (out, dot, eps, sumAbsDot)) << "dot n=" << n;
        // The sample deviation divides by n - 1, which is zero for one element; that case is
        // checked separately.
        if (n > 1)
        {
            ostfStdDev (x.data(), &out, n);
            EXPECT_TRUE (near (out, std::sqrt (dev / (n - 1)), 4 * eps)) << "stddev n=" << n;
        }
    }
}

TEST_P (KernelsAtLevel, ReductionEdgeCases)
{
    // Hand-computed: {2, 4, 4, 4, 5, 5, 7, 9} has mean 5, sample deviation sqrt(32/7), rms sqrt(29).
    const float x[] = {2, 4, 4, 4, 5, 5, 7, 9};
    // The sum is 40, the squared deviations 9, 1, 1, 1, 0, 0, 4 and 16 add up to 32, and the
    // squares to 232. These small integers and their partial sums are exact in float in whatever
    // order a kernel adds them, so the mean and the dot product can be compared with ==.
    float out = 0;
    ostfMean (x, &out, 8);
    EXPECT_EQ (out, 5.0f);
    ostfStdDev (x, &out, 8);
    EXPECT_TRUE (near (out, std::sqrt (32.0 / 7.0), 2 * FLT_EPSILON));
    ostfRms (x, &out, 8);
    EXPECT_TRUE (near (out, std::sqrt (29.0), 2 * FLT_EPSILON));
    ostfDotProduct (x, x, &out, 8);
    EXPECT_EQ (out, 232.0f);

    // One element has no sample deviation; every level reports NaN alike.
    out = 123;
    ostfStdDev (x, &out, 1);
    EXPECT_TRUE (std::isnan (out));
}

// Holds the expected result of both searches over the same values, so each row checks that the
// maximum and minimum follow their different tie rules.
struct IndexCase
{
    const char* what;
    std::vector<float> values;
    float maxValue;
    int maxAt;
    float minValue;
    int minAt;
};

std::vector<IndexCase> indexCases()
{
    // The expected values follow from a scan that starts at -1e37 and takes v >= best for the
    // maximum, and one that starts at 1e37 and takes v < best for the minimum. If nothing
    // qualifies, the start value comes back with index 0, even though it may not be in the array.
    // In "max start present", -1e37 stands at 1 and 4, and the later one wins.
    std::vector<IndexCase> cases = {
        {"last of equal maxima, first of equal minima", {1, 3, 3}, 3, 2, 1, 0},
        {"first of equal minima", {2, 1, 1}, 2, 0, 1, 1},
        {"all NaN", std::vector<float> (9, nan), -1.0e37f, 0, 1.0e37f, 0},
        {"beyond the start values", {-1e38f, -2e38f, 3e38f}, 3e38f, 2, -2e38f, 1},
        {"all below the max start", std::vector<float> (10, -1e38f), -1.0e37f, 0, -1e38f, 0},
        {"all above the min start", std::vector<float> (10, 1e38f), 1e38f, 9, 1.0e37f, 0},
        {"single", {-4}, -4, 0, -4, 0},
        // Equal to a start value: replaces the max start (>=) but never the min start (<).
        {"start values present",
         {2e37f, 1e37f, 3e37f, 5e37f, 1e37f, 4e37f, 2e37f, 6e37f, 1e37f, 9e37f},
         9e37f,
         9,
         1.0e37f,
         0},
        {"max start present",
         {-2e37f, -1e37f, -3e37f, -5e37f, -1e37f, -4e37f, -2e37f, -6e37f, -8e37f},
         -1.0e37f,
         4,
         -8e37f,
         8},
    };
    // Longer arrays put equal extremes in different SIMD lanes and in the scalar tail.
    for (int n : {17, 33, 100})
    {
        // For n = 17 the maxima stand at 3 and 11, the minima at 5 and 15, and a NaN at 8, which
        // must not disturb the best value found so far. The expected indices are the later
        // maximum, 11, and the earlier minimum, 5. The positions need a long enough array: at n =
        // 10, the middle would coincide with element 5.
        std::vector<float> v = signal (n, 31, -1, 1);
        v[3] = 5;
        v[static_cast<std::size_t> (n) - 6] = 5;
        v[static_cast<std::size_t> (n) / 2] = nan;
        v[5] = -5;
        v[static_cast<std::size_t> (n) - 2] = -5;
        cases.push_back ({"spread ties", v, 5, n - 6, -5, 5});
        // The winning maximum is the very last element. For n = 17 and 33 it is the single float
        // left after the whole vectors, so the remainder code has to overrule an equal maximum
        // from the vector part. The minimum at 0 must in turn survive its equal at 8.
        std::vector<float> tail = signal (n, 32, -1, 1);
        tail[static_cast<std::size_t> (n) - 1] = 7;
        tail[static_cast<std::size_t> (n) - 4] = 7;
        tail[0] = -7;
        tail[8] = -7;
        cases.push_back ({"extremes at the ends", tail, 7, n - 1, -7, 0});
    }
    return cases;
}

TEST_P (KernelsAtLevel, MaxAndMinIndexTieRules)
{
    for (const IndexCase& c : indexCases())
    {
        float value = 0;
        // Starts at an index no search returns, so a kernel that fails to write it is noticed.
        int index = -1;
        ostfMaxIndex (c.values.data(), &value, &index, static_cast<int> (c.values.size()));
        EXPECT_EQ (value, c.maxValue) << c.what << " n=" << c.values.size();
        EXPECT_EQ (index, c.maxAt) << c.what << " n=" << c.values.size();
        ostfMinIndex (c.values.data(), &value, &index, static_cast<int> (c.values.size()));
        EXPECT_EQ (value, c.minValue) << c.what << " n=" << c.values.size();
        EXPECT_EQ (index, c.minAt) << c.what << " n=" << c.values.size();
    }
}

// --- packed spectra ---------------------------------------------------------------------------

TEST_P (KernelsAtLevel, ComplexMultiplyOnPackedSpectra)
{
    // n counts floats. With 2 there is nothing but bin 0, with 4 one ordinary bin follows it, and
    // the larger sizes leave various remainders after the vector loops.
    for (int n : {2, 4, 6, 14, 34, 66, 200})
    {
        const int bins = n / 2;
        const auto a = signal (n, 41, -2, 2), b = signal (n, 42, -2, 2), acc = signal (n, 43, -2, 2);
        Buffer prod (a, 1);
        ostfComplexMul (prod.data(), b.data(), bins);
        Buffer sum (acc, 1);
        ostfComplexMulAdd (sum.data(), a.data(), b.data(), bins);

        std::vector<double> want (a.size()), wantSum (a.size());
        // The first two floats are two separate real values, bin 0 and the Nyquist bin, and are
        // multiplied on their own. (2, 3) times (4, 5) must give (8, 15) there, while an ordinary
        // bin would give (-7, 22).
        want[0] = double (a[0]) * b[0];
        want[1] = double (a[1]) * b[1];
        for (int k = 1; k < bins; ++k)
        {
            const double ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
            want[2 * k] = ar * br - ai * bi;
            want[2 * k + 1] = ar * bi + ai * br;
        }
        for (int i = 0; i < n; ++i)
        {
            // Terms are below 4 in size; three roundings at most.
            ASSERT_TRUE (near (prod.data()[i], want[i], 3 * FLT_EPSILON, 8)) << "mul n=" << n << " i=" << i;
            // The floor of 10 is the product's 8, from two terms below 4, plus 2 for acc. Scaling
            // by the terms keeps the limit meaningful where they cancel.
            ASSERT_TRUE (near (sum.data()[i], acc[i] + want[i], 4 * FLT_EPSILON, 10))
                << "muladd n=" << n << " i=" << i;
        }
        EXPECT_TRUE (prod.guardsIntact (n));
        EXPECT_TRUE (sum.guardsIntact (n));
    }
}

TEST_P (KernelsAtLevel, MagnitudeAndPhaseOfPackedSpectra)
{
    for (int n : {2, 4, 6, 14, 34, 66, 200})
    {
        const int bins = n / 2;
        auto spectrum = signal (n, 51, -3, 3);
        // A negative bin 0 tells a true magnitude from a copy, and its phase must be pi and not 0.
        spectrum[0] = -2;
        spectrum[1] = nan; // the Nyquist value is never read
        const std::vector<float> original = spectrum;
        Buffer mag (std::vector<float> (static_cast<std::size_t> (bins), 0), 1);
        Buffer ph (std::vector<float> (static_cast<std::size_t> (bins), 0), 1);
        ostfMagnitude (mag.data(), spectrum.data(), bins);
        ostfPhase (ph.data(), spectrum.data(), bins);
        // Compared by bits, since the NaN in the spectrum would make == fail even on an untouched
        // buffer.
        EXPECT_TRUE (sameBits (spectrum, original)) << "source written, n=" << n;
        EXPECT_TRUE (mag.guardsIntact (bins));
        EXPECT_TRUE (ph.guardsIntact (bins));
        EXPECT_EQ (mag.data()[0], 2.0f);
        EXPECT_EQ (ph.data()[0], 3.1415927f); // known value: pi rounded to float
        for (int k = 1; k < bins; ++k)
        {
            const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
            ASSERT_TRUE (near (mag.data()[k], std::hypot (re, im), 2 * FLT_EPSILON))
                << "n=" << n << " k=" << k;
            ASSERT_TRUE (near (ph.data()[k], std::atan2 (im, re), 4 * FLT_EPSILON))
                << "n=" << n << " k=" << k;
        }

        // In place gives the same values.
        std::vector<float> inPlace = original;
        // Bin k is written to element k but read from elements 2k and 2k + 1, so a pass from low
        // to high bins does not overwrite input it still needs. A vector kernel keeps this
        // property only if it loads a whole block before storing its results.
        ostfMagnitude (inPlace.data(), inPlace.data(), bins);
        EXPECT_TRUE (
            sameBits (mag.values (bins), std::vector<float> (inPlace.begin(), inPlace.begin() + bins)));
        // The magnitudes have replaced the first half of the buffer, so the spectrum must be
        // restored before the phase is taken.
        inPlace = original;
        ostfPhase (inPlace.data(), inPlace.data(), bins);
        EXPECT_TRUE (
            sameBits (ph.values (bins), std::vector<float> (inPlace.begin(), inPlace.begin() + bins)));
    }
}

TEST_P (KernelsAtLevel, PhaseSpecialBins)
{
    struct Bin
    {
        float re, im, phase;
    };
    // A zero real part gives +pi/2 whatever the imaginary part is, negative or NaN included,
    // unless both parts are zero, which gives 0. atan2 would return -pi/2 for the first row. The
    // last two rows repeat that row in bins 10 and 11, so the rule is checked at several vector
    // positions.
    const Bin bins[] = {
        // The phases are known values: the floats nearest to the exact angles.
        {0, -1, 1.5707964f},     {0, 1, 1.5707964f},  {0, nan, 1.5707964f},
        {-0.0f, -2, 1.5707964f}, {0, 0, 0},           {1, 1, 0.78539819f},
        {-1, 0, 3.1415927f},     {1, 0, 0},           {-1, -1, -2.3561945f},
        {0, -1, 1.5707964f},     {0, -1, 1.5707964f},
    };
    constexpr int count = sizeof (bins) / sizeof (bins[0]);
    std::vector<float> spectrum (2 * (count + 1));
    spectrum[0] = 0; // DC 0 still gives pi
    spectrum[1] = 7;
    for (int k = 0; k < count; ++k)
    {
        // Row k goes into bin k + 1, because the first two floats hold bin 0 and the Nyquist value
        // and follow their own rule.
        spectrum[2 * (k + 1)] = bins[k].re;
        spectrum[2 * (k + 1) + 1] = bins[k].im;
    }
    std::vector<float> out (static_cast<std::size_t> (count + 1));
    ostfPhase (out.data(), spectrum.data(), count + 1);
    EXPECT_EQ (out[0], 3.1415927f); // known value: pi rounded to float
    for (int k = 0; k < count; ++k)
        EXPECT_TRUE (near (out[static_cast<std::size_t> (k) + 1], bins[k].phase, 2 * FLT_EPSILON))
            << "bin " << k;
}

TEST_P (KernelsAtLevel, ConjugateFlipsOnlyImaginaryPartsAboveDc)
{
    {
        // Element 1 holds the real Nyquist value, so it keeps its sign although its index is odd.
        // The first imaginary part is element 3.
        float p[] = {1, 2, 3, 4};
        ostfConjugate (p, 4);
        EXPECT_EQ (p[0], 1.0f);
        EXPECT_EQ (p[1], 2.0f);
        EXPECT_EQ (p[2], 3.0f);
        EXPECT_EQ (p[3], -4.0f);
    }
    {
        // With two floats there are no imaginary parts at all, so nothing may change.
        float p[] = {1, 2};
        ostfConjugate (p, 2);
        EXPECT_EQ (p[1], 2.0f);
    }
    for (int n : {6, 34, 66})
    {
        const auto in = signal (n, 61, -1, 1);
        Buffer b (in, 1);
        ostfConjugate (b.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (b.data()[i], (i >= 3 && i % 2 == 1) ? -in[i] : in[i]) << "n=" << n << " i=" << i;
        EXPECT_TRUE (b.guardsIntact (n));
    }
}

TEST_P (KernelsAtLevel, SplitAndPackedOrder)
{
    // Eight points: re holds bins 0..4, im the imaginary parts of bins 1..3.
    const float re[] = {10, 11, 12, 13, 14};
    const float im[] = {21, 22, 23};
    float packed[8];
    ostfSplitToPerm (packed, re, im, 8);
    // Bin 4, the last real value, moves up to element 1, and each remaining bin follows as a real
    // and imaginary pair. The fixed order is needed because the round trip below would also
    // succeed if both kernels shared the same wrong order.
    const float wantPacked[] = {10, 14, 11, 21, 12, 22, 13, 23};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (packed[i], wantPacked[i]) << i;

    for (int n : {2, 4, 8, 34, 64})
    {
        // There are h + 1 real and h - 1 imaginary values. For n = 2 that means two real values
        // and an empty imaginary part.
        const int h = n / 2;
        const auto r = signal (h + 1, 71, -1, 1);
        const auto m = signal (std::max (h - 1, 0), 72, -1, 1);
        std::vector<float> p (static_cast<std::size_t> (n));
        ostfSplitToPerm (p.data(), r.data(), m.data(), n);
        // The fill value 99 lies outside the signal's range, so an element that permToSplit leaves
        // unwritten cannot pass for a correct one.
        std::vector<float> r2 (r.size(), 99), m2 (m.size(), 99);
        ostfPermToSplit (r2.data(), m2.data(), p.data(), n);
        EXPECT_TRUE (sameBits (r2, r)) << "n=" << n;
        EXPECT_TRUE (sameBits (m2, m)) << "n=" << n;
    }
}

TEST_P (KernelsAtLevel, ComplexIndexEntries)
{
    struct Row
    {
        int i, half, re, im;
    };
    // The interleaved pair must ignore half and return 2i and 2i + 1, while the split pair returns
    // i and i + half. For i = 7 and half = 8 these are 14 and 15 against 7 and 15.
    const Row rows[] = {{0, 8, 0, 1}, {1, 8, 2, 3}, {7, 8, 14, 15}, {100, 4096, 200, 201}};
    for (const Row& r : rows)
    {
        EXPECT_EQ (ostfRealIndex (r.i, r.half), r.re);
        EXPECT_EQ (ostfImagIndex (r.i, r.half), r.im);
        EXPECT_EQ (ostfRealIndexSplit (r.i, r.half), r.i);
        EXPECT_EQ (ostfImagIndexSplit (r.i, r.half), r.i + r.half);
    }
}

TEST_P (KernelsAtLevel, AllocateAndFreeFloats)
{
    // The count covers the whole process, so the test looks at the difference. An allocation
    // through the library on another thread in between would upset it.
    const std::int64_t before = ostfGetAllocatedBytes();
    float* p = ostfAllocFloat (33);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (ostfGetAllocatedBytes() - before, 33 * 4);
    p[32] = 1.0f; // the whole block is usable
    // Freeing takes the address of the pointer and sets it to null, and a null pointer is
    // accepted. The second call below relies on both, so callers may free twice through the same
    // variable.
    ostfFreeFloat (&p);
    EXPECT_EQ (p, nullptr);
    ostfFreeFloat (&p);
    EXPECT_EQ (p, nullptr);
    EXPECT_THROW (ostfAllocFloat (-1), std::bad_alloc);
    // 2^30 floats do not fit a 32-bit byte count.
    EXPECT_THROW (ostfAllocFloat (1 << 30), std::bad_alloc);
}

// The accelerated element-wise slots perform the portable operations on each element, so on
// any input, special values included, they must agree with the portable level bit for bit.
TEST_P (KernelsAtLevel, ElementwiseSlotsAgreeWithPortableOnSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Known values among them: pi and -pi rounded to float.
    const float specials[] = {0.0f,        -0.0f,      inf,         -inf,   nan,
                              1e-40f,      -1e-40f,    1e30f,       -1e30f, 8388608.5f,
                              -8388607.5f, 3.1415927f, -3.1415927f, 1.0f,   -2.5f};
    // Leaves one float over with vectors of four and five with vectors of eight, so the special
    // values also reach the remainder code.
    constexpr int n = 37;
    std::vector<float> a (n), b (n), c (n);
    for (int i = 0; i < n; ++i)
    {
        // 7 and 11 share no factor with 15, so each vector runs through all 15 values in its own
        // order. The first element pairs 0 with minus infinity and 1e-40. The combinations repeat
        // after 15 elements, which puts the same one in a different vector lane the next time.
        a[i] = specials[i % 15];
        b[i] = specials[(i * 7 + 3) % 15];
        c[i] = specials[(i * 11 + 5) % 15];
    }
    using Run = void (*) (float* out, const float* a, const float* b, const float* c);
    struct Slot
    {
        const char* name;
        Run run;
        // How many floats to compare. Magnitude writes one per bin, 18 here. The complex products
        // cover 36 floats, and the 37th is compared as well to show that it was left alone.
        int outputs;
    };
    // In the slots that work in place, o already holds the values of a and serves as the left
    // operand; WrapPhase and Magnitude read a through x instead. Bit equality also means a level
    // must round at the same points as the portable kernel: fusing a multiply and an add at only
    // one of the two can change the last bit.
    const Slot slots[] = {
        {"MaxEvery", [] (float* o, const float*, const float* y, const float*) { ostfMaxEvery (o, y, n); },
         n},
        {"Add", [] (float* o, const float*, const float* y, const float*) { ostfAdd (o, y, n); }, n},
        {"Sub", [] (float* o, const float*, const float* y, const float*) { ostfSub (o, y, n); }, n},
        {"Mul", [] (float* o, const float*, const float* y, const float*) { ostfMul (o, y, n); }, n},
        {"Div", [] (float* o, const float*, const float* y, const float*) { ostfDiv (o, y, n); }, n},
        {"AddC", [] (float* o, const float*, const float*, const float*) { ostfAddC (o, -2.5f, n); }, n},
        {"MulC", [] (float* o, const float*, const float*, const float*) { ostfMulC (o, 1e-3f, n); }, n},
        {"AddProduct",
         [] (float* o, const float*, const float* y, const float* z) { ostfAddProduct (o, y, z, n); }, n},
        {"Abs", [] (float* o, const float*, const float*, const float*) { ostfAbs (o, n); }, n},
        {"Sqrt", [] (float* o, const float*, const float*, const float*) { ostfSqrt (o, n); }, n},
        {"ThresholdLT",
         [] (float* o, const float*, const float*, const float*) { ostfThresholdLT (o, 0, 9, n); }, n},
        {"ThresholdGT",
         [] (float* o, const float*, const float*, const float*) { ostfThresholdGT (o, 0, 9, n); }, n},
        {"WrapPhase", [] (float* o, const float* x, const float*, const float*) { ostfWrapPhase (o, x, n); },
         n},
        {"Magnitude",
         [] (float* o, const float* x, const float*, const float*) { ostfMagnitude (o, x, n / 2); }, n / 2},
        {"ComplexMul",
         [] (float* o, const float*, const float* y, const float*) { ostfComplexMul (o, y, n / 2); }, n},
        {"ComplexMulAdd",
         [] (float* o, const float*, const float* y, const float* z) { ostfComplexMulAdd (o, y, z, n / 2); },
         n},
    };
    for (const Slot& slot : slots)
    {
        // Both runs start from the same copy of a, since most slots use the output buffer as an
        // input.
        std::vector<float> got = a, want = a;
        slot.run (got.data(), a.data(), b.data(), c.data());
        ostfResetCpuDispatch();
        ostfInitCpuDispatch (0);
        slot.run (want.data(), a.data(), b.data(), c.data());
        ostfResetCpuDispatch();
        // Returns to the tested level before the comparison, so the next slot does not run at the
        // portable one.
        ostfInitCpuDispatch (GetParam());
        for (int i = 0; i < slot.outputs; ++i)
        {
            const bool bothNan = std::isnan (got[i]) && std::isnan (want[i]);
            ASSERT_TRUE (bothNan || sameBits ({got[i]}, {want[i]}))
                << slot.name << " i=" << i << ": " << got[i] << " vs portable " << want[i];
        }
    }
}

// The list of levels depends on the processor, so the number of tests differs between machines.
// The suffix makes the level readable in the test name, as in Level3, and consists of letters and
// digits because GoogleTest restricts the characters in such names.
INSTANTIATE_TEST_SUITE_P (EveryLevel, KernelsAtLevel, ::testing::ValuesIn (supportedLevels()),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "Level" + std::to_string (info.param); });
} // namespace
