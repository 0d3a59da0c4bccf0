#pragma once

// A multichannel second-order filter section designed by the bilinear transform with frequency
// pre-warping. Parameter changes only mark the coefficients stale; the next processing call
// designs them, so a parameter may be changed from the processing thread without extra work.

#include <dsp/tensilo/EngineMemory.h>

namespace oLonvar
{
class CEqIf
{
public:
    // Filter types.
    static constexpr int kLowShelf = 0;
    static constexpr int kHighShelf = 1;
    static constexpr int kPeak = 2;
    static constexpr int kLowPass = 3;
    static constexpr int kHighPass = 4;
    static constexpr int kBandPass = 5;
    static constexpr int kOnePole = 6;

    // Per channel: out[c][j] from in[c][j]. in may equal out.
    virtual int processBlocks (const float* const* in, float* const* out, int numFrames) = 0;
    // Interleaved samples (sample j of channel c at j * channels + c); in may equal out.
    virtual int processInterleaved (const float* in, float* out, int numFrames) = 0;
    // Frequency in Hz, gain in dB, Q. Takes effect at the next processing call.
    virtual int setParameters (float frequency, float gainDb, float q) = 0;
    // The parameters the current coefficients were designed from; any pointer may be null.
    virtual int getParameters (float* frequency, float* gainDb, float* q) = 0;
    virtual int getType() = 0;
    // Clears the filter memory of every channel.
    virtual int reset() = 0;
    virtual ~CEqIf() = default;
};

class CEQ final : public CEqIf, public COstfAllocated
{
public:
    // Makes and initialises a section. 0; 1000001 when memory is lacking; 5000003 for a channel
    // count below 1 or a type outside 0 ... 6. The result is released with delete.
    static int createInstance (CEqIf*& out, int sampleRate, int numChannels, int type);

    CEQ (float sampleRate, int numChannels, int type);
    ~CEQ() override;

    CEQ (const CEQ&) = delete;
    CEQ& operator= (const CEQ&) = delete;

    // Allocates the filter memory and clears every coefficient, so the section is silent until
    // setParameters. Throws std::bad_alloc.
    void init();

    int processBlocks (const float* const* in, float* const* out, int numFrames) override;
    int processInterleaved (const float* in, float* out, int numFrames) override;
    int setParameters (float frequency, float gainDb, float q) override;
    int getParameters (float* frequency, float* gainDb, float* q) override;
    int getType() override { return m_type; }
    int reset() override;

    bool isBypassed() const { return m_bypass; }

private:
    void design();
    // Runs channel c's section over numFrames samples `stride` apart, adding `guard` to every
    // output sample.
    void filter (int c, const float* x, float* y, int numFrames, size_t stride, float guard);
    void release();

    int m_numChannels;
    int m_type;
    float m_sampleRate;

    float m_requestedFrequency = 0.5f; // normalised to the sample rate
    float m_requestedGain = 0.0f;
    float m_requestedQ = 1.0f;
    float m_appliedFrequency = 0.5f;
    float m_appliedGain = 0.0f;
    float m_appliedQ = 1.0f;

    // y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]: feedback signs inverted.
    float m_b0 = 0.0f;
    float m_b1 = 0.0f;
    float m_b2 = 0.0f;
    float m_a1 = 0.0f;
    float m_a2 = 0.0f;

    bool m_stale = false;
    bool m_bypass = true;

    float* m_x1 = nullptr;
    float* m_x2 = nullptr;
    float* m_y1 = nullptr;
    float* m_y2 = nullptr;
};
} // namespace oLonvar
