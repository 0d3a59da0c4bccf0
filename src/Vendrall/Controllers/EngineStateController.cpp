/*
 * Turns play commands, start and loop changes and tempo or pitch requests into properties of the
 * song's engine state. Writing a property often comes back here: a change of the zoom range or of
 * looping reaches propertyChanged, which rewrites the loop bounds and calls setStartPosition. A
 * stop arrives in playingChanged, which ends scrubbing at once and leaves the rest to a posted
 * handlePlaybackStopped. The posted calls share the alive flag with the controller, so one that
 * runs late can tell that the controller has gone.
 */
#include "EngineStateController.h"

#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Controllers/StateControllerHelpers.h>
#include <Vendrall/Engine/Engine.h>

namespace ostrel::Vendrall
{
EngineStateController::EngineStateController (Application& app)
    : ControllerBase (app), loopingBeforeAlternatePlayback (model->file.getEngineState().isLooping.get())
{
    auto& file = model->file;
    listenTo (file.getViewState().zoomBounds, file.getEngineState().isLooping,
              file.getViewState().areChordsVisible, model->mixer.chordEnable);

    file.getEngineState().addListener (this);
    file.addListener (this);
}

EngineStateController::~EngineStateController()
{
    // Cleared before anything else is taken down. Posted calls hold their own reference to the
    // flag, so they can still read it after this object is destroyed.
    alive->store (false);
    model->file.removeListener (this);
    model->file.getEngineState().removeListener (this);
    unlistenAll();
}

void EngineStateController::togglePlayback (bool alternate)
{
    // The chord editor previews on its own; the song's transport stays as it is.
    if (auto* chordEditor = application->getController<ChordEditController>())
    {
        if (chordEditor->isEditing())
        {
            auto& play = chordEditor->getImpl().playValue;
            play = !static_cast<bool> (play.getValue());
            return;
        }
    }

    auto& file = model->file;
    auto& engineState = file.getEngineState();
    // While playing, both modes simply stop. Looping flipped by an alternate start is put back
    // later, in handlePlaybackStopped.
    if (engineState.isPlaying())
    {
        engineState.setPlaying (false);
        return;
    }

    if (file.getViewState().mainWindowContent.get() != Model::MainWindowContent::libraryView)
    {
        // The looping state is saved before the flip. The flip runs propertyChanged at once, so
        // the new loop bounds and start position are in place before playback begins. With looping
        // on, an alternate start saves true, switches looping off and widens the bounds to the
        // whole song.
        loopingBeforeAlternatePlayback = engineState.isLooping.get();
        alternatePlaybackActive = alternate;
        if (alternate)
            engineState.isLooping.set (!engineState.isLooping.get());
    }
    engineState.setPlaying (true);
}

void EngineStateController::setStartPosition (double seconds, bool snapToBeat)
{
    auto& file = model->file;
    auto& engineState = file.getEngineState();

    // 0 is the song start and never snaps; the song end keeps the position when it is the nearest point.
    if (snapToBeat && seconds != 0.0)
    {
        const auto& beats =
            file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none, 0, 1,
                                     Model::Grid::TupletMode::straight);
        // With no beats to snap to, the requested position is used as it is.
        if (!beats.isEmpty())
        {
            const auto nearest = beats.getNearestPoint (seconds);
            if (nearest.beat != nullptr)
                seconds = nearest.beat->timestamp.get().inSeconds();
        }
    }

    // Compared after snapping and before the write, so a request that lands on the current start
    // is no change: with the start at 1.25 s and beats every half second from 0.25 s, asking for
    // 1.1 s snaps to 1.25 s and restarts nothing.
    const bool changed = seconds != engineState.startPosition.get().inSeconds();
    engineState.startPosition.set (juce::RelativeTime (seconds));
    if (!engineState.isLooping.get())
        return;

    if (engineState.isPlaying())
    {
        // A new loop start restarts the running playback there only when the user asked for that.
        if (changed && model->settings.restartPlaybackOnLoopStartChange.get())
            juce::MessageManager::callAsync (
                [app = application, seconds, stillAlive = alive]
                {
                    // The call captures the application and the snapped position but not this
                    // controller, and does nothing once the controller has gone.
                    if (stillAlive->load())
                        app->getEngine().setPlayPosition (seconds);
                });
        return;
    }
    // Stopped with looping on, the play position follows the start. With looping off the method
    // has already returned and the play position stays.
    engineState.setPlayPosition (seconds);
}

void EngineStateController::stopPlayback()
{
    model->file.getEngineState().setPlaying (false);
}

void EngineStateController::setTempoFactor (double factor)
{
    auto& file = model->file;
    const auto detected = file.getAnalysis().tempo.get().getBeatsPerMinute();
    // Scaled from the detected tempo, not the current one, so repeated calls don't add up:
    // detected 120 with factor 0.5 gives 60 however often it is called.
    file.getEngineState().tempo.set (Model::Tempo (detected * factor));
}

bool EngineStateController::isTempoFactor (double factor) const
{
    const auto& file = model->file;
    const auto detected = file.getAnalysis().tempo.get().getBeatsPerMinute();
    // With no tempo detected and a playback tempo of 0, both products would round to 0 and every
    // factor would match; the 1 bpm floor below rules that out.
    const auto playing = file.getEngineState().tempo.get().getBeatsPerMinute();
    // Whole bpm, as the tempo display shows them.
    return playing > 1.0 && juce::roundToInt (detected * factor) == juce::roundToInt (playing);
}

void EngineStateController::changeTempoByBeatsPerMinute (double beatsPerMinute)
{
    auto& tempo = model->file.getEngineState().tempo;
    tempo.set (Model::Tempo (tempo.get().getBeatsPerMinute() + beatsPerMinute));
}

int EngineStateController::transposedUpWithWrap (int semitones)
{
    // 19 is 12 + 6 + 1: the 6 moves the range -6 to 5 onto 0 to 11, the 1 is the step, and the 12
    // keeps the sum positive, because % keeps the sign of a negative number. So 5 gives 24 % 12 -
    // 6 = -6, and 0 gives 7 - 6 = 1.
    return ((semitones + 19) % 12) - 6;
}

int EngineStateController::transposedDownWithWrap (int semitones)
{
    // 17 is 12 + 6 - 1, the same scheme with a step down: -6 gives 11 - 6 = 5, and 0 gives 5 - 6 =
    // -1.
    return ((semitones + 17) % 12) - 6;
}

void EngineStateController::transposeUpWithWrap()
{
    auto& transpose = model->file.getEngineState().transpose;
    transpose.set (transposedUpWithWrap (transpose.get()));
}

void EngineStateController::transposeDownWithWrap()
{
    auto& transpose = model->file.getEngineState().transpose;
    transpose.set (transposedDownWithWrap (transpose.get()));
}

void EngineStateController::resetTransposition()
{
    model->file.getEngineState().transpose.set (0);
}

void EngineStateController::toggleOctaveUp()
{
    auto& octaveUp = model->file.getEngineState().octaveUp;
    octaveUp.set (!octaveUp.get());
}

void EngineStateController::toggleMetronome()
{
    auto& metronome = model->file.getEngineState().isMetronomeEnabled;
    metronome.set (!metronome.get());
}

void EngineStateController::setPauseAfterLoopSeconds (double seconds)
{
    model->file.getEngineState().pauseAfterLoop.set (juce::RelativeTime (seconds));
}

void EngineStateController::setLoopRange (juce::Range<double> range, bool snapToBeat)
{
    // The bounds take the range exactly as given; snapping applies to the start position alone.
    model->file.getEngineState().loopBounds.set (toTimes (range));
    setStartPosition (range.getStart(), snapToBeat);
}

void EngineStateController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    auto& engineState = file.getEngineState();
    auto& mixer = model->mixer;

    if (refersTo (spec, view.zoomBounds))
    {
        const auto zoom = view.zoomBounds.get();
        engineState.loopBounds.set (toTimes (zoom));
        setStartPosition (zoom.getStart(), true);
    }
    else if (refersTo (spec, engineState.isLooping))
    {
        const auto selected = view.selectedLoopBounds.get();
        if (engineState.isLooping.get())
        {
            // A selected loop takes precedence over the visible range.
            setLoopRange (selected.hasValue() ? toSeconds (selected.value()) : view.zoomBounds.get(), true);
        }
        else
        {
            // Without looping the whole song plays.
            const double start = selected.hasValue() ? selected.value().getStart().inSeconds()
                                                     : engineState.startPosition.get().inSeconds();
            // A length of zero or less gives the empty range from 0 to 0.
            const double length = std::max (file.length.get().inSeconds(), 0.0);
            engineState.loopBounds.set (toTimes ({0.0, length}));
            // Looping is already off here, so this writes the start position and leaves the play
            // position alone.
            setStartPosition (start, true);
        }
    }
    // Hiding the chord lane silences the chord synth; sounding the chords shows the lane.
    else if (refersTo (spec, view.areChordsVisible))
    {
        // This write comes back as a chordEnable change to false, which the branch below ignores,
        // so the two properties can't keep triggering each other.
        if (!view.areChordsVisible.get())
            mixer.chordEnable.set (false);
    }
    else if (refersTo (spec, mixer.chordEnable))
    {
        if (mixer.chordEnable.get())
            view.areChordsVisible.set (true);
    }
}

void EngineStateController::playingChanged (bool isPlaying)
{
    if (isPlaying)
        return;
    model->file.getEngineState().setScrubbing (false);
    juce::MessageManager::callAsync (
        [this, stillAlive = alive]
        {
            // The posted call uses this, so the flag has to be read first.
            if (stillAlive->load())
                handlePlaybackStopped();
        });
}

void EngineStateController::handlePlaybackStopped()
{
    auto& file = model->file;
    auto& engineState = file.getEngineState();
    auto& view = file.getViewState();
    const auto selected = view.selectedLoopBounds.get();
    // A selection that starts and ends at the same point counts as no selection; the code further
    // down leaves just such a one behind.
    const bool loopSelected = selected.hasValue() && selected.value().getStart() != selected.value().getEnd();

    if (!model->settings.continuePlaybackFromLastStopPosition.get() || loopSelected)
    {
        engineState.setPlayPosition (engineState.startPosition.get().inSeconds());
        if (alternatePlaybackActive)
        {
            // Restoring looping runs propertyChanged, which may set new loop bounds and a new
            // start. If looping comes back on, the play position moves to that start as well.
            engineState.isLooping.set (loopingBeforeAlternatePlayback);
            alternatePlaybackActive = false;
        }
        return;
    }

    // Continue from where playback stopped: that becomes the start, and the selection collapses onto it.
    const double p = engineState.getPlayPosition();
    const juce::RelativeTime stop (p);
    engineState.startPosition.set (stop);
    view.selectedLoopBounds.set (
        Optional<juce::Range<juce::RelativeTime>> (juce::Range<juce::RelativeTime> (stop, stop)));
    // Not snapped, so playback resumes exactly where it stopped. The start already equals p; what
    // this call adds is moving the play position when looping is on.
    setStartPosition (p, false);
}

void EngineStateController::fileAnalysed()
{
    // propertyChanged reacts to changes only, so a synth that was already on while the lane was
    // hidden is silenced here, once the song is analysed.
    if (!model->file.getViewState().areChordsVisible.get())
        model->mixer.chordEnable.set (false);
}

} // namespace ostrel::Vendrall
