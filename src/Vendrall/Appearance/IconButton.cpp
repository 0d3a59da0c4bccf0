/*
 * Turns a style's SVG texts into the images of a drawable button and decides where they sit.
 * updateImages() has createImage() parse, recolour and shadow the normal and the 'on' icon, then
 * hands them to the base class in the slots the style asks for. The base class fits the current
 * image into getImageBounds(), which asks placeImage(); with fitToBounds set, resized() replaces
 * this by a fit to the button's whole area. Two subclasses add a background for the toggled state
 * and a lower alpha while hovered.
 */
#include "IconButton.h"

#include "HoverEffects.h"
#include "PaletteColourIds.h"
#include "TextButtons.h"

#include <ui/components/BlurredPath.h>
#include <ui/components/ColoredBox.h>

#include <cmath>

namespace ostrel::Vendrall::Appearance
{

IconButton::Style::Style (const juce::String& nameIn, const char* normalIconIn, const char* onIconIn,
                          bool onIconForOverAndDownIn, int iconColourIdIn, int onIconColourIdIn,
                          const juce::DropShadow& shadowIn, int justificationIn)
    : name (nameIn), normalIcon (normalIconIn), onIcon (onIconIn), iconColourId (iconColourIdIn),
      onIconColourId (onIconColourIdIn), shadow (shadowIn), onIconForOverAndDown (onIconForOverAndDownIn),
      justification (justificationIn)
{
}

IconButton::IconButton (const Style& styleIn)
    : juce::DrawableButton (styleIn.name, juce::DrawableButton::ImageFitted), style (styleIn)
{
    // Set on the button itself, so they win over whatever backgrounds the look-and-feel defines
    // and only the icon shows.
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

IconButton::~IconButton() = default;

void IconButton::setStyle (const Style& newStyle)
{
    // The component keeps the name it was constructed with; the new style's name is only stored.
    style = newStyle;
    updateImages();
}

std::unique_ptr<juce::Drawable> IconButton::createImage (const char* svg, int colourId)
{
    auto drawable = createDrawableFromSvgText (svg);
    if (drawable == nullptr)
        return {};

    // Only a composite has shapes to recolour and to shadow.
    if (dynamic_cast<juce::DrawableComposite*> (drawable.get()) != nullptr)
    {
        // Looks through the parents too, so a colour set on one of them is found. Recolouring
        // comes before the shadows are added and so meets only the SVG's own shapes.
        if (colourId >= 0)
            replaceDrawableColours (drawable.get(), findColour (colourId, true));
        addPathDropShadows (*drawable, style.shadow);
    }
    return drawable;
}

void IconButton::updateImages()
{
    auto normal = createImage (style.normalIcon, style.iconColourId);
    auto on = createImage (style.onIcon, style.onIconColourId);

    if (normal == nullptr)
    {
        // The framework's button insists on a normal image; without one the button shows none.
        if (getNormalImage() != nullptr)
        {
            // The arguments left out are null, so this also drops any over, down and 'on' images.
            juce::DrawableComposite empty;
            setImages (&empty);
        }
        return;
    }

    // The slots are normal, over, down, disabled and then normal-on. With the first call a toggle
    // alone changes nothing; with the second the 'on' image also serves a hovered or pressed
    // button while it is on.
    if (on != nullptr && style.onIconForOverAndDown)
        setImages (normal.get(), on.get(), on.get());
    else if (on != nullptr)
        setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    else
        setImages (normal.get());
}

void IconButton::parentHierarchyChanged()
{
    juce::DrawableButton::parentHierarchyChanged();
    updateImages();
    HoverAndDisableStateEffectSetter::install (*this, true, buttonHoverAmount);
}

void IconButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    updateImages();
}

void IconButton::resized()
{
    juce::DrawableButton::resized();

    if (!style.fitToBounds || getWidth() < 1 || getHeight() < 1)
        return;

    const auto area = getLocalBounds().toFloat();
    // The base class transforms only the image now showing; this reaches those for the other
    // states as well.
    for (auto* image : {getNormalImage(), getOverImage(), getDownImage()})
        if (image != nullptr)
            image->setTransformToFit (area, juce::RectanglePlacement::centred);
}

// Moves the bounds without scaling them. For own bounds (2, 1, 10, 6) in a 40 × 20 button with
// indent 3, w2 is 34 and centreX is trunc (17 + 3 − (5 + 2)) = 13, so x becomes 15.
juce::Rectangle<float> IconButton::placeImage (juce::Rectangle<float> own, int justification, int width,
                                               int height, int i)
{
    const float w2 = (float)juce::jmax (0, width - 2 * i);
    const float h2 = (float)juce::jmax (0, height - 2 * i);
    const float x = own.getX(), y = own.getY(), w = own.getWidth(), h = own.getHeight();
    const auto fi = (float)i;
    const float centreX = std::trunc (w2 / 2.0f + fi - (w / 2.0f + x));
    const float centreY = std::trunc (h2 / 2.0f + fi - (h / 2.0f + y));

    float dx = 0.0f, dy = 0.0f;
    switch (justification)
    {
    case juce::Justification::centred:
        dx = centreX, dy = centreY;
        break;
    case juce::Justification::centredLeft:
        dx = std::trunc (fi - x), dy = centreY;
        break;
    case juce::Justification::centredRight:
        // Only the image's width is taken off, so the gap on the right is twice the indent.
        dx = std::trunc (w2 - w), dy = centreY;
        break;
    case juce::Justification::topLeft:
        dx = fi - x, dy = fi - y;
        break;
    case juce::Justification::topRight:
        dx = fi + w2 - (x + w), dy = fi - y;
        break;
    case juce::Justification::bottomLeft:
        dx = fi - x, dy = fi + h2 - (y + h);
        break;
    case juce::Justification::bottomRight:
        dx = fi + w2 - (x + w), dy = fi + h2 - (y + h);
        break;
    default:
        break;
    }
    return own.translated (dx, dy);
}

juce::Rectangle<float> IconButton::getImageBounds() const
{
    auto* image = getCurrentImage();
    if (image == nullptr)
        return {};
    return placeImage (image->getDrawableBounds(), style.justification, getWidth(), getHeight(),
                       getEdgeIndent());
}

RightBarIconButton::RightBarIconButton (const juce::String& name, const char* normalIcon, const char* onIcon,
                                        int modeIn)
    : IconButton (Style (name, normalIcon, onIcon, false, Palette::inactiveColourId, Palette::activeColourId,
                         juce::DropShadow (juce::Colours::transparentBlack, 1, {}))),
      mode (modeIn)
{
}

void RightBarIconButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    // Drawn first, and the icon is a child component, so the icon comes out on top.
    if (getToggleState())
    {
        if (mode != 0)
            paintToggledOnBackground (g, *this);
        else
            paintInwardShadowFill (*this, g);
    }
    IconButton::paintButton (g, isMouseOverButton, isButtonDown);
}

void IconButtonWithHoverEffect::mouseEnter (const juce::MouseEvent& e)
{
    // Keeps the button's own hover state working; the alpha lowered after it covers the whole
    // component, not just the icon.
    IconButton::mouseEnter (e);
    setAlpha (buttonHoverAmount);
}

void IconButtonWithHoverEffect::mouseExit (const juce::MouseEvent& e)
{
    IconButton::mouseExit (e);
    setAlpha (1.0f);
}

} // namespace ostrel::Vendrall::Appearance
