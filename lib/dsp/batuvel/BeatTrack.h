#pragma once

// Multiple-hypothesis beat tracker. Seven tempo hypotheses, each looking a different number of
// pulses ahead (factors 4, 2, 1, 0.5, 6, 3, 1.5 of the base period), are scored against the
// onset list; the best one steers the common phase and period. The tracker follows eighth-note
// pulses: its tempo T is in quarter notes per minute and the base period is 30 * rate / T
// samples.
//
// A first pass (learnHypotheses) adapts the hypotheses to the song; their records are kept and
// every later pass (restart ... trackBackward, trackForward) starts from them. The tracker reads
// the onset list and writes the beat list; it owns neither.

#include <dsp/vector/StopRequest.h>
#include <dsp/batuvel/BeatMarks.h>

#include <cstdint>

// 36 bytes, nine 32-bit words, stored as part of the pre-analysis.
struct TempoHypothesis
{
    std::int32_t lastOnset = 0; // onset last matched
    float position = 0.0f;      // current beat of this hypothesis (samples)
    float period = 0.0f;        // factor * base period
    float next = 0.0f;          // next expected position: position +/- period
    float factor = 1.0f;
    float inverseFactor = 1.0f;
    float tempo = 0.0f; // quarter notes per minute
    float score = 0.0f; // exponentially smoothed match value
    float match = 0.0f; // match value of the last step
};
static_assert (sizeof (TempoHypothesis) == 36, "stored records rely on the 36-byte layout");

class CBeatTrackIf
{
public:
    static constexpr int kNumHypotheses = 7;

    virtual ~CBeatTrackIf() = default;
    virtual int restartWithSharpness (float tempo, float baseSharpness, const TempoHypothesis* hypotheses,
                                      float sharpness, int anchor) = 0;
    virtual int restart (float tempo, const TempoHypothesis* hypotheses, float sharpness, int anchor,
                         bool snapAnchor) = 0;
    virtual int getHypotheses (const TempoHypothesis** hypotheses, float* sharpness) const = 0;
    virtual int trackForward() = 0;
    virtual int trackBackward() = 0;
    virtual int learnHypotheses() = 0;
    virtual int getDownbeatPhase (int beatsPerBar) const = 0;
    virtual void setStrengthWeight (float weight) = 0;
    virtual void setAdaptiveSmoothing (bool on) = 0;
};

class CBeatTrack : public CBeatTrackIf, public ostBatuvel::OstfAllocated
{
public:
    static constexpr float kFactors[kNumHypotheses] = {4.0f, 2.0f, 1.0f, 0.5f, 6.0f, 3.0f, 1.5f};
    // The smallest match value, so that a matched hypothesis never scores exactly 0.
    static constexpr float kTinyMatch = 5.877e-37f;

    CBeatTrack (CBeatMarks* onsets, CBeatMarks* beats, float tempoHint, int sampleRate);

    CBeatTrack (const CBeatTrack&) = delete;
    CBeatTrack& operator= (const CBeatTrack&) = delete;

    int restartWithSharpness (float tempo, float baseSharpness, const TempoHypothesis* hypotheses,
                              float sharpness, int anchor) override;
    int restart (float tempo, const TempoHypothesis* hypotheses, float sharpness, int anchor,
                 bool snapAnchor) override;
    // Hands out the seven records and the sharpness exponent; returns 7.
    int getHypotheses (const TempoHypothesis** hypotheses, float* sharpness) const override;
    int trackForward() override;
    int trackBackward() override;
    // First call with more than 5 onsets: initialises. Later calls: the learning pass. -1 when
    // the slowest hypothesis already expects its next beat after the last onset.
    int learnHypotheses() override;
    // The phase 0 ... n-1 whose beats sum the most strength x confidence; 0 when n <= 0.
    int getDownbeatPhase (int beatsPerBar) const override;
    void setStrengthWeight (float weight) override { m_strengthWeight = weight; }
    void setAdaptiveSmoothing (bool on) override { m_adaptiveSmoothing = on; }
    // Looked at by the passes every kStepsBetweenStopLooks beats (they throw ostf::Stopped).
    void setStopRequest (ostf::StopRequest request) { m_stop = request; }
    // A long song has some 20000 pulses: a look every 64 costs nothing.
    static constexpr int kStepsBetweenStopLooks = 64;

    float getSharpness() const { return m_sharpness; }
    float getBaseSharpness() const { return m_baseSharpness; }
    bool isStarted() const { return m_started; }
    int getMainIndex() const { return m_main; }
    int getSlowestIndex() const { return m_slowest; }
    const TempoHypothesis& getHypothesis (int i) const { return m_hyp[i]; }
    // Smoothing factor of the scores at the main hypothesis' present tempo.
    float getScoreSmoothing() const;
    // Smoothing weight of the tempo for a hypothesis of tempo T.
    float getTempoSmoothing (float tempo) const;

private:
    enum class Pass
    {
        learn,
        forward,
        backward
    };

    struct Candidate
    {
        int index = -1; // best record, -1 when none
        float delta = 0.0f;
    };

    void initialise();
    void findIndices();
    Candidate score (int start, Pass pass);
    void update (const Candidate& best, Pass pass);
    void step (Pass pass);
    float salience() const;
    float currentStrength() const;
    float mainConfidence() const;
    void loadHypotheses (float tempo, const TempoHypothesis* hypotheses, float sharpness);
    void placeHypotheses (float start);
    int chooseStart (int anchor, bool snapAnchor, bool alwaysKeepPositiveAnchor) const;
    float deriveBaseSharpness (bool snapAnchor, float* integrality) const;
    void setAllPeriods (float basePeriod, bool backward);

    TempoHypothesis m_hyp[kNumHypotheses];
    ostf::StopRequest m_stop;
    float m_sharpness = 1.0f;
    CBeatMarks* m_onsets;
    CBeatMarks* m_beats;
    bool m_started = false;
    bool m_adaptiveSmoothing = true;
    int m_main = 2;
    int m_slowest = 4;
    int m_currentOnset = 0;
    float m_sampleRate;
    float m_tempoHint;
    float m_baseSharpness = 0.1f;
    float m_strengthWeight = 0.0f;
};

int createBeatTrack (CBeatTrack*& out, CBeatMarks* onsets, CBeatMarks* beats, float tempoHint,
                     int sampleRate);
