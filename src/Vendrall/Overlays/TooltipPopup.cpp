/*
 * Measures the two texts, places the popup beside a target and draws box and arrow as one shape.
 * The texts have to be set before the popup is shown, because the size is computed from what the
 * labels hold. showNextTo() chooses the side and clamps the box, then setArrow() adds the room for
 * arrow and shadow and sets the bounds. Layout, painting and hit testing all get the box back from
 * those bounds and the stored arrow side through getContentBounds().
 */
#include "TooltipPopup.h"

#include <cmath>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
// Each description line takes a little more than the font's height.
constexpr float lineSpacing = 1.1f;
// The gap between title and description, when both are there.
constexpr int titleGap = 10;
// Only the arrow's head shows: no shaft, a head 20 wide and 10 long, filling the arrow band.
constexpr float arrowHeadWidth = 20.0f;
constexpr float arrowHeadLength = 10.0f;

const juce::DropShadow popupShadow (juce::Colours::black.withAlpha (juce::uint8 (128)), 8, {0, 4});

juce::Font popupFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "light", TooltipPopup::fontHeight);
}

// measure() reads the font back from the label, so the size is computed with the font the text is
// drawn in.
void setUpLabel (juce::Label& label, juce::Colour colour)
{
    label.setFont (popupFont());
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (juce::Justification::centred);
    // The measured sizes are the text's own: no border, no squeezing.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setMinimumHorizontalScale (1.0f);
    // With both flags off a click on the text lands on the popup itself.
    label.setInterceptsMouseClicks (false, false);
}

// Rounded up, so that a text 83.2 wide gets 84 pixels and is not cut short.
int widthOf (const juce::Font& font, const juce::String& text)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}
} // namespace

TooltipPopup::TooltipPopup()
{
    const auto colour = findColour (textColourId);
    setUpLabel (title, colour);
    setUpLabel (description, colour);
    addAndMakeVisible (title);
    addAndMakeVisible (description);

    shadow.setShadowProperties (popupShadow);
    setComponentEffect (&shadow);
}

TooltipPopup::~TooltipPopup()
{
    // The component keeps a plain pointer to the effect, and the shadow member is destroyed before
    // the base class, so it is detached first.
    setComponentEffect (nullptr);
}

// Stores the texts without resizing or moving the popup; showNextTo() measures them afterwards.
// The capitals go into the label, so the width measured is that of the capitals.
void TooltipPopup::setContent (const juce::String& titleText, const juce::String& descriptionText)
{
    title.setText (titleText.toUpperCase(), juce::dontSendNotification);
    description.setText (descriptionText, juce::dontSendNotification);
}

TooltipPopup::Measures TooltipPopup::measure() const
{
    Measures m;
    const auto titleText = title.getText();
    const auto descriptionText = description.getText();
    const auto titleFont = title.getFont();
    const auto descriptionFont = description.getFont();

    m.titleHeight = titleText.isNotEmpty() ? juce::roundToInt (titleFont.getHeight()) : 0;
    m.gap = titleText.isNotEmpty() && descriptionText.isNotEmpty() ? titleGap : 0;

    // An empty text has no line; one that ends in a line break has an empty last line.
    const auto lines = juce::StringArray::fromLines (descriptionText);
    // Rounded up once for the whole block, not per line: one line takes 17 * 1.1 = 18.7, so 19,
    // and two take 37.4, so 38.
    m.descriptionHeight = static_cast<int> (
        std::ceil (static_cast<float> (lines.size()) * descriptionFont.getHeight() * lineSpacing));

    m.contentWidth = widthOf (titleFont, titleText);
    for (const auto& line : lines)
        m.contentWidth = juce::jmax (m.contentWidth, widthOf (descriptionFont, line));
    return m;
}

// Leaves out the shadow margin and the arrow band, which setArrow() adds. A title with one
// description line gives 17 + 10 + 19 + 20 = 66 in height.
juce::Rectangle<int> TooltipPopup::getPreferredBounds() const
{
    const auto m = measure();
    return {0, 0, m.contentWidth + 2 * innerMargin,
            m.titleHeight + m.gap + m.descriptionHeight + 2 * innerMargin};
}

juce::Rectangle<int> TooltipPopup::getContentBounds() const
{
    auto area = getLocalBounds();
    switch (arrowSide)
    {
    case top:
        area.removeFromTop (arrowBand);
        break;
    case bottom:
        area.removeFromBottom (arrowBand);
        break;
    case left:
        area.removeFromLeft (arrowBand);
        break;
    case right:
        area.removeFromRight (arrowBand);
        break;
    }
    return area.reduced (margin);
}

void TooltipPopup::showNextTo (juce::Component& container, juce::Component& target)
{
    // The box is computed in the container's coordinates and setBounds() takes the parent's, so
    // the two must be the same component.
    jassert (getParentComponent() == &container);

    const auto size = getPreferredBounds();
    const int w = size.getWidth(), h = size.getHeight();
    const int cw = container.getWidth(), ch = container.getHeight();

    // Converts through the component hierarchy, so the target may sit deeper than a direct child
    // of the container.
    const auto targetBounds = container.getLocalArea (&target, target.getLocalBounds());
    // The 10 pixels added around the target become the gap between target and box, which the arrow
    // band then fills.
    const auto expanded = targetBounds.expanded (margin);
    const int cx = expanded.getX() + expanded.getWidth() / 2;
    const int cy = expanded.getY() + expanded.getHeight() / 2;

    // The distances of the target's centre to the nearer vertical and horizontal container edge.
    const bool leftHalf = cx < cw / 2, upperHalf = cy < ch / 2;
    // For a target at x 960, 20 wide, in a container 1000 wide, the expanded area starts at 950
    // and is 40 wide, so the distance is 1000 - 950 - 20 = 30.
    const int horizontalDistance = leftHalf ? cx : cw - expanded.getX() - expanded.getWidth() / 2;
    const int verticalDistance = upperHalf ? cy : ch - expanded.getY() - expanded.getHeight() / 2;

    juce::Rectangle<int> box;
    ArrowSide side;
    // The comparison is strict, so with equal distances the popup goes above or below the target.
    if (horizontalDistance < verticalDistance)
    {
        side = leftHalf ? left : right;
        box = {leftHalf ? expanded.getRight() : expanded.getX() - w, cy - h / 2, w, h};
    }
    else
    {
        side = upperHalf ? top : bottom;
        box = {cx - w / 2, upperHalf ? expanded.getBottom() : expanded.getY() - h, w, h};
    }

    const juce::Rectangle<int> allowed (containerInset, containerInset,
                                        juce::jmax (0, cw - 2 * containerInset),
                                        juce::jmax (0, ch - 2 * containerInset));
    // Moves the box inside and shrinks it if it is larger than the allowed area. This comes before
    // the arrow and shadow room is added, so the inset of 5 applies to the box and not to the
    // popup's full bounds.
    box = box.constrainedWithin (allowed);

    setVisible (true);
    setArrow (side, box, targetBounds);
}

void TooltipPopup::setArrow (ArrowSide side, juce::Rectangle<int> box,
                             juce::Rectangle<int> targetAreaInParent)
{
    // Stored before setBounds(), which can call resized() at once, and that reads the side through
    // getContentBounds().
    arrowSide = side;
    targetArea = targetAreaInParent;

    // Room for the arrow on its side; the mirrored cases keep the box's size.
    switch (side)
    {
    case left:
        box.setX (box.getX() - arrowBand);
        break;
    case right:
        box.setWidth (box.getWidth() + arrowBand);
        break;
    case top:
        box.setY (box.getY() - arrowBand);
        break;
    case bottom:
        box.setHeight (box.getHeight() + arrowBand);
        break;
    }

    // On the left side a box at x 70 was moved to 60 and the popup now starts at 50;
    // getContentBounds() takes off band and margin and is back at 50 + 10 + 10 = 70.
    setBounds (box.expanded (margin));
    // Raises the popup above its siblings without taking the keyboard focus.
    toFront (false);
}

// The flexible items at both ends share the spare height equally, which keeps title and
// description centred in the box.
void TooltipPopup::resized()
{
    const auto m = measure();
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (title).withHeight (static_cast<float> (m.titleHeight)));
    column.items.add (juce::FlexItem().withHeight (static_cast<float> (m.gap)));
    column.items.add (juce::FlexItem (description).withHeight (static_cast<float> (m.descriptionHeight)));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getContentBounds().toFloat());
}

void TooltipPopup::paint (juce::Graphics& g)
{
    const auto box = getContentBounds().toFloat();
    // The target area is in the parent's coordinates, so the popup's position is subtracted to get
    // local ones.
    const auto target = (targetArea - getPosition()).getCentre().toFloat();
    const auto boxCentre = box.getCentre();
    const auto w = static_cast<float> (juce::jmax (0, getWidth() - 2 * margin));
    const auto h = static_cast<float> (juce::jmax (0, getHeight() - 2 * margin));
    const auto tipInset = static_cast<float> (margin);

    juce::Line<float> arrow;
    // The line runs from the box's centre to the outer edge of the arrow band. It follows the
    // target's centre on the other axis, so the arrow still points at the target when clamping has
    // shifted the box. On the left side the tip is at x 10 and the head ends at 20, where the box
    // begins.
    switch (arrowSide)
    {
    case left:
        arrow = {boxCentre.x, target.y, tipInset, target.y};
        break;
    case right:
        arrow = {boxCentre.x, target.y, w + tipInset, target.y};
        break;
    case top:
        arrow = {target.x, boxCentre.y, target.x, tipInset};
        break;
    case bottom:
        arrow = {target.x, boxCentre.y, target.x, h + tipInset};
        break;
    }

    juce::Path shape;
    shape.addRectangle (box);
    shape.addArrow (arrow, 0.0f, arrowHeadWidth, arrowHeadLength);
    g.setColour (findColour (backgroundColourId));
    g.fillPath (shape);
}

bool TooltipPopup::hitTest (int x, int y)
{
    return getContentBounds().contains (x, y);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
