/*
 * Runs corrections of the beat grid one at a time on the application's thread pool and brings each
 * outcome back to the message thread. Every public start goes through start, which waits for the
 * earlier run, fills the input fields and copies the stored state. On the worker, runJob passes
 * that copy to one of the operations, collects the output in result and posts a delivery. The
 * delivery writes the changed state into the document and calls the handler, provided its run
 * number is still the current one. The fields are shared without a lock, so start may write them
 * only after the job has left the pool.
 */
#include "BeatReAnalyzer.h"

#include <stdexcept>

namespace ostrel::Vendrall
{

namespace
{
using StateImpl = BeatsSectionsAndChordsProcessor::Impl;
using IntermediateResults = BeatsSectionsAndChordsProcessor::IntermediateResults;

const juce::Identifier intermediateResultsId ("INTERMEDIATE_RESULTS");

/** The operations on a stored state, through the analysis state's own engines. */
class StateOperations final : public EditController::BeatReAnalyzer::Operations
{
public:
    // A juce::ValueTree passed by value still refers to the same node, so what is set on state
    // ends up in the run's workingCopy. The flag is false here and for shifting the downbeat, and
    // true for modes 3 to 5, which use the chord engine.
    void changeTimeSignature (juce::ValueTree state, IntermediateResults& out) override
    {
        StateImpl (state, false).changeTimeSignature (out);
    }
    void shiftDownbeat (juce::ValueTree state, IntermediateResults& out, int shift,
                        MusicTheory::TimeSignature signature) override
    {
        StateImpl (state, false).shiftDownbeat (out, shift, signature);
    }
    void correctBeatDetection (juce::ValueTree state, IntermediateResults& out, double barStart, double tempo,
                               MusicTheory::TimeSignature signature) override
    {
        StateImpl (state, true).correctBeatDetection (out, barStart, tempo, signature);
    }
    void resetToInitialResult (juce::ValueTree state, IntermediateResults& out) override
    {
        StateImpl (state, true).resetToInitialResult (out);
    }
    void recalculateChords (juce::ValueTree state, MusicTheory::Key songKey,
                            IntermediateResults& out) override
    {
        StateImpl (state, true).recalculateChords (songKey, out);
    }
};
} // namespace

//==============================================================================
EditController::BeatReAnalyzer::AnalysisResult&
EditController::BeatReAnalyzer::AnalysisResult::operator= (AnalysisResult&& other) noexcept
{
    // The containers and the text are swapped, so other leaves with this object's old contents. In
    // start it is a temporary, which takes them with it when it dies.
    firstDownbeatTime = other.firstDownbeatTime;
    tempo = other.tempo;
    numEighthNotesPerBar = other.numEighthNotesPerBar;
    beats.swap (other.beats);
    sections.swap (other.sections);
    chords.swap (other.chords);
    errorMessage.swapWith (other.errorMessage);
    return *this;
}

std::unique_ptr<EditController::BeatReAnalyzer::Operations>
EditController::BeatReAnalyzer::makeStateOperations()
{
    return std::make_unique<StateOperations>();
}

// The 4/4 signature only fills the field until a start that needs one reads the document's. The
// anchor is a shared pointer to a plain pointer: posted deliveries hold copies of it and can see
// when the job is gone.
EditController::BeatReAnalyzer::BeatReAnalyzer (Application& app, std::unique_ptr<Operations> operationsToUse)
    : juce::ThreadPoolJob ("Beat grid re-analysis"), application (&app),
      timeSignature (4, MusicTheory::NoteValue::quarter()), operations (std::move (operationsToUse)),
      anchor (std::make_shared<BeatReAnalyzer*> (this))
{
    application->getModel().file.addListener (this);
}

EditController::BeatReAnalyzer::~BeatReAnalyzer()
{
    application->getModel().file.removeListener (this);
    // The wait must come before the anchor is cleared and the members go, as a running job uses
    // them until it ends.
    cancel();
    *anchor = nullptr;
}

//==============================================================================
void EditController::BeatReAnalyzer::changeTimeSignature (MusicTheory::TimeSignature newTimeSignature,
                                                          ResultCallback callback)
{
    // The lambda runs inside start, after the earlier run has ended and result has been reset.
    // Values set before calling start could be overwritten by that reset or change a run in
    // progress.
    start (changeTimeSignatureMode, std::move (callback),
           [this, newTimeSignature]
           {
               result.numEighthNotesPerBar = newTimeSignature.getNumEighthNotesPerBar();
               // The first beat with index 0 gives the downbeat. If there is none,
               // firstDownbeatTime keeps the 0.0 of the fresh result.
               for (auto* beat : application->getModel().file.getAnalysis().beats)
                   if (beat->indexInRelationToDownbeat.get() == 0)
                   {
                       result.firstDownbeatTime = beat->timestamp.get().inSeconds();
                       break;
                   }
           });
}

void EditController::BeatReAnalyzer::shiftDownbeat (int beatOffset, ResultCallback callback)
{
    start (shiftDownbeatMode, std::move (callback),
           [this, beatOffset]
           {
               beatShift = beatOffset;
               // Read here on the message thread, because the worker must not look into the
               // document.
               timeSignature = application->getModel().file.getAnalysis().timeSignature.get();
           });
}

void EditController::BeatReAnalyzer::correctBeatDetection (double startSeconds, double tempoBpm,
                                                           ResultCallback callback)
{
    start (correctBeatDetectionMode, std::move (callback),
           [this, startSeconds, tempoBpm]
           {
               correctionStart = startSeconds;
               correctionTempo = tempoBpm;
               timeSignature = application->getModel().file.getAnalysis().timeSignature.get();
           });
}

void EditController::BeatReAnalyzer::resetToInitialResult (ResultCallback callback)
{
    start (resetToInitialResultMode, std::move (callback), {});
}

void EditController::BeatReAnalyzer::recalculateChords (ResultCallback callback)
{
    start (recalculateChordsMode, std::move (callback), {});
}

void EditController::BeatReAnalyzer::startWithMode (int modeToUse, ResultCallback callback)
{
    start (modeToUse, std::move (callback), {});
}

void EditController::BeatReAnalyzer::cancel()
{
    // The -1 means waiting without a time limit. A queued job is taken out at once; a running one
    // finishes normally, as runJob does not check for an exit request. It may already have posted
    // its delivery, which the new number below makes outdated.
    application->getThreadPool().removeJob (this, true, -1);
    ++runNumber;
}

void EditController::BeatReAnalyzer::start (int modeToUse, ResultCallback callback,
                                            const std::function<void()>& setInputs)
{
    // A running run always completes first; its delivery belongs to it and is dropped below.
    application->getThreadPool().removeJob (this, true, -1);
    // A plain int is enough, since it is written while the job is out of the pool. Example: this
    // start gets 1 and a cancel raises runNumber to 2, so the delivery carrying 1 is dropped.
    queuedRun = ++runNumber;

    // Without this reset, a run after a change to 6/8 would begin with 6 eighths per bar instead
    // of the default 8.
    result = AnalysisResult();
    mode = modeToUse;
    if (setInputs)
        setInputs();

    auto& analysis = application->getModel().file.getAnalysis();
    // If either child is missing, the tree and its copy are invalid. That is not reported here:
    // runOperation throws, and the handler gets the mode's error text.
    storedState =
        analysis.getTree().getChildWithName (intermediateResultsId).getChildWithName (StateImpl::treeType);
    workingCopy = storedState.createCopy();
    key = analysis.key.get();

    resultCallback = std::move (callback);
    // The false keeps ownership with this object: the pool must not delete a job that is used
    // again for the next run.
    if (!application->getThreadPool().contains (this))
        application->getThreadPool().addJob (this, false);
}

//==============================================================================
juce::ThreadPoolJob::JobStatus EditController::BeatReAnalyzer::runJob()
{
    IntermediateResults out;
    out.firstDownbeatTime = result.firstDownbeatTime;
    out.tempo = result.tempo;
    out.numEighthNotesPerBar = result.numEighthNotesPerBar;

    try
    {
        runOperation (out);
        takeOutput (out);
        deliverResult ({});
    }
    catch (const std::exception&)
    {
        // Whatever the operation wrote before it threw is delivered too, so a handler has to look
        // at errorMessage before using the values.
        takeOutput (out);
        deliverResult (juce::translate (getErrorKey (mode)));
    }
    return jobHasFinished;
}

void EditController::BeatReAnalyzer::runOperation (IntermediateResults& out)
{
    if (!workingCopy.isValid())
        throw std::runtime_error ("no stored analysis state");

    switch (mode)
    {
    case changeTimeSignatureMode:
        operations->changeTimeSignature (workingCopy, out);
        break;
    case shiftDownbeatMode:
        operations->shiftDownbeat (workingCopy, out, beatShift, timeSignature);
        break;
    case correctBeatDetectionMode:
        operations->correctBeatDetection (workingCopy, out, correctionStart, correctionTempo, timeSignature);
        break;
    case resetToInitialResultMode:
        operations->resetToInitialResult (workingCopy, out);
        break;
    case recalculateChordsMode:
        operations->recalculateChords (workingCopy, key, out);
        break;
    default:
        throw std::runtime_error ("unknown mode");
    }
}

void EditController::BeatReAnalyzer::takeOutput (IntermediateResults& out)
{
    result.firstDownbeatTime = out.firstDownbeatTime;
    result.tempo = out.tempo;
    result.numEighthNotesPerBar = out.numEighthNotesPerBar;
    result.beats.swap (out.beats);
    // The sections cannot be swapped like the other maps, because each entry is converted into a
    // pair of number and label.
    result.sections.clear();
    for (const auto& [start, section] : out.sections)
        result.sections.emplace (start, std::make_pair (section.number, section.label));
    result.chords.swap (out.chords);
}

void EditController::BeatReAnalyzer::deliverResult (const juce::String& errorText)
{
    juce::String text (errorText);
    result.errorMessage.swapWith (text);
    // Without a handler nothing is posted, so the updated state does not reach the document
    // either.
    if (!resultCallback)
        return;

    const int run = queuedRun;
    auto target = anchor;
    juce::MessageManager::callAsync (
        [target, run]
        {
            if (auto* self = *target)
                self->deliverOnMessageThread (run);
        });
}

void EditController::BeatReAnalyzer::deliverOnMessageThread (int run)
{
    if (run != runNumber.load() || !resultCallback)
        return;

    // The updated stored state goes back first, outside the undo history, and only after success.
    if (result.errorMessage.isEmpty() && storedState.getParent().isValid())
        for (const auto& property : {StateImpl::firstDownBeatIndexId, StateImpl::batuvelResultId})
            if (workingCopy.hasProperty (property))
                storedState.setProperty (property, workingCopy.getProperty (property), nullptr);

    // The handler may start the next run, which replaces callback and result.
    auto callback = resultCallback;
    // Raised before the handler is called, because the handler may start a run. Example: run 4
    // raises the number to 5 and the handler's start takes 6; raising it afterwards would give 7
    // and drop that new run.
    ++runNumber;
    // The by-value parameter is filled from result before the handler's body begins, so a start
    // inside the handler can reset result without touching what the handler received.
    callback (std::move (result));
}

void EditController::BeatReAnalyzer::fileResetting()
{
    // The song the run was made for is gone.
    ++runNumber;
}

void EditController::BeatReAnalyzer::fileEmpty()
{
    // A document cleared from its first state reports only this.
    ++runNumber;
}

juce::String EditController::BeatReAnalyzer::getErrorKey (int modeToUse)
{
    switch (modeToUse)
    {
    case changeTimeSignatureMode:
        return "errorCouldNotChangeTimeSignature";
    case shiftDownbeatMode:
        return "errorCouldNotShiftDownbeat";
    case correctBeatDetectionMode:
        return "errorCouldNotCorrectBeatDetection";
    case resetToInitialResultMode:
        return "errorCouldNotResetBeatDetection";
    case recalculateChordsMode:
        return "errorCouldNotRecalculateChords";
    default:
        return "errorCouldNotCompleteOperation";
    }
}

} // namespace ostrel::Vendrall
