#pragma once

// Groups consecutive presses of one input type at nearly the same place into one click sequence
// and holds the press back until the sequence is decided (its interval ran out, it reached the
// largest click count, or the pointer started dragging). All positions are screen positions so
// pointers over different child components can be compared.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

class ConsecutiveClickAggregator : public juce::MouseListener
{
public:
    /** What listeners receive; copied by value, do not keep references to it. */
    struct ClickEvent
    {
        juce::MouseEvent event;
        juce::Component::SafePointer<juce::Component> component;
        juce::Point<int> screenDownPosition;
        juce::Point<int> screenPosition;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A press opened a new sequence (sent at once, with the raw event). */
        virtual void clickSequenceStarted (const ClickEvent&) {}
        /** The sequence's press, with its click count. */
        virtual void mouseDown (const ClickEvent&) {}
        /** The pointer of an open sequence moved after its press was reported. */
        virtual void mouseDrag (const ClickEvent&) {}
        /** The sequence ended with this release (or a release matched no sequence). */
        virtual void mouseUp (const ClickEvent&) {}
    };

    explicit ConsecutiveClickAggregator (int maxClicks);
    ~ConsecutiveClickAggregator() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** How long a sequence stays open after its first press; may change between presses. */
    int clickIntervalMs = 300;
    /** The count at which a sequence closes at once on release. */
    int maxClicks;

    /** Screen position of a component-relative point, rounded per coordinate. */
    static juce::Point<int> toScreen (const juce::MouseEvent& e, juce::Point<float> local);
    /** A copy of the event whose click count is n, with whole-pixel positions. */
    static juce::MouseEvent withClickCount (const juce::MouseEvent& e, int n);

private:
    class PendingMouseDown;

    PendingMouseDown* findSequence (const juce::MouseEvent& e) const;
    void finish (PendingMouseDown& pending);
    void sendDownOnce (PendingMouseDown& pending);

    juce::ListenerList<Listener> listeners;
    juce::OwnedArray<PendingMouseDown> pendingMouseDowns;
    /** How close, in millimetres, a press must be to an open sequence to join it. */
    double maxDistanceMm = 10.0;

    JUCE_DECLARE_NON_COPYABLE (ConsecutiveClickAggregator)
};

} // namespace ostrel
