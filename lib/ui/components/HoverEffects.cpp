/*
 * Fades components by attaching a JUCE image effect, and toggles it from mouse and enablement
 * events. Listener callbacks lead to update(), which applies the effect or clears it; both objects
 * live in the component's property set, which keeps their reference counts above zero.
 */
#include "HoverEffects.h"

namespace ostrel
{

HoverImageEffect::HoverImageEffect (float factorIn) : factor (factorIn) {}

HoverImageEffect::~HoverImageEffect() = default;

void HoverImageEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    image.multiplyAllAlphas (alpha * factor);
    if (!g.isClipEmpty())
        g.drawImageTransformed (image, juce::AffineTransform());
}

void HoverImageEffect::applyTo (juce::Component& component, float factor)
{
    auto& properties = component.getProperties();
    // An absent property, or one holding a plain value such as 42, gives a null object here and is
    // overwritten below.
    auto* effect = dynamic_cast<HoverImageEffect*> (properties[propertyName].getObject());
    if (effect == nullptr)
    {
        effect = new HoverImageEffect (factor);
        properties.set (propertyName, juce::var (effect));
    }

    // The component stores a bare pointer, while the property's var keeps the object alive. The
    // check spares a repaint when the effect is already on.
    if (component.getComponentEffect() != effect)
    {
        component.setComponentEffect (effect);
        component.repaint();
    }
}

HoverAndDisableStateEffectSetter::HoverAndDisableStateEffectSetter (
    juce::Component::SafePointer<juce::Component> componentIn, float factorIn)
    : component (componentIn), factor (factorIn)
{
    if (auto* c = component.getComponent())
    {
        // True also delivers events from nested children, so moving onto a child re-evaluates the
        // hover.
        c->addMouseListener (this, true);
        c->addComponentListener (this);
    }
}

HoverAndDisableStateEffectSetter::~HoverAndDisableStateEffectSetter()
{
    if (auto* c = component.getComponent())
    {
        c->removeMouseListener (this);
        c->removeComponentListener (this);
    }
}

void HoverAndDisableStateEffectSetter::attachTo (juce::Component& component, float factor)
{
    auto& properties = component.getProperties();
    if (dynamic_cast<HoverAndDisableStateEffectSetter*> (properties[propertyName].getObject()) != nullptr)
        return;
    properties.set (propertyName, juce::var (new HoverAndDisableStateEffectSetter (&component, factor)));
}

void HoverAndDisableStateEffectSetter::update()
{
    auto* c = component.getComponent();
    if (c == nullptr)
        return;

    if ((reactToDisabled && !c->isEnabled()) || (reactToHover && c->isMouseOver (true)))
    {
        HoverImageEffect::applyTo (*c, factor);
    }
    else if (c->getComponentEffect() != nullptr)
    {
        // A HoverImageEffect stays in the properties after this, so the next hover reuses it.
        c->setComponentEffect (nullptr);
        c->repaint();
    }
}

} // namespace ostrel
