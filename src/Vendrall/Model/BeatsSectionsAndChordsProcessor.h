#pragma once

#include <model/ModelObject.h>
#include <model/ModelProperty.h>
#include <ui/async/CancellationToken.h>
#include <ui/async/ParallelBlockProcessor.h>

#include <dsp/batuvel/Batuvel.h>
#include <dsp/harvik/HarvikIf.h>
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/TimeSignature.h>
#include <dsp/stavix/Stavix.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The beat, bar, section and chord analysis of one song, kept with the song's document so that a
    correction of the user (time signature, downbeat, drawn bar, key) is analysed again from the stored
    state instead of the audio.
*/
class BeatsSectionsAndChordsProcessor
{
public:
    class Impl;
    using BlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

    /** A section's class number (sections of one class sound alike) and its display label. */
    struct SectionLabel
    {
        int number = 0;
        juce::String label;

        bool operator== (const SectionLabel& other) const
        {
            return number == other.number && label == other.label;
        }
    };

    /** What every analysis operation hands back to the document. */
    struct IntermediateResults
    {
        /** The first downbeat's time before a time-signature change; only callers read and write it. */
        double firstDownbeatTime = 0.0;
        /** Beats per minute. */
        double tempo = 0.0;
        /** The bar length in eighth notes (8 for 4/4, 6 for 6/8). */
        int numEighthNotesPerBar = 8;
        /** Beat time (seconds) to the beat's index within its bar (0 at a downbeat). */
        std::map<double, int> beats;
        /** Section start (seconds) to its class and label. */
        std::map<double, SectionLabel> sections;
        /** Chord start (seconds) to chord. */
        std::map<double, MusicTheory::Chord> chords;
    };

    /** The beat tracker's pre-analysis, moved bit for bit between the tracker and its stored record. */
    struct PreAnalysisResult
    {
        struct Mark
        {
            std::int32_t m0 = 0;
            float m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
        };

        struct State
        {
            std::int32_t t0 = 0;
            float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f, t4 = 0.0f, t5 = 0.0f, t6 = 0.0f, t7 = 0.0f, t8 = 0.0f;
        };

        std::vector<Mark> marks;
        std::vector<State> states;
        float h0 = 0.0f;
        std::int32_t h1 = 0;
        std::int32_t h2 = 0;

        /** Empty when the tracker has analysed nothing yet. */
        static PreAnalysisResult fromTracker (CBatuvel_If& tracker);
        void applyToTracker (CBatuvel_If& tracker) const;
    };

    /** Releases a beat result through the tracker library. */
    struct BeatResultDeleter
    {
        void operator() (CBatuvelResultIf* result) const;
    };
    using BeatResultPtr = std::unique_ptr<CBatuvelResultIf, BeatResultDeleter>;

    /** A new, empty beat result; throws std::bad_alloc when the library cannot make one. */
    static BeatResultPtr makeBeatResult();

    /** Releases a bar/section result through the bar engine's library. */
    struct BarResultDeleter
    {
        void operator() (StavixResultIf* result) const;
    };
    using BarResultPtr = std::unique_ptr<StavixResultIf, BarResultDeleter>;

    // The two stored records of the beat tracker.
    static juce::MemoryBlock writePreAnalysisResult (const PreAnalysisResult& result);
    static PreAnalysisResult readPreAnalysisResult (const juce::MemoryBlock* data);
    static juce::MemoryBlock writeResult (const CBatuvelResultIf& result);
    static BeatResultPtr readResult (const juce::MemoryBlock* data);

    /** A new state with its own tree, for the first analysis of a song. */
    BeatsSectionsAndChordsProcessor (double sampleRate, int numChannels, long long lengthInSamples);
    explicit BeatsSectionsAndChordsProcessor (std::unique_ptr<Impl> state);
    ~BeatsSectionsAndChordsProcessor();

    /**
        One block processor per engine (beat tracking, bars and downbeats, chord recognition), so each
        engine runs on a worker of its own; from then on process() feeds nothing. The processors use the
        engines of this object, which must outlive them.
    */
    std::vector<std::unique_ptr<BlockProcessor::Processor>> splitIntoProcessors();

    /** Feeds the block to the three engines unless they were handed out; a failing engine throws. */
    void process (const juce::AudioBuffer<float>& block);

    /** The end of the first analysis (see Impl::finishAnalysis). */
    void analyse (IntermediateResults& out, MusicTheory::Frequency tuningFrequency, MusicTheory::Key key);

    /** Replaces the destination's properties and children by the state's tree (nothing for the same tree). */
    void writeStateTo (juce::ValueTree destination) const;

    Impl& getState() noexcept { return *state; }

    // Re-analysis of a song from its stored state (the document's "BeatsPartsAndChordsProcessor"
    // child), for a correction of the user. Each works on a copy of the stored tree, so the document
    // is never touched from a worker: the copy is taken, and "firstDownBeatIndex" and "batuvelResult"
    // are written back, on the message thread (called there, all of it runs inline). A failure throws
    // std::exception and writes nothing back.
    static void changeTimeSignature (juce::ValueTree stored, IntermediateResults& out);
    static void shiftDownbeat (juce::ValueTree stored, int shift, MusicTheory::TimeSignature timeSignature,
                               IntermediateResults& out);
    static void correctBeatDetection (juce::ValueTree stored, double barStartSeconds, double tempo,
                                      MusicTheory::TimeSignature timeSignature, IntermediateResults& out);
    static void resetToInitialResult (juce::ValueTree stored, IntermediateResults& out);
    static void recalculateChords (juce::ValueTree stored, MusicTheory::Key key, IntermediateResults& out);

private:
    std::unique_ptr<Impl> state;

    JUCE_DECLARE_NON_COPYABLE (BeatsSectionsAndChordsProcessor)
};

/**
    The stored state ("BeatsPartsAndChordsProcessor") and the three engines that produce and refine it.

    Made for a song (sample rate, channels, length), it is fed the audio, then finishAnalysis fills the
    results and stores the engines' state in its tree on the message thread. Made over a stored tree, it
    restores the engines from that tree and runs one re-analysis operation. Every failure throws
    std::exception; one instance is used by one thread at a time.
*/
class BeatsSectionsAndChordsProcessor::Impl : public ModelObject
{
public:
    static inline const juce::Identifier treeType{"BeatsPartsAndChordsProcessor"};
    static inline const juce::Identifier sampleRateId{"sampleRate"}, numChannelsId{"numChannels"},
        fileSizeInSamplesId{"fileSizeInSamples"}, firstDownBeatIndexId{"firstDownBeatIndex"},
        batuvelVersionId{"batuvelVersion"}, batuvelPreAnalysisResultId{"batuvelPreAnalysisResult"},
        initialBatuvelResultId{"initialBatuvelResult"}, batuvelResultId{"batuvelResult"},
        stavixVersionId{"stavixVersion"}, stavixDataChunkId{"stavixDataChunk"},
        harvikVersionId{"harvikVersion"}, harvikDataChunkId{"harvikDataChunk"},
        tuningFrequencyId{"tuningFrequency"};

    Impl (juce::ValueTree tree, bool createEngines, bool withChordRecognizer);
    Impl (juce::ValueTree tree, bool withChordRecognizer);
    Impl (double sampleRate, int numChannels, long long fileSizeInSamples);
    ~Impl() override;

    /** Makes the engines for the stored sample rate and channel count; throws when one cannot be made. */
    void createEngines (bool withChordRecognizer);

    /** The end of the first analysis, once the engines were fed the whole song. */
    void finishAnalysis (IntermediateResults& out, MusicTheory::Frequency tuningFrequency,
                         MusicTheory::Key key);

    /** Copies every property of this state's tree into the destination (or clears it when this tree is
        invalid); nothing when both are the same tree. */
    void copyStateTo (juce::ValueTree destination) const;

    // Re-analysis from the stored state; each fills out and rewrites "firstDownBeatIndex" and
    // "batuvelResult" in this state's tree (the chord recalculation writes nothing).
    void changeTimeSignature (IntermediateResults& out);
    void shiftDownbeat (IntermediateResults& out, int shift, MusicTheory::TimeSignature timeSignature);
    void correctBeatDetection (IntermediateResults& out, double& barStartSeconds, double tempo,
                               MusicTheory::TimeSignature timeSignature);
    void resetToInitialResult (IntermediateResults& out);
    void recalculateChords (MusicTheory::Key key, IntermediateResults& out);

    // Derivation steps shared by the first analysis and the re-analyses.
    void buildBeats (const CBatuvelResultIf& beatResult, IntermediateResults& out) const;
    static void buildSections (const StavixResultIf& bars, IntermediateResults& out);
    void buildChordsWithTuning (const CBatuvelResultIf& beatResult, MusicTheory::Frequency tuning,
                                IntermediateResults& out);
    void buildChords (const CBatuvelResultIf& beatResult, IntermediateResults& out);

    /** Restores the bar engine from its stored block and analyses the bars over the given beats, keeping
        their downbeat; writes "firstDownBeatIndex". */
    BarResultPtr restoreBarAnalysis (const CBatuvelResultIf& beats);

    ModelProperty<double> sampleRate;
    ModelProperty<int> numChannels;
    ModelProperty<long long> fileSizeInSamples;
    ModelProperty<int> firstDownBeatIndex;

    // Fed by the song analysis; the chord recognizer may be missing.
    CBatuvel_If* beatTracker = nullptr;
    StavixIf* barEngine = nullptr;
    HarvikIf* chordRecognizer = nullptr;

    /** Set once the song analysis feeds the engines through processors of their own. */
    bool processorsHandedOut = false;
    int beatTrackIndex = 0;
    int maxNumSections = 10;

    /** When set, finishAnalysis stops once this token's source is cancelled (and throws): each engine's
        step looks at the cancel as it goes, and the wait for the message thread gives up, so a quit or
        another song waits for no step over the whole song. */
    const CancellationToken* cancellation = nullptr;

    /** When set, finishAnalysis runs it on the message thread right after storing the state, in the same
        visit (one wait for the message thread fewer at the end of the analysis). */
    std::function<void()> afterStore;

private:
    /** The engines' records of a finished analysis, written on the workers before they are stored. */
    struct StoredRecords
    {
        juce::var preAnalysis, beatResult, barState, chordState;
    };

    void storeState (const StoredRecords& records, MusicTheory::Frequency tuningFrequency);
    const juce::MemoryBlock* getStoredBlock (const juce::Identifier& key) const;
    void setChordKey (const MusicTheory::Key& key);
    void requireChordRecognizer() const;
    /** The chord recognizer, then the bar engine, then the beat tracker. */
    void releaseEngines();

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
