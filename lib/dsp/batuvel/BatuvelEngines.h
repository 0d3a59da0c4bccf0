#pragma once

// The two engines behind CBatuvel_If. Both run the song through an onset detector and, at the end
// of the input, a hypothesis tracker: first to learn its tempo hypotheses (the stored
// pre-analysis), then in trackBeats to emit the beats.
//
// CBatuvel (engine 0): tempo from the loop finder over the 24 s after the first onset, reconciled
// with the tracked beats' tempi; always 8 pulses per bar; one beat list.
// CBatuvel3 (engine 1): bars from downbeat analysis in windows of the given length over the whole
// song; beats per bar and downbeat from the tracked beats; a second beat list holding a
// constant-tempo grid fitted to the tracked beats.

#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/BeatTrack.h>
#include <dsp/batuvel/Downbeat.h>
#include <dsp/batuvel/OnsetTracking.h>

#include <exception>
#include <thread>

class CBatuvelEngineBase : public CBatuvel_If, public ostBatuvel::OstfAllocated
{
public:
    virtual ~CBatuvelEngineBase();

    bool isTempoEstimateReady() const override = 0;
    float getTempo() const override { return m_tempo; }
    int getResult (CBatuvelResultIf* result, int track) const override;
    int getPreAnalysisResult (const BeatMark** marks, int* numMarks, const TempoHypothesis** hypotheses,
                              int* numHypotheses, std::int32_t* exponent, int* downbeatPosition,
                              int* barLength) override;
    int setTempo (float tempo) override;
    int trackBeats (float sharpness, int anchor, bool useAnchor, bool adaptiveSmoothing) override;
    // Reaches the hypothesis tracker's passes: analyse and trackBeats return kStopped once requested.
    void setStopRequest (ostf::StopRequest request) override;

    bool isAnalysed() const { return m_analysed; }
    int getSampleRate() const { return m_sampleRate; }
    int getNumOnsets() const { return m_detector->getNumOnsets(); }

protected:
    CBatuvelEngineBase (int sampleRate, int channels, int anchorForRestart, bool snapOnTrack,
                        int numBeatLists);

    // The restart of every second pass; anchor as given, snap as the engine tracks.
    void restartTracker (float sharpness, int anchor);
    void buildTrackerIfMissing();
    void learn (float tempo);
    void clearBeatLists();
    void storeHypotheses (const TempoHypothesis* hypotheses, float sharpness);
    // The tempo histogram of the tracked beats (bin width, window width).
    float histogramTempo (const CBeatMarks& beats, float binWidth, float windowWidth) const;
    virtual void afterTracking() {}
    virtual int anchorForTracking (int anchor, bool* useAnchor) { return anchor; }

    int m_sampleRate;
    int m_channels;
    float m_tempo = 0.0f;
    float m_sharpnessSetting = 1.0f;
    TempoHypothesis m_stored[CBeatTrackIf::kNumHypotheses];
    float m_storedSharpness = 1.0f;
    bool m_analysed = false;
    int m_restartAnchor;
    bool m_snapOnTrack;
    int m_numBeatLists;
    COnsetTrackingIntern* m_detector = nullptr;
    CBeatMarks* m_beats[2] = {};
    CBeatTrack* m_tracker = nullptr;
    bool m_outsideDetector = false;
    ostf::StopRequest m_stop;
};

class CBatuvel : public CBatuvelEngineBase
{
public:
    static constexpr int kBufferSeconds = 24;

    CBatuvel (int sampleRate, int channels);
    ~CBatuvel() override;

    int reset() override;
    int process (const float* const* channels, int frames) override;
    int analyse (bool useTempoEstimate) override;
    bool isTempoEstimateReady() const override;
    float estimateTempo() override;
    int setPreAnalysisResult (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                              int numHypotheses, std::int32_t exponent, int downbeatPosition,
                              int barLength) override;
    int getNumBeats (int track) const override;
    float getAverageTempo (int track) const override;
    int getBeatsPerBar (int) const override { return 8; }
    int getDownbeatIndex (int beatsPerBar, int track) const override;
    int getBeat (Beat* beat, int index, int track) const override;
    void setPreferFourBeatBars (bool) override {}

    int getBufferedSamples() const { return m_buffered; }
    // The tempo of the most common pulse period among beats tracked with fixed settings.
    float measureBeatTempo();

private:
    // The body of analyse; a stop request leaves it with ostf::Stopped.
    int analyseSong (bool useTempoEstimate);
    void append (const float* const* channels, int offset, int frames);
    float loopTempo();

    CTBuffer<float> m_buffer;
    int m_capacity;
    int m_buffered = 0;
    long long m_dropped = 0;
    bool m_trimmed = false;
};

class CBatuvel3 : public CBatuvelEngineBase
{
public:
    CBatuvel3 (int sampleRate, int channels, float windowSeconds);
    ~CBatuvel3() override;

    int reset() override;
    int process (const float* const* channels, int frames) override;
    int analyse (bool useTempoEstimate) override;
    bool isTempoEstimateReady() const override { return getBestWindow().barLength > 0; }
    float getTempo() const override;
    float estimateTempo() override;
    int getPreAnalysisResult (const BeatMark** marks, int* numMarks, const TempoHypothesis** hypotheses,
                              int* numHypotheses, std::int32_t* exponent, int* downbeatPosition,
                              int* barLength) override;
    int setPreAnalysisResult (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                              int numHypotheses, std::int32_t exponent, int downbeatPosition,
                              int barLength) override;
    int getNumBeats (int track) const override;
    float getAverageTempo (int track) const override;
    int getBeatsPerBar (int track) const override;
    int getDownbeatIndex (int beatsPerBar, int track) const override;
    int getBeat (Beat* beat, int index, int track) const override;
    void setPreferFourBeatBars (bool prefer) override { m_preferFour = prefer; }

    /**
        Whether the analysis lends work to other threads while it is fed: each completed window's
        downbeat analysis (a burst of about a tenth of the window's audio time on a core) runs on a
        thread of its own instead of inside the process() call that completes it, and the onset
        detector shares its spectra with a helper thread. The results are the same to the bit either
        way: the window's onsets are taken at the same block, the onsets are detected in frame order,
        and the windows' results are compared in order. On by default; off, the calling thread does
        everything. Throws std::bad_alloc or std::system_error when a helper cannot be made.
    */
    void setConcurrentAnalysis (bool concurrent);

    const DownbeatResult& getBestWindow() const;
    int getDownbeatPosition() const { return m_downbeatPosition; }
    int getWindowsAnalysed() const { return m_windows; }
    float getGridTempo() const { return m_gridTempo; }

private:
    // The body of analyse; a stop request leaves it with ostf::Stopped.
    int analyseSong (bool useTempoEstimate);
    void append (const float* const* channels, int offset, int frames);
    void analyseWindow (int length, bool concurrently);
    bool runDownbeat (const float* window, int length, DownbeatResult& result);
    void takeWindowResult (DownbeatResult result);
    /** Waits for the window analysis in flight, if any, and takes its result (or rethrows its failure). */
    void completeWindowAnalysis() const;
    /** Waits for the window analysis in flight, if any, and drops its result. */
    void abandonWindowAnalysis() noexcept;
    int nearestBeat (const CBeatMarks& beats, int position) const;
    void fitGrid();
    // The grid's phase search tries one offset per sample of a pulse (some 10000), each over every beat.
    static constexpr int kOffsetsBetweenStopLooks = 256;
    void afterTracking() override { fitGrid(); }
    int anchorForTracking (int anchor, bool* useAnchor) override;
    const CBeatMarks& list (int track) const { return *m_beats[track == 1 ? 1 : 0]; }

    float m_windowSeconds;
    int m_windowLength;  // samples
    int m_windowAdvance; // samples between window starts
    CTBuffer<float> m_buffer;
    int m_capacity;
    int m_buffered = 0;
    int m_windowOffset = 0;
    int m_downbeatPosition = 0;
    int m_windows = 0;
    bool m_tracked = false;
    bool m_preferFour = false;
    float m_gridTempo = 0.0f;
    CDownbeat* m_downbeat = nullptr;
    DownbeatResult m_best;

    // The window analysis in flight. It owns m_downbeat and reads m_window (a copy, so the buffer
    // moves on) until it is joined; m_best is only written on the feeding thread, at the join.
    // Mutable: the const readers of the best window complete the analysis first.
    struct PendingWindow
    {
        std::thread thread;
        DownbeatResult result;
        bool analysed = false;
        std::exception_ptr failure;
    };
    bool m_concurrentWindows = true;
    CTBuffer<float> m_window;
    mutable PendingWindow m_pending;
};
