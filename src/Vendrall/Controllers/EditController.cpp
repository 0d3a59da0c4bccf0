#include "EditController.h"
#include "BeatReAnalyzer.h"

#include <limits>
#include <set>

namespace ostrel::Vendrall
{

EditController::EditController (Application& app)
    : ControllerBase (app), beatReAnalyzer (std::make_unique<BeatReAnalyzer> (app))
{
    application->addListener (this);
    auto& file = model->file;
    listenTo (file.getEditState().isInCorrectionMode, file.getViewState().mainWindowContent,
              file.getAnalysis().key);
}

EditController::~EditController()
{
    beatReAnalyzer->cancel();
    application->removeListener (this);
    unlistenAll();
}

std::vector<Model::Chord*> EditController::findChordsInRange (const Model::Chords& chords,
                                                              juce::Range<double> range)
{
    std::vector<Model::Chord*> run;
    if (range.isEmpty() || chords.size() == 0)
        return run;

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

EditController::SectionRange EditController::findSectionAt (const Model::Sections& sections, double time)
{
    if (sections.size() == 0)
        return {};

    const auto startOf = [&sections] (int i) { return sections[i]->timestamp.get().inSeconds(); };

    for (int i = sections.size() - 1; i >= 0; --i)
    {
        if (startOf (i) > time)
            continue;

        const double start = startOf (i);
        double end = static_cast<double> (std::numeric_limits<float>::max());
        if (i + 1 < sections.size())
            end = startOf (i + 1) > start ? startOf (i + 1) : start;
        return {sections[i], {start, end}};
    }

    return {sections[0], {startOf (0), startOf (0)}};
}

void EditController::changeChords (Model::Chord& editedChord, const MusicTheory::Chord& newChord, int scope,
                                   juce::UndoManager* undo)
{
    auto& analysis = model->file.getAnalysis();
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

void EditController::applicationAboutToQuit()
{
    model->file.getEditState().isInCorrectionMode.set (false);
}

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
}

} // namespace ostrel::Vendrall
