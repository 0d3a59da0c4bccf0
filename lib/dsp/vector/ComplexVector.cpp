/*
 * Stores complex numbers as interleaved real and imaginary floats and offers conversions,
 * element-wise arithmetic and the packing of half spectra. real and imag point into the same
 * buffer one float apart, so element k is at index 2 * k from either. A vector sized by setSize
 * owns its buffer through storage; copies and sections only borrow the pointers, so writes through
 * them reach the owner, and they must not be used after the owner is resized or destroyed.
 * Arithmetic between two vectors covers the shorter length and leaves the remaining elements
 * alone.
 */
#include <dsp/vector/ComplexVector.h>

#include <dsp/vector/Smaller.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
using ostf::smaller;
} // namespace

ComplexVector::ComplexVector (int n)
{
    // A negative count is reported like a failed allocation, whereas 0 gives an empty vector.
    if (n < 0)
        throw std::bad_alloc();
    setSize (static_cast<unsigned int> (n));
}

// Shares the elements instead of duplicating them. The null storage keeps the copy's destructor
// from freeing the other vector's buffer.
ComplexVector::ComplexVector (const ComplexVector& other)
    : length (other.length), real (other.real), imag (other.imag), storage (nullptr)
{
}

ComplexVector::~ComplexVector()
{
    release();
}

// Empties owners and borrowers alike but frees only an owned buffer. Clearing storage lets it run
// again without a second free.
void ComplexVector::release()
{
    length = 0;
    real = nullptr;
    imag = nullptr;
    if (storage != nullptr)
    {
        ostfFree (storage);
        storage = nullptr;
    }
}

// Drops the old contents and starts from zeros; a borrower becomes an owner with its own buffer.
// length is set last, so if the allocation throws, an empty vector is left.
void ComplexVector::setSize (unsigned int n)
{
    release();
    if (n == 0)
        return;
    // 2 floats per element must still fit the allocator's 32-bit byte count.
    if (n > static_cast<unsigned int> (INT_MAX / (2 * static_cast<int> (sizeof (float)))))
        throw std::bad_alloc();
    const int count = static_cast<int> (n);
    storage = ostfAllocFloat (2 * count);
    ostfZero (storage, 2 * count);
    real = storage;
    imag = storage + 1;
    length = count;
}

// The section aliases these elements even though the method is const, so changing it changes this
// vector.
ComplexVector::Section ComplexVector::getSection (int start, int sectionLength) const
{
    return Section (*this, start, sectionLength);
}

// Entries of out beyond the shorter length keep their values, as in the other methods that fill a
// real vector.
void ComplexVector::convertTo (Vector<float>& out) const
{
    const int n = smaller (length, out.getLength());
    float* dst = out.getData();
    for (int k = 0; k < n; ++k)
    {
        const float re = real[2 * k];
        const float im = real[2 * k + 1];
        dst[k] = std::sqrt (re * re + im * im);
    }
}

void ComplexVector::convertPhaseTo (Vector<float>& out) const
{
    const int n = smaller (length, out.getLength());
    float* dst = out.getData();
    for (int k = 0; k < n; ++k)
        dst[k] = std::atan2 (real[2 * k + 1], real[2 * k]);
}

// Expands a packed half spectrum, in which the real Nyquist value sits in the place of the
// always-zero imaginary part of element 0. For length 5, packed holds 8 floats: packed[1] goes to
// real[8], and real[9] and real[1] become 0.
void ComplexVector::setFromPerm (const float* packed)
{
    const int h = length - 1;
    if (h <= 0)
        return;
    std::memmove (real, packed, sizeof (float) * static_cast<std::size_t> (2 * h));
    // Must come before real[1] is cleared below.
    real[2 * h] = real[1]; // Nyquist moves to the last element
    real[2 * h + 1] = 0.0f;
    real[1] = 0.0f;
}

// Reverse of setFromPerm: writes 2 * (length - 1) floats and drops the imaginary parts of the
// first and last elements. memmove also allows packed to be this vector's own buffer.
void ComplexVector::toPerm (float* packed) const
{
    const int h = length - 1;
    if (h <= 0)
        return;
    std::memmove (packed, real, sizeof (float) * static_cast<std::size_t> (2 * h));
    packed[1] = real[2 * h];
}

std::complex<float> ComplexVector::weightedSum (const Vector<float>& weights) const
{
    const int n = smaller (length, weights.getLength());
    const float* w = weights.getData();
    float re = 0.0f;
    float im = 0.0f;
    for (int k = 0; k < n; ++k)
    {
        re += w[k] * real[2 * k];
        im += w[k] * imag[2 * k];
    }
    return {re, im};
}

// Each angle is computed from k rather than by adding step repeatedly, so rounding errors don't
// accumulate. A step of pi / 2 with offset 0 gives about 1, i, -1, -i.
void ComplexVector::fillExponential (float step, float offset)
{
    for (int k = 0; k < length; ++k)
    {
        const float angle = static_cast<float> (k) * step + offset;
        real[2 * k] = std::cos (angle);
        imag[2 * k] = std::sin (angle);
    }
}

// Both inputs must have at least length elements; the count is not cut to the shorter one here.
void ComplexVector::setPolar (const Vector<float>& magnitudes, const Vector<float>& phases)
{
    const float* m = magnitudes.getData();
    const float* p = phases.getData();
    for (int k = 0; k < length; ++k)
    {
        real[2 * k] = m[k] * std::cos (p[k]);
        imag[2 * k] = m[k] * std::sin (p[k]);
    }
}

void ComplexVector::setZero()
{
    if (length > 0)
        ostfZero (real, 2 * length);
}

// Reads 2 * length floats, which must not overlap this vector because of memcpy.
void ComplexVector::copyFrom (const float* interleaved)
{
    if (length > 0)
        std::memcpy (real, interleaved, sizeof (float) * static_cast<std::size_t> (2 * length));
}

void ComplexVector::scale (float x)
{
    if (length > 0)
        ostfMulC (real, x, 2 * length);
}

ComplexVector& ComplexVector::operator+= (const ComplexVector& other)
{
    const int n = smaller (length, other.length);
    for (int i = 0; i < 2 * n; ++i)
        real[i] += other.real[i];
    return *this;
}

ComplexVector& ComplexVector::operator-= (const ComplexVector& other)
{
    const int n = smaller (length, other.length);
    for (int i = 0; i < 2 * n; ++i)
        real[i] -= other.real[i];
    return *this;
}

ComplexVector& ComplexVector::operator*= (const ComplexVector& other)
{
    const int n = smaller (length, other.length);
    for (int k = 0; k < n; ++k)
    {
        // All four parts are read before anything is written, so a vector can be multiplied by
        // itself. (1 + 2i) * (3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        const float a = real[2 * k];
        const float b = imag[2 * k];
        const float c = other.real[2 * k];
        const float d = other.imag[2 * k];
        real[2 * k] = a * c - b * d;
        imag[2 * k] = a * d + b * c;
    }
    return *this;
}

ComplexVector& ComplexVector::operator/= (const ComplexVector& other)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const int n = smaller (length, other.length);
    for (int k = 0; k < n; ++k)
    {
        const float a = real[2 * k];
        const float b = imag[2 * k];
        const float c = other.real[2 * k];
        const float d = other.imag[2 * k];
        // A zero divisor or a non-finite part makes only this element NaN, in both parts; the loop
        // goes on with the next.
        if (!std::isfinite (a) || !std::isfinite (b) || !std::isfinite (c) || !std::isfinite (d) ||
            (c == 0.0f && d == 0.0f))
        {
            real[2 * k] = nan;
            imag[2 * k] = nan;
            continue;
        }
        // Divide by the component of larger magnitude first, so neither square overflows.
        if (std::fabs (c) >= std::fabs (d))
        {
            const float r = d / c;
            const float den = c + d * r;
            real[2 * k] = (a + b * r) / den;
            imag[2 * k] = (b - a * r) / den;
        }
        else
        {
            // (1 + 2i) / (3 + 4i) comes here: r = 0.75, den = 6.25, and the result is 2.75 / 6.25
            // = 0.44 and 0.5 / 6.25 = 0.08.
            const float r = c / d;
            const float den = c * r + d;
            real[2 * k] = (a * r + b) / den;
            imag[2 * k] = (b * r - a) / den;
        }
    }
    return *this;
}

void ComplexVector::multiplyBy (const Vector<float>& factors)
{
    const int n = smaller (length, factors.getLength());
    const float* f = factors.getData();
    for (int k = 0; k < n; ++k)
    {
        real[2 * k] *= f[k];
        imag[2 * k] *= f[k];
    }
}

void ComplexVector::getReal (Vector<float>& out) const
{
    const int n = smaller (length, out.getLength());
    float* dst = out.getData();
    for (int k = 0; k < n; ++k)
        dst[k] = real[2 * k];
}

void ComplexVector::getImag (Vector<float>& out) const
{
    const int n = smaller (length, out.getLength());
    float* dst = out.getData();
    for (int k = 0; k < n; ++k)
        dst[k] = imag[2 * k];
}

void ComplexVector::divide (float x)
{
    scale (1.0f / x);
}

void ComplexVector::divideBy (const Vector<float>& factors)
{
    const int n = smaller (length, factors.getLength());
    const float* f = factors.getData();
    for (int k = 0; k < n; ++k)
    {
        // A factor of 0 gives an infinite reciprocal, which turns zero parts into NaN and other
        // finite ones into infinities.
        const float r = static_cast<float> (1.0 / static_cast<double> (f[k]));
        real[2 * k] *= r;
        imag[2 * k] *= r;
    }
}

// Multiplies by cos (angle) + i sin (angle), which keeps the magnitudes: a quarter turn takes 1 to
// i.
void ComplexVector::rotate (float angle)
{
    const float c = std::cos (angle);
    const float s = std::sin (angle);
    for (int k = 0; k < length; ++k)
    {
        const float a = real[2 * k];
        const float b = imag[2 * k];
        real[2 * k] = a * c - b * s;
        imag[2 * k] = a * s + b * c;
    }
}

// Keeps each phase. An element of 0 + 0i has angle 0 and therefore becomes m + 0i; a negative m
// turns the phase by half a circle.
void ComplexVector::setMagnitude (float m)
{
    for (int k = 0; k < length; ++k)
    {
        const float angle = std::atan2 (imag[2 * k], real[2 * k]);
        real[2 * k] = m * std::cos (angle);
        imag[2 * k] = m * std::sin (angle);
    }
}

void ComplexVector::setPhase (float angle)
{
    const float c = std::cos (angle);
    const float s = std::sin (angle);
    for (int k = 0; k < length; ++k)
    {
        const float re = real[2 * k];
        const float im = imag[2 * k];
        const float m = std::sqrt (re * re + im * im);
        real[2 * k] = m * c;
        imag[2 * k] = m * s;
    }
}

void ComplexVector::setReal (const Vector<float>& in)
{
    const int n = smaller (length, in.getLength());
    const float* src = in.getData();
    for (int k = 0; k < n; ++k)
        real[2 * k] = src[k];
}

void ComplexVector::setImag (const Vector<float>& in)
{
    const int n = smaller (length, in.getLength());
    const float* src = in.getData();
    for (int k = 0; k < n; ++k)
        imag[2 * k] = src[k];
}

// Each part is cut to its own input's length, so inputs of different lengths leave some elements
// with only one part replaced.
void ComplexVector::setRealImag (const Vector<float>& re, const Vector<float>& im)
{
    setReal (re);
    setImag (im);
}

// Works as a sliding window of fixed length: a, b, c with d appended becomes b, c, d. The ranges
// overlap, hence memmove; with one element nothing moves and the value is just replaced.
void ComplexVector::shiftAppend (std::complex<float> value)
{
    if (length <= 0)
        return;
    std::memmove (real, real + 2, sizeof (float) * static_cast<std::size_t> (2 * (length - 1)));
    real[2 * (length - 1)] = value.real();
    imag[2 * (length - 1)] = value.imag();
}

void* ComplexVector::operator new (std::size_t size)
{
    return ostfMalloc (static_cast<int> (size), 8);
}

void ComplexVector::operator delete (void* p)
{
    ostfFree (p);
}

// Nothing is checked or clipped: start and start + sectionLength must lie within the source.
// Element 0 of a section with start 2 is the float pair at index 4.
ComplexVector::Section::Section (const ComplexVector& source, int start, int sectionLength)
{
    length = sectionLength;
    real = source.real + 2 * start;
    imag = real + 1;
}

// Gives a second view of the same elements, not a copy of them.
ComplexVector::Section::Section (const Section& other) : ComplexVector (other) {}

ComplexVector::Section::~Section() = default;
