#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

#include <optional>

namespace ostrel::Vendrall
{

/**
    Sounds chords on request and lets the user prelisten an edited chord against the song by looping the
    region around it. This is the chord-preview part: the document side of a prelisten (the loop around the
    chord, the start position, the muted chord track, playback) and the chord being held. Sending the held
    chord's notes to the engine's synthesiser comes with the engine.
*/
class SynthController : public ControllerBase, private juce::Timer
{
public:
    explicit SynthController (Application& application);
    ~SynthController() override;

    /** Holds the chord (the root alone without a chord type) until stopNotes. */
    virtual void playChord (const MusicTheory::PitchClass& root,
                            const std::optional<MusicTheory::ChordType>& type);

    /** Holds the chord for half a second. */
    virtual void playChordBriefly (const MusicTheory::PitchClass& root,
                                   const std::optional<MusicTheory::ChordType>& type);

    /** Loops the song around the chord at that time with the chord track muted, and holds the chord. The
        state before the first prelisten is kept for stopPrelisten. */
    virtual void prelistenChordAt (const MusicTheory::PitchClass& root,
                                   const std::optional<MusicTheory::ChordType>& type, double time);

    /** Ends a prelisten: releases the chord, stops playback when asked, puts back the loop and start
        position when asked and the chord track always. Nothing while no chord is held. */
    virtual void stopPrelisten (bool stopPlayback, bool restoreState);

    /** Releases the held chord. */
    virtual void stopNotes();

    bool isHoldingChord() const noexcept { return heldChord.has_value(); }
    std::optional<MusicTheory::Chord> getHeldChord() const { return heldChord; }
    /** The chord track's switch as it was before the last prelisten (false until one saved it). */
    bool getSavedChordEnable() const noexcept { return savedChordEnable; }

    /** How long playChordBriefly holds a chord. */
    static constexpr int briefChordMilliseconds = 500;

private:
    void timerCallback() override { stopNotes(); }

    std::optional<MusicTheory::Chord> heldChord;
    std::optional<juce::Range<juce::RelativeTime>> savedLoopBounds;
    std::optional<juce::RelativeTime> savedStartPosition;
    bool savedChordEnable = false;

    JUCE_DECLARE_NON_COPYABLE (SynthController)
};

} // namespace ostrel::Vendrall
