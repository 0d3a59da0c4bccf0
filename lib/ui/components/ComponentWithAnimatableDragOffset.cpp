/*
 * Turns successive lists of touch positions into an offset and a scale, measured against the
 * touches that began the gesture. setDragOffset drives everything: it compares the new list with
 * the stored one to start, re-base or end a gesture, then computes, constrains and stores the
 * values before telling the subclass. Whether a gesture is running is read from the stored touch
 * list alone, so the moment that list is assigned matters to painting and to the snapshot. The
 * static functions forward to the nearest enclosing instance and give neutral answers when there
 * is none.
 */
#include "ComponentWithAnimatableDragOffset.h"

namespace ostrel::TouchGestures
{

namespace
{
struct Spread
{
    juce::Point<float> centre;
    float spread = 0.0f;
};

// Gives the mean position of the first n touches and the sum of their distances from it. The
// second loop needs the finished centre. For (370, 260) and (430, 340) the centre is (400, 300)
// and the spread 50 + 50 = 100. n must be at least 1 to be meaningful and no larger than the list.
Spread measure (const juce::Array<juce::Point<int>>& touches, int n)
{
    Spread result;
    for (int i = 0; i < n; ++i)
        result.centre += touches.getReference (i).toFloat() / static_cast<float> (n);
    for (int i = 0; i < n; ++i)
        result.spread += touches.getReference (i).toFloat().getDistanceFrom (result.centre);
    return result;
}
} // namespace

ComponentWithAnimatableDragOffset::ComponentWithAnimatableDragOffset (int flags, bool repaint,
                                                                      bool snapshotMode)
    : defaultFlags (flags), repaintOnChange (repaint), useSnapshot (snapshotMode)
{
}

ComponentWithAnimatableDragOffset::~ComponentWithAnimatableDragOffset() = default;

void ComponentWithAnimatableDragOffset::setDragOffset (const juce::Array<juce::Point<int>>& touches,
                                                       int flags, juce::Component* anchor)
{
    // Must run while currentTouches is still empty, because the snapshot taken inside paints this
    // component and paint asks isDragging.
    if (currentTouches.isEmpty() && !touches.isEmpty())
        startGesture (touches);
    else if (!currentTouches.isEmpty() && !touches.isEmpty() && touches.size() != currentTouches.size())
        startTouches = touches; // a finger came or went: measure afresh from here

    if (!currentTouches.isEmpty() && touches.isEmpty())
        endGesture();

    currentTouches = touches;
    if (currentTouches.isEmpty())
        return;

    const int n = juce::jmin (startTouches.size(), currentTouches.size());
    const auto start = measure (startTouches, n);
    const auto current = measure (currentTouches, n);
    // Zero selects the defaults, so a caller cannot pass 0 to switch every axis off.
    const int f = flags != 0 ? flags : defaultFlags;

    juce::Point<float> newOffset;
    // The size tests prevent a division by zero; an axis without extent keeps offset 0.
    if ((f & moveVertically) != 0 && getHeight() > 0)
        newOffset.y = (current.centre.y - start.centre.y) / static_cast<float> (getHeight());
    if ((f & moveHorizontally) != 0 && getWidth() > 0)
        newOffset.x = (current.centre.x - start.centre.x) / static_cast<float> (getWidth());

    // One finger has spread 0, as have several on one spot, so both cases take scale 1 instead of
    // dividing. A spread going from 100 to 150 gives 1.5.
    const float s = (n == 1 || start.spread <= 0.0f) ? 1.0f : current.spread / start.spread;
    juce::Point<float> newScale{(f & scaleHorizontally) != 0 ? s : 1.0f,
                                (f & scaleVertically) != 0 ? s : 1.0f};

    if ((f & scaleVertically) != 0 && anchor != nullptr)
    {
        // Content stretches about its centre; move it so the point between the fingers stays put.
        const auto onScreen = anchor->localAreaToGlobal (anchor->getLocalBounds().toFloat());
        // The fraction tells how far down the anchor the gesture began, and 0.5 is the fixed point
        // of the stretch. Starting at the top edge with scale 2 gives -(0 - 0.5) * (2 - 1) = 0.5,
        // half a height downwards; starting in the middle gives 0. This applies even without
        // moveVertically.
        if (onScreen.getHeight() > 0.0f)
            newOffset.y -=
                ((start.centre.y - onScreen.getY()) / onScreen.getHeight() - 0.5f) * (newScale.y - 1.0f);
    }

    // Runs after the anchor correction, so the limits hold for the final values, and before
    // storing, so the hook below already reads the constrained ones.
    constrainDragOffset (newOffset, newScale);
    offset = newOffset;
    scale = newScale;
    onDragOffsetChanged();
    if (repaintOnChange)
        repaint();
}

void ComponentWithAnimatableDragOffset::startGesture (const juce::Array<juce::Point<int>>& touches)
{
    // Cleared at the start and not at the end, so the last values stay readable after the fingers
    // lift. onDragStart already sees the cleared values.
    offset = {};
    scale = {1.0f, 1.0f};
    onDragStart();
    listeners.call ([] (Listener& l) { l.dragStarted(); });
    startTouches = touches;

    if (!useSnapshot)
        return;

    // Taken before the touches are stored, so the picture is the component as it was, children
    // included; from now on only the picture is drawn.
    snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    savedChildAlphas.clearQuick();
    for (auto* child : getChildren())
    {
        // Transparent children are recorded too, which keeps this list aligned with the child
        // indices used for restoring.
        savedChildAlphas.add (child->getAlpha());
        if (child->getAlpha() > 0.0f)
            child->setAlpha (0.0f);
    }
}

void ComponentWithAnimatableDragOffset::endGesture()
{
    startTouches.clearQuick();
    if (useSnapshot)
    {
        snapshot = {};
        // Alphas return by child index, so the pairing relies on an unchanged child order during
        // the gesture; the smaller count keeps both accesses in range.
        const int n = juce::jmin (getNumChildComponents(), savedChildAlphas.size());
        for (int i = 0; i < n; ++i)
            getChildComponent (i)->setAlpha (savedChildAlphas.getUnchecked (i));
        savedChildAlphas.clearQuick();
    }
    if (repaintOnChange)
        repaint();
}

void ComponentWithAnimatableDragOffset::resetDragOffset()
{
    // On an idle component this changes no touches and skips endGesture, but the hook and the
    // listeners below are still called.
    setDragOffset ({});
    onDragReset();
    listeners.call ([] (Listener& l) { l.dragReset(); });
}

juce::Rectangle<float> ComponentWithAnimatableDragOffset::getSnapshotBounds() const
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // With 300 x 100, scale (1, 2) and offset (0, 0.5), y is 50 - 100 + 50 = 0 and the height 200.
    return {w / 2.0f - w * scale.x / 2.0f + w * offset.x, h / 2.0f - h * scale.y / 2.0f + h * offset.y,
            w * scale.x, h * scale.y};
}

void ComponentWithAnimatableDragOffset::paint (juce::Graphics& g)
{
    if (isDragging())
        paintDragSnapshot (g, snapshot, getSnapshotBounds());
}

void ComponentWithAnimatableDragOffset::paintDragSnapshot (juce::Graphics& g, const juce::Image& image,
                                                           juce::Rectangle<float> area)
{
    // Without snapshot mode the image is null, so paint ends here and the drawing is left to the
    // subclass.
    if (!image.isValid() || g.getClipBounds().isEmpty())
        return;
    // A frame of a moving gesture is gone in a few milliseconds: nearest-pixel stretching is plenty
    // and several times cheaper than filtered resampling of a whole component.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}

ComponentWithAnimatableDragOffset*
ComponentWithAnimatableDragOffset::findEnclosing (juce::Component* component)
{
    // The search begins with the component itself, and a null argument skips the loop and yields
    // null.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* found = dynamic_cast<ComponentWithAnimatableDragOffset*> (c))
            return found;
    return nullptr;
}

int ComponentWithAnimatableDragOffset::getNumTouches (juce::Component* component)
{
    auto* c = findEnclosing (component);
    return c != nullptr ? c->getNumTouches() : 0;
}

bool ComponentWithAnimatableDragOffset::isDragging (juce::Component* component)
{
    auto* c = findEnclosing (component);
    return c != nullptr && c->isDragging();
}

juce::Point<float> ComponentWithAnimatableDragOffset::getOffset (juce::Component* component)
{
    auto* c = findEnclosing (component);
    return c != nullptr ? c->getOffset() : juce::Point<float>();
}

juce::Point<float> ComponentWithAnimatableDragOffset::getScale (juce::Component* component)
{
    auto* c = findEnclosing (component);
    // Scale 1 is the neutral answer, so callers can multiply by it without asking whether an
    // enclosing component exists.
    return c != nullptr ? c->getScale() : juce::Point<float> (1.0f, 1.0f);
}

bool ComponentWithAnimatableDragOffset::setDragOffset (juce::Component* component,
                                                       const juce::Array<juce::Point<int>>& touches,
                                                       int flags)
{
    auto* c = findEnclosing (component);
    if (c == nullptr)
        return false;
    // The component passed in, not the enclosing one that was found, becomes the anchor for
    // vertical scaling.
    c->setDragOffset (touches, flags, component);
    return true;
}

bool ComponentWithAnimatableDragOffset::resetDragOffset (juce::Component* component)
{
    auto* c = findEnclosing (component);
    if (c == nullptr)
        return false;
    c->resetDragOffset();
    return true;
}

} // namespace ostrel::TouchGestures
