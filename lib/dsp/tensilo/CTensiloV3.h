#pragma once

// The block adapter turns the hop driver's whole hops (whose sizes change with the factors) into
// fixed-size output blocks: it tells the caller how many input frames the next block needs,
// runs as many hops as that block takes, drops the pipeline's start-up delay from the output and
// serves the remaining output after the end of the input.

#include <dsp/tensilo/CTensiloV3Direct.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>

class CTensiloV3If
{
public:
    virtual ~CTensiloV3If() = default;
    virtual int process (const float* const* input, int numInputFrames, float* const* output) = 0;
    virtual int getFramesNeeded() = 0;
    virtual int getFramesNeeded (int numOutputFrames) = 0;
    virtual int getMaxFramesNeeded() = 0;
    virtual int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) = 0;
    virtual int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) = 0;
    virtual int reset() = 0;
    virtual int flushBuffer (float* const* output) = 0;
    virtual int getNumBufferedFrames() const = 0;
    virtual int setStereoMode (int mode) = 0;
    virtual int setCutoff (float hz) = 0;
    virtual int getLatency() const = 0;
    virtual int setFreeze (bool freeze, bool advanceInput) = 0;
};

class CTensiloV3 : public CTensiloV3If, public COstfAllocated
{
public:
    // The channel count of the engine is at most this.
    static constexpr int kMaxChannels = 48;

    // Takes ownership of the core (through the driver).
    CTensiloV3 (CTensiloCoreBase* core, int maxFrames, int numChannels);
    ~CTensiloV3() override;

    CTensiloV3 (const CTensiloV3&) = delete;
    CTensiloV3& operator= (const CTensiloV3&) = delete;

    // Allocates every buffer; 0 or 1000001.
    int init();
    void release() { m_driver.release(); }

    int process (const float* const* input, int numInputFrames, float* const* output) override;
    int getFramesNeeded() override;
    int getFramesNeeded (int numOutputFrames) override;
    int getMaxFramesNeeded() override;
    int setFactorsKeepPitch (float* stretch, float pitch, bool continuous) override;
    int setFactorsKeepStretch (float stretch, float* pitch, bool continuous) override;
    int reset() override;
    int flushBuffer (float* const* output) override;
    int getNumBufferedFrames() const override { return m_output.getNumFramesAvailable(); }
    int setStereoMode (int mode) override { return m_driver.setStereoMode (mode); }
    int setCutoff (float hz) override { return m_driver.setCutoff (hz); }
    int getLatency() const override;
    int setFreeze (bool freeze, bool advanceInput) override
    {
        return m_driver.setFreeze (freeze, advanceInput);
    }

    CTensiloCoreBase* getCore() const { return m_driver.getCore(); }

private:
    void resetBuffers();
    // Input the next block takes beyond what the input buffer holds (may be negative).
    int computeNeed() const;
    int outputPerHop() const;
    // The input bound replayed at minRatio; getMaxFramesNeeded answers it as worked out at init.
    int computeMaxFramesNeeded();
    bool stretchFits (float stretch) const;
    // Reads count frames of input into the scratch rows, zeroing what is missing.
    void readInput (int count);
    // Appends the driver's last `produced` frames, dropping what still belongs to the start-up
    // delay.
    void collect (int produced);

    CTensiloV3Direct m_driver;
    int m_outFrames;
    int m_maxFrames;
    int m_outAccum = 0;
    int m_framesNeeded = 0;
    // What getMaxFramesNeeded answers once init has run: the input buffer's capacity, fixed for
    // the life of the instance (0 before init).
    int m_maxFramesNeeded = 0;
    int m_numChannels;
    bool m_firstCall = true;
    // Output the input handed in so far stands for (its frames times the stretch, or the
    // blocks themselves while frozen) and output delivered: the flush ends where the stretched
    // input ends instead of running on through the tail of the last frames.
    double m_outputDue = 0.0;
    double m_outputDelivered = 0.0;
    float m_stretchSet = 1.0f;
    float m_stretchActive = 1.0f;
    float m_pitch = 1.0f;
    CBuffSrc m_input;
    CBuffSrc m_output;
    CTBuffer<float> m_work;
};
