#pragma once

#include <Vendrall/Features/MainView/LoopView/CommonTouchGestures.h>

namespace ostrel::Vendrall::Features::WaveformView
{

/**
    The timeline gestures of the loop view on the zoomed waveform. Beside the common behaviour, a
    one-finger horizontal drag on the view moves the drag offset of the zoomable view that encloses it;
    the end of the drag (or of a mouse swipe) shifts the loop by the dragged time through the view-state
    controller, and any other ending puts "zoomBoundsPreview" back to "zoomBounds". Message thread only.
*/
class WaveformTouchGestures : public MainView::CommonTouchGestures
{
public:
    /** The recogniser combines up to double taps. */
    static constexpr int clickLimit = 2;

    WaveformTouchGestures (Application& application, juce::Component& target);
    WaveformTouchGestures (Application& application, juce::Component& target, Environment environment);
    ~WaveformTouchGestures() override;

    /** Moves the enclosing drag offset with a one-finger horizontal drag over the target. */
    void followDrag (const Reading& reading);
    /** At the end of a gesture that moved the drag offset: shifts the loop, or restores the preview. */
    void commitDrag (const Reading& reading);

private:
    class Behaviour final : public CustomBehaviour
    {
    public:
        explicit Behaviour (WaveformTouchGestures& ownerToUse) : owner (ownerToUse) {}
        void afterGestureChanged (const Reading& reading) override { owner.followDrag (reading); }
        void afterGestureEnded (const Reading& reading) override { owner.commitDrag (reading); }

    private:
        WaveformTouchGestures& owner;
    };

    Application& application;
    juce::Component& target;
    Behaviour behaviour{*this};

    JUCE_DECLARE_NON_COPYABLE (WaveformTouchGestures)
};

} // namespace ostrel::Vendrall::Features::WaveformView
