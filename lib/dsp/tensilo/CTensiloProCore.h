#pragma once

// The core of the application's mode. Every hop is split by an FFT band splitter into the full
// band (formant-shifted when a formant factor is set) and the band above a split frequency. The
// upper band is time-stretched by pitch-synchronous overlap-add, which keeps the waveform of its
// periods; the full band is time-stretched by an inner phase-vocoder core run through an inner
// hop driver, which takes the PSOLA result as its auxiliary input for the noise-like upper bins.
// The inner core stretches by stretch x pitch at pitch 1; this core resamples the result by the
// pitch factor. A hop is a sequence of sub-steps: split, mark analysis, PSOLA synthesis, the
// inner driver's sub-steps, and the final resampling.

#include <dsp/resample/FastResample.h>
#include <dsp/tensilo/CFFTSplitV3.h>
#include <dsp/tensilo/CPSOLAAnalysis.h>
#include <dsp/tensilo/CPSOLASynthesis.h>
#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/CTensiloCoreBase.h>
#include <dsp/tensilo/CTensiloEffV3Core.h>
#include <dsp/tensilo/CTensiloV3Direct.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>

class CTensiloProCore : public CTensiloCoreBase
{
public:
    static constexpr int kMaxChannels = 48;
    // Where the inner vocoder may start to take bins from the PSOLA result.
    static constexpr float kSplitFrequency = 1500.0f;

    CTensiloProCore (int numChannels, float sampleRate, float minRatio);
    ~CTensiloProCore() override;

    void release() override;
    int init() override;
    int initProcessing() override;
    void resetProcessor (int) override {}
    int processStep (float* const* input, const float* const* auxInput, float* const* output,
                     int step) override;
    int processStep (float* const* input, float* const* output, int step) override;
    int resample (float* const* input, int numFrames, float* const* output, float factor) override;
    void consumeHop (float* const* input) override;
    int getNumSteps (int outputDeficit) override;
    int setFactors (float* stretch, float* pitch, bool keepStretch, bool continuous) override;
    void setCutoff (float hz, bool internal) override;
    int setFreeze (bool freeze, bool advanceInput) override;
    void reset() override;
    double getAnalysisPosition() const override;
    double getDelay() const override;
    int setFormantFactor (float factor) override;
    float getFormantFactor() const override;
    int setEnvelopeOrder (int order) override;
    int getEnvelopeOrder() const override;
    void scaleHops (float factor) override;
    int getPrimingInput() const override { return m_splitLength / 2 + m_frameSize / 2; }
    int getInputHop() const override;
    int getRepeatIndex() const override;
    int getRepeatCount() const override;
    bool getAdvanceInputWhileFrozen() const override;
    bool getFreeze() const override;
    bool isTargetReached() const override;
    int setTarget (int inputPosition, bool flag) override;
    int getStartDelay() const override;
    int getMaxInput() const override;
    int quantiseRatio (float* ratio) override;
    int getStepsRepeatedHop() const override;
    int getStepsFullHop() const override;
    bool isInputHop (int hopsAhead) const override;

    // For tests and the benchmark: the inner vocoder core and its split frequency.
    float getInnerSplitFrequency() const { return m_innerSplitFrequency; }
    int getInnerStepsPerHop() const { return m_innerStepsPerHop; }
    int getSplitHop() const;
    // Hops whose PSOLA result was missing (the vocoder ran on the full band alone).
    long getMissedUpperHops() const { return m_missedUpperHops; }
    long getHopCount() const { return m_hopCount; }

private:
    static constexpr int kFixedSteps = 4;

    void hybridReset();
    void refreshHops();
    int countInnerSteps() const;
    void setInnerSplitFrequency (float stretch);
    void trimMarks();
    float* const* rowsAt (CTBuffer<float>& buffer, int offset, float** rows);
    void finishInnerHop();

    CTensiloV3Direct* m_innerDriver = nullptr;
    CTensiloEffV3Core* m_innerCore = nullptr; // owned by the inner driver
    CPitchMarksIf* m_marks = nullptr;
    CPSOLAAnalysisIf* m_analysis = nullptr;
    PSOLASynthForTensiloProV3::CPSOLASynthesis* m_synthesis = nullptr;
    CFastResample m_resampler;
    CTBuffer<float> m_upperBuffer;
    CTBuffer<float> m_fullBuffer;
    CBuffSrc m_fullQueue;
    CFFTSplitV3* m_splitter = nullptr;
    int m_splitLength = 0;
    int m_splitFrames = 0;
    int m_auxOffset = 0;
    int m_maxInput = 0;
    int m_innerSteps = 0;
    int m_innerStepsPerHop = 0;
    int m_stageBase = 0;
    float m_hopScale = 1.0f;
    bool m_noInput = false;

    // Progress through the inner hops of the current outer hop.
    int m_innerStep = 0;
    bool m_upperValid = false;
    float m_innerSplitFrequency = kSplitFrequency;
    long m_missedUpperHops = 0;
    long m_hopCount = 0;
    float* m_auxRows[kMaxChannels] = {};
    float* m_rows[kMaxChannels] = {};
};
