#pragma once

// Per-beat features of the downbeat analysis.
//
// CBassIntensity: RMS level of the channel mean after a 100 Hz second-order Butterworth low-pass,
// over the window of W samples that follows each beat, written into the caller's array.
//
// CChroma: 12-bin chroma (C ... B over the octaves 3 to 8) of the audio fed since the previous
// request, built only from spectral peaks whose phase advance confirms their frequency.
//
// Both take non-interleaved blocks of any channel count and length (long blocks are taken in
// pieces), average the channels and keep their state across blocks. Everything is allocated at
// creation. Status codes: 0, 1000001 (creation failed), 5000003 (bad argument).

#include <dsp/batuvel/BatuvelCommon.h>
#include <dsp/vector/AnalysisBuffers.h>

class CParametricEqIf;
class CostfFFT_If;

class CBassIntensity : public ostBatuvel::OstfAllocated
{
public:
    static constexpr int kMaxBlock = 32768; // frames filtered at once

    static int createInstance (CBassIntensity*& out, int sampleRate, int channels, float cutoff,
                               float windowSeconds);
    static int destroyInstance (CBassIntensity*& instance);
    ~CBassIntensity();

    // Negative length or start: 5000003. The first beat index becomes the next beat to report.
    int setRange (int length, int start, int firstBeatIndex);
    // positions: beatCount ascending sample positions; output[k - firstBeatIndex] receives the value
    // of beat k, for indices below outputCapacity.
    int setBeats (const int* positions, int beatCount, float* output, int outputCapacity);
    int process (const float* const* channels, int frames);
    void reset();

    int getWindowLength() const { return m_window; }
    int getPrimingLength() const { return m_window / 2; }
    bool isPrimed() const { return m_primed; }

private:
    CBassIntensity (int sampleRate, int channels, float cutoff, float windowSeconds);
    int processPiece (const float* const* channels, int offset, int frames);
    float sampleAt (long long index);

    int m_sampleRate;
    int m_channels;
    int m_window;
    long long m_steps = 0;    // window steps done since priming
    long long m_gathered = 0; // samples of the range seen so far
    int m_rangeLength = 0;
    int m_rangeStart = 0;
    int m_firstBeat = 0;
    int m_nextBeat = 0;
    bool m_primed = false;
    double m_energy = 0.0;
    CTBuffer<float> m_mono;
    float* m_output = nullptr;
    int m_outputCapacity = 0;
    const int* m_positions = nullptr;
    int m_numBeats = 0;
    CParametricEqIf* m_eq = nullptr;
    CRingBuffer m_ring; // samples of the range by index, modulo its length
};

class CChroma : public ostBatuvel::OstfAllocated
{
public:
    static int createInstance (CChroma*& out, int sampleRate, int channels);
    static int destroyInstance (CChroma*& instance);
    ~CChroma();

    int process (const float* const* channels, int frames);
    // The chroma of everything fed since the last call; the previous vector again when no frame
    // was completed since (the samples then stay for the next call).
    int getChroma (float* destination);
    void reset();

    int getFftSize() const { return m_fftSize; }
    int getHop() const { return m_hop; }
    int getRingLength() const { return m_ring.getLength(); }
    int getFrameCount() const { return m_frames; }

    // (lo, hi) bins of pitch class k in octave o, both inclusive, for FFT size n at rate fs.
    static void bandOf (int octave, int pitchClass, int n, int fs, int* lo, int* hi);

private:
    CChroma (int sampleRate, int channels);
    void analyseFrame();
    void resetAccumulation();

    int m_sampleRate;
    int m_channels;
    int m_fftSize;
    int m_hop;
    int m_frames = 0;
    float m_lastChroma[12] = {};
    CTBuffer<float> m_frame; // one channel of kFrameCapacity floats
    CTBuffer<float> m_work;  // magnitudes, accumulated peaks, phases, previous phases
    CTBuffer<float> m_mono;  // mixing scratch
    CRingBuffer m_ring;
    CostfFFT_If* m_fft = nullptr;
};
