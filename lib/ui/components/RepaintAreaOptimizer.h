#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace ostrel
{

/** What the repaint-area optimiser repaints and asks about; normally a component. */
class RepaintTarget
{
public:
    virtual ~RepaintTarget() = default;
    virtual void repaint (juce::Rectangle<int> area) = 0;
    virtual juce::Rectangle<int> getLocalBounds() = 0;
    virtual bool isVisibleOnScreen() = 0;
    virtual juce::Rectangle<int> localAreaToScreen (juce::Rectangle<int> area) = 0;
    virtual juce::Rectangle<int> screenAreaToLocal (juce::Rectangle<int> area) = 0;
};

/** A component as a repaint target. The component must outlive the target. */
class ComponentTarget : public RepaintTarget
{
public:
    explicit ComponentTarget (juce::Component& c) : component (&c) {}

    void repaint (juce::Rectangle<int> area) override { component->repaint (area); }
    juce::Rectangle<int> getLocalBounds() override { return component->getLocalBounds(); }
    /** Showing, and the component itself is found at one of its corners from its top-level window. */
    bool isVisibleOnScreen() override;
    juce::Rectangle<int> localAreaToScreen (juce::Rectangle<int> area) override;
    juce::Rectangle<int> screenAreaToLocal (juce::Rectangle<int> area) override;

private:
    juce::Component* component;
};

/**
    Turns many repaint requests into at most one repaint per frame. Requests are grouped under
    actions (say, one per moving marker); each action remembers the area last painted for it, so a
    frame repaints one rectangle covering every new area and the areas they replace. The target's
    paint reports what it covered through paint(); an action's request stays pending until a paint
    covers it, so no requested area is ever dropped unpainted.
*/
class RepaintAreaOptimizer
{
public:
    RepaintAreaOptimizer (juce::Component& component, float framesPerSecond);
    RepaintAreaOptimizer (std::unique_ptr<RepaintTarget> target, float framesPerSecond);
    virtual ~RepaintAreaOptimizer();

    void reset (juce::Component& component, float framesPerSecond);
    void reset (std::unique_ptr<RepaintTarget> target, float framesPerSecond);

    /** 1000 over the timer interval while the timer runs, else 0. */
    float getFramesPerSecond() const;
    /** Rounded to whole frames; 0 or less stops the timer (requests then wait for endAction (true)). */
    void setFramesPerSecond (float framesPerSecond);

    void beginAction (const juce::String& actionId);
    /** Back to the common action; with repaintNow and no running timer, repaints at once. */
    void endAction (bool repaintNow);
    void repaint (juce::Rectangle<int> area);
    /** Call from the target's paint. */
    void paint (juce::Graphics& g);
    void clear();

    /** The action requests belong to when none was begun. */
    static const juce::String commonActionId;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintAreaOptimizer)
};

} // namespace ostrel
