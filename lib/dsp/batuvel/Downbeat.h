#pragma once

// Downbeat analysis of one window of a song. Given the positions of the song's onset marks (here
// called beats) and the window's audio, it measures per beat a harmonic change (chroma distance
// to the previous beat) and a bass intensity (low-passed RMS after the beat), draws both onto a
// fine grid, and finds from their self-similarity the bar length, from a comb over it the beats
// per bar, and from a phase search the position of a downbeat.
//
// Status codes: 0, 1000001 (no object), 5000002 (an earlier step is missing), 5000003 (bad
// argument, or a range too large for memory), 5000004 (rate below 11025 Hz), 5000005 (no
// channel), 9999999 (the phase search could not run). Work arrays are sized at creation for
// 32768 beats and grid points and grown in setRange when a range needs more.

#include <dsp/batuvel/BeatFeatures.h>
#include <dsp/batuvel/BeatMarks.h>

#include <cstdint>

struct DownbeatResult
{
    std::int32_t barLength = 0; // samples
    float strength = 0.0f;      // height of the winning bar-period peak
    std::int32_t downbeatPosition = 0;
    float confidence = 0.0f; // 0 ... 1
    std::int32_t beatsPerBar = 0;
};
static_assert (sizeof (DownbeatResult) == 20, "five 32-bit fields");

class CDownbeat : public ostBatuvel::OstfAllocated
{
public:
    static constexpr int kWorkLength = 32768;
    static constexpr int kMaxBlock = 32768;
    static constexpr int kInitialBeats = 2048;

    static int createInstance (CDownbeat*& out, int sampleRate, int channels, int reserved);
    static int destroyInstance (CDownbeat*& instance);
    virtual ~CDownbeat();

    int setBeats (const BeatMark* marks, int count);
    int setRange (int startSample, int length);
    int process (const float* const* channels, int frames);
    int analyse();
    int getResult (DownbeatResult* result) const;
    int reset();
    int setBassWeight (float weight);

    // Grid of the present range (valid after setRange).
    float getGridStep() const { return m_gridStep; }
    int getGridLength() const { return m_gridLength; }
    int getMinLag() const { return m_minLag; }
    int getMaxLag() const { return m_maxLag; }
    int getFirstBeat() const { return m_firstBeat; }
    int getLastBeat() const { return m_lastBeat; }
    bool isRangeComplete() const { return m_rangeComplete; }
    // Per-beat features before analyse, grid curves after (index: beat - first beat).
    const float* getHarmonicChange() const { return m_work[kHarmonic]; }
    const float* getBassFeature() const { return m_work[kBass]; }
    int getWorkLength() const { return m_work.getLength(); }

private:
    enum WorkRow
    {
        kCombined = 0,
        kEnhanced = 1,
        kBass = 2,
        kHarmonic = 3,
    };

    CDownbeat (int sampleRate, int channels, int reserved);
    int prepareGrid();
    int ensureWorkLength (int length);
    void renderGrid (float* feature) const;
    void lagSimilarity (const float* curve, float* similarity, bool on) const;
    void finishBeat();

    int m_sampleRate;
    int m_channels;
    int m_reserved;
    float m_bassWeight = 0.5f;

    CTBuffer<int> m_positions;
    int m_numBeats = 0;
    CTBuffer<float> m_work;             // four rows, see WorkRow
    CTBuffer<float> m_similarity;       // chroma, bass
    CTBuffer<float*> m_channelPointers; // the caller's channels, moved to a chunk
    CBassIntensity* m_bass = nullptr;
    CChroma* m_chroma = nullptr;

    int m_rangeStart = 0;
    int m_rangeLength = 0;
    int m_firstBeat = 0;
    int m_lastBeat = -1;
    long long m_position = 0;
    int m_currentBeat = 0;
    long long m_nextBoundary = -1;
    float m_gridStep = 0.0f;
    int m_gridLength = 0;
    int m_minLag = 0;
    int m_maxLag = 0;

    float m_newChroma[12] = {};
    float m_previousChroma[12] = {};

    bool m_beatsPresent = false;
    bool m_rangeSet = false;
    bool m_rangeComplete = false;
    bool m_resultReady = false;
    DownbeatResult m_result;
};
