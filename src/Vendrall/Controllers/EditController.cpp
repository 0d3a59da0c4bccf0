/*
 * Carries out the user's edits to a song's beats, key, time signature and chords. Edits that need
 * a new analysis go to the BeatReAnalyzer with a callback; the callback shows the error and stops,
 * or writes the result into the model. Writing follows an order: beats first, then the grids built
 * from them, then whatever is snapped to those grids. Chord replacement and the drawn loop bar
 * change the model directly. The controller also listens to the correction mode, the page and the
 * key, so setting one of these can trigger further changes through propertyChanged().
 */
#include "EditController.h"
#include "BeatReAnalyzer.h"

#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/ValueForms.h>

#include <limits>
#include <set>

namespace ostrel::Vendrall
{

namespace
{
using Result = EditController::BeatReAnalyzer::AnalysisResult;

// The straight eighth-note grid that chords and sections are snapped to. Fetch it after
// updateGrids(), or it still describes the beats from before the change.
const Model::Grid& beatGridWithEnd (const Model::File& file)
{
    return file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none, 0, 1,
                                    Model::Grid::TupletMode::straight);
}

void replaceBeats (Model::Analysis& analysis, const Result& result)
{
    analysis.beats.removeAll();
    for (const auto& [time, index] : result.beats)
        analysis.beats.addBeat (time, index);
}

/** The user's sections stay; others give way to the result's. True when the user's were kept. */
bool replaceSections (Model::Analysis& analysis, const Result& result)
{
    auto& sections = analysis.sections;
    const bool modified = sections.wasModified.get();
    if (modified)
        return true;

    sections.removeAll();
    for (const auto& [time, section] : result.sections)
        sections.addSection (time, section.first, section.second);
    // The flag is false on this path. Writing it back after the edits keeps the result's sections
    // from counting as the user's, which would block their replacement next time.
    sections.wasModified.set (modified);
    return false;
}

void replaceChords (Model::Analysis& analysis, const Result& result)
{
    analysis.chords.removeAll();
    for (const auto& [time, chord] : result.chords)
        analysis.chords.addChord (time, chord);
}

/** Bars of an odd number of eighths count eighths; even ones count quarters (6 is 3/4, 8 is 4/4). */
MusicTheory::TimeSignature timeSignatureForEighths (int numEighthNotesPerBar)
{
    // For example, 7 eighths give 7/8; halving them would cut the bar to 3 quarters.
    if (numEighthNotesPerBar % 2 != 0)
        return MusicTheory::TimeSignature (numEighthNotesPerBar, MusicTheory::NoteValue::eighth());
    return MusicTheory::TimeSignature (numEighthNotesPerBar / 2, MusicTheory::NoteValue::quarter());
}

/** What every beat-grid change ends with: new grids, told beat listeners, the analysis applied. */
void finishBeatChange (Model::File& file)
{
    // The grids are rebuilt before anyone is told, so that listeners to the beats and the state
    // find grids that match the new beats.
    file.updateGrids();
    file.getAnalysis().beats.notifyListeners();
    file.setState (Model::File::analysed);
}

// Only kept sections need this, since replaced ones come from the same result as the beats. Moving
// them changes the sections after the grids were built, so the grids are updated again.
void snapKeptSections (Model::File& file, bool kept)
{
    if (!kept)
        return;
    file.getAnalysis().sections.snapToGrid (beatGridWithEnd (file));
    file.updateGrids();
}

/** Writes a re-analysed beat grid: the beats, the sections unless the user's stay, and with a new tempo
    that tempo (for playback too) and the chords snapped to the new grid. */
void applyBeatResult (Model::File& file, const Result& result, bool newTempo)
{
    auto& analysis = file.getAnalysis();
    if (newTempo)
        analysis.tempo.set (Model::Tempo (result.tempo));
    replaceBeats (analysis, result);
    const bool kept = replaceSections (analysis, result);
    finishBeatChange (file);
    if (newTempo)
    {
        file.getEngineState().tempo.set (analysis.tempo.get());
        // Has to follow finishBeatChange(), which rebuilds the grid from the new beats.
        analysis.chords.snapToGrid (beatGridWithEnd (file));
    }
    snapKeptSections (file, kept);
}
} // namespace

EditController::EditController (Application& app)
    : EditController (app, std::make_unique<BeatReAnalyzer> (app))
{
}

// The analyzer must not be null: the destructor and the edits call it unchecked.
EditController::EditController (Application& app, std::unique_ptr<BeatReAnalyzer> analyzer)
    : ControllerBase (app), beatReAnalyzer (std::move (analyzer))
{
    application->addListener (this);
    auto& file = model->file;
    listenTo (file.getEditState().isInCorrectionMode, file.getViewState().mainWindowContent,
              file.getAnalysis().key);
}

EditController::~EditController()
{
    // The callbacks given to the analyzer capture this, so a running analysis is cancelled before
    // the rest is taken down.
    beatReAnalyzer->cancel();
    application->removeListener (this);
    unlistenAll();
}

void EditController::setProgressOverlayShower (ProgressOverlayShower shower)
{
    progressOverlayShower = std::move (shower);
}

void EditController::changeTimeSignature (MusicTheory::TimeSignature newTimeSignature)
{
    auto& file = model->file;
    // Choosing the current signature again starts no analysis.
    if (newTimeSignature == file.getAnalysis().timeSignature.get())
        return;

    beatReAnalyzer->changeTimeSignature (newTimeSignature,
                                         [this, newTimeSignature] (Result result)
                                         {
                                             if (showError (result.errorMessage))
                                                 return;

                                             // Written only once the analysis has succeeded, so
                                             // after an error the document keeps its old signature
                                             // and beats.
                                             model->file.getAnalysis().timeSignature.set (newTimeSignature);
                                             applyBeatResult (model->file, result, true);
                                         });
}

void EditController::shiftDownbeat (int beats)
{
    beatReAnalyzer->shiftDownbeat (beats,
                                   [this] (Result result)
                                   {
                                       if (showError (result.errorMessage))
                                           return;

                                       // A shifted downbeat leaves the tempo alone, so the
                                       // playback tempo and the chords stay untouched.
                                       applyBeatResult (model->file, result, false);
                                   });
}

void EditController::correctBeatDetection (double barStart, double tempo)
{
    beatReAnalyzer->correctBeatDetection (barStart, tempo,
                                          [this] (Result result)
                                          {
                                              if (showError (result.errorMessage))
                                                  return;

                                              applyBeatResult (model->file, result, true);
                                          });
}

void EditController::resetKeyAndTime()
{
    auto& analysis = model->file.getAnalysis();
    // If the stored results have no such child, the lookup yields an invalid tree and a void
    // value, which is what keyFromVar() then receives.
    const auto initialKey =
        analysis.getIntermediateResults().getChildWithName ("ClavoraProcessor").getProperty ("initialKey");
    // In an analysed file a changed key reaches propertyChanged(), which requests a chord
    // recalculation ahead of the reset below.
    analysis.key.set (Model::keyFromVar (initialKey));

    // Without a shower an empty token is used, so the callback can call hide() either way.
    const auto overlay = progressOverlayShower ? progressOverlayShower (TRANS ("msgResettingKeyAndTime"))
                                               : OverlayPlacer::HideToken();

    beatReAnalyzer->resetToInitialResult (
        [this, overlay] (Result result)
        {
            if (!showError (result.errorMessage))
            {
                auto& document = model->file;
                auto& results = document.getAnalysis();
                results.tempo.set (Model::Tempo (result.tempo));
                replaceBeats (results, result);
                document.updateGrids();
                // Unlike applyBeatResult(), a reset keeps all sections, whoever made them, and
                // only moves them to the new grid. The chords are replaced by the result's instead
                // of being snapped.
                results.sections.snapToGrid (beatGridWithEnd (document));
                replaceChords (results, result);
                results.timeSignature.set (timeSignatureForEighths (result.numEighthNotesPerBar));
                results.beats.notifyListeners();
                document.getEngineState().tempo.set (results.tempo.get());
                document.setState (Model::File::analysed);
            }
            // Outside the condition, so the overlay also goes away after an error.
            overlay.hide();
        });
}

// Also run by propertyChanged() when the key changes. It writes chords and state but not the key,
// so it does not trigger itself.
void EditController::recalculateChords()
{
    beatReAnalyzer->recalculateChords (
        [this] (Result result)
        {
            if (showError (result.errorMessage))
                return;

            replaceChords (model->file.getAnalysis(), result);
            model->file.setState (Model::File::analysed);
        });
}

// Returns true when there was an error and it has been shown; callers then leave the document as
// it is.
bool EditController::showError (const juce::String& errorMessage)
{
    if (errorMessage.isEmpty())
        return false;
    application->showErrorMessage (errorMessage);
    return true;
}

// Relies on chords in time order. With chords at 0, 2, 4 and 6 s, the range 3 to 6 gives those at
// 2, 4 and 6: the one already sounding at the start counts, and so does one exactly on the end.
std::vector<Model::Chord*> EditController::findChordsInRange (const Model::Chords& chords,
                                                              juce::Range<double> range)
{
    std::vector<Model::Chord*> run;
    if (range.isEmpty() || chords.size() == 0)
        return run;

    // Stays 0 when the range starts before the first chord; the second loop then drops that chord
    // if it lies past the end.
    int first = 0;
    for (int i = 0; i < chords.size(); ++i)
        if (chords[i]->timestamp.get().inSeconds() <= range.getStart())
            first = i;

    for (int i = first; i < chords.size(); ++i)
    {
        if (chords[i]->timestamp.get().inSeconds() > range.getEnd())
            break;
        run.push_back (chords[i]);
    }
    return run;
}

// With sections at 0, 10 and 20 s, time 12 gives the second one with the range 10 to 20. No
// sections give an empty result.
EditController::SectionRange EditController::findSectionAt (const Model::Sections& sections, double time)
{
    if (sections.size() == 0)
        return {};

    const auto startOf = [&sections] (int i) { return sections[i]->timestamp.get().inSeconds(); };

    // Searching from the back finds the latest section that has begun; of two with the same start,
    // the later in the list wins.
    for (int i = sections.size() - 1; i >= 0; --i)
    {
        if (startOf (i) > time)
            continue;

        const double start = startOf (i);
        // The last section has no successor to end it, so its range runs practically without
        // limit.
        double end = static_cast<double> (std::numeric_limits<float>::max());
        if (i + 1 < sections.size())
            end = startOf (i + 1) > start ? startOf (i + 1) : start;
        return {sections[i], {start, end}};
    }

    // The time lies before the first section: that section is returned, but with an empty range,
    // so no chords are found in it.
    return {sections[0], {startOf (0), startOf (0)}};
}

// Replaces the edited chord and its equals within a scope: 1 is the visible range, 2 the chord's
// section, 3 all sections with the same part index, 4 the whole song, and any other value the
// edited chord alone. Chords that differ from the old one stay as they are.
void EditController::changeChords (Model::Chord& editedChord, const MusicTheory::Chord& newChord, int scope,
                                   juce::UndoManager* undo)
{
    auto& analysis = model->file.getAnalysis();
    // Copied before anything changes. Once the edited chord has its new value, the others could no
    // longer be compared with it.
    const auto oldChord = editedChord.chord.get();
    const double chordTime = editedChord.timestamp.get().inSeconds();

    std::vector<Model::Chord*> candidates;
    const auto addRange = [&] (juce::Range<double> range)
    {
        for (auto* chord : findChordsInRange (analysis.chords, range))
            candidates.push_back (chord);
    };

    switch (scope)
    {
    case 1:
        addRange (model->file.getViewState().zoomBounds.get());
        break;
    case 2:
        addRange (findSectionAt (analysis.sections, chordTime).range);
        break;
    case 3:
    {
        const auto home = findSectionAt (analysis.sections, chordTime);
        if (home.section == nullptr || home.range.isEmpty())
            break;
        for (auto* section : analysis.sections)
            if (section->partIndex.get() == home.section->partIndex.get())
                addRange (findSectionAt (analysis.sections, section->timestamp.get().inSeconds()).range);
        break;
    }
    case 4:
        candidates.assign (analysis.chords.begin(), analysis.chords.end());
        break;
    default:
        candidates.push_back (&editedChord);
        break;
    }

    // Sections of one kind may share chords at their borders: each chord changes once.
    std::set<Model::Chord*> changed;
    for (auto* chord : candidates)
        if (chord->chord.get() == oldChord && changed.insert (chord).second)
            chord->chord.set (newChord, undo);
}

// An empty bar means none is drawn: the loop falls back to the visible range and the metronome to
// its usual sequence. With 0 to 30 s visible, a bar from 4 to 6 loops 4 to 6, and an empty one
// loops 0 to 30.
void EditController::setDrawnBar (juce::Range<double> bar)
{
    auto& file = model->file;
    auto& engineState = file.getEngineState();
    auto& engine = application->getEngine();
    auto* transport = application->getController<EngineStateController>();

    const auto loop = bar.isEmpty() ? file.getViewState().zoomBounds.get() : bar;
    engineState.loopBounds.set ({juce::RelativeTime (loop.getStart()), juce::RelativeTime (loop.getEnd())});
    // The transport controller is looked up on each call and may not be registered; the loop is
    // set regardless.
    if (transport != nullptr)
        transport->setStartPosition (loop.getStart(), true);

    if (bar.isEmpty())
        engine.updateMetronomeSequence();
    else
        engine.setBarClicks (bar, file.getAnalysis().timeSignature.get());

    // Stores the bar itself, not the fallback loop, so without a bar the selection holds an empty
    // range.
    file.getViewState().selectedLoopBounds.set (Optional<juce::Range<juce::RelativeTime>> (
        {juce::RelativeTime (bar.getStart()), juce::RelativeTime (bar.getEnd())}));
}

void EditController::leaveCorrectionMode()
{
    model->file.getEditState().isInCorrectionMode.set (false);
}

void EditController::setNoteEditing (bool on)
{
    model->file.getEditState().isInNoteEditMode.set (on);
}

void EditController::applicationAboutToQuit()
{
    leaveCorrectionMode();
}

// Each branch compares the tree as well as the property name, since the same name may occur in
// another tree.
void EditController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = model->file;
    auto& edit = file.getEditState();
    auto& view = file.getViewState();

    // Correcting the beat grid works on a looped bar, never together with note editing.
    if (spec.property == edit.isInCorrectionMode.property && spec.tree == edit.isInCorrectionMode.tree)
    {
        edit.isInNoteEditMode.set (false);
        file.getEngineState().isLooping.set (true);
    }
    // Any page switch leaves the correction mode.
    else if (spec.property == view.mainWindowContent.property && spec.tree == view.mainWindowContent.tree)
    {
        edit.isInCorrectionMode.set (false);
    }
    // The chords follow the key, but only once the analysis is in the document.
    else if (spec.property == file.getAnalysis().key.property && spec.tree == file.getAnalysis().key.tree)
    {
        // A key written before the analysis is complete, such as while a song is being loaded,
        // starts no recalculation.
        if (file.getState() == Model::File::analysed)
            recalculateChords();
    }
}

} // namespace ostrel::Vendrall
