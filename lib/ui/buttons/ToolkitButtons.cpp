/*
 * Puts image, icon, multi-state and text-cycling buttons on top of JUCE's own classes. An image
 * button's constructor only stores the style; updateImages later turns the SVGs into drawables,
 * and JUCE asks getImageBounds where to fit the current one. The multi-state button routes clicks
 * and callers through setState, which switches at once or leaves the switch to the timer of the
 * animated state being left. The cycling button updates index and caption before its listeners
 * hear of a selection.
 */
#include "ToolkitButtons.h"

#include <ui/components/BlurredPath.h>
#include <ui/components/ColoredBox.h>
#include <ui/components/HoverEffects.h>

namespace ostrel
{

SvgButtonStyle::SvgButtonStyle (const juce::String& textIn, const char* normal, const char* on, bool forHover,
                                int colour, int onColour, const juce::DropShadow& shadowIn, int placementIn)
    : text (textIn), normalSvg (normal), onSvg (on), colourId (colour), onColourId (onColour),
      shadow (shadowIn), onImageForHoverAndDown (forHover), placement (placementIn)
{
}

SvgButtonStyle::SvgButtonStyle (const juce::String& textIn, const char* normal, int colour,
                                const juce::DropShadow& shadowIn)
    : SvgButtonStyle (textIn, normal, nullptr, false, colour, -1, shadowIn, juce::Justification::centred)
{
}

SvgButton::SvgButton (const Style& styleIn)
    : juce::DrawableButton (styleIn.text, ImageFitted), style (styleIn)
{
    // DrawableButton picks one of these two fills by toggle state; with both transparent only the
    // image shows.
    setColour (backgroundColourId, juce::Colours::transparentBlack);
    setColour (backgroundOnColourId, juce::Colours::transparentBlack);
}

SvgButton::~SvgButton() = default;

void SvgButton::setStyle (const Style& newStyle)
{
    style = newStyle;
    updateImages();
}

void SvgButton::parentHierarchyChanged()
{
    juce::DrawableButton::parentHierarchyChanged();
    updateImages();
}

void SvgButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    updateImages();
}

void SvgButton::updateImages()
{
    auto make = [this] (const char* svg, int colourId) -> std::unique_ptr<juce::Drawable>
    {
        auto drawable = createDrawableFromSvgText (svg);
        if (drawable == nullptr)
            return {};
        // The colour is searched for up the parent chain and baked into the drawable, so a later
        // colour change shows only after the next rebuild. This is also why a new parent triggers
        // one.
        if (colourId != -1)
            replaceDrawableColours (drawable.get(), findColour (colourId, true));
        addPathDropShadows (*drawable, style.shadow);
        return drawable;
    };

    auto normal = make (style.normalSvg, style.colourId);
    auto on = make (style.onSvg, style.onColourId);
    // Without a normal image the button keeps the images it had, even if an on image could be
    // made.
    if (normal == nullptr)
        return;
    // JUCE copies the drawables, so the local ones may go when this method returns. The hover flag
    // puts the second image in the mouse-over and mouse-down slots; otherwise it takes the fifth,
    // shown while the toggle state is on.
    if (on != nullptr && style.onImageForHoverAndDown)
        setImages (normal.get(), on.get(), on.get());
    else if (on != nullptr)
        setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    else
        setImages (normal.get());
}

juce::Rectangle<float> SvgButton::placeImage (juce::Rectangle<float> own, juce::Rectangle<float> area,
                                              int placement)
{
    // Only centred positions are rounded down to whole pixels. An area from y 3 with height 24 has
    // its centre at 15, so an image 6 high starts at 12; with height 25 the value 12.5 also
    // becomes 12.
    const float centreY = std::floor (area.getCentreY() - own.getHeight() / 2.0f);
    switch (placement)
    {
    case juce::Justification::topLeft:
        return own.withPosition (area.getTopLeft());
    case juce::Justification::topRight:
        return own.withPosition (area.getRight() - own.getWidth(), area.getY());
    case juce::Justification::bottomLeft:
        return own.withPosition (area.getX(), area.getBottom() - own.getHeight());
    case juce::Justification::bottomRight:
        return own.withPosition (area.getRight() - own.getWidth(), area.getBottom() - own.getHeight());
    case juce::Justification::centredLeft:
        return own.withPosition (area.getX(), centreY);
    case juce::Justification::centredRight:
        return own.withPosition (area.getRight() - own.getWidth(), centreY);
    case juce::Justification::centred:
        return own.withPosition (std::floor (area.getCentreX() - own.getWidth() / 2.0f), centreY);
    default:
        return own;
    }
}

juce::Rectangle<float> SvgButton::getImageBounds() const
{
    auto* image = getCurrentImage();
    if (image == nullptr)
        return {};
    const auto area = getLocalBounds().reduced (getEdgeIndent()).toFloat();
    return placeImage (image->getDrawableBounds(), area, style.placement);
}

IconButton::Style IconButton::Style::withImageScale (float scale) const
{
    auto copy = *this;
    copy.imageScale = scale;
    return copy;
}

IconButton::IconButton (const Style& styleIn) : SvgButton (styleIn), imageScale (styleIn.imageScale) {}

void IconButton::setStyle (const Style& newStyle)
{
    // Must precede the base call, which rebuilds the images and so makes JUCE lay them out through
    // getImageBounds, where this field is read. The base stores only its own part of the style,
    // without the scale.
    imageScale = newStyle.imageScale;
    SvgButton::setStyle (newStyle);
}

void IconButton::parentHierarchyChanged()
{
    SvgButton::parentHierarchyChanged();
    HoverAndDisableStateEffectSetter::attachTo (*this, 0.7f);
}

juce::Rectangle<float> IconButton::getImageBounds() const
{
    auto* image = getCurrentImage();
    if (image == nullptr)
        return {};
    const auto area = getLocalBounds().reduced (getEdgeIndent()).toFloat();
    const auto own = image->getDrawableBounds();
    const auto scaled = own.withSizeKeepingCentre (own.getWidth() * imageScale, own.getHeight() * imageScale);
    const int placement = getBaseStyle().placement;
    switch (placement)
    {
    case juce::Justification::topLeft:
    case juce::Justification::topRight:
    case juce::Justification::bottomLeft:
    case juce::Justification::bottomRight:
    {
        // The unscaled image is aligned; the scaled one keeps its centre.
        const auto aligned = placeImage (own, area, placement);
        // For a 10 × 10 image, scale 2 and an area starting at (3, 3), top-left alignment gives
        // the centre (8, 8) and the result (−2, −2, 20, 20), which reaches outside the area.
        return scaled.withCentre (aligned.getCentre());
    }
    default:
        return placeImage (scaled, area, placement);
    }
}

MultiStateButton::MultiStateButton() = default;

MultiStateButton::~MultiStateButton()
{
    stopTimer();
}

int MultiStateButton::addState (State* state)
{
    states.add (state);
    // Nothing is current yet, so the animate flag has no effect: the first state is activated at
    // once and listeners get stateChanged.
    if (states.size() == 1)
        setState (0, true);
    repaint();
    return states.size() - 1;
}

void MultiStateButton::setState (int index, bool animate)
{
    if (!juce::isPositiveAndBelow (index, states.size()) || index == current)
        return;

    auto* old = states[current];
    // Only a state with a frame rate has a running timer that can complete the switch later, so a
    // still state is left immediately. Another animated call during the wait replaces the target
    // index.
    if (animate && old != nullptr && old->getFrameRate() > 0)
    {
        // The running animation finishes its transition first; the timer makes the switch.
        old->startTransition();
        switchPending = true;
        pendingIndex = index;
        return;
    }

    // The index moves before the callbacks, so they already see the new state as current.
    current = index;
    if (old != nullptr)
        old->deactivated();
    auto* now = states[current];
    now->activated();
    if (const int rate = now->getFrameRate(); rate > 0)
        startTimer (1000 / rate);
    else
        stopTimer();
    repaint();
    listeners.call ([this] (Listener& l) { l.stateChanged (this); });
}

void MultiStateButton::timerCallback()
{
    repaint();
    // The comparison is exact: a state has to report precisely 1.0 to let the switch through.
    if (auto* state = states[current];
        switchPending && state != nullptr && state->getTransitionProgress() == 1.0f)
    {
        // Cleared before setState, so that a listener asking for another animated switch from
        // inside that call does not have its request wiped.
        switchPending = false;
        setState (pendingIndex, false);
    }
}

void MultiStateButton::mouseUp (const juce::MouseEvent& e)
{
    lastModifiers = e.mods;
    repaint();
    // A click during a pending switch neither advances nor reaches the listeners; only its
    // modifiers are kept.
    if (switchPending)
        return;
    // When leaving a still state, stateChanged comes before buttonClicked; when leaving an
    // animated one it follows later, from the timer.
    if (advanceOnClick && !states.isEmpty())
        setState ((current + 1) % states.size(), true);
    listeners.call ([this] (Listener& l) { l.buttonClicked (this); });
}

void MultiStateButton::paint (juce::Graphics& g)
{
    if (auto* state = states[current])
        state->paint (g, getLocalBounds().toFloat(), isMouseButtonDown(), isMouseOver (false));
}

CyclingSelectorButton::CyclingSelectorButton()
{
    // The qualified name is needed because this class's own addListener, for selection listeners,
    // hides the one in juce::Button.
    juce::Button::addListener (&clickListener);
}

CyclingSelectorButton::~CyclingSelectorButton()
{
    juce::Button::removeListener (&clickListener);
}

void CyclingSelectorButton::ButtonClickedListener::buttonClicked (juce::Button*)
{
    if (owner.items.isEmpty())
        return;
    owner.select ((owner.selected + 1) % owner.items.size());
}

void CyclingSelectorButton::select (int index)
{
    // The caption is compared too: if it was changed from outside, a click on a one-item list
    // restores it and informs the listeners.
    if (index == selected && getButtonText() == items[index])
        return;
    selected = index;
    setButtonText (items[index]);
    selectionListeners.call ([this] (Listener& l) { l.selectionChanged (this); });
}

void CyclingSelectorButton::addItem (const juce::String& text)
{
    items.add (text);
    if (items.size() == 1)
    {
        selected = 0;
        setButtonText (text);
        selectionListeners.call ([this] (Listener& l) { l.selectionChanged (this); });
    }
}

void CyclingSelectorButton::setSelectedIndex (int index)
{
    if (!juce::isPositiveAndBelow (index, items.size()) || index == selected)
        return;
    select (index);
}

void CyclingSelectorButton::setSelectedItem (const juce::String& text)
{
    // Among duplicate texts the first is chosen; the others can be reached by index or by
    // clicking.
    const int index = items.indexOf (text, false); // case-sensitive
    if (index >= 0)
        setSelectedIndex (index);
}

int CyclingSelectorButton::getMinimumWidth()
{
    return getMinimumWidth (getHeight());
}

int CyclingSelectorButton::getMinimumWidth (int height)
{
    constexpr int padding = 16;
    int widest = 0;
    const auto font = getLookAndFeel().getTextButtonFont (*this, height);
    for (const auto& item : items)
        widest = juce::jmax (widest, font.getStringWidth (item));
    return padding + widest;
}

} // namespace ostrel
