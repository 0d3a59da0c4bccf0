#pragma once

#include "PitchTooltip.h"

#include <Vendrall/Features/MainView/LoopView/CommonTouchGestures.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The timeline gestures of the loop view, adapted to the piano roll. A held press (or a scrub) sounds the
    pitch under the pointer through the engine state's preview note and names it, spelled in the song's key,
    in a bubble above the pointer; leaving the target or letting go silences it. A one-finger drag pans the
    time axis or the frequency axis, whichever it latched; two fingers, or one with the zoom modifier (Shift),
    zoom the frequency axis. All of it moves the drag offset of the zoomable view that encloses the target
    and previews the frequency range live; the end of the gesture commits it ("spectrogramRange", or the
    loop shifted by the dragged time), and a cancelled or unrecognised gesture puts both previews back to
    the committed ranges.

    The notes component builds its note-editing gestures on this and switches the flags of its behaviour.
    Message thread only.
*/
class PianoRollTouchGestures : public MainView::CommonTouchGestures
{
public:
    /** The switches of the piano roll's behaviour, which a derived view turns; its hooks are the owner's
        virtual operations below. */
    class Behaviour final : public CustomBehaviour
    {
    public:
        explicit Behaviour (PianoRollTouchGestures& ownerToUse) : owner (ownerToUse) {}

        /** The pitch is read (and the bubble placed) at the current position, else at the start. */
        bool tooltipFollowsPointer = true;
        /** From the end of one gesture until a later one is reported as a drag or a pinch. */
        bool panSuspended = false;
        bool panEnabled = true;
        bool pitchFeedbackEnabled = true;
        PitchTooltip pitchTooltip;

        bool allowsTapToSetPlayPosition() override { return owner.allowsTapToSetPlayPosition(); }
        void afterGestureHeld (const Reading& reading) override { owner.afterGestureHeld (reading); }
        void afterGestureChanged (const Reading& reading) override { owner.afterGestureChanged (reading); }
        void beforeGestureEnded (const Reading& reading) override { owner.beforeGestureEnded (reading); }
        void afterGestureEnded (const Reading& reading) override { owner.afterGestureEnded (reading); }

    private:
        PianoRollTouchGestures& owner;
    };

    /** The zoom modifier's bit in the gesture's modifier flags. */
    static constexpr int zoomModifier = juce::ModifierKeys::shiftModifier;
    /** How far left of the start a zoom drag's fixed point lies. */
    static constexpr double zoomAnchorMillimetres = 40.0;

    /** gestureOptions: the recogniser's click limit (2 on the spectrogram, 1 on the notes). */
    PianoRollTouchGestures (Application& application, juce::Component& target, int gestureOptions);
    PianoRollTouchGestures (Application& application, juce::Component& target, int gestureOptions,
                            Environment environment);
    ~PianoRollTouchGestures() override;

    Behaviour& getBehaviour() noexcept { return behaviour; }
    PitchTooltip& getPitchTooltip() noexcept { return behaviour.pitchTooltip; }

    /** Sounds and names the pitch at the gesture's position; outside the target silences and hides. */
    void showPitch (const Reading& reading);
    /** Moves the enclosing drag offset with the gesture and previews the frequency range. */
    void panOrZoom (const Reading& reading);
    /** At the end of a gesture that moved the drag offset: commits what it shows, or reverts the previews. */
    void commitDrag (const Reading& reading);
    /** Hides the bubble and silences the preview note. */
    void hidePitch();

protected:
    // The piano roll's handling in the common hooks; a view that edits on the piano roll extends them and
    // calls these first.
    virtual bool allowsTapToSetPlayPosition() { return true; }
    virtual void afterGestureHeld (const Reading& reading);
    virtual void afterGestureChanged (const Reading& reading);
    virtual void beforeGestureEnded (const Reading& reading);
    virtual void afterGestureEnded (const Reading& reading);

private:
    juce::Point<int> toScreen (juce::Point<int> targetPoint) const;
    void commitFrequencyRange (double scale, double offset);

    Application& application;
    juce::Component& target;
    Behaviour behaviour{*this};

    JUCE_DECLARE_NON_COPYABLE (PianoRollTouchGestures)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
