#pragma once

#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/TimeSignature.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ostrel::Vendrall
{

/**
    The edit controller's one reusable pool job ("Beat grid re-analysis") that re-runs part of the stored
    beats/sections/chords analysis after a correction of the user, and hands the result to a handler on
    the message thread.

    The worker never touches the document: a start copies the stored state (and the key) on the message
    thread, the run works on that copy, and the delivery writes the updated state back, without undo,
    before the handler runs. A delivery is dropped when another start, a cancel or a new song came after
    its run.
*/
class EditController::BeatReAnalyzer : public juce::ThreadPoolJob, private Model::File::Listener
{
public:
    enum Mode
    {
        changeTimeSignatureMode = 1,
        shiftDownbeatMode = 2,
        correctBeatDetectionMode = 3,
        resetToInitialResultMode = 4,
        recalculateChordsMode = 5
    };

    /** Input and output of a run. Moved, never copied. */
    struct AnalysisResult
    {
        AnalysisResult() = default;
        AnalysisResult (AnalysisResult&&) = default;
        AnalysisResult& operator= (AnalysisResult&& other) noexcept;
        AnalysisResult (const AnalysisResult&) = delete;
        AnalysisResult& operator= (const AnalysisResult&) = delete;

        double firstDownbeatTime = 0.0;
        double tempo = 0.0;
        int numEighthNotesPerBar = 8;
        std::map<double, int> beats;
        std::map<double, std::pair<int, juce::String>> sections;
        std::map<double, MusicTheory::Chord> chords;
        juce::String errorMessage;
    };

    using ResultCallback = std::function<void (AnalysisResult)>;
    using IntermediateResults = BeatsSectionsAndChordsProcessor::IntermediateResults;

    /** The five operations, each on the run's private copy of the stored state. Every failure throws a
        std::exception. */
    class Operations
    {
    public:
        virtual ~Operations() = default;
        virtual void changeTimeSignature (juce::ValueTree state, IntermediateResults& out) = 0;
        virtual void shiftDownbeat (juce::ValueTree state, IntermediateResults& out, int shift,
                                    MusicTheory::TimeSignature timeSignature) = 0;
        virtual void correctBeatDetection (juce::ValueTree state, IntermediateResults& out, double barStart,
                                           double tempo, MusicTheory::TimeSignature timeSignature) = 0;
        virtual void resetToInitialResult (juce::ValueTree state, IntermediateResults& out) = 0;
        virtual void recalculateChords (juce::ValueTree state, MusicTheory::Key key,
                                        IntermediateResults& out) = 0;
    };

    /** The operations of the stored analysis state with its engines (the chord engine for modes 3 to 5). */
    static std::unique_ptr<Operations> makeStateOperations();

    explicit BeatReAnalyzer (Application& application,
                             std::unique_ptr<Operations> operations = makeStateOperations());
    ~BeatReAnalyzer() override;

    // Starting a run, on the message thread. Each first waits for a running run.
    void changeTimeSignature (MusicTheory::TimeSignature newTimeSignature, ResultCallback callback);
    void shiftDownbeat (int beatOffset, ResultCallback callback);
    void correctBeatDetection (double startSeconds, double tempoBpm, ResultCallback callback);
    void resetToInitialResult (ResultCallback callback);
    void recalculateChords (ResultCallback callback);

    /** Takes a queued run out or waits for a running one, and drops its delivery. */
    void cancel();

    JobStatus runJob() override;

    /** Stores the error text (empty on success) and posts the result to the handler. */
    void deliverResult (const juce::String& errorText);

    /** A start with any mode number, for the unknown-mode case. */
    void startWithMode (int modeToUse, ResultCallback callback);

private:
    void start (int modeToUse, ResultCallback callback, const std::function<void()>& setInputs);
    void runOperation (IntermediateResults& out);
    void takeOutput (IntermediateResults& out);
    void deliverOnMessageThread (int run);
    void fileResetting() override;
    void fileEmpty() override;
    static juce::String getErrorKey (int modeToUse);

    Application* application;
    int mode = 0;
    int beatShift = 0;
    double correctionStart = 0.0;
    double correctionTempo = 0.0;
    MusicTheory::TimeSignature timeSignature;
    AnalysisResult result;
    ResultCallback resultCallback;

    std::unique_ptr<Operations> operations;
    /** The document's stored state of the run (message thread only) and the run's own copy of it. */
    juce::ValueTree storedState, workingCopy;
    MusicTheory::Key key{MusicTheory::PitchClass::none, MusicTheory::KeyType::major};
    /** Raised by every start, cancel and new song; a delivery of an older run is dropped. */
    std::atomic<int> runNumber{0};
    /** The number of the run in the pool, set before it is added. */
    int queuedRun = 0;
    /** Cleared when this job goes, so posted deliveries find nothing. */
    std::shared_ptr<BeatReAnalyzer*> anchor;

    JUCE_DECLARE_NON_COPYABLE (BeatReAnalyzer)
};

} // namespace ostrel::Vendrall
