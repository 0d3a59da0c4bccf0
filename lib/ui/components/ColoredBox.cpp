/*
 * Small visual building blocks that draw from colour ids or from an owned drawable. The boxes look
 * their colours up at every paint, so a changed colour shows at the next repaint without being
 * stored twice. The drawable holders add their drawing as a child once and refit it whenever their
 * size changes. The free functions turn SVG text into such a drawing and recolour its shapes,
 * leaving alone what cannot be seen.
 */
#include "ColoredBox.h"

#include "ComponentPath.h"

namespace ostrel
{

ColoredBox::ColoredBox (juce::Colour colour)
{
    setColour (backgroundColourId, colour);
}

ColoredBox::ColoredBox() = default;

ColoredBox::ColoredBox (int colourIdIn) : colourId (colourIdIn) {}

// The base is default-constructed, so colours set on the other box stay behind: a copy of a box
// built from red paints what its look-and-feel gives for the id.
ColoredBox::ColoredBox (const ColoredBox& other) : juce::Component(), colourId (other.colourId) {}

ColoredBox::~ColoredBox() = default;

void ColoredBox::paint (juce::Graphics& g)
{
    g.setColour (findColour (colourId, false));
    g.fillAll();
}

namespace
{
// Asks for the kind of fill first, because the plain colour member does not describe a gradient.
// One stop that is not fully transparent makes a gradient visible.
bool isVisibleFill (const juce::FillType& fill)
{
    if (fill.isColour())
        return !fill.colour.isTransparent();

    if (fill.isGradient())
    {
        for (int i = 0; i < fill.gradient->getNumColours(); ++i)
            if (!fill.gradient->getColour (i).isTransparent())
                return true;
        return false;
    }

    return fill.isTiledImage(); // an image fill shows its image
}
} // namespace

std::unique_ptr<juce::Drawable> createDrawableFromSvgText (const char* svg)
{
    if (svg == nullptr)
        return {};
    // Parsing gives null for text that is not well-formed, which falls through to the empty
    // result.
    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg)))
        return juce::Drawable::createFromSVG (*xml);
    return {};
}

void replaceDrawableColours (juce::Drawable* drawable, juce::Colour colour)
{
    if (drawable == nullptr)
        return;

    juce::Array<juce::Component*> shapes;
    if (dynamic_cast<juce::DrawableShape*> (drawable) != nullptr)
        shapes.add (drawable);
    // A shape that turned up twice would do no harm: the second pass sets the same colour again,
    // or skips a fill that has become transparent.
    shapes.addArray (
        ComponentPath::find ({"**", ComponentPath::typeToken (typeid (juce::DrawableShape))}, drawable));
    shapes.addArray (
        ComponentPath::find ({"**", ComponentPath::typeToken (typeid (juce::DrawablePath))}, drawable));

    for (auto* c : shapes)
    {
        if (auto* shape = dynamic_cast<juce::DrawableShape*> (c))
        {
            // Fill and outline are judged apart, so a shape with no visible outline does not gain
            // one. A visible gradient or image is replaced by the flat colour.
            if (isVisibleFill (shape->getFill()))
                shape->setFill (colour);
            if (isVisibleFill (shape->getStrokeFill()))
                shape->setStrokeFill (colour);
        }
    }
}

DrawableComponent::DrawableComponent (std::unique_ptr<juce::Drawable> drawableIn)
    : drawable (std::move (drawableIn))
{
    // Added by reference, which leaves ownership with the member and not with the component tree.
    // A null drawable gives an empty component.
    if (drawable != nullptr)
        addAndMakeVisible (*drawable);
}

DrawableComponent::~DrawableComponent() = default;

void DrawableComponent::resized()
{
    // The transform is worked out for the bounds of this moment, so it has to be set again after
    // each change of size.
    if (drawable != nullptr)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

OstrelLogo::OstrelLogo (juce::FillType bubblesFill, juce::FillType wordMarkFill)
    : drawable (createLogoDrawable (bubblesFill, wordMarkFill))
{
    if (drawable != nullptr)
        addAndMakeVisible (*drawable);
}

OstrelLogo::~OstrelLogo() = default;

void OstrelLogo::resized()
{
    if (drawable != nullptr)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

LabelWithoutTextEditorPopup::LabelWithoutTextEditorPopup (const juce::String& componentName,
                                                          const juce::String& labelText)
    : juce::Label (componentName, labelText)
{
}

juce::TextEditor* LabelWithoutTextEditorPopup::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    // The label asks for a new editor each time editing starts, so the menu is switched off here
    // on every one.
    editor->setPopupMenuEnabled (false);
    return editor;
}

ColourGradientBox::ColourGradientBox (int id1, int id2, int directionIn, int easingIn)
    : colourId1 (id1), colourId2 (id2), direction (directionIn), easing (easingIn)
{
}

ColourGradientBox::ColourGradientBox (int directionIn, int easingIn)
    : ColourGradientBox (firstColourId, secondColourId, directionIn, easingIn)
{
}

ColourGradientBox::ColourGradientBox (juce::Colour first, juce::Colour second, int directionIn, int easingIn)
    : ColourGradientBox (firstColourId, secondColourId, directionIn, easingIn)
{
    setColour (firstColourId, first);
    setColour (secondColourId, second);
}

ColourGradientBox::~ColourGradientBox() = default;

void ColourGradientBox::paint (juce::Graphics& g)
{
    // For the shorter side, 40 by 100 gives a ratio of 0.4 and runs horizontally, while 100 by 40
    // gives 2.5 and runs vertically. The height is tested before the division.
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    // Across the shorter side: a box that is not wider than tall runs horizontally. Every other
    // direction value, and a zero height, runs vertically.
    const bool runsHorizontally =
        direction == horizontal || (direction == acrossShorterSide && h > 0.0f && w / h <= 1.0f);

    const auto first = findColour (colourId1, false);
    const auto second = findColour (colourId2, false);

    juce::ColourGradient gradient = runsHorizontally
                                        ? juce::ColourGradient (first, 0.0f, 0.0f, second, w, 0.0f, false)
                                        : juce::ColourGradient (first, 0.0f, h, second, 0.0f, 0.0f, false);

    // The stops at 0.2, 0.4, 0.6 and 0.8 hold 4, 16, 36 and 64 percent of the second colour.
    // Between them the blend is linear, and the two ends come from the gradient itself.
    if (easing == quadratic)
    {
        // Slow at the first colour, quick towards the second: stops at the square of the proportion.
        for (double proportion = 0.2; proportion < 1.0; proportion += 0.2)
            gradient.addColour (
                proportion, first.interpolatedWith (second, static_cast<float> (proportion * proportion)));
    }

    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
}

// The parent does not take ownership, so the caller keeps the children alive for as long as they
// should show.
void addAndMakeAllVisible (juce::Component& parent, std::initializer_list<juce::Component*> children)
{
    for (auto* child : children)
        if (child != nullptr)
            parent.addAndMakeVisible (child, -1);
}

} // namespace ostrel
