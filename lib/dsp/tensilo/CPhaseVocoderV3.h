#pragma once

// The phase vocoder of the full-quality core. On top of the peak-locked vocoder it
//  - locates a transient inside the frame from a time-weighted second transform and moves the
//    transient's partials by a linear phase so that the transient keeps its place in time,
//  - sorts every peak into stationary, hold, transient or tonal, holding the magnitudes from
//    before an approaching transient,
//  - can replace its noise-like high bins by short windowed segments of an auxiliary input,
//  - measures its overlap-add normalisation while it runs,
//  - resynthesises the unchanged spectrum at stretch 1 (bypass) and returns to that after a
//    strong transient,
//  - forces the transient rules near a target position that the core counts down.

#include <dsp/tensilo/CPhaseVocoderV3mobile.h>

class CPhaseVocoderV3 : public CPhaseVocoderV3mobile
{
public:
    CPhaseVocoderV3();
    ~CPhaseVocoderV3() override;

    int init (int frameSize, int analysisHop, int synthesisHop, float stretch, int numChannels) override;
    void reset() override;
    float setParameters (int frameSize, int analysisHop, int synthesisHop, float stretch) override;

    // As the base step, plus the auxiliary path: stage 1 takes Hs samples of aux[channel] when
    // the auxiliary input is enabled and aux is given.
    int processStep (const float* const* input, const float* const* aux, float* const* output, int step);
    using CPhaseVocoderV3mobile::processStep;

    // Also leaves bypass and picks the per-bin classification thresholds.
    void setPerBinMode (bool perBin) override;

    // Enables the per-bin masks of the auxiliary path; setParameters then rebuilds the segment
    // window when Hs changes.
    void setMaskEnabled (bool enabled) { m_maskEnabled = enabled; }
    bool getMaskEnabled() const { return m_maskEnabled; }

    void setAuxInputEnabled (bool enabled) { m_auxEnabled = enabled; }
    bool getAuxInputEnabled() const { return m_auxEnabled; }

    // Bins from the split bin up may come from the auxiliary path.
    void setSplitBin (int bin);
    int getSplitBin() const { return m_splitBin; }

    // A target `position` samples ahead: the vocoder counts it down by Ha per frame and forces
    // the transient rules when it arrives. `offset` is its place within a hop.
    void setTarget (int position, int offset, bool enabled);
    int getTargetPosition() const { return m_targetPosition; }
    int getTargetOffset() const { return m_targetOffset; }
    bool getTargetEnabled() const { return m_targetEnabled; }

    bool getBypass() const { return m_bypass; }
    float getWindowGain() const { return m_windowGain; }
    const float* getSegmentWindow() const { return m_bump[0]; }
    OstTransientState_t getPreviousState (int bin) const { return m_previousState[0][bin]; }

protected:
    void stageAnalyse (int channel, const float* input, const float* aux) override;
    void stageMagnitudePhase (int channel, const float* aux) override;
    void stagePropagate (int channel) override;
    void stageSynthesise (int channel, float* output) override;
    void analyseTransients() override { classify(); }

private:
    void classify();
    void buildBumpSecondHalf (int hop);
    void mirrorBump();
    void designSynthesisWindow (float stretch);

    CTBuffer<OstTransientState_t> m_previousState;
    CTBuffer<float> m_heldMagnitude; // per channel, F/2 + 1
    CTBuffer<float> m_ramp;          // 2 i / F - 1
    CTBuffer<float> m_frameCopy;     // channel 0's zero-phase frame
    CTBuffer<float> m_reassignment;  // Re(Y conj X) per bin, channel 0
    CTBuffer<float> m_peakEnergy;    // per peak
    CTBuffer<float> m_timing;        // per bin, at peak bins
    CTBuffer<float> m_productWindow; // w_a w_s
    CTBuffer<float> m_runningNorm;   // row 0 factors, row 1 accumulated window products
    CTBuffer<float> m_auxFrame;      // per channel
    CTBuffer<float> m_auxOverlapAdd; // per channel
    CTBuffer<float> m_bump;          // segment window of the auxiliary path, F values
    CTBuffer<float> m_maskAux;       // passes auxiliary bins
    CTBuffer<float> m_maskMain;      // passes vocoder bins

    int m_splitBin = 0;
    float m_windowGain = 1.0f;
    int m_transientOffset = 0;
    int m_normCountdown = 0;
    int m_targetPosition = 0;
    int m_targetOffset = 0;
    bool m_maskEnabled = false;
    bool m_auxEnabled = false;
    bool m_bypass = false;
    bool m_targetEnabled = false;
    bool m_mirrorPending = false;
    bool m_auxFresh = false; // stage 1 of this channel ran the auxiliary path this frame
    bool m_synthesisDesigned = false;
    int m_designedExponent = 0;
};
