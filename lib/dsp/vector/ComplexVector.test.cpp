/*
 * Checks ComplexVector against hand-worked numbers, from storage and views through packed spectra
 * and polar form to element-wise arithmetic. Values go in through the pointers that getElement
 * returns, an operation runs on the vector, and the results are read back through such pointers or
 * from the raw interleaved floats. Copies and simple sums are compared exactly, while results that
 * carry rounding get a tolerance. Several cases mix vectors of different lengths to pin down that
 * only the shared front part changes. Steps within a test often build on the values left by
 * earlier ones, so their order matters.
 */
#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/FftTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

using ostf::MathConstants;

namespace
{
// Writes through getElement, which checks no bounds, so values must not hold more pairs than v has
// elements. With fewer pairs the remaining elements keep what they had.
void setElements (ComplexVector& v, const std::vector<std::pair<float, float>>& values)
{
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        auto e = v.getElement (static_cast<int> (k));
        *e.re = values[k].first;
        *e.im = values[k].second;
    }
}

TEST (ComplexVector, SizesOwnershipAndViews)
{
    ComplexVector empty (0);
    EXPECT_EQ (empty.getLength(), 0);
    EXPECT_EQ (empty.getData(), nullptr);
    EXPECT_FALSE (empty.isOwner());
    EXPECT_THROW (ComplexVector (-1), std::bad_alloc);

    ComplexVector v (3);
    EXPECT_EQ (v.getLength(), 3);
    EXPECT_TRUE (v.isOwner());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (v.getData()[i], 0.0f);
    // Interleaved: imaginary part of element k right after its real part.
    auto e = v.getElement (1);
    EXPECT_EQ (e.re, v.getData() + 2);
    EXPECT_EQ (e.im, v.getData() + 3);

    {
        ComplexVector copy (v); // a view: same memory, frees nothing
        EXPECT_FALSE (copy.isOwner());
        EXPECT_EQ (copy.getData(), v.getData());
        *copy.getElement (2).im = 5.0f;
    }
    EXPECT_EQ (*v.getElement (2).im, 5.0f);

    {
        ComplexVector::Section s = v.getSection (1, 2);
        EXPECT_EQ (s.getLength(), 2);
        EXPECT_EQ (s.getData(), v.getData() + 2);
        ComplexVector::Section s2 (s);
        EXPECT_EQ (s2.getData(), s.getData());
        *s2.getElement (0).re = 7.0f;
    }
    EXPECT_EQ (*v.getElement (1).re, 7.0f);

    // Both views went out of scope above, so none still points into the block that setSize
    // replaces; the pointers in e are stale from here on and must not be read. The 5 and 7 written
    // through the views have to be gone as well.
    v.setSize (5);
    EXPECT_EQ (v.getLength(), 5);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (v.getData()[i], 0.0f);
    v.setSize (0);
    EXPECT_EQ (v.getLength(), 0);
    EXPECT_FALSE (v.isOwner());
    // The cast comes before the addition, so the sum is formed in unsigned arithmetic and gives
    // 2147483648, one more than the largest 32-bit int, instead of overflowing a signed value.
    EXPECT_THROW (v.setSize (static_cast<unsigned> (std::numeric_limits<int>::max()) + 1u), std::bad_alloc);
    EXPECT_EQ (v.getLength(), 0);
    EXPECT_EQ (v.getData(), nullptr);

    // Goes through the class's own operator new and operator delete, which the stack objects above
    // never reach.
    auto* heap = new ComplexVector (4);
    EXPECT_EQ (heap->getLength(), 4);
    delete heap;
}

TEST (ComplexVector, PackedConversionRoundTrips)
{
    ComplexVector v (3);
    const float packed[4] = {1, 2, 3, 4};
    v.setFromPerm (packed);
    // Three elements mean a packed length of 2 * (3 - 1) = 4: DC 1, Nyquist 2, bin 1 = 3 + 4i.
    // Unpacking moves the Nyquist value to the last element and gives both purely real bins a zero
    // imaginary part.
    const float expected[6] = {1, 0, 3, 4, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (v.getData()[i], expected[i]) << i;
    float back[4] = {};
    v.toPerm (back);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (back[i], packed[i]);

    // A real FFT of N points gives N/2 + 1 bins; packed -> complex -> packed is exact.
    const int n = 64;
    CostfFFT_If* fft = nullptr;
    // Window type 0 is rectangular, so the frame is not weighted. ASSERT rather than EXPECT ends
    // the test here on failure, before fft is dereferenced.
    ASSERT_EQ (ostfFFTCreateInstance (&fft, n, 1, 0), 0);
    const std::vector<float> frame = ostftest::randomSignal (n, 11);
    std::vector<float> spectrum (n), again (n);
    fft->forward (spectrum.data(), frame.data());
    ostfFFTDestroyInstance (&fft);
    ComplexVector bins (n / 2 + 1);
    bins.setFromPerm (spectrum.data());
    EXPECT_EQ (*bins.getElement (0).im, 0.0f);
    EXPECT_EQ (*bins.getElement (n / 2).re, spectrum[1]);
    EXPECT_EQ (*bins.getElement (n / 2).im, 0.0f);
    // Inner bin k sits at packed [2k] and [2k + 1], so bin 5 is at 10 and 11; slot 1 would belong
    // to the imaginary part of bin 0 and carries the Nyquist value of bin 32 instead.
    EXPECT_EQ (*bins.getElement (5).re, spectrum[10]);
    EXPECT_EQ (*bins.getElement (5).im, spectrum[11]);
    bins.toPerm (again.data());
    EXPECT_EQ (again, spectrum);
}

TEST (ComplexVector, MagnitudesPhasesAndPolarForm)
{
    ComplexVector v (4);
    // The points lie in different directions, so a plain arctangent of im / re would fail: (-2,
    // -2) has the ratio of (2, 2) but must give -3 pi / 4. For (-1, 0) the imaginary part is +0,
    // which makes the phase +pi and not -pi.
    setElements (v, {{3, 4}, {0, -1}, {-1, 0}, {-2, -2}});
    Vector<float> mags (4), phases (4), shortOut (2);
    v.convertTo (mags);
    v.convertPhaseTo (phases);
    const float expectedMag[4] = {5, 1, 1, std::sqrt (8.0f)};
    const double expectedPhase[4] = {std::atan2 (4.0, 3.0), -MathConstants<double>::pi / 2,
                                     MathConstants<double>::pi, -3 * MathConstants<double>::pi / 4};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ (mags[k], expectedMag[k]) << k;
        EXPECT_NEAR (phases[k], expectedPhase[k], 1e-6) << k;
    }
    // The -1 and -3 are markers: a value that changes was written, one that survives was not.
    shortOut[0] = shortOut[1] = -1.0f;
    Vector<float> longOut (6);
    longOut[4] = longOut[5] = -3.0f;
    v.convertTo (shortOut);
    v.convertTo (longOut);
    EXPECT_FLOAT_EQ (shortOut[1], 1.0f);
    EXPECT_EQ (longOut[4], -3.0f); // only the smaller length is written

    ComplexVector p (4);
    // Rebuilds v from its own magnitudes and phases. A tolerance is needed because a rounded -pi /
    // 2 need not give a cosine of exactly 0.
    p.setPolar (mags, phases);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (*p.getElement (k).re, *v.getElement (k).re, 1e-6f) << k;
        EXPECT_NEAR (*p.getElement (k).im, *v.getElement (k).im, 1e-6f) << k;
    }

    ComplexVector ex (5);
    ex.fillExponential (0.5f, 0.25f);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (*ex.getElement (k).re, std::cos (0.5 * k + 0.25), 1e-6) << k;
        EXPECT_NEAR (*ex.getElement (k).im, std::sin (0.5 * k + 0.25), 1e-6) << k;
    }
}

TEST (ComplexVector, WeightedSum)
{
    ComplexVector v (3);
    setElements (v, {{1, 2}, {3, 4}, {5, 6}});
    Vector<float> none (0);
    EXPECT_EQ (v.weightedSum (none), std::complex<float> (0, 0));
    Vector<float> w (2); // clamps to the smaller length
    w[0] = 2.0f;
    w[1] = -1.0f;
    // Element 2 has no weight and drops out: 2 * 1 - 1 * 3 = -1 and 2 * 2 - 1 * 4 = 0.
    EXPECT_EQ (v.weightedSum (w), std::complex<float> (2 - 3, 4 - 4));
}

TEST (ComplexVector, ElementWiseArithmetic)
{
    ComplexVector a (3), b (2);
    setElements (a, {{1, 2}, {3, -4}, {9, 9}});
    setElements (b, {{5, 6}, {-1, 0.5f}});

    ComplexVector sum (3);
    // The copy constructor would only give a view, and += would then change a itself. copyFrom
    // fills separate storage, so a keeps its values for the later steps.
    sum.copyFrom (a.getData());
    sum += b;
    EXPECT_EQ (*sum.getElement (0).re, 6.0f);
    EXPECT_EQ (*sum.getElement (1).im, -3.5f);
    EXPECT_EQ (*sum.getElement (2).re, 9.0f); // beyond the smaller length: unchanged
    sum -= b;
    EXPECT_EQ (*sum.getElement (0).re, 1.0f);
    EXPECT_EQ (*sum.getElement (1).im, -4.0f);

    ComplexVector prod (3);
    prod.copyFrom (a.getData());
    prod *= b;
    // (1 + 2i)(5 + 6i) = -7 + 16i; (3 - 4i)(-1 + 0.5i) = -1 + 5.5i
    EXPECT_FLOAT_EQ (*prod.getElement (0).re, -7.0f);
    EXPECT_FLOAT_EQ (*prod.getElement (0).im, 16.0f);
    EXPECT_FLOAT_EQ (*prod.getElement (1).re, -1.0f);
    EXPECT_FLOAT_EQ (*prod.getElement (1).im, 5.5f);

    prod /= b; // back to a
    EXPECT_NEAR (*prod.getElement (0).re, 1.0f, 1e-6f);
    EXPECT_NEAR (*prod.getElement (0).im, 2.0f, 1e-6f);
    EXPECT_NEAR (*prod.getElement (1).re, 3.0f, 1e-6f);
    EXPECT_NEAR (*prod.getElement (1).im, -4.0f, 1e-6f);

    // Huge divisors must not overflow in the intermediate squares.
    ComplexVector big (1), num (1);
    // The plain squared magnitude would be 9e60 + 16e60, far above the float limit of about
    // 3.4e38, although the quotient is just 1.
    setElements (big, {{3e30f, 4e30f}});
    setElements (num, {{3e30f, 4e30f}});
    num /= big;
    EXPECT_NEAR (*num.getElement (0).re, 1.0f, 1e-6f);
    EXPECT_NEAR (*num.getElement (0).im, 0.0f, 1e-6f);

    ComplexVector zero (1), x (2);
    setElements (x, {{1, 1}, {std::numeric_limits<float>::infinity(), 0}});
    ComplexVector divisor (2);
    // Element 0 has a zero divisor and element 1 an infinite numerator over 1; both parts must
    // turn into NaN in either case.
    setElements (divisor, {{0, 0}, {1, 0}});
    x /= divisor;
    EXPECT_TRUE (std::isnan (*x.getElement (0).re) && std::isnan (*x.getElement (0).im));
    EXPECT_TRUE (std::isnan (*x.getElement (1).re) && std::isnan (*x.getElement (1).im));

    Vector<float> factors (2);
    factors[0] = 2.0f;
    factors[1] = -1.0f;
    ComplexVector scaled (3);
    scaled.copyFrom (a.getData());
    scaled.multiplyBy (factors);
    EXPECT_EQ (*scaled.getElement (0).im, 4.0f);
    EXPECT_EQ (*scaled.getElement (1).re, -3.0f);
    EXPECT_EQ (*scaled.getElement (2).re, 9.0f);
    // Unlike multiplyBy with two factors, scale reaches element 2 too: 9 * 0.5 = 4.5.
    scaled.scale (0.5f);
    EXPECT_EQ (*scaled.getElement (2).im, 4.5f);

    Vector<float> re (3), im (3);
    a.getReal (re);
    a.getImag (im);
    EXPECT_EQ (re[1], 3.0f);
    EXPECT_EQ (im[1], -4.0f);
    a.setZero();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (a.getData()[i], 0.0f);
}
TEST (ComplexVector, RotationPolarEditsAndPartCopies)
{
    ComplexVector v (3);
    setElements (v, {{3, 4}, {0, 2}, {-1, 0}});
    // The vector becomes (-4, 3), (-2, 0), (0, -1), up to rounding, and the next steps start from
    // there.
    v.rotate (static_cast<float> (MathConstants<double>::pi / 2)); // times i
    EXPECT_NEAR (*v.getElement (0).re, -4.0f, 1e-5f);
    EXPECT_NEAR (*v.getElement (0).im, 3.0f, 1e-5f);
    EXPECT_NEAR (*v.getElement (1).re, -2.0f, 1e-5f);

    v.setMagnitude (2.0f);
    EXPECT_NEAR (*v.getElement (0).re, -1.6f, 1e-5f); // (-4, 3) / 5 * 2
    EXPECT_NEAR (*v.getElement (0).im, 1.2f, 1e-5f);
    EXPECT_NEAR (*v.getElement (2).im, -2.0f, 1e-5f); // (0, -1) * 2

    // Every magnitude is 2 after setMagnitude, so phase 0 turns each element into 2 + 0i.
    v.setPhase (0.0f);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (*v.getElement (k).re, 2.0f, 1e-5f) << k;
        EXPECT_NEAR (*v.getElement (k).im, 0.0f, 1e-5f) << k;
    }

    Vector<float> factors (2);
    factors[0] = 4.0f;
    factors[1] = 0.5f;
    // 2 / 4 = 0.5 and 2 / 0.5 = 4; element 2 has no factor and stays 2 until divide halves it.
    v.divideBy (factors);
    EXPECT_FLOAT_EQ (*v.getElement (0).re, 0.5f);
    EXPECT_FLOAT_EQ (*v.getElement (1).re, 4.0f);
    EXPECT_FLOAT_EQ (*v.getElement (2).re, 2.0f);
    v.divide (2.0f);
    EXPECT_FLOAT_EQ (*v.getElement (2).re, 1.0f);

    Vector<float> re (3), im (2);
    re[0] = 1.0f, re[1] = 2.0f, re[2] = 3.0f;
    im[0] = -1.0f, im[1] = -2.0f;
    v.setZero();
    *v.getElement (2).im = 9.0f;
    v.setRealImag (re, im);
    EXPECT_EQ (*v.getElement (1).re, 2.0f);
    EXPECT_EQ (*v.getElement (1).im, -2.0f);
    EXPECT_EQ (*v.getElement (2).im, 9.0f); // beyond the shorter input

    // The elements (1, -1), (2, -2), (3, 9) become (2, -2), (3, 9), (7, 8); the old first one is
    // lost and the length stays 3.
    v.shiftAppend ({7.0f, 8.0f});
    EXPECT_EQ (*v.begin().re, 2.0f);
    EXPECT_EQ (*v.getElement (1).re, 3.0f);
    EXPECT_EQ (*v.back().re, 7.0f);
    EXPECT_EQ (*v.back().im, 8.0f);
}
} // namespace
