#include "SynthController.h"

namespace ostrel::Vendrall
{

SynthController::SynthController (Application& app) : ControllerBase (app) {}

SynthController::~SynthController()
{
    stopTimer();
}

void SynthController::playChord (const MusicTheory::PitchClass& root,
                                 const std::optional<MusicTheory::ChordType>& type)
{
    stopNotes();
    // A root without chord type sounds alone: the no-chord type stands for "root only" here.
    heldChord = MusicTheory::Chord (root, type.has_value() ? *type : MusicTheory::ChordType::noChord);
}

void SynthController::playChordBriefly (const MusicTheory::PitchClass& root,
                                        const std::optional<MusicTheory::ChordType>& type)
{
    playChord (root, type);
    startTimer (briefChordMilliseconds);
}

void SynthController::prelistenChordAt (const MusicTheory::PitchClass& root,
                                        const std::optional<MusicTheory::ChordType>& type, double time)
{
    auto& file = model->file;
    auto& engine = file.getEngineState();
    const auto loop = file.getViewState().zoomBounds.get();

    // The region runs from the chord to the next chord, inside the loop and the song.
    double nextChord = juce::jmin (loop.getEnd(), file.length.get().inSeconds());
    for (auto* chord : file.getAnalysis().chords)
    {
        const double start = chord->timestamp.get().inSeconds();
        if (start > time)
        {
            nextChord = start;
            break;
        }
    }
    const double regionStart = juce::jmax (time, loop.getStart());
    const double regionEnd =
        juce::jmax (juce::jmin (juce::jmax (nextChord, time), loop.getEnd()), regionStart);
    const juce::Range<juce::RelativeTime> region{juce::RelativeTime (regionStart),
                                                 juce::RelativeTime (regionEnd)};

    if (!(savedLoopBounds.has_value() && *savedLoopBounds == region))
    {
        if (!isHoldingChord())
        {
            savedLoopBounds = engine.loopBounds.get();
            savedStartPosition = engine.startPosition.get();
            savedChordEnable = model->mixer.chordEnable.get();
        }
        model->mixer.chordEnable.set (false);
        engine.loopBounds.set (region);
        engine.startPosition.set (juce::RelativeTime (time));
        engine.setPlaying (true);
    }

    playChord (root, type);
}

void SynthController::stopPrelisten (bool stopPlayback, bool restoreState)
{
    if (!isHoldingChord())
        return;

    stopNotes();
    auto& engine = model->file.getEngineState();
    if (stopPlayback)
        engine.setPlaying (false);

    if (restoreState)
    {
        if (savedLoopBounds.has_value())
            engine.loopBounds.set (*savedLoopBounds);
        if (savedStartPosition.has_value())
            engine.startPosition.set (*savedStartPosition);
    }
    model->mixer.chordEnable.set (savedChordEnable);
    savedLoopBounds.reset();
    savedStartPosition.reset();
}

void SynthController::stopNotes()
{
    stopTimer();
    heldChord.reset();
}

} // namespace ostrel::Vendrall
