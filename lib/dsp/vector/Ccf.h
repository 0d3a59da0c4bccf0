#pragma once

// Full linear cross-correlation of two real signals of up to a fixed maximum length through the
// real FFT, optionally normalised by the signals' standard deviations. All memory is allocated at
// creation; compute allocates nothing. One thread at a time.

#include <cstddef>

class CostfFFT_If;

class CostfCcf_If
{
public:
    CostfCcf_If (int maxLength, bool normalise);
    virtual ~CostfCcf_If();

    CostfCcf_If (const CostfCcf_If&) = delete;
    CostfCcf_If& operator= (const CostfCcf_If&) = delete;

    // Creates the transform and the two buffers (once; later calls do nothing). Returns 0 or the
    // FFT factory's status. Throws std::bad_alloc.
    int init();

    // lengths[0] and lengths[1] are the lengths of x and y, each 1 ... maxLength. Writes the
    // lengths[0] + lengths[1] - 1 values of r(lag) = sum x[n + lag] y[n] to out (when not null),
    // out[j] holding lag j - (lengths[1] - 1), so every lag at which the signals overlap is
    // there. With normalisation the values are divided by min(L0, L1) and both standard
    // deviations. Returns 0, or 5000003 (nothing computed) for invalid lengths or inputs.
    int compute (float* out, const float* x, const float* y, const int* lengths);
    int getResultLength (const int* lengths) const { return lengths[0] + lengths[1] - 1; }

    int getFftSize() const { return fftSize; }
    int getMaxLength() const { return maxLength; }

    static void* operator new (std::size_t size);
    static void operator delete (void* p);

private:
    int maxLength;
    int fftSize; // smallest power of two not below 2 * maxLength
    float* first = nullptr;
    float* second = nullptr;
    CostfFFT_If* fft = nullptr;
    // The destroy entry of the level that made fft, so it goes back the same way even when the
    // dispatch has changed level since.
    int (*destroyFft) (CostfFFT_If**) = nullptr;
    bool normalise;
};

// *out is cleared, then filled on success. maxLength below 2 (or above 2^25) returns 5000003.
int ostfCcfCreateInstance (CostfCcf_If** out, int maxLength, int normalise);
// Null returns 5000003; otherwise destroys the object and clears the pointer.
int ostfCcfDestroyInstance (CostfCcf_If** inout);
