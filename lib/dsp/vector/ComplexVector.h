#pragma once

// Single-precision complex samples, real and imaginary parts interleaved in memory from the
// vector library, so a complex vector can be handed to any routine that expects interleaved
// complex data. A copy or a Section is a non-owning view: it must not outlive the vector whose
// storage it points into, and setSize or destruction of that vector invalidates it.

#include <dsp/vector/Vector.h>

#include <complex>
#include <cstddef>

class ComplexVector
{
public:
    class Section;

    // Reference to one element: pointers to its real and imaginary part.
    template <typename T> struct Element
    {
        T* re;
        T* im;
    };

    ComplexVector() = default;
    // n = 0 gives an empty vector, n > 0 n zeros (owned); n < 0 throws std::bad_alloc.
    explicit ComplexVector (int n);
    // A view of the same elements; never owns.
    ComplexVector (const ComplexVector& other);
    ComplexVector& operator= (const ComplexVector&) = delete;
    virtual ~ComplexVector();

    // Discards the contents; allocates n zeros (0 leaves it empty). Values above the largest
    // int throw std::bad_alloc, after which the vector is empty.
    void setSize (unsigned int n);
    // A view of length elements from start; no bounds check.
    Section getSection (int start, int length) const;

    int getLength() const { return length; }
    Element<float> getElement (int k) const { return {real + 2 * k, imag + 2 * k}; }
    // Interleaved data: element k at [2k] (real) and [2k + 1] (imaginary).
    float* getData() const { return real; }
    bool isOwner() const { return storage != nullptr; }

    // out[k] = |element k| for k below the smaller length.
    void convertTo (Vector<float>& out) const;
    // out[k] = atan2(im, re) of element k for k below the smaller length.
    void convertPhaseTo (Vector<float>& out) const;
    // From a packed spectrum of 2 * (length - 1) floats (DC, Nyquist, then bins 1 ...).
    void setFromPerm (const float* packed);
    // To a packed spectrum of 2 * (length - 1) floats.
    void toPerm (float* packed) const;
    // (sum w[k] re[k], sum w[k] im[k]) over the smaller length, single precision from k = 0.
    std::complex<float> weightedSum (const Vector<float>& weights) const;
    // element k = (cos(k step + offset), sin(k step + offset)), angle in single precision.
    void fillExponential (float step, float offset);
    // element k = magnitudes[k] (cos phases[k], sin phases[k]); both inputs at least length long.
    void setPolar (const Vector<float>& magnitudes, const Vector<float>& phases);

    void setZero();
    // Copies 2 * length floats of interleaved data in.
    void copyFrom (const float* interleaved);
    void scale (float x);
    // Multiplies every element by 1 / x.
    void divide (float x);
    // Element-wise, over the smaller length.
    ComplexVector& operator+= (const ComplexVector& other);
    ComplexVector& operator-= (const ComplexVector& other);
    ComplexVector& operator*= (const ComplexVector& other);
    // Scaled division; an element becomes NaN + NaN i when the divisor is 0 or an operand part is
    // infinite or NaN.
    ComplexVector& operator/= (const ComplexVector& other);
    // Scales element k by factors[k], over the smaller length.
    void multiplyBy (const Vector<float>& factors);
    // Scales element k by 1 / factors[k] (the reciprocal taken in double), over the smaller length.
    void divideBy (const Vector<float>& factors);
    // Multiplies every element by (cos angle, sin angle).
    void rotate (float angle);
    // Gives every element magnitude m, keeping its direction.
    void setMagnitude (float m);
    // Gives every element the phase angle, keeping its magnitude.
    void setPhase (float angle);
    void getReal (Vector<float>& out) const;
    void getImag (Vector<float>& out) const;
    // Copy real and/or imaginary parts in, over the smaller length.
    void setReal (const Vector<float>& in);
    void setImag (const Vector<float>& in);
    void setRealImag (const Vector<float>& re, const Vector<float>& im);
    // Moves elements 1 ... length-1 one place to the front and stores value in the last one.
    void shiftAppend (std::complex<float> value);
    Element<float> begin() const { return getElement (0); }
    Element<float> back() const { return getElement (length - 1); }

    static void* operator new (std::size_t size);
    static void operator delete (void* p);

protected:
    void release();

    int length = 0;
    float* real = nullptr;
    float* imag = nullptr;
    float* storage = nullptr; // owned block of 2 * length floats, or null for a view
};

class ComplexVector::Section : public ComplexVector
{
public:
    Section (const ComplexVector& source, int start, int length);
    Section (const Section& other);
    ~Section() override;
};
