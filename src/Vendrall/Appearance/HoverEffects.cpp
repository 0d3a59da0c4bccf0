/*
 * Fades a component's picture while the mouse is over it. A setter stored among the component's
 * own properties listens to its events, and its update() attaches or clears an image effect kept
 * there in the same way, which scales the alphas of an enabled component as it is drawn. Both hold
 * the component weakly, since a reference kept elsewhere can let them outlive it.
 */
#include "HoverEffects.h"

namespace ostrel::Vendrall::Appearance
{

HoverImageEffect::HoverImageEffect (float amountIn) : amount (amountIn) {}

void HoverImageEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    auto* t = target.get();
    if (t == nullptr || t->isEnabled())
        image.multiplyAllAlphas (alpha * amount);
    if (!g.isClipEmpty())
        g.drawImageTransformed (image, juce::AffineTransform());
}

void HoverImageEffect::apply (juce::Component& component, float amount)
{
    auto& properties = component.getProperties();
    auto* effect = dynamic_cast<HoverImageEffect*> (properties[propertyName].getObject());
    if (effect == nullptr)
    {
        // The property shares ownership, so the effect survives being detached and the next hover
        // reuses it with its first amount.
        effect = new HoverImageEffect (amount);
        properties.set (propertyName, juce::var (effect));
    }
    effect->target = &component;

    if (component.getComponentEffect() != effect)
    {
        component.setComponentEffect (effect);
        component.repaint();
    }
}

HoverAndDisableStateEffectSetter::HoverAndDisableStateEffectSetter (juce::Component& targetIn,
                                                                    bool disableEnabledIn, float amountIn)
    : target (&targetIn), disableEnabled (disableEnabledIn), amount (amountIn)
{
    targetIn.addMouseListener (this, true);
    targetIn.addComponentListener (this);
}

HoverAndDisableStateEffectSetter::~HoverAndDisableStateEffectSetter()
{
    // When the properties die with their component, the weak reference is already cleared and
    // there is nothing to unregister from.
    if (auto* t = target.get())
    {
        t->removeMouseListener (this);
        t->removeComponentListener (this);
    }
}

void HoverAndDisableStateEffectSetter::install (juce::Component& component, bool disableEnabled, float amount)
{
    auto& properties = component.getProperties();
    if (dynamic_cast<HoverAndDisableStateEffectSetter*> (properties[propertyName].getObject()) != nullptr)
        return;
    properties.set (propertyName,
                    juce::var (new HoverAndDisableStateEffectSetter (component, disableEnabled, amount)));
}

void HoverAndDisableStateEffectSetter::update()
{
    auto* t = target.get();
    if (t == nullptr)
        return;

    // The true counts a mouse over a child as over the target, to match the nested listening asked
    // for in the constructor.
    if ((disableEnabled && !t->isEnabled()) || (hoverEnabled && t->isMouseOver (true)))
    {
        HoverImageEffect::apply (*t, amount);
    }
    else if (t->getComponentEffect() != nullptr)
    {
        t->setComponentEffect (nullptr);
        t->repaint();
    }
}

} // namespace ostrel::Vendrall::Appearance
