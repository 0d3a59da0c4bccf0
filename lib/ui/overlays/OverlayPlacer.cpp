/*
 * Puts an overlay into a container laid over a parent component, keeps it placed, and takes it
 * down again. Both show functions go through Container::create, which takes ownership of the
 * overlay, then place it with the coordinates function. Clicks, keys, tokens and placement
 * failures lead to Container::hide, which either closes at once or animates first and finishes in
 * changeListenerCallback. The closing flag marks the point of no return and hideNotified limits
 * onHide to one call. The container deletes itself, so code that has called hide or closeNow must
 * not count on it still existing.
 */
#include "OverlayPlacer.h"

namespace ostrel
{

namespace
{
constexpr int escapeKeyCode = 27;

// Left to the framework, the focus of a closing overlay went to the parent's first focusable component,
// behind an overlay that is still open: its keys then acted on the view behind it. The focus goes to the
// frontmost overlay still open over the same parent instead.
void passFocusToTheOverlayBelow (OverlayPlacer::Container& closing)
{
    // Focus is handed on only if the closing container or something inside it has it, so closing
    // never takes the focus from an unrelated component.
    auto* parent = closing.getParentComponent();
    if (parent == nullptr || !closing.hasKeyboardFocus (true))
        return;
    // Children are stored back to front, so counting down meets the frontmost container first.
    for (int i = parent->getNumChildComponents(); --i >= 0;)
    {
        auto* below = dynamic_cast<OverlayPlacer::Container*> (parent->getChildComponent (i));
        if (below == nullptr || below == &closing || below->isClosing() || !below->isVisible())
            continue;
        // If the overlay cannot take the focus its container does, so that Escape still arrives at
        // the container's keyPressed.
        auto* shown = below->getOverlay();
        if (shown != nullptr && shown->isVisible() && shown->getWantsKeyboardFocus())
            shown->grabKeyboardFocus();
        else
            below->grabKeyboardFocus();
        return;
    }
}
} // namespace

juce::Rectangle<int> OverlayPlacer::Coordinates::boundsIn (const juce::Component* component) const
{
    // For a parent at (30, 40) in its top-level component, (160, 130, 90, 50) becomes (130, 90,
    // 90, 50).
    if (relativeTo == topLevel && component != nullptr)
        return component->getLocalArea (component->getTopLevelComponent(), bounds);
    return bounds;
}

juce::Rectangle<int> OverlayPlacer::Options::getBoundsIn (const juce::Component& parent) const
{
    // An empty coordinates function throws std::bad_function_call here.
    return coordinates (parent).boundsIn (&parent);
}

OverlayPlacer::HideToken::HideToken (Container* containerIn) : container (containerIn) {}

OverlayPlacer::Container* OverlayPlacer::HideToken::getContainer() const noexcept
{
    return container.get();
}

void OverlayPlacer::HideToken::hide (bool deleteAsynchronously) const
{
    if (auto* c = container.get())
        c->hide (deleteAsynchronously, false);
}

void OverlayPlacer::HideToken::closeNow (bool deleteAsynchronously) const
{
    if (auto* c = container.get())
        if (!c->isClosing())
            c->closeNow (deleteAsynchronously);
}

void OverlayPlacer::Overlay::updatePlacement()
{
    auto* container = hideToken.getContainer();
    if (container == nullptr || container->isClosing())
        return;

    // The hide below deletes through the message queue because the container owns this overlay:
    // deleting at once would destroy the object whose method is running.
    auto* parent = container->getParentComponent();
    if (parent != nullptr && container->getOptions().coordinates)
        container->setCoordinates (container->getOptions().coordinates (*parent));
    else
        container->hide (true, false);
}

void OverlayPlacer::Overlay::hide (bool deleteAsynchronously)
{
    // With false and nothing to animate, this overlay is already deleted when the call returns.
    hideToken.hide (deleteAsynchronously);
}

juce::WeakReference<juce::Component> OverlayPlacer::Overlay::getShownComponent() const
{
    auto* container = hideToken.getContainer();
    return container != nullptr ? container->getOverlay() : nullptr;
}

OverlayPlacer::Container::Container (std::unique_ptr<juce::Component> overlayIn, const Options& optionsIn)
    : overlay (std::move (overlayIn)), options (optionsIn)
{
    // The container itself ignores the mouse, but its child, the overlay, still gets clicks.
    if (options.mode == Options::passThrough)
        setInterceptsMouseClicks (false, true);
}

OverlayPlacer::Container::~Container()
{
    // Must run while the container is still a child of its parent. It serves the ways out that
    // bypass closeNow, such as the end of a hide animation.
    passFocusToTheOverlayBelow (*this);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* parent = getParentComponent())
        parent->removeComponentListener (this);
    // Empties the HideTokens before the members are destroyed, so no token can lead to a
    // half-destroyed container.
    masterReference.clear();
    animator.removeChangeListener (this);
}

OverlayPlacer::Container* OverlayPlacer::Container::create (std::unique_ptr<juce::Component>& overlay,
                                                            juce::Component* anchor, const Options& options)
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (anchor))
        anchor = window->getContentComponent();
    // Checked before the overlay is moved, so a refused caller still owns it.
    if (anchor == nullptr)
        return nullptr;

    // No one else owns this pointer: adding a child does not transfer ownership. It ends in
    // closeNow, in the posted deletion or at shutdown.
    auto* container = new Container (std::move (overlay), options);
    anchor->addAndMakeVisible (container, -1);
    anchor->addComponentListener (container);
    container->setAlwaysOnTop (true);
    // Has to come before the grab, which would otherwise look for another component to focus.
    container->setWantsKeyboardFocus (true);
    container->grabKeyboardFocus();
    container->takeFocusWhenTheWindowGetsIt();

    if (auto* shown = container->overlay.get())
    {
        container->addAndMakeVisible (shown, -1);
        // Gives the overlay a weak way back to its container, which updatePlacement and hide rely
        // on.
        if (auto* asOverlay = dynamic_cast<Overlay*> (shown))
            asOverlay->hideToken = HideToken (container);
    }
    return container;
}

void OverlayPlacer::Container::takeFocusWhenTheWindowGetsIt()
{
    // A window that is not focused yet (just opened, or behind another) ignores the grab, and when
    // its focus arrives the framework hands it back to whatever had it before: Escape would then
    // miss the overlay. So the container asks again once the window has the focus.
    if (hasKeyboardFocus (true))
        return;
    waitingForFocus = true;
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

void OverlayPlacer::Container::globalFocusChanged (juce::Component* focused)
{
    if (!waitingForFocus)
        return;

    // Focus that landed elsewhere is claimed only once the window itself is focused; before that
    // the grab would be ignored again.
    const bool ours = focused != nullptr && (focused == this || isParentOf (focused));
    if (!ours && !closing && isShowing())
        if (auto* peer = getPeer(); peer != nullptr && peer->isFocused())
            grabKeyboardFocus();

    // The focus is queried afresh because the grab above may just have succeeded. Listening stops
    // after the first success, so later focus moves are left alone.
    if (ours || hasKeyboardFocus (true) || closing)
    {
        waitingForFocus = false;
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }
}

void OverlayPlacer::Container::setCoordinates (const Coordinates& coordinates)
{
    auto* parent = getParentComponent();
    jassert (parent != nullptr);
    if (parent == nullptr)
        return;

    setBounds (parent->getLocalBounds());
    // The container covers the parent from its origin, so the parent's space is the container's.
    if (overlay != nullptr)
        overlay->setBounds (coordinates.boundsIn (parent));
}

void OverlayPlacer::Container::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Called for the parent, which the container listens to. Placing changes only the container
    // and the overlay, so it does not trigger itself.
    auto* parent = getParentComponent();
    if (parent != nullptr && options.coordinates)
        setCoordinates (options.coordinates (*parent));
    else
        hide (true, false);
}

void OverlayPlacer::Container::mouseUp (const juce::MouseEvent& event)
{
    // Clicks on the overlay go to the overlay, so only those beside it arrive here.
    if (options.mode != Options::catchClicks)
        return;
    if (options.shouldHide && !options.shouldHide (&event, nullptr))
        return;
    // Deletion is deferred because this runs inside the container's own mouse callback.
    hide (true, false);
}

bool OverlayPlacer::Container::keyPressed (const juce::KeyPress& key)
{
    if (options.mode != Options::catchClicks)
        return false;

    // A predicate replaces the Escape rule entirely: whichever key it accepts hides the overlay
    // and is consumed, and a refused key travels on to the parent.
    if (options.shouldHide)
    {
        if (!options.shouldHide (nullptr, &key))
            return false;
        hide (true, false);
        return true;
    }

    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() == escapeKeyCode && !modifiers.isShiftDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown())
    {
        hide (true, false);
        return true;
    }
    return false;
}

void OverlayPlacer::Container::paint (juce::Graphics& g)
{
    if (options.paintBackground)
        options.paintBackground (*this, g);
}

bool OverlayPlacer::Container::hideAnimationHasNothingToDo() const
{
    // A size of (0, 0) means the overlay's own, and so does (100, 60) for a 100 by 60 overlay. The
    // default Animation passes all three tests, so overlays opened with show close at once unless
    // given a hide animation.
    const bool ownSize = animation.size.isOrigin() ||
                         (overlay != nullptr &&
                          animation.size == juce::Point<int> (overlay->getWidth(), overlay->getHeight()));
    return animation.hiddenAlpha == 1.0f && animation.offset.isOrigin() && ownSize;
}

void OverlayPlacer::Container::notifyHideOnce()
{
    if (hideNotified)
        return;
    // Set before the call, so an onHide that hides the overlay again is not called twice.
    hideNotified = true;
    if (options.onHide)
        options.onHide();
}

void OverlayPlacer::Container::hide (bool deleteAsynchronously, bool immediately)
{
    if (closing)
        return;

    if (immediately || overlay == nullptr || hideAnimationHasNothingToDo())
    {
        // The container may be deleted by this call, so nothing may touch a member afterwards.
        closeNow (deleteAsynchronously);
        return;
    }

    notifyHideOnce();

    // While the animation runs the container is not closing yet: another hide restarts it towards
    // the same target (worked out once, from where the overlay stood when the hiding began), and an
    // immediate hide or closeNow ends it.
    if (!hideTarget.has_value())
    {
        // An overlay at (50, 40, 100, 60) with offset (-100, 0) and size (0, 0) heads for (-50,
        // 40, 100, 60). Negative sizes are clamped to 0.
        const auto useOwnSize = animation.size.isOrigin();
        hideTarget =
            juce::Rectangle<int> (overlay->getX() + animation.offset.x, overlay->getY() + animation.offset.y,
                                  juce::jmax (0, useOwnSize ? overlay->getWidth() : animation.size.x),
                                  juce::jmax (0, useOwnSize ? overlay->getHeight() : animation.size.y));
    }
    const auto target = *hideTarget;
    // Attached here and not when sliding in, so the end of the opening animation does not close
    // the container. Adding it again on a restart has no effect.
    animator.addChangeListener (this);
    animator.animateComponent (overlay.get(), target, animation.hiddenAlpha, animation.durationMs,
                               animation.useProxyComponent, animation.startSpeed, animation.endSpeed);
}

void OverlayPlacer::Container::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator also reports the start of an animation, which must not count as its end.
    if (animator.isAnimating() || closing)
        return;

    // Deletion is always posted on this path, whatever the hide asked for, because the animator
    // now calling back is a member of the container.
    closing = true;
    notifyHideOnce();
    postDeletion();
}

void OverlayPlacer::Container::closeNow (bool deleteAsynchronously)
{
    if (closing)
        return;
    // Set before onHide runs, so a hide or closeNow from that callback returns early instead of
    // deleting twice.
    closing = true;
    notifyHideOnce();
    // Done now because a posted deletion leaves the container in place for a while, and keys
    // pressed meanwhile belong to the overlay below.
    passFocusToTheOverlayBelow (*this);

    if (deleteAsynchronously)
    {
        postDeletion();
        return;
    }

    const juce::MessageManagerLock lock;
    delete this;
}

void OverlayPlacer::Container::postDeletion()
{
    // Through a weak reference: the container may be gone by the time the message arrives (its
    // parent's owner or the shutdown deleted it), and then there is nothing left to delete.
    juce::MessageManager::callAsync ([self = juce::WeakReference<Container> (this)] { delete self.get(); });
}

OverlayPlacer::HideToken OverlayPlacer::show (std::unique_ptr<juce::Component>& overlay,
                                              juce::Component* anchor, const Options& options)
{
    if (overlay == nullptr)
        return {};
    // Refused before anything is shown, so no container is left covering the parent.
    if (!options.coordinates)
        throw std::bad_function_call();

    // On success the caller's pointer is now empty; on null it still holds the overlay.
    auto* container = Container::create (overlay, anchor, options);
    if (container == nullptr)
        return {};

    if (auto* parent = container->getParentComponent())
        container->setCoordinates (options.coordinates (*parent));
    return HideToken (container);
}

OverlayPlacer::HideToken OverlayPlacer::showAnimated (std::unique_ptr<juce::Component>& overlay,
                                                      juce::Component* anchor, const Options& options,
                                                      const Animation& animation)
{
    if (overlay == nullptr)
        return {};
    if (!options.coordinates)
        throw std::bad_function_call();

    // Set before create makes the overlay visible, so it does not flash up at full opacity.
    overlay->setAlpha (animation.hiddenAlpha);
    auto* container = Container::create (overlay, anchor, options);
    if (container == nullptr)
        return {};

    auto* parent = container->getParentComponent();
    const auto shown = parent != nullptr ? options.coordinates (*parent) : Coordinates();

    auto start = shown;
    start.bounds.translate (animation.offset.x, animation.offset.y);
    // One non-zero component is enough to replace both: (10, 20) turns a start of 100 by 60 into
    // 10 by 20.
    if (animation.size.x != 0 || animation.size.y != 0)
        start.bounds.setSize (animation.size.x, animation.size.y);
    container->setCoordinates (start);

    // Kept so that hiding later runs back to the same hidden state.
    container->animation = animation;

    // Asks the coordinates function a second time, now converted to the parent's space, which the
    // animator needs for its target.
    const auto target = parent != nullptr ? container->options.getBoundsIn (*parent) : shown.bounds;
    container->animator.animateComponent (container->overlay.get(), target, animation.shownAlpha,
                                          animation.durationMs, animation.useProxyComponent,
                                          animation.startSpeed, animation.endSpeed);
    return HideToken (container);
}

} // namespace ostrel
