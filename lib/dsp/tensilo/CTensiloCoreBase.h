#pragma once

// A processing core analyses the input in overlapping frames, resynthesises them with another
// hop (time stretch by stretch x pitch) and resamples the result by the pitch factor, so that the
// output is stretch times as long and pitch times as high. This base holds what every core
// shares: frame and hop sizes by sample rate, the factors, the split of large ratios into
// repeated passes, the output time line with drift correction of the resampling factor, and the
// coding of channels before processing. The hop driver drives a core through these operations.

#include <dsp/tensilo/EngineMemory.h>

#include <algorithm>

class CTensiloCoreBase : public COstfAllocated
{
public:
    // The largest stretch x pitch a core takes, far above any playback use (stretch 4 at three
    // octaves up is 32). The work per output block and the start-up delay grow with the ratio; far
    // beyond this a block takes seconds and the delay leaves the int range.
    static constexpr float kMaxRatio = 1024.0f;

    // Each factor on its own lies within [1 / kMaxRatio, kMaxRatio] (besides their product being
    // at least minRatio): the start-up delay and the frame counts are worked out from each factor
    // alone, and far outside this range they leave the int range. NaN and infinity fail too.
    static bool factorInRange (float factor) { return factor >= 1.0f / kMaxRatio && factor <= kMaxRatio; }

    CTensiloCoreBase (int numChannels, float sampleRate, float minRatio);
    virtual ~CTensiloCoreBase();

    CTensiloCoreBase (const CTensiloCoreBase&) = delete;
    CTensiloCoreBase& operator= (const CTensiloCoreBase&) = delete;

    virtual void release() {}
    // Sizes from the sample rate, then initProcessing. 0, or 1 when a component fails.
    virtual int init();
    virtual int initProcessing() = 0;
    virtual void resetProcessor (int position) = 0;
    // Runs sub-step `step` of the hop in place; returns the hop's output frames on its last
    // sub-step, else 0.
    virtual int processStep (float* const* input, const float* const* auxInput, float* const* output,
                             int step) = 0;
    virtual int processStep (float* const* input, float* const* output, int step)
    {
        return processStep (input, nullptr, output, step);
    }
    virtual int resample (float* const* input, int numFrames, float* const* output, float factor) = 0;
    virtual void consumeHop (float* const* input) = 0;
    virtual int getNumSteps (int outputDeficit) = 0;
    virtual int getStepIndex() const { return m_stepIndex; }
    virtual int setFactors (float* stretch, float* pitch, bool keepStretch, bool continuous) = 0;
    virtual void setStereoMode (int mode) { m_stereoMode = mode; }
    virtual void setCutoff (float hz, bool internal) = 0;
    virtual int setFreeze (bool freeze, bool advanceInput) = 0;
    virtual void reset();
    virtual double getAnalysisPosition() const;
    virtual double getDelay() const { return getAnalysisPosition() + m_delayChange; }
    virtual void setAnalysisPosition (double position) { m_analysisPosition = position; }
    virtual int setFormantFactor (float) { return 0; }
    virtual float getFormantFactor() const { return 0.0f; }
    virtual int setEnvelopeOrder (int) { return 0; }
    virtual int getEnvelopeOrder() const { return 0; }
    virtual void scaleHops (float factor) = 0;
    virtual int getPrimingInput() const = 0;
    virtual int getAnalysisHop() const { return m_analysisHop; }
    virtual int getSynthesisHop() const { return m_synthesisHop; }
    virtual int getInputHop() const { return m_inputHop; }
    virtual int getInputHopAhead() const { return m_inputHop; }
    virtual int getOutputHop() const { return m_outputHop; }
    virtual float getSampleRate() const { return m_sampleRate; }
    virtual int getFrameSize() const { return m_frameSize; }
    virtual float getRatio() const { return m_ratio; }
    virtual float getPitch() const { return m_pitch; }
    virtual float getEffectivePitch() const { return m_effectivePitch; }
    virtual float getInvPitch() const { return m_invPitch; }
    virtual int getRepeatIndex() const { return m_repeatIndex; }
    virtual int getRepeatCount() const { return m_repeatCount; }
    virtual bool getAdvanceInputWhileFrozen() const { return m_advanceInputWhileFrozen; }
    virtual bool getFreeze() const { return m_freeze; }
    virtual int getStartDelay() const = 0;
    virtual int getMaxInput() const = 0;
    virtual int quantiseRatio (float* ratio) = 0;
    virtual void setNoResample (bool noResample) { m_noResample = noResample; }
    virtual int getStepsRepeatedHop() const = 0;
    virtual int getStepsFullHop() const = 0;
    virtual int getFrameSize64() const { return m_frameSize / 64; }
    virtual bool isInputHop (int hopsAhead) const { return true; }
    virtual float getMinRatio() const { return m_minRatio; }
    virtual int setTarget (int inputPosition, bool flag) { return 0; }
    virtual bool isTargetReached() const { return true; }
    virtual float getMaxSinglePassRatio() const { return m_maxSinglePassRatio; }
    virtual int getRepeatCountFor (float ratio) const;
    virtual void encodeChannels (float* const* channels, int numFrames);
    virtual void decodeChannels (float* const* channels, int numFrames);
    virtual float getDriftCorrectedPitch (double drift);

    // The four hops, so that a caller can ask for another ratio's hops and put them back.
    struct Hops
    {
        int analysis, synthesis, input, output;
    };
    Hops getHops() const { return {m_analysisHop, m_synthesisHop, m_inputHop, m_outputHop}; }
    void setHops (const Hops& hops)
    {
        m_analysisHop = hops.analysis;
        m_synthesisHop = hops.synthesis;
        m_inputHop = hops.input;
        m_outputHop = hops.output;
    }

    // The most output one hop can yield at any factors the cores take: the longest analysis hop
    // (a quarter frame) times the stretch, with the drift correction lowering the resampling pitch
    // by up to half, and the resampler's own delay. The stretch is at most kMaxRatio, and at most
    // a pass's largest ratio over the smallest pitch minRatio leaves (stretch x pitch is at least
    // minRatio). Rows of this length never cut a hop short.
    int getLargestHopOutput() const
    {
        const double smallestPitch = std::max (1.0, static_cast<double> (m_minRatio)) / kMaxRatio;
        const double stretch = std::min<double> (kMaxRatio, m_maxSinglePassRatio / smallestPitch);
        return static_cast<int> (m_frameSize / 4 * stretch / kMinDriftCorrection) + kResamplerDelay;
    }

    // Frames a caller's output rows hold; the resampling never writes beyond them.
    void setOutputCapacity (int frames) { m_outputCapacity = frames; }

    // Frame size and starting hop for a sample rate.
    static int frameSizeFor (float sampleRate);

protected:
    // Drift correction: the margin over the drift and the limits of the correction factor.
    static constexpr float kDriftMargin = 1.25f;
    static constexpr float kMinDriftCorrection = 0.5f;
    // Frames the cubic resampler of every core delays its output.
    static constexpr int kResamplerDelay = 2;
    static constexpr float kMaxDriftCorrection = 2.0f;

    // After new factors: where the output should stand, from w, the distance of the first
    // frame's centre from the analysis start. A discontinuous change (or the first after reset)
    // starts the count anew; a continuous one corrects the drift through the effective pitch.
    // With trackDelay the change of delay since the first factors is kept for getDelay.
    void setOutputReference (double w, bool continuous, bool trackDelay);

    float m_ratio = 1.0f;
    float m_pitch = 1.0f;
    float m_effectivePitch = 1.0f;
    float m_invPitch = 1.0f;
    float m_minRatio;
    float m_sampleRate;
    float m_invRatio = 1.0f;
    float m_unity = 1.0f;
    float m_maxSinglePassRatio = 6.0f;
    float m_cutoffHz;
    float m_maxDrift = 0.0f;
    int m_numChannels;
    int m_analysisHop = 0;
    int m_firstAnalysisHop = 0;
    int m_synthesisHop = 0;
    int m_inputHop = 0;
    int m_outputHop = 0;
    int m_frameSize = 0;
    int m_halfFrame = 0;
    int m_stepIndex = 0;
    int m_stepsNext = 0;
    int m_firstStep = 0;
    int m_delayChange = 0;
    int m_firstDelayTerm = 0;
    double m_analysisPosition = 0.0;
    bool m_firstAfterReset = true;
    bool m_noResample = false;
    double m_outputTotal = 0.0;
    double m_actualOutput = 0.0;
    double m_nominalOutput = 0.0;
    bool m_freeze = false;
    bool m_advanceInputWhileFrozen = false;
    int m_repeatCount = 1;
    int m_repeatIndex = 0;
    int m_stereoMode = 0;
    int m_outputCapacity = 0x7fffffff;

private:
    void setSizes();
};
