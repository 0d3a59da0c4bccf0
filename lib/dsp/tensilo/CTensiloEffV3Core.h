#pragma once

// The phase-vocoder cores: each hop is analysed and resynthesised by a phase vocoder with the
// synthesis hop set to stretch x pitch, and the result is resampled by the pitch factor.
// CTensiloEffV3Core uses the full vocoder (transient classification, auxiliary input, target
// countdown); CTensiloEffV3mobileCore the lighter one with a simpler time line.

#include <dsp/resample/FastResample.h>
#include <dsp/tensilo/CPhaseVocoderV3.h>
#include <dsp/tensilo/CPhaseVocoderV3mobile.h>
#include <dsp/tensilo/CTensiloCoreBase.h>

#include <type_traits>

template <typename Vocoder> class CTensiloEffCore : public CTensiloCoreBase
{
public:
    static constexpr bool kFull = std::is_same_v<Vocoder, CPhaseVocoderV3>;

    CTensiloEffCore (int numChannels, float sampleRate, float minRatio);
    ~CTensiloEffCore() override;

    int init() override;
    int initProcessing() override;
    void resetProcessor (int position) override;
    using CTensiloCoreBase::processStep;
    int processStep (float* const* input, const float* const* auxInput, float* const* output,
                     int step) override;
    int resample (float* const* input, int numFrames, float* const* output, float factor) override;
    void consumeHop (float* const* input) override;
    int getNumSteps (int outputDeficit) override;
    int setFactors (float* stretch, float* pitch, bool keepStretch, bool continuous) override;
    void setCutoff (float hz, bool internal) override;
    int setFreeze (bool freeze, bool advanceInput) override;
    void reset() override;
    void scaleHops (float factor) override;
    int getPrimingInput() const override { return m_frameSize / 2; }
    int getStartDelay() const override;
    int getMaxInput() const override;
    int quantiseRatio (float* ratio) override;
    int getStepsRepeatedHop() const override { return (kStagesPerChannel - kSkippedStages) * m_numChannels; }
    int getStepsFullHop() const override { return kStagesPerChannel * m_numChannels; }
    bool isInputHop (int hopsAhead) const override;
    int setTarget (int inputPosition, bool flag) override;
    bool isTargetReached() const override;
    float getDriftCorrectedPitch (double drift) override;

    Vocoder& getVocoder() { return m_vocoder; }

protected:
    static constexpr int kStagesPerChannel = 5;
    // A hop that repeats the analysed frame skips input, analysis and peak picking.
    static constexpr int kSkippedStages = 3;

    Vocoder m_vocoder;
    CFastResample m_resampler;
    int m_skippedStages = kSkippedStages;
};

class CTensiloEffV3Core final : public CTensiloEffCore<CPhaseVocoderV3>
{
public:
    using CTensiloEffCore<CPhaseVocoderV3>::CTensiloEffCore;

    // The hybrid core's handles on its inner vocoder.
    bool getMaskEnabled() const { return m_vocoder.getMaskEnabled(); }
    void setMaskEnabled (bool enabled) { m_vocoder.setMaskEnabled (enabled); }
    void setSecondInput (bool enabled) { m_vocoder.setAuxInputEnabled (enabled); }
    void setSplitFrequency (float hz);
};

class CTensiloEffV3mobileCore final : public CTensiloEffCore<CPhaseVocoderV3mobile>
{
public:
    using CTensiloEffCore<CPhaseVocoderV3mobile>::CTensiloEffCore;
};

extern template class CTensiloEffCore<CPhaseVocoderV3>;
extern template class CTensiloEffCore<CPhaseVocoderV3mobile>;
