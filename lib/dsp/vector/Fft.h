#pragma once

// The real FFT of the vector library. One interface, one class per processor level; instances
// are made only through ostfFFTCreateInstance / ostfFFTDestroyInstance of the kernel table, so
// the dispatch decides once which class every later instance has.
//
// Packed spectrum of an N-point transform (N floats): element 0 the DC value, element 1 the
// Nyquist value, then real and imaginary parts of bins 1 ... N/2-1, with X[k] = sum x[n] e^(-2 pi i kn/N).
// Neither direction scales: inverse(forward(x)) gives N * x * window.

#include <dsp/vector/FftFastCore.h>

#include <cstddef>

// Window types of the factory's fourth argument. Values outside this range act as rectangular.
enum OstfFftWindowType
{
    ostfFftWindowRectangular = 0,
    ostfFftWindowSine = 1,
    ostfFftWindowHann = 2,
    ostfFftWindowHamming = 3,
    ostfFftWindowBlackman = 4,
    ostfFftWindowTriangular = 5,
    ostfFftWindowSquaredTriangular = 6,
    ostfFftWindowCustom = 7, // all zeros until setWindow
};

class CostfFFT_If
{
public:
    // Reads frameLength samples, writes fftSize floats of packed spectrum. frame may equal spectrum
    // (which must then hold fftSize floats).
    virtual void forward (float* spectrum, const float* frame) = 0;
    // Reads fftSize floats of packed spectrum (left unchanged unless it is frame), writes frameLength
    // samples. frame may equal spectrum.
    virtual void inverse (float* frame, const float* spectrum) = 0;
    virtual int createPlan() = 0;
    virtual void releasePlan() = 0;
    // Allocates every buffer the transforms use; called once by the factory.
    virtual void init() = 0;
    virtual ~CostfFFT_If();

    // Copies frameLength values into the window; null zero-fills it.
    void setWindow (const float* values);
    // Copies the window to dst when it is not null; returns frameLength either way.
    int getWindow (float* dst) const;

    int getFftSize() const { return fftSize; }
    int getFrameLength() const { return frameLength; }

    // Instances live in the vector library's memory, like every other engine object.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

    CostfFFT_If (const CostfFFT_If&) = delete;
    CostfFFT_If& operator= (const CostfFFT_If&) = delete;

protected:
    CostfFFT_If (int frameLength, int zeroPadFactor, int windowType);

    // Allocates the window and fills it for windowType.
    void allocateWindow();
    // Copies the frame into buf (fftSize floats), zero-pads and applies the window.
    void prepareFrame (float* buf, const float* frame) const;

    int fftSize;
    int frameLength;
    float* window = nullptr;
    int windowType; // 0 ... 7; anything else was stored as 0
};

// The portable transform: the reference results, no processor extensions.
class CostfFFTGen final : public CostfFFT_If
{
public:
    CostfFFTGen (int frameLength, int zeroPadFactor, int windowType);
    ~CostfFFTGen() override;

    void forward (float* spectrum, const float* frame) override;
    void inverse (float* frame, const float* spectrum) override;
    int createPlan() override { return 0; }
    void releasePlan() override {}
    void init() override;

private:
    void buildTables();
    void realForward (float* a);
    void realInverse (float* a);
    void bitReverse (float* a) const;
    void complexStages (float* a, bool conjugateLast) const;

    int status = 0;
    int* bitReversal = nullptr; // [0] complex-twiddle count, [1] split-cosine count, rest scratch
    float* twiddles = nullptr;  // complex twiddles, then split cosines
    float* scratch = nullptr;   // inverse working copy
};

// The accelerated classes share one transform design, compiled once per instruction set. Each
// level keeps a type of its own: the destroy entry of a level accepts only its own instances.
template <int Level> class CostfFFTFast : public CostfFFT_If
{
public:
    CostfFFTFast (int frameLength, int zeroPadFactor, int windowType);
    ~CostfFFTFast() override;

    void forward (float* spectrum, const float* frame) override;
    void inverse (float* frame, const float* spectrum) override;
    int createPlan() override;
    void releasePlan() override;
    void init() override;

private:
    int status = 0;
    ostf::fft::FastPlan plan;
    float* work = nullptr; // windowed, zero-padded frame; inverse output
};

class CostfFFTSSE2 final : public CostfFFTFast<3>
{
public:
    using CostfFFTFast<3>::CostfFFTFast;
};

class CostfFFTSSE3 final : public CostfFFTFast<4>
{
public:
    using CostfFFTFast<4>::CostfFFTFast;
};

class CostfFFTSSE4 final : public CostfFFTFast<5>
{
public:
    using CostfFFTFast<5>::CostfFFTFast;
};

class CostfFFTAVX final : public CostfFFTFast<6>
{
public:
    using CostfFFTFast<6>::CostfFFTFast;
};
