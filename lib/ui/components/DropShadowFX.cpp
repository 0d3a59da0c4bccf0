/*
 * Keeps a separate shadow component behind an owner by listening to the owner and to the owner's
 * parent. The callbacks do not adjust the shadow piece by piece: each one that matters ends in
 * update(), which works out afresh whether a shadow is due, where it belongs and how it is
 * stacked. Placing the shadow changes the parent's children and so raises such a callback itself,
 * which the reentrant flag absorbs.
 */
#include "DropShadowFX.h"

namespace ostrel
{

DropShadowFX::ShadowWindow::ShadowWindow (juce::Component& ownerIn, const juce::DropShadow& shadowIn,
                                          juce::Point<int> edgeIn)
    : juce::Component ("Shadow"), owner (&ownerIn), shadow (shadowIn), edge (edgeIn)
{
}

void DropShadowFX::ShadowWindow::paint (juce::Graphics& g)
{
    if (auto* o = owner.getComponent())
    {
        constexpr float cornerSize = 6.0f;
        juce::Path outline;
        outline.addRoundedRectangle (0.0f, 0.0f, (float)o->getWidth(), (float)o->getHeight(), cornerSize,
                                     cornerSize, true, true, true, true);
        // The shadow component begins one edge to the left of and above the owner, so the outline
        // moves by that much to lie exactly over it.
        outline.applyTransform (juce::AffineTransform::translation (edge.toFloat()));
        shadow.drawForPath (g, outline);
    }
}

float DropShadowFX::ShadowWindow::getDesktopScaleFactor() const
{
    if (auto* o = owner.getComponent())
        return o->getDesktopScaleFactor();
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

DropShadowFX::DropShadowFX (const juce::DropShadow& shadowIn) : shadow (shadowIn) {}

DropShadowFX::~DropShadowFX()
{
    if (auto* o = owner.getComponent())
        o->removeComponentListener (this);
    owner = nullptr;
    if (auto* p = lastParent.getComponent())
        p->removeComponentListener (this);
    // This stays set, so a callback raised while the shadow is deleted cannot make a new one.
    reentrant = true;
    deleteShadowWindow();
}

void DropShadowFX::setOwner (juce::Component& newOwner)
{
    if (owner.getComponent() == &newOwner)
        return;
    if (auto* old = owner.getComponent())
        old->removeComponentListener (this);
    owner = &newOwner;
    followParent();
    owner->addComponentListener (this); // a listener list never holds one listener twice
    update();
}

void DropShadowFX::followParent()
{
    if (auto* p = lastParent.getComponent())
        p->removeComponentListener (this);
    lastParent = owner != nullptr ? owner->getParentComponent() : nullptr;
    if (auto* p = lastParent.getComponent())
        p->addComponentListener (this);
}

void DropShadowFX::deleteShadowWindow()
{
    // The member is cleared before the window dies at the end of the scope, so getShadowWindow()
    // is already null while the deletion is reported.
    std::unique_ptr<juce::Component> window (shadowWindow.getComponent());
    shadowWindow = nullptr;
}

void DropShadowFX::update()
{
    if (reentrant)
        return;
    const juce::ScopedValueSetter<bool> guard (reentrant, true);

    // isShowing() is also false for a visible owner inside a hidden ancestor.
    if (owner == nullptr || !owner->isShowing() || owner->getWidth() <= 0 || owner->getHeight() <= 0)
    {
        deleteShadowWindow();
        return;
    }

    // A shadow left in the owner's former parent (or on the desktop the owner left) cannot stand
    // behind it any more: it is made again where the owner now is.
    if (auto* window = shadowWindow.getComponent())
        if (window->getParentComponent() != owner->getParentComponent() ||
            window->isOnDesktop() != owner->isOnDesktop())
            deleteShadowWindow();

    if (shadowWindow == nullptr)
    {
        auto* window = new ShadowWindow (*owner, shadow, {edge, edge});
        shadowWindow = window;
        window->setVisible (true);
        window->setInterceptsMouseClicks (false, false);
        if (owner->isOnDesktop())
        {
            window->setSize (1, 1);
            window->addToDesktop (desktopWindowStyle);
        }
        else
        {
            // An owner that is showing without being on the desktop must have a parent, so the
            // pointer is not null here.
            owner->getParentComponent()->addChildComponent (window);
        }
    }

    auto* window = shadowWindow.getComponent();
    const auto b = owner->getBounds();
    window->setBounds (b.getX() - edge, b.getY() - edge, juce::jmax (0, b.getWidth() + 2 * edge),
                       juce::jmax (0, b.getHeight() + 2 * edge));
    // Done on every update, because a sibling may have come between the two.
    window->toBehind (owner);
}

void DropShadowFX::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == owner.getComponent())
        update();
}

void DropShadowFX::componentBroughtToFront (juce::Component& c)
{
    if (&c == owner.getComponent())
        update();
}

void DropShadowFX::componentVisibilityChanged (juce::Component& c)
{
    if (&c == owner.getComponent())
        update();
}

void DropShadowFX::componentChildrenChanged (juce::Component&)
{
    // Not filtered by component: the parent reports a changed order of siblings here.
    update();
}

void DropShadowFX::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c == owner.getComponent())
    {
        // The listening moves first, so that later changes among the new siblings are heard.
        followParent();
        update();
    }
}

} // namespace ostrel
