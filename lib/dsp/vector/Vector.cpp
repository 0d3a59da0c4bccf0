/*
 * Implements an array container for float and int that can own its block, plus a linear ramp
 * filler. Construction and setSize take a block through a helper chosen by element type, and
 * release gives it back to ostfFree if the vector owns it. Moves carry pointer, length and
 * ownership flag over together and leave the source empty, so the block is not freed twice.
 */
#include <dsp/vector/Vector.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace
{
// Float samples come from the kernel table so they are aligned for the installed level.
float* allocateSamples (float*, int n)
{
    return ostfAllocFloat (n);
}

// The byte count is 64-bit because ostfMalloc is given an int: with 4-byte ints, n = 536870912
// makes 2147483648 bytes, one past INT_MAX, and throws instead of wrapping.
int* allocateSamples (int*, int n)
{
    const long long bytes = static_cast<long long> (n) * static_cast<long long> (sizeof (int));
    if (bytes > INT_MAX)
        throw std::bad_alloc();
    // 8-byte alignment is all the integer code needs.
    return static_cast<int*> (ostfMalloc (static_cast<int> (bytes), 8));
}
void fillRampOf (float* p, int length, float first, float last)
{
    ostfFillRamp (p, length, first, last, true);
}

void fillRampOf (int* p, int length, int first, int last)
{
    if (length <= 0)
        return;
    const double step = length > 1 ? (static_cast<double> (last) - first) / (length - 1) : 0.0;
    // Each offset is rounded from i * step, so rounding errors don't add up: 0 to 10 over 4 values
    // gives 0, 3, 7, 10.
    for (int i = 0; i < length; ++i)
        p[i] = first + static_cast<int> (std::lround (i * step));
}
} // namespace

void ostfFillRamp (float* p, int count, float first, float last, bool includeLast)
{
    if (count <= 0)
        return;
    // Four values from 0 to 1 step by 1/3 and end on 1 with includeLast, else step by 1/4 and end
    // on 0.75.
    const int steps = includeLast ? count - 1 : count;
    // A single included value would divide by zero; it is simply first.
    const float step = steps > 0 ? (last - first) / static_cast<float> (steps) : 0.0f;
    for (int i = 0; i < count; ++i)
        p[i] = first + static_cast<float> (i) * step;
}

template <typename T> Vector<T>::Vector (int size)
{
    if (size <= 0)
        return;
    samples = allocateSamples (static_cast<T*> (nullptr), size);
    owner = true;
    length = size;
    setZero();
}

template <typename T>
Vector<T>::Vector (Vector&& other) noexcept
    : length (std::exchange (other.length, 0)), samples (std::exchange (other.samples, nullptr)),
      owner (std::exchange (other.owner, false))
{
}

template <typename T> Vector<T>& Vector<T>::operator= (Vector&& other) noexcept
{
    if (this != &other)
    {
        // Without the self check this would free the very block being assigned.
        release();
        length = std::exchange (other.length, 0);
        samples = std::exchange (other.samples, nullptr);
        owner = std::exchange (other.owner, false);
    }
    return *this;
}

template <typename T> void Vector<T>::release()
{
    if (samples != nullptr && owner)
        ostfFree (samples);
    length = 0;
    samples = nullptr;
    owner = false;
}

template <typename T> void Vector<T>::setSize (int n, bool zero)
{
    release();
    if (n <= 0)
        return;
    // Allocation failure leaves the vector empty.
    samples = allocateSamples (static_cast<T*> (nullptr), n);
    owner = true;
    length = n;
    if (zero)
        setZero();
}

template <typename T> void Vector<T>::setZero()
{
    if (samples != nullptr && length > 0)
        std::memset (samples, 0, static_cast<std::size_t> (length) * sizeof (T));
}

// Copies this vector's length, so other must hold at least that many samples.
template <typename T> void Vector<T>::copyFrom (const Vector& other)
{
    // memmove: sections of one vector may overlap.
    if (length > 0)
        std::memmove (samples, other.samples, static_cast<std::size_t> (length) * sizeof (T));
}

// The caller takes over the block: with samples null, release() no longer frees it.
template <typename T> T* Vector<T>::releaseData()
{
    return std::exchange (samples, nullptr);
}

template <typename T> T Vector<T>::sum() const
{
    T total = 0;
    for (int i = 0; i < length; ++i)
        total += samples[i];
    return total;
}

template <typename T> void Vector<T>::fillRamp (T first, T last)
{
    fillRampOf (samples, length, first, last);
}

template <typename T> void* Vector<T>::operator new (std::size_t size)
{
    // Object sizes are a few dozen bytes; 8 bytes covers their alignment.
    return ostfMalloc (static_cast<int> (size), 8);
}

template <typename T> void Vector<T>::operator delete (void* p)
{
    ostfFree (p);
}

// The member bodies live in this source file, so another element type needs a line here and its
// own allocateSamples and fillRampOf overloads.
template class Vector<float>;
template class Vector<int>;
