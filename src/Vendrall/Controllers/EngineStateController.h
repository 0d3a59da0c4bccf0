#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

#include <atomic>
#include <memory>

namespace ostrel::Vendrall
{

/**
    The transport controller: starts and stops playback (the play command, its alternate mode that
    flips looping for one run, and the chord editor's own preview), moves the start position with an
    optional snap to beats, keeps the engine's loop in step with the loop view, puts the play position
    back when playback stops, and couples the chord lane with the chord synth. It is also the one door
    through which the views and commands change how the song plays: its speed, transposition, metronome
    and the pause after the loop.

    Message thread only. Stops are handled, and playback restarted, by posted calls that run after the
    notification that reported the change.
*/
class EngineStateController : public ControllerBase,
                              public ModelPropertyListener,
                              public Model::EngineState::Listener,
                              public Model::File::Listener
{
public:
    explicit EngineStateController (Application& application);
    ~EngineStateController() override;

    /** Play or stop; alternate plays with looping flipped for this run (not in the library view). While a
        chord is being edited only the chord editor's preview is toggled. */
    void togglePlayback (bool alternate);

    /** Sets "startPosition" (snapped to the nearest beat unless 0 or the song end is nearer) and moves
        playback there as the looping state and the settings ask. */
    void setStartPosition (double seconds, bool snapToBeat);

    /** Stops playback (no change while stopped). */
    void stopPlayback();

    /** Sets the playback tempo ("tempo", bpm) to the song's detected tempo × factor (0.5 plays at half
        speed), within the property's limits. */
    void setTempoFactor (double factor);
    /** Whether the song plays at that factor of its detected tempo: the playback tempo is above 1 bpm and
        it and detected × factor round to the same whole bpm (so detected 121, playing 60 is half speed). */
    bool isTempoFactor (double factor) const;
    /** Moves the playback tempo by that many bpm, within the property's limits. */
    void changeTempoByBeatsPerMinute (double beatsPerMinute);

    /** One semitone up or down, wrapping within -6 to 5 (see transposedUpWithWrap); reset goes to 0. */
    void transposeUpWithWrap();
    void transposeDownWithWrap();
    void resetTransposition();
    /** ((t + 19) mod 12) - 6 and ((t + 17) mod 12) - 6: one semitone, wrapping within -6 to 5. */
    static int transposedUpWithWrap (int semitones);
    static int transposedDownWithWrap (int semitones);
    void toggleOctaveUp();

    void toggleMetronome();
    /** The pause after each pass of the loop ("pauseAfterLoop"), in seconds. */
    void setPauseAfterLoopSeconds (double seconds);

    void propertyChanged (const ModelPropertySpec& spec) override;
    void playingChanged (bool isPlaying) override;
    void fileAnalysed() override;

protected:
    /** Whether the running playback was started in the alternate mode (looping flipped). */
    bool alternatePlaybackActive = false;
    /** "isLooping" when playback last started. */
    bool loopingBeforeAlternatePlayback = false;

private:
    void setLoopRange (juce::Range<double> range, bool snapToBeat);
    void handlePlaybackStopped();

    // Posted calls run only while the controller lives.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (EngineStateController)
};

} // namespace ostrel::Vendrall
