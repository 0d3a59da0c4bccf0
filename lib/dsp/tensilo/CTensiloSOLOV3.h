#pragma once

// The monophonic variant of the stretch engine: the whole signal goes through the PSOLA
// analysis, which places one pitch mark per period, and the PSOLA synthesis, which lays the
// periods down again at the new spacing. No phase vocoder, no resampling; it suits a single
// voice or instrument. Mode 4 reads the grains through an interpolation kernel and marks by
// correlation alone; mode 3 lays plain grains and steers the marks with the pitch tracker.

#include <dsp/tensilo/CPSOLAAnalysis.h>
#include <dsp/tensilo/CPSOLASynthesis.h>
#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineMemory.h>

class CTensiloSOLOV3 : public CTensiloProV3If, public COstfAllocated
{
public:
    static constexpr int kMaxChannels = 48;

    // Stores the settings; allocates nothing until init.
    CTensiloSOLOV3 (int blockSize, int numChannels, float sampleRate, float minRatio, int mode);
    ~CTensiloSOLOV3() override;

    CTensiloSOLOV3 (const CTensiloSOLOV3&) = delete;
    CTensiloSOLOV3& operator= (const CTensiloSOLOV3&) = delete;

    using COstfAllocated::operator new;
    using COstfAllocated::operator delete;

    // Writes one block. 0; the frames written when the marks ran out part-way; -1 when none
    // were written or when numInputFrames does not fit the buffers (nothing is taken then).
    int processData (const float* const* input, int numInputFrames, float** output) override;
    int getFramesNeeded() override;
    // Takes any block size the output buffer can hold; -1 (block size unchanged) beyond that.
    int getFramesNeeded (int numOutputFrames) override;
    int getMaxFramesNeeded() override;
    // Both factors are realised exactly; 5000003 for a factor that is not positive and finite.
    int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) override;
    int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) override;
    int setFormantFactor (float) override { return kOk; }
    int setEnvelopeOrder (int) override { return kOk; }
    void reset() override;
    // After the input has ended: one block of the rest and blockSize, the frames of a last short
    // block, or -1 when nothing is left.
    int flushBuffer (float** output) override;
    int getNumBufferedFrames() override;
    int setStereoMode (int) override { return kOk; }
    int getLatency() override;
    int setFreeze (bool, bool) override { return kOk; }

    // 0, or 1000001 when a component cannot be built.
    int init();
    void release();

    int getFrameSize() const { return m_frameSize; }
    int getMinBuffer() const { return m_minBuffer; }
    int getBlockSize() const { return m_blockSize; }
    float getStretch() const { return m_stretch; }
    float getPitch() const { return m_pitch; }

    static int frameSizeFor (float sampleRate);

private:
    static int minBufferFor (int blockSize, int frameSize);
    int setFactors (float stretch, float pitch);
    void trimMarks();
    void appendSilence();

    CPitchMarksIf* m_marks = nullptr;
    CPSOLAAnalysisIf* m_analysis = nullptr;
    PSOLASynthForTensiloProV3::CPSOLASynthesis* m_synthesis = nullptr;
    int m_blockSize;
    const int m_maxBlockSize; // maxFramesPerBlock of the instance
    int m_framesNeeded = 0;
    int m_minBuffer;
    int m_frameSize;
    int m_stepSize;
    int m_numChannels;
    float m_sampleRate;
    float m_stretch = 1.0f;
    float m_pitch = 1.0f;
    float m_minRatio;
    // The smallest stretch the buffers are sized for: minRatio, but no stretch below the cores'
    // smallest factor is ever taken.
    float m_minStretch;
    // The most input the analysis holds beyond a mark before placing it (a frame until init).
    int m_maxInputAhead;
    int m_mode;
    bool m_flushed = false;
    // Output the input taken so far stands for (its frames times the stretch) and output
    // delivered: the flush ends where the stretched input ends, although the walk stops a grain
    // or two before it.
    double m_outputDue = 0.0;
    double m_outputDelivered = 0.0;
    // Room the analysis was built with: the most input it holds at once.
    int m_analysisCapacity = 0;
    float* m_channels[kMaxChannels] = {};
    // Read by the grains at the end of the input, where no more input comes.
    CTBuffer<float> m_silence;
};
