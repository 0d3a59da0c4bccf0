#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    The image effect that fades a hovered or disabled component: its rendering is drawn with the
    opacity multiplied by a fixed factor (and by the component's own alpha). Kept in the component's
    properties, so the component owns it.
*/
class HoverImageEffect : public juce::ImageEffectFilter, public juce::ReferenceCountedObject
{
public:
    static constexpr const char* propertyName = "_Vendrall_HoverImageEffect";

    explicit HoverImageEffect (float factor);
    ~HoverImageEffect() override;

    void applyEffect (juce::Image& image, juce::Graphics& g, float scaleFactor, float alpha) override;

    /** Gives the component its effect object (made once, with this factor) and makes it current. */
    static void applyTo (juce::Component& component, float factor);

    float getFactor() const noexcept { return factor; }

private:
    const float factor;
};

/**
    Switches a component's HoverImageEffect on while the pointer is over it (children included) or
    while it is disabled, and off otherwise. Kept in the component's properties; holds only a weak
    reference, so it never keeps the component alive.
*/
class HoverAndDisableStateEffectSetter : public juce::MouseListener,
                                         public juce::ComponentListener,
                                         public juce::ReferenceCountedObject
{
public:
    static constexpr const char* propertyName = "_Vendrall_HoverAndDisableStateEffectSetter";

    HoverAndDisableStateEffectSetter (juce::Component::SafePointer<juce::Component> component, float factor);
    ~HoverAndDisableStateEffectSetter() override;

    /** Gives the component a setter unless it has one; the effect shows from the first event on. */
    static void attachTo (juce::Component& component, float factor);

    void update();

    void mouseEnter (const juce::MouseEvent&) override { update(); }
    void mouseExit (const juce::MouseEvent&) override { update(); }
    void componentEnablementChanged (juce::Component&) override { update(); }

    float getFactor() const noexcept { return factor; }

private:
    juce::Component::SafePointer<juce::Component> component;
    bool reactToHover = true;
    bool reactToDisabled = true;
    float factor;
};

} // namespace ostrel
