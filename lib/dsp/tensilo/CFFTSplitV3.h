#pragma once

// Splits a multichannel stream into the full band (optionally with its formants shifted) and
// the band above a split frequency, by a short-time Fourier transform at half-frame overlap
// with a sine window for analysis and synthesis. Both outputs lag the input by one hop.

#include <dsp/tensilo/CFFT.h>
#include <dsp/tensilo/CSpectralEnvelopeV3.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

class CFFTSplitV3 : public COstfAllocated
{
public:
    static constexpr int kMaxChannels = 48;

    // sampleRate below 8000 -> 5000004; numChannels outside 1 ... 48 -> 5000005; N not a power
    // of two of at least 16 -> 5000003; memory lacking -> 1000001; else 0. bufferLength 0
    // takes 32 N; a length below N is raised to N.
    static int create (CFFTSplitV3*& out, float sampleRate, int numChannels, float splitFrequency, int N,
                       int bufferLength);
    // 5000003 for null; otherwise deletes the splitter and clears the pointer.
    static int destroy (CFFTSplitV3*& p);

    virtual ~CFFTSplitV3();

    CFFTSplitV3 (const CFFTSplitV3&) = delete;
    CFFTSplitV3& operator= (const CFFTSplitV3&) = delete;

    // Appends numFrames frames of every channel (a null input appends one hop of silence) and
    // writes the frames that became complete to fullOut and upperOut (each channel's output
    // must hold numFrames + N / 2 frames). Returns their count, a multiple of the hop. offset
    // is reserved and must be 0.
    int process (const float* const* input, float** fullOut, float** upperOut, int numFrames, float offset);

    void reset();
    void setEnvelopeOrder (int order);
    void setFormantFactor (float factor) { m_formantFactor = factor; }
    float getFormantFactor() const { return m_formantFactor; }

    // The delay of both outputs, in frames.
    int getHop() const { return m_hop; }
    int getSplitBin() const { return m_splitBin; }
    int getEnvelopeOrder() const { return m_envelopeEstimator->getOrder(); }
    int getProtectedBins() const { return m_protectedBins; }
    int getBufferLength() const { return m_bufferLength; }

private:
    CFFTSplitV3 (float sampleRate, int numChannels, float splitFrequency, int N, int bufferLength);
    int init();
    void setEstimatorOrder (int order);
    void processFrame (int channel, const float* frame);

    float m_sampleRate;
    float m_splitFrequency;
    float m_formantFactor = 1.0f;
    float m_channelSplitBin[kMaxChannels] = {};
    int m_numChannels;
    int m_inputFill;
    int m_outputFill;
    int m_bufferLength;
    int m_N;
    int m_hop;
    int m_splitBin;
    int m_protectedBins = 0;
    int m_layout = 0;

    CTBuffer<float> m_input;
    CTBuffer<float> m_fullOut;
    CTBuffer<float> m_upperOut;
    // Rows of N floats: frame work buffer, packed spectrum, envelope, window, magnitudes.
    enum Row
    {
        kWork,
        kSpectrum,
        kEnvelope,
        kWindow,
        kMagnitudes,
        kNumRows
    };
    CTBuffer<float> m_scratch;
    CFFT m_fft;
    CSpectralEnvelopeV3* m_envelopeEstimator = nullptr;
};
