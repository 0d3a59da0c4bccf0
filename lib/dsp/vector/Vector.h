#pragma once

// Sample containers of the signal-processing code: a length, aligned samples from the vector
// library and an ownership flag. A Section is a non-owning view into another vector's samples;
// it must not outlive them, and resizing or destroying that vector invalidates it.

#include <dsp/vector/VectorLib.h>

#include <cstddef>

// Fills count values first, first + step, ... with step = (last - first) / (count - 1) when the
// last value is included, else (last - first) / count. A single included value is first.
void ostfFillRamp (float* p, int count, float first, float last, bool includeLast);

template <typename T> class Vector
{
public:
    class Section;

    Vector() = default;
    // n <= 0 gives an empty vector; otherwise n zeros, owned.
    explicit Vector (int size);
    ~Vector() { release(); }

    Vector (const Vector&) = delete;
    Vector& operator= (const Vector&) = delete;
    // Moving hands over the samples and the ownership; the source is left empty.
    Vector (Vector&& other) noexcept;
    Vector& operator= (Vector&& other) noexcept;

    // Discards the old contents; n > 0 allocates n new elements, zeroed only when zero is true.
    void setSize (int n, bool zero);
    // A view of length elements from start; no bounds check.
    Section getSection (int start, int length) const;

    T* getData() const { return samples; }
    int getLength() const { return length; }
    bool isOwner() const { return owner; }

    void setZero();
    // Copies this vector's length of elements from other, which holds at least as many.
    void copyFrom (const Vector& other);
    // Hands the samples to the caller (who frees them with ostfFree); length and owner stay.
    T* releaseData();
    // Adds strictly from the first element to the last in one accumulator.
    T sum() const;
    // first ... last over the whole length, last included.
    void fillRamp (T first, T last);

    T& operator[] (int i) { return samples[i]; }
    const T& operator[] (int i) const { return samples[i]; }

    // The objects themselves live in the vector library's memory too.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

protected:
    void release();

    int length = 0;
    T* samples = nullptr;
    bool owner = false;
};

template <typename T> class Vector<T>::Section : public Vector<T>
{
public:
    Section (const Vector<T>& source, int start, int length)
    {
        this->samples = source.samples + start;
        this->length = length;
    }
    Section (const Section& other) : Vector<T>()
    {
        this->samples = other.samples;
        this->length = other.length;
    }
    Section& operator= (const Section& other)
    {
        this->release();
        this->samples = other.samples;
        this->length = other.length;
        return *this;
    }
    virtual ~Section() { this->release(); }
};

template <typename T> typename Vector<T>::Section Vector<T>::getSection (int start, int length) const
{
    return Section (*this, start, length);
}

extern template class Vector<float>;
extern template class Vector<int>;
