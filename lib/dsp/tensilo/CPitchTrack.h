#pragma once

// Frame-by-frame fundamental-frequency estimate of a mono stream with a voicing value. The
// input is converted to a fixed internal rate of 11025 Hz (so the cost does not depend on the
// input rate), band-limited to 4000 Hz, and analysed in frames of 1024 samples by a spectral
// autocorrelation, a three-harmonic product and a nine-harmonic sieve with octave correction.

#include <dsp/tensilo/CEQ.h>
#include <dsp/tensilo/CFFT.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

class CResampleBase;

struct PitchTrackResult
{
    float frequency = 0.0f;   // Hz; 0 when nothing was found
    float harmonicity = 0.0f; // dB; 0 when unvoiced
    float level = 0.0f;       // RMS of the frame
    float levelChange = 0.0f; // relative to the previous frame
    float flatness = 0.0f;    // width of the winning peak; higher is less certain
};

// Decimation, rate conversion to the internal rate and the two filter sections.
class CPTPreProcess : public COstfAllocated
{
public:
    static constexpr float kInternalRate = 11025.0f;
    // Largest number of input samples one call takes.
    static constexpr int kMaxInput = 16384;

    // sampleRate R (at least 8000), decimation D >= 1. 0, 1000001 for memory, 5000003 for D < 1.
    static int createInstance (CPTPreProcess*& out, float sampleRate, int decimation);
    static int destroyInstance (CPTPreProcess*& p);

    virtual ~CPTPreProcess();

    CPTPreProcess (const CPTPreProcess&) = delete;
    CPTPreProcess& operator= (const CPTPreProcess&) = delete;

    // Converts up to kMaxInput samples; writes the samples at the internal rate to out (at least
    // getMaxOutput() floats) and returns their count.
    int process (const float* in, int count, float* out);
    // Input samples the next call needs to yield at least `outputCount` samples.
    int getInputNeeded (int outputCount) const;
    int getMaxOutput() const { return m_maxOutput; }
    void reset();

private:
    CPTPreProcess (float sampleRate, int decimation);
    int init();

    float m_sampleRate;
    float m_decimatedRate;
    int m_decimation;
    int m_pending = 0; // input samples of an incomplete decimation group
    float m_pendingSum = 0.0f;
    int m_maxOutput = 0;
    CTBuffer<float> m_decimated;
    CResampleBase* m_resampler = nullptr;
    oLonvar::CEqIf* m_lowPass = nullptr;
    oLonvar::CEqIf* m_highPass = nullptr;
};

// Pitch analysis of one frame at the internal rate.
class CPTAnalysisNew : public COstfAllocated
{
public:
    // rate 11025, FFT size F (power of two, at least 4 L), frame length L.
    static int createInstance (CPTAnalysisNew*& out, float rate, int fftSize, int frameLength);
    static int destroyInstance (CPTAnalysisNew*& p);

    virtual ~CPTAnalysisNew();

    CPTAnalysisNew (const CPTAnalysisNew&) = delete;
    CPTAnalysisNew& operator= (const CPTAnalysisNew&) = delete;

    // frame: L samples, windowed in place. result: in the previous output record, out the new one.
    void analyse (float* frame, PitchTrackResult& result);
    void reset();

    void setHighVoicingThreshold (float db) { m_highThreshold = db; }
    float getHighVoicingThreshold() const { return m_highThreshold; }

private:
    CPTAnalysisNew (float rate, int fftSize, int frameLength);
    int init();
    float refine (int bin) const;

    static constexpr int kHistory = 11;

    float m_rate;
    int m_F;
    int m_L;
    int m_octaveFloorBin; // below it the sieve candidate is never taken as the octave
    int m_sieveStartBin;
    int m_b25; // 25 Hz
    float m_level = 0.0f;
    float m_previousLevel = 0.0f;
    int m_candidates[3] = {};
    float m_previousFrequency = 0.0f;
    float m_history[kHistory] = {};
    bool m_octaveCorrected = false;
    float m_highThreshold = 0.0f;

    // Rows of F floats: magnitudes, sieve, combined function, harmonic product, work.
    enum Row
    {
        kMagnitude,
        kSieve,
        kCombined,
        kProduct,
        kWork,
        kNumRows
    };
    CTBuffer<float> m_rows;
    CTBuffer<float> m_window;
    CFFT m_fft;
    CFFT m_fftCorrelation;
};

class CPitchTrack : public COstfAllocated
{
public:
    static constexpr int kFrameLength = 1024;
    static constexpr int kRingSize = 16384;
    static constexpr int kMaxInput = 16384;

    // sampleRate below 8000 -> 5000004; decimation below 1 or a variant other than 0 (4096-point
    // FFT, hop 256) or 1 (8192-point FFT, hop 128) -> 5000003; memory -> 1000001.
    static int createInstance (CPitchTrack*& out, float sampleRate, int decimation, int variant);
    // 5000003 for null; otherwise destroys the tracker and clears the pointer.
    static int destroyInstance (CPitchTrack*& p);

    virtual ~CPitchTrack();

    CPitchTrack (const CPitchTrack&) = delete;
    CPitchTrack& operator= (const CPitchTrack&) = delete;

    // Takes up to kMaxInput samples; analyses every frame that completes and leaves the last
    // result in `result` (unchanged when none completed). 0, or 5000003 for too many samples.
    int process (const float* samples, int count, PitchTrackResult* result);
    // Input samples that complete the next hop at the internal rate.
    int getHopInInputSamples() const;
    void reset();

    float getMaxLevel() const { return m_maxLevel; }
    void setHighVoicingThreshold (float db) { m_analysis->setHighVoicingThreshold (db); }
    float getHighVoicingThreshold() const { return m_analysis->getHighVoicingThreshold(); }
    int getFftSize() const { return m_fftSize; }
    int getHop() const { return m_hop; }

private:
    CPitchTrack (float sampleRate, int decimation, int fftSize, int hop);
    int init();
    void primeRing();

    float m_sampleRate;
    int m_decimation;
    int m_fftSize;
    int m_hop;
    float m_maxLevel = 0.0f;
    PitchTrackResult m_result;
    CRingBuffer m_ring;
    CTBuffer<float> m_frame;
    CTBuffer<float> m_converted; // pre-processed samples of one call
    CPTPreProcess* m_preProcess = nullptr;
    CPTAnalysisNew* m_analysis = nullptr;
};
