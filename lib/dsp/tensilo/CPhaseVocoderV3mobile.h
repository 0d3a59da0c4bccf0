#pragma once

// Multichannel phase vocoder with peak-locked phases. Frames of N samples arrive every Ha input
// samples and leave every Hs output samples, so the output is the input time-scaled by Hs / Ha.
// The spectral peaks of channel 0 are found once per frame; every bin turns with its peak, and
// every channel turns its peaks by channel 0's angles, which keeps the partials coherent and the
// stereo image intact. At transients the peaks' phases restart from the analysis phases.
//
// One frame is cut into five steps per channel (input and analysis, magnitude and phase, peak
// picking, phase propagation, synthesis) so that a caller can spread its cost over several
// audio blocks. Everything is allocated in init; reset, setParameters and processStep neither
// allocate nor lock and are meant for the audio thread.

#include <dsp/tensilo/CFFT.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

class CPhaseVocoderV3mobile : public COstfAllocated
{
public:
    enum OstTransientState_t
    {
        kStationary = 0,
        kHold = 1,      // keep the magnitude from before an approaching transient
        kTransient = 2, // restart the phases from the analysis
        kTonal = 3
    };

    // Step values at or below this mark do nothing but flag the previous stage as priming.
    static constexpr int kIdleStep = -512;
    static constexpr int kNumSteps = 5;
    static constexpr int kHistoryRows = 32;

    CPhaseVocoderV3mobile();
    virtual ~CPhaseVocoderV3mobile();

    CPhaseVocoderV3mobile (const CPhaseVocoderV3mobile&) = delete;
    CPhaseVocoderV3mobile& operator= (const CPhaseVocoderV3mobile&) = delete;

    // Allocates and zeroes everything for frames of frameSize samples and numChannels channels.
    // Designs no window: reset and setParameters follow before processing. Returns 0, or 1000001
    // when the FFT cannot be created; throws std::bad_alloc when memory runs out.
    virtual int init (int frameSize, int analysisHop, int synthesisHop, float stretch, int numChannels);

    // Back to the state after init, keeping windows and tables; the next setParameters designs anew.
    virtual void reset();

    // Takes new hops and stretch. Does nothing when neither hop changed. Returns the stretch that
    // takes effect with the next frame.
    virtual float setParameters (int frameSize, int analysisHop, int synthesisHop, float stretch);

    // Runs one step and returns Hs, the samples one frame emits. Negative steps prime channel
    // -step-1 with Ha samples without analysis; steps from 0 select stage step % 5 of channel
    // step / 5. Only stage 4 writes Hs samples to output[channel]; only stages 0 and priming read
    // Ha samples from input[channel].
    int processStep (const float* const* input, float* const* output, int step);

    int getNumSteps() const { return kNumSteps; }

    // Every bin becomes its own peak: no phase locking, no unchanged-spectrum shortcut.
    virtual void setPerBinMode (bool perBin) { m_perBinMode = perBin; }
    bool getPerBinMode() const { return m_perBinMode; }

    // Band limit: bins from numBins up stay silent. At most half the FFT size.
    void setNumBins (int numBins);
    int getNumBins() const { return m_numBins; }

    int getFrameSize() const { return m_frameSize; }
    int getFftSize() const { return m_fftSize; }
    int getAnalysisHop() const { return m_analysisHop; }
    int getSynthesisHop() const { return m_synthesisHop; }
    int getNumChannels() const { return m_numChannels; }
    int getFrameCount() const { return m_frameCount; }
    float getCurrentStretch() const { return m_alphaCurrent; }
    float getNextStretch() const { return m_alphaNext; }

    // Inspection for tests and diagnostics.
    int getNumPeaks() const { return m_numPeaks; }
    const int* getPeaks() const { return m_peaks[0]; }
    const int* getBinToPeak() const { return m_binMap[0]; }
    const float* getAnalysisWindow() const { return m_analysisWindow[0]; }
    const float* getSynthesisWindow() const { return m_synthesisWindow[0]; }
    OstTransientState_t getTransientState (int bin) const { return m_state[0][bin]; }

protected:
    // The five stages; the extended vocoder overrides some of them.
    virtual void runStage (int stage, int channel, const float* const* input, const float* const* aux,
                           float* const* output);
    virtual void stageAnalyse (int channel, const float* input, const float* aux);
    virtual void stageMagnitudePhase (int channel, const float* aux);
    virtual void stagePeaks();
    virtual void stagePropagate (int channel);
    virtual void stageSynthesise (int channel, float* output);
    virtual void onPrime (int channel) {}

    int dispatchStep (const float* const* input, const float* const* aux, float* const* output, int step);

    // Shared pieces of the stages.
    void shiftInput (int channel, const float* input);
    void analyseFrame (int channel);
    void computeMagnitudePhase (int channel);
    void pickPeaks();
    void propagatePeakPhases (int channel);
    // Propagates the peaks' phases and turns every processed bin of the channel's spectrum with
    // its peak into the synthesis buffer (silence without peaks); on channel 0 a frame analysed
    // in this cycle first goes through analyseTransients. Returns whether there were peaks.
    bool rotateSpectrum (int channel);
    virtual void analyseTransients() { detectTransients(); }
    void storeReferencePhases();
    void clearUnprocessedBins();
    void inverseAndOverlapAdd (int channel, const float* spectrum);
    void emitOutput (int channel, float* output);
    void computeExpectedAdvance();
    void designHammingPower (float* window, int exponent) const;
    bool frameAnalysedThisCycle() const { return m_previousStage < 3; }
    // Whether the frame now in synthesis was analysed in this cycle, not repeated.
    bool m_freshFrame = false;

    // Sizes.
    int m_frameSize = 0;    // N
    int m_halfFrame = 0;    // N / 2
    int m_fftSize = 0;      // F
    int m_numBins = 0;      // K, processed bins
    int m_numChannels = 0;  // C
    int m_analysisHop = 0;  // Ha
    int m_synthesisHop = 0; // Hs
    int m_frameCount = 0;
    int m_numPeaks = 0;
    int m_stage = 0;
    int m_previousStage = 0;
    float m_alphaCurrent = 0.0f;
    float m_alphaNext = 0.0f;
    bool m_perBinMode = false;
    bool m_parametersApplied = false;

    // Per channel.
    CTBuffer<float> m_inputFrame;     // N used
    CTBuffer<float> m_spectrum;       // F packed, scaled by 1 / F
    CTBuffer<float> m_magnitude;      // F/2 + 1
    CTBuffer<float> m_analysisPhase;  // F/2 + 1, the previous frame's between frames
    CTBuffer<float> m_synthesisPhase; // F/2 + 1, the phases last emitted
    CTBuffer<float> m_overlapAdd;     // N used

    // Shared.
    CTBuffer<float> m_analysisWindow;
    CTBuffer<float> m_synthesisWindow;
    CTBuffer<float> m_normalisation;
    CTBuffer<float> m_cosTable;
    CTBuffer<float> m_expectedAdvance; // E[k] = 2 pi k Ha / F
    CTBuffer<float> m_omega;           // instantaneous phase advance, channel 0
    CTBuffer<float> m_magnitudeHistory;
    CTBuffer<float> m_fftBuffer;
    CTBuffer<float> m_synthesisBuffer;
    CTBuffer<float> m_phaseScratch;
    CTBuffer<float> m_referenceAnalysisPhase;
    CTBuffer<float> m_referenceSynthesisPhase;
    CTBuffer<int> m_peaks;   // peak bins, ascending, 0 after the last
    CTBuffer<int> m_binMap;  // instantaneous-frequency bin, then the bin's peak
    CTBuffer<int> m_scratch; // peak candidates
    CTBuffer<float> m_peakPhase;
    CTBuffer<float> m_peakRotation;
    CTBuffer<float> m_peakSin;
    CTBuffer<float> m_peakCos;
    CTBuffer<float> m_flux;
    CTBuffer<float> m_binRotation; // at peak bins
    CTBuffer<float> m_binCos;
    CTBuffer<float> m_binSin;
    CTBuffer<OstTransientState_t> m_state;
    CScopedPtr<CFFT> m_fft;

    // Peak-picking variations of the extended vocoder.
    bool m_widenLowCandidates = false;                      // bins i0 .. 2 i0 - 1 accept d(k-1) >= 0
    const OstTransientState_t* m_candidateStates = nullptr; // states 2 and 3 force a candidate
    int m_assignBacktrack = 1;

private:
    void designWindows (float stretch);
    void computeNormalisation();
    void detectTransients();

    int m_designedExponent = 0; // exponent of the analysis window, 0 before the first design
};
