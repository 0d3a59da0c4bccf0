#pragma once

// Loop finder: the dominant repetition period of a stretch of audio, and from it a tempo, a loop
// start and a loop length. The spectrum is split into up to three bands (bass, 800 - 2200 Hz,
// 4 - 15 kHz); each band's onset-strength curve (COnset) is scored by how periodic its
// autocorrelation is, and the most periodic band gives period, phase and tempo. Everything is
// allocated at construction; findLoop allocates nothing.

#include <dsp/batuvel/BatuvelCommon.h>
#include <dsp/vector/AnalysisBuffers.h>

class CostfFFT_If;

int nextPowerOfTwo (int a);
// Halved while above 180, doubled while below 50; 0 for a tempo not above 0.
float foldLoopTempo (float tempo);
void makeHannWindow (float* values, int n);

class COnset : public ostBatuvel::OstfAllocated
{
public:
    // band: 0 bass, 1 middle, 2 and above treble; binWidth in Hz; frames: curve length F.
    COnset (int band, float binWidth, int frameSize, int frames);
    ~COnset();
    COnset (const COnset&) = delete;
    COnset& operator= (const COnset&) = delete;

    // Onset strength of frame i from the band's bins of a magnitude spectrum.
    float addFrame (const float* spectrum, int i);
    // Periodicity ratio of the curve's autocorrelation; also finds the period (frames).
    float measurePeriodicity (const float* curve);
    // The second half of measurePeriodicity on an autocorrelation already in place.
    float periodicityRatio();
    // Phase (frames) of the curve folded with the period; the previous phase without a period.
    int findPhase (const float* curve);
    // Converts phase and period to samples; returns the loop length in samples.
    int toSamples (int sampleCount, int hop);
    int getPeriod() const { return m_period < -1 ? -1 : m_period; }
    int getPhase() const { return m_phase; }
    int getBestLag() const { return m_bestLag; }
    int getFftSize() const { return m_fftSize; }
    int getFirstBin() const { return m_firstBin; }
    int getLastBin() const { return m_lastBin; }
    float getRatio() const { return m_ratio; }
    // Divides the first two thirds of the autocorrelation by the falling ramp of its overlap and
    // the rest by the ramp's value there.
    void unbiasAutocorrelation();

private:
    void autocorrelate (const float* curve);
    int findPeaks (const float* values, int count);
    float scorePeriod (int numPeaks);

    int m_firstBin = 0;
    int m_lastBin = 0;
    int m_bins = 0;
    int m_frames = 0;
    int m_bestLag = -1;
    int m_period = 0;
    int m_phase = 0;
    int m_fftSize = 0;
    float m_ratio = 1.0f;
    int m_latticeCount = 0;
    CTBuffer<float> m_spectra;    // four rows of band spectra
    int m_newest = 0;             // row of the current spectrum
    CTBuffer<float> m_buffer;     // autocorrelation work, fftSize floats
    CTBuffer<float> m_peakValues; // F
    CTBuffer<int> m_peakLags;     // F
    CTBuffer<int> m_latticeLags;  // F
    CTBuffer<float> m_folded;     // F
    CostfFFT_If* m_fft = nullptr;
};

class CDaLoopa : public ostBatuvel::OstfAllocated
{
public:
    static constexpr int kSpectraPerBand = 4;

    CDaLoopa (int bandCount, int frameSize, int hop, int sampleCount, int sampleRate);
    ~CDaLoopa();
    CDaLoopa (const CDaLoopa&) = delete;
    CDaLoopa& operator= (const CDaLoopa&) = delete;

    // Analyses sampleCount samples; samples must hold at least (F - 1) * hop + frameSize values.
    void findLoop (const float* samples);
    // The tempo folded into 50 ... 180 (0 when not positive), stored back.
    float getLoopTempo();
    int getLoopStart() const { return m_loopStart; }
    int getLoopLength() const { return m_loopLength; }
    int getNumBands() const { return m_numBands; }
    int getNumFrames() const { return m_frames; }
    float getBinWidth() const { return m_binWidth; }
    const COnset* getBand (int b) const { return m_bands[b]; }

private:
    static constexpr int kMaxBands = 3;

    int m_numBands = 0;
    int m_frameSize;
    int m_half;
    int m_hop;
    int m_sampleCount;
    int m_frames = 0;
    int m_loopStart = 0;
    int m_loopLength = 0;
    int m_sampleRate;
    float m_binWidth;
    float m_tempo = 0.0f;
    COnset* m_bands[kMaxBands] = {};
    CTBuffer<float> m_curves; // one row of F values per band
    float m_scores[kMaxBands] = {};
    CTBuffer<float> m_frame; // frame, then its spectrum
    CTBuffer<float> m_window;
    CostfFFT_If* m_fft = nullptr;
};

// 0 always; the loop finder is empty when it could not be built.
int createLoopFinder (CDaLoopa*& out, int bandCount, int frameSize, int hop, int sampleCount, int sampleRate);
int deleteLoopFinder (CDaLoopa*& loopFinder);
