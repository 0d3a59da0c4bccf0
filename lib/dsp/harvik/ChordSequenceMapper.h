#pragma once

// Turns a 24-value chromagram (treble chroma, then bass chroma) into chord segments: a hidden
// Markov model over the chord templates of a vocabulary, with an optional key prior in the
// emissions and, when beats are given, chord changes allowed only on beat frames.

#include <dsp/harvik/ChordTemplates.h>
#include <dsp/harvik/HarvikGlobals.h>
#include <dsp/harvik/Viterbi.h>
#include <dsp/vector/AnalysisBuffers.h>

#include <memory>
#include <vector>

class HarvikDictionary;
class HarvikResult;

class Chromagram2ChordSequenceMapper
{
public:
    static constexpr int trebleOffset = 0;
    static constexpr int bassOffset = 12;
    static constexpr int observationLength = 24;

    // mode 0: major and minor triads; 1: triads, sixths and sevenths; 2: the dictionary (which
    // must hold the no chord). Throws std::invalid_argument for a dictionary chord outside the
    // index tables and std::bad_alloc.
    Chromagram2ChordSequenceMapper (int numFrames, int mode, const HarvikDictionary* dictionary);
    virtual ~Chromagram2ChordSequenceMapper();

    Chromagram2ChordSequenceMapper (const Chromagram2ChordSequenceMapper&) = delete;
    Chromagram2ChordSequenceMapper& operator= (const Chromagram2ChordSequenceMapper&) = delete;

    // beatTimes: beat times in seconds, or null for no beat result.
    void decode (const CTimeSeries<float>& chromagram, int trebleOffsetIn, int bassOffsetIn,
                 float trebleWeight, const std::vector<float>* beatTimes, HarvikGlobals::Key key,
                 float keyWeight);
    // The same decode in two steps: what the chromagram and the key decide (the frame times and every
    // emission), then the beats, as often as wanted.
    void prepare (const CTimeSeries<float>& chromagram, int trebleOffsetIn, int bassOffsetIn,
                  float trebleWeight, HarvikGlobals::Key key, float keyWeight);
    void decodePrepared (const std::vector<float>* beatTimes);
    // Looked at by prepare and decode as they go through the frames (they throw ostf::Stopped).
    void setStopRequest (ostf::StopRequest request) { decoder->setStopRequest (request); }
    // Appends the segments (joined when merge is set) and their alternatives to result.
    void getResult (HarvikResult& result, bool merge) const;

    int getNumStates() const { return templates.getNumChords(); }
    int getNumFrames() const { return decoder->getNumFrames(); }
    void getStateProbabilities (float* const* out) const { decoder->getStateProbabilities (out); }
    const Harvik::ChordTemplateSet& getTemplates() const { return templates; }
    std::vector<int> getFrameBeats() const { return frameBeats; }

    // Mappers live in the vector library's memory like the decoder they own.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

    class Obs2Emission;
    class StateTransition;

private:
    struct ViterbiDeleter
    {
        void operator() (Viterbi* v) const { delete v; }
    };

    void setBeatGrid (const std::vector<float>& beatTimes);
    std::vector<Viterbi::Segment> mergeSegments (const std::vector<Viterbi::Segment>& segments) const;
    void addChordEntry (HarvikResult& result, const Viterbi::Segment& segment, float time) const;
    // chords: the engine's chord of every state.
    void addAlternatives (HarvikResult& result, const Viterbi::Segment& segment, float time,
                          const std::vector<HarvikGlobals::Chord>& chords) const;

    std::vector<float> frameTimes;
    std::vector<float> beats;
    bool hasBeats = false;
    std::vector<int> beatFrames;
    std::vector<int> frameBeats;
    Harvik::ChordTemplateSet templates;
    std::unique_ptr<Viterbi, ViterbiDeleter> decoder;
};

class Chromagram2ChordSequenceMapper::Obs2Emission : public Viterbi::Obs2Emission
{
public:
    static constexpr float noChordFactor = 0.7f;
    static constexpr float keyWeightThreshold = 0.0001f;

    Obs2Emission (const Harvik::ChordTemplateSet& templates, int trebleOffset, int bassOffset,
                  float trebleWeight, const HarvikGlobals::Key& key, float keyWeight);

    float getEmission (int state, int frame, const float* observation) override;
    void getEmissions (int frame, const float* observation, float* out, int numStates) override;
    float getKeyPrior (int state) const { return keyPrior[static_cast<size_t> (state)]; }

private:
    // What depends on the observation alone, for the frame's observation x.
    void takeObservation (const float* x);
    float emissionOf (int state, const float* x) const;

    const Harvik::ChordTemplateSet& templates;
    int trebleOffset;
    int bassOffset;
    float trebleWeight;
    HarvikGlobals::Key key;
    float keyWeight;
    std::vector<float> keyPrior;
    // The decoder asks for every state of one observation in turn; what depends on the observation
    // alone is kept while the same values come in.
    float lastObservation[observationLength] = {};
    bool haveLastObservation = false;
    float lastTotal = 0.0f;
    float lastNorm = 0.0f;
};

class Chromagram2ChordSequenceMapper::StateTransition : public Viterbi::StateTransition
{
public:
    // Self-transition weight against 1 for each other state.
    static constexpr float stayWeight = 23.29f;

    StateTransition (int numStates, const std::vector<int>& beatFrames);

    float getTransition (int fromState, int toState, int frame) override;
    FrameRule getFrameRule (int frame) override;
    bool isBeatFrame (int frame);

private:
    int numStates;
    float stay = 0.0f;
    float move = 0.0f;
    CTBuffer<float> matrix;
    const std::vector<int>& beatFrames;
    int beatCursor = 0;
    int currentBeatFrame = 0;
};
