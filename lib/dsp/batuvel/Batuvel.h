#pragma once

// The beat tracker's public face.
//
// CBatuvel_If turns the decoded audio of a whole song into a tempo, beats (eighth-note pulses,
// with their times and local tempi), a number of pulses per bar and the index of a downbeat. Feed
// the song with process(), end it with analyse() (the first pass: onsets and tempo hypotheses, the
// "pre-analysis"), then trackBeats() (the second pass) and read the beats with getResult(). The
// pre-analysis can be handed out and restored, so later corrections re-run only the second pass.
//
// Tempi are in quarter notes per minute; the pulse period is 30 x rate / tempo samples; beats per
// bar count pulses (8 for 4/4, 6 for 6/8).
//
// Engines: 0 builds CBatuvel (tempo from the loop finder, always 8 pulses per bar), 1 builds
// CBatuvel3 (tempo and bars from downbeat analysis in windows of the given length; the
// application's engine). Status codes: 0, 1000001 (creation failed, or a sample rate below
// 11025 Hz, or no channel), 5000002 (not possible yet), 5000003 (bad argument, unknown engine),
// 5000006 (stopped on request).
//
// One thread at a time; nothing locks. Instances and results are released only through their
// destroyInstance functions.

#include <dsp/vector/StopRequest.h>

#include <cstdint>

struct BeatMark;
struct TempoHypothesis;

class CBatuvelResultIf
{
public:
    static bool createInstance (CBatuvelResultIf*& out);
    // false for an empty reference; otherwise destroys, clears and returns true.
    static bool destroyInstance (CBatuvelResultIf*& result);

    enum Component
    {
        kTime = 0,       // seconds from the start of the song
        kTempo = 1,      // local tempo, quarter notes per minute
        kConfidence = 2, // the confidence float, its four bytes carried unchanged
    };

    // Tempo, downbeat index and beats per bar become 0 and the beats are released.
    virtual bool reset() = 0;
    virtual int getNumBeats() const = 0;
    // 0 for a beat index outside 0 ... count - 1 or a component other than the three above.
    virtual float getBeatValue (int beat, int component) const = 0;
    virtual float getTempo() const = 0;
    virtual int getBeatsPerBar() const = 0;
    virtual int getDownbeatIndex() const = 0;
    // The setters refuse (false, nothing changed): a tempo not above 0, negative counts.
    virtual bool setTempo (float tempo) = 0;
    virtual bool setBeatsPerBar (int beatsPerBar) = 0;
    virtual bool setDownbeatIndex (int index) = 0;
    // A new array of count entries (not cleared) replaces the old one; false for count <= 0.
    virtual bool allocateBeats (int count) = 0;
    // confidence: the bytes of a float, as getBeatValue (i, kConfidence) hands them back.
    virtual bool setBeat (int beat, float time, float tempo, std::int32_t confidence) = 0;
    virtual ~CBatuvelResultIf() = default;
};

class CBatuvel_If
{
public:
    // A beat as the engines hand it out.
    struct Beat
    {
        std::int32_t position = 0;   // samples
        float tempo = 0.0f;          // quarter notes per minute
        std::int32_t confidence = 0; // the bytes of the confidence float
    };

    static int createInstance (CBatuvel_If*& out, int sampleRate, int channels, int engine,
                               float windowSeconds);
    static int destroyInstance (CBatuvel_If*& instance);
    static const char* getVersion();
    static const char* getBuildDate();

    virtual int reset() = 0;
    virtual int process (const float* const* channels, int frames) = 0;
    virtual int analyse (bool useTempoEstimate) = 0;
    virtual bool isTempoEstimateReady() const = 0;
    virtual float estimateTempo() = 0;
    // 5000002 while no pre-analysis is available. The pointers refer to the engine's memory.
    virtual int getPreAnalysisResult (const BeatMark** marks, int* numMarks,
                                      const TempoHypothesis** hypotheses, int* numHypotheses,
                                      std::int32_t* exponent, int* downbeatPosition, int* barLength) = 0;
    virtual int setPreAnalysisResult (const BeatMark* marks, int numMarks, const TempoHypothesis* hypotheses,
                                      int numHypotheses, std::int32_t exponent, int downbeatPosition,
                                      int barLength) = 0;
    virtual float getTempo() const = 0;
    virtual int setTempo (float tempo) = 0;
    virtual int trackBeats (float sharpness, int anchor, bool useAnchor, bool adaptiveSmoothing) = 0;
    virtual int getNumBeats (int track) const = 0;
    virtual float getAverageTempo (int track) const = 0;
    virtual int getBeatsPerBar (int track) const = 0;
    virtual int getDownbeatIndex (int beatsPerBar, int track) const = 0;
    virtual int getBeat (Beat* beat, int index, int track) const = 0;
    virtual void setPreferFourBeatBars (bool prefer) = 0;
    virtual int getResult (CBatuvelResultIf* result, int track) const = 0;
    // Looked at by analyse() and trackBeats() as they go: once requested they return 5000006 (stopped),
    // and the engine holds no result to read until it is analysed again. None by default.
    virtual void setStopRequest (ostf::StopRequest request) { static_cast<void> (request); }

protected:
    ~CBatuvel_If() = default;
};

// The confidence of a beat travels as the four bytes of a float.
std::int32_t batuvelConfidenceBits (float confidence);
float batuvelConfidenceValue (std::int32_t bits);
