#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::TouchGestures
{

/**
    A component whose content the user shifts and stretches with one or more fingers (or the
    mouse) before the change goes to the model. The view's gesture code feeds it the touch
    positions; it turns them into an offset (in units of its own size) and a scale, lets a subclass
    constrain both, and either repaints so the subclass can draw itself moved, or, in snapshot mode,
    draws a still picture of itself taken at the start while its children are hidden. When the
    gesture is over the owner reads the last offset and scale, applies them and resets.

    Two or more start touches on one spot have no spread to compare with: the scale stays 1.
*/
class ComponentWithAnimatableDragOffset : public juce::Component
{
public:
    enum Flags
    {
        moveVertically = 1,
        moveHorizontally = 2,
        scaleVertically = 4,
        scaleHorizontally = 8
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void dragStarted() {}
        virtual void dragReset() {}
    };

    ComponentWithAnimatableDragOffset (int defaultFlags, bool repaintOnChange, bool useSnapshot);
    ~ComponentWithAnimatableDragOffset() override;

    /**
        Follows the touches (screen coordinates). No touches ends the gesture; the first touches
        start one; a changed finger count measures afresh from the new positions. Flags 0 means the
        default flags. With vertical scaling and an anchor, the point between the fingers stays where
        it is on the anchor while the content stretches.
    */
    void setDragOffset (const juce::Array<juce::Point<int>>& touches, int flags = 0,
                        juce::Component* anchor = nullptr);

    /** Ends the gesture and tells the subclass and the listeners; offset and scale are kept. */
    void resetDragOffset();

    juce::Point<float> getOffset() const noexcept { return offset; }
    juce::Point<float> getScale() const noexcept { return scale; }
    int getNumTouches() const noexcept { return currentTouches.size(); }
    bool isDragging() const noexcept { return !currentTouches.isEmpty(); }
    void setDefaultFlags (int flags) noexcept { defaultFlags = flags; }

    /** Where the snapshot goes: the bounds scaled about their centre, then moved by offset x size. */
    juce::Rectangle<float> getSnapshotBounds() const;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void paint (juce::Graphics& g) override;

    // The same questions asked of the nearest component of this class at or above any component.
    static ComponentWithAnimatableDragOffset* findEnclosing (juce::Component* component);
    static int getNumTouches (juce::Component* component);
    static bool isDragging (juce::Component* component);
    static juce::Point<float> getOffset (juce::Component* component);
    static juce::Point<float> getScale (juce::Component* component);
    /** The given component is the anchor. False when there is no such component. */
    static bool setDragOffset (juce::Component* component, const juce::Array<juce::Point<int>>& touches,
                               int flags = 0);
    static bool resetDragOffset (juce::Component* component);

protected:
    virtual void onDragStart() {}
    virtual void onDragOffsetChanged() {}
    virtual void onDragReset() {}
    /** May change the new offset and scale before they are stored. */
    virtual void constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>& newScale) {}
    /** Draws the picture stretched to fill the area exactly. */
    virtual void paintDragSnapshot (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

private:
    void startGesture (const juce::Array<juce::Point<int>>& touches);
    void endGesture();

    juce::ListenerList<Listener> listeners;
    int defaultFlags = 0;
    bool repaintOnChange = false;
    bool useSnapshot = false;
    juce::Point<float> offset;
    juce::Point<float> scale;
    juce::Array<juce::Point<int>> startTouches;
    juce::Array<juce::Point<int>> currentTouches;
    juce::Image snapshot;
    juce::Array<float> savedChildAlphas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithAnimatableDragOffset)
};

} // namespace ostrel::TouchGestures
