#pragma once

// The stretch engine's handle on one real FFT of the vector library: it owns the instance made
// by the kernel table's factory and releases it through the matching destroy entry.

#include <dsp/tensilo/EngineMemory.h>

class CostfFFT_If;

class CFFT : public COstfAllocated
{
public:
    CFFT();
    virtual ~CFFT();

    CFFT (const CFFT&) = delete;
    CFFT& operator= (const CFFT&) = delete;

    // Creates an unwindowed transform of `size` points (a power of two, at least 4). Returns 0,
    // or the factory's status when it made no instance.
    int init (int size);

    bool isValid() const { return m_fft != nullptr; }
    int getSize() const { return m_size; }

    // Packed spectrum order of the vector library; neither direction scales. Source and
    // destination may be the same buffer.
    void forward (float* spectrum, const float* frame);
    void inverse (float* frame, const float* spectrum);

private:
    void release();

    CostfFFT_If* m_fft = nullptr;
    int m_size = 0;
};
