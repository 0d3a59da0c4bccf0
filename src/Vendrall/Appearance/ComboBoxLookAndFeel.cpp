/*
 * Draws combo boxes and their popup menus in the application's colours, and sizes and places those
 * menus. The constructor loads the arrow drawables and, for button-style boxes, listens for
 * presses on the owner; a press repaints the owner, so that drawComboBox can choose the background
 * again from the popup's state. When a box opens its menu, the options decide which component
 * holds it, the ideal item size fits it to the owner's width, and the popup methods paint it. The
 * owner may be null or be deleted first, so it is held through a SafePointer outside the listener.
 */
#include "ComboBoxLookAndFeel.h"

#include "Icons.h"
#include "PaletteColourIds.h"
#include "TextButtons.h"

#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall::Appearance
{

namespace
{
// Without a drawable nothing is painted, so a missing icon leaves the box or scroll strip usable
// but without its arrow.
void drawArrow (juce::Graphics& g, const juce::Drawable* arrow, juce::Rectangle<int> square)
{
    if (arrow != nullptr)
        arrow->drawWithin (g, square.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

ComboBoxLookAndFeel::ComboBoxLookAndFeel (juce::Component* ownerIn, bool buttonStyleBoxIn, bool shadedPopupIn)
    : buttonStyleBox (buttonStyleBoxIn), shadedPopup (shadedPopupIn), owner (ownerIn)
{
    boxArrow = createDrawableFromSvgText (Icons::Chevron_Up_On_svg);
    scrollUpArrow = createDrawableFromSvgText (Icons::Chevron_Down_On_svg);
    scrollDownArrow = createDrawableFromSvgText (Icons::Chevron_Up_On_svg);

    // The repainter's plain pointer is only used when the owner passes on a mouse event. Passing
    // true also delivers presses on nested children, such as the label inside a combo box, which
    // the owner wouldn't receive itself.
    repainter.owner = ownerIn;
    if (buttonStyleBox && ownerIn != nullptr)
        ownerIn->addMouseListener (&repainter, true);
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel()
{
    // If the owner is already gone, the SafePointer is null and there is nothing to undo. If it
    // lives on, it must drop its pointer to repainter, which is about to be destroyed with this
    // object.
    if (auto* o = owner.getComponent())
        o->removeMouseListener (&repainter);
}

void ComboBoxLookAndFeel::OwnerRepainter::mouseDown (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->repaint();
}

juce::Rectangle<int> ComboBoxLookAndFeel::arrowSquare (int x, int y, int width, int height)
{
    constexpr int side = 17; // the arrow icons' own size
    // Integer halves put the middle pixel of the 17 at width / 2. A width of 31 gives x + 7 with 7
    // pixels left on each side; a width of 30 also gives x + 7, but leaves only 6 on the right. An
    // area under 16 pixels wide gives a square that starts to the left of it.
    return {x + width / 2 - 8, y + height / 2 - 8, side, side};
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    // A button-style box changes to the sunken fill while its popup is open; other boxes have that
    // fill in both states.
    if (buttonStyleBox && !box.isPopupActive())
        paintButtonBackground (box, g, true);
    else
        paintInwardShadowFill (box, g);

    drawArrow (g, boxArrow.get(), arrowSquare (buttonX, buttonY, buttonW, buttonH));
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (15.0f, juce::Font::bold);
}

juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    auto* label = new juce::Label();
    if (label->getMinimumHorizontalScale() != 1.0f)
    {
        // A minimum scale of 1 stops the label from squeezing long text horizontally to make it
        // fit.
        label->setMinimumHorizontalScale (1.0f);
        label->repaint();
    }
    // Runs after the scale is set and before the combo box receives the label, so the callback can
    // override the scale. The box takes ownership of the returned label.
    if (onLabelCreated)
        onLabelCreated (label);
    return label;
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                              juce::Label& label)
{
    auto options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    if (menuOnDesktop)
        return options;
    // For a resizable window the content component becomes the parent, which keeps the menu out of
    // the title bar and border. Without content, or with another kind of top-level component, that
    // component itself is the parent.
    auto* top = box.getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        if (auto* content = window->getContentComponent())
            top = content;
    // Inside the window, the menu is clipped by it and never covers other applications.
    return options.withParentComponent (top);
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (shadedPopup ? Palette::oddRowColourId : Palette::windowBackgroundColourId));
    g.fillRect (0, 0, width, height);
    // Painted after the fill, which would otherwise cover the shadow.
    paintInwardShadow ({0, 0, width, height}, g);
}

void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                             bool isActive, bool isHighlighted, bool isTicked, bool,
                                             const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour*)
{
    // Only the shaded menu fills the highlighted row; in the plain one the brighter text below is
    // the only sign of the highlight.
    if (shadedPopup && isHighlighted)
    {
        g.setColour (findColour (Palette::toggledOnFillColourId));
        g.fillRect (area);
        paintInwardShadow (area, g);
    }

    auto colour = findColour (shadedPopup ? Palette::activeColourId : Palette::textColourId);
    if (isHighlighted)
        colour = colour.brighter (0.4f);
    // Applied after the brightening, so a highlighted but inactive item is both brighter and half
    // transparent.
    if (!isActive)
        colour = colour.withMultipliedAlpha (0.5f);

    g.setColour (colour);
    // A ticked item gets the same 15-point bold font as getComboBoxFont, so the current choice
    // looks alike in the menu and in the box.
    g.setFont (juce::Font (15.0f, isTicked ? juce::Font::bold : juce::Font::plain));
    // Leaves 6 pixels free on each side: a row 100 wide gives 88 for text. Below 12 the width
    // stops at 0 instead of going negative.
    const juce::Rectangle<int> textArea (area.getX() + 6, area.getY(), juce::jmax (0, area.getWidth() - 12),
                                         juce::jmax (0, area.getHeight()));
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}

void ComboBoxLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height,
                                                    bool isScrollUpArrow)
{
    const juce::Colour dark (0x33000000);
    // The shade is darkest at the edge next to the items: at the bottom of the upper strip and at
    // the top of the lower one. For a 20-pixel upper strip, alpha runs from 0x33, a fifth, at y =
    // 20 to 0 at y = 0.
    const float darkY = isScrollUpArrow ? (float)height : 0.0f;
    const float clearY = isScrollUpArrow ? 0.0f : (float)height;
    g.setGradientFill (
        juce::ColourGradient (dark, 0.0f, darkY, dark.withAlpha ((juce::uint8)0), 0.0f, clearY, false));
    g.fillRect (0, 0, width, height);

    drawArrow (g, isScrollUpArrow ? scrollUpArrow.get() : scrollDownArrow.get(),
               arrowSquare (0, 0, width, height));
}

void ComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                     int standardMenuItemHeight, int& idealWidth,
                                                     int& idealHeight)
{
    if (auto* o = owner.getComponent())
        idealWidth = o->getWidth() - 2 * getPopupMenuBorderSize();
    else
        juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight,
                                                         idealWidth, idealHeight);
    // Set after the branch, so it also replaces the height that the base class worked out when
    // there is no owner.
    idealHeight = 28;
}

} // namespace ostrel::Vendrall::Appearance
