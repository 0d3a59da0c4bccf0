/*
 * Draws a combo box and its pop-up menu so that they look like one joined shape, and adds the
 * scroll bar, editor background and add and delete buttons of an editable list. The link between
 * the parts is getOpenMenuPlacement, which works out from screen positions whether the open menu
 * lies above or below the owner. The menu frame, the box and the edit buttons ask it again on each
 * paint and open or round their edges to match. Menu and active button colours go through
 * ownerColour, so the owner's own colours win over the defaults set here, while shapes and
 * outlines come from the current DrawHelpers configuration.
 */
#include "ComboBoxLookAndFeel.h"

#include <ui/components/EditablePopupMenu.h>
#include <ui/platform/BasePeer.h>

namespace ostrel
{

namespace
{
/** The name JUCE gives its pop-up menu windows, which the editable list takes too. */
const juce::String menuWindowName ("menu");

// Our choice; a product gives the owner its own colours for these ids.
const juce::Colour defaultActiveAddColour (0xff3f9e5a);
// Reaches the screen only when neither the owner nor its look-and-feel supplies another colour for
// the id.
const juce::Colour defaultActiveDeleteColour (0xffd2453c);
} // namespace

// Combo box ------------------------------------------------------------------------------------------

ComboBoxLookAndFeel::ComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* ownerIn, int edges,
                                          juce::BorderSize<int> border)
    : DrawHelperLookAndFeel (helpers), owner (ownerIn), connectedEdges (edges), labelBorder (border)
{
    // The menu is painted in the owner's colour by drawPopupMenuBackground.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel() = default;

// Looks at the front-most modal component and recognises a menu by its window name alone, so it
// cannot tell whose menu it is. Callers must know that themselves where it matters, as
// drawComboBox does. Without an owner or an open menu the answer is unknown.
ComboBoxLookAndFeel::MenuPlacement ComboBoxLookAndFeel::getOpenMenuPlacement() const
{
    auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (modal == nullptr || owner == nullptr || modal->getName() != menuWindowName)
        return MenuPlacement::unknown;

    // Screen coordinates make the two comparable even when the menu is a window of its own.
    const auto menu = modal->getScreenBounds(), box = owner->getScreenBounds();
    // A menu laid over the box is attached to no edge of it.
    if (menu.intersects (box))
        return MenuPlacement::unknown;
    // Screen y grows downwards. A box at 70 to 100 has its centre at 85 and a menu at 100 to 200
    // has its at 150, so the menu is below. Sharing just the edge at 100 does not count as
    // intersecting.
    return box.getCentreY() >= menu.getCentreY() ? MenuPlacement::above : MenuPlacement::below;
}

// Keeps a copy that getComboBoxFont prefers from its next call on. No box is told about the
// change, so one that is already laid out has to be refreshed by the caller.
void ComboBoxLookAndFeel::setFont (const juce::Font& font)
{
    customFont = std::make_unique<juce::Font> (font);
}

// Asks the owner first, then the look-and-feel the owner uses, and falls back to the colours held
// here. A null owner goes straight to the fallback.
juce::Colour ComboBoxLookAndFeel::ownerColour (int colourId) const
{
    // The owner normally uses this look-and-feel; under another one that lacks the colour, ours
    // stands in rather than the framework's missing-colour black.
    if (owner != nullptr &&
        (owner->isColourSpecified (colourId) || owner->getLookAndFeel().isColourSpecified (colourId)))
        return owner->findColour (colourId);
    return findColour (colourId);
}

void ComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto w = (float)width, h = (float)height;
    juce::Path frame;
    switch (getOpenMenuPlacement())
    {
    // For a menu of 100 × 80 the path runs (0, −1), (0, 80), (100, 80), (100, −1). The two ends
    // are not corners, so the rounding below affects only the bottom ones.
    case MenuPlacement::below:
        // Open at the top, and the sides run a pixel past it, so no outline shows towards the box.
        frame.startNewSubPath (0.0f, -1.0f);
        frame.lineTo (0.0f, h);
        frame.lineTo (w, h);
        frame.lineTo (w, -1.0f);
        break;
    // The mirror image: the open side is at the bottom, and the top corners are rounded.
    case MenuPlacement::above:
        frame.startNewSubPath (0.0f, h + 1.0f);
        frame.lineTo (0.0f, 0.0f);
        frame.lineTo (w, 0.0f);
        frame.lineTo (w, h + 1.0f);
        break;
    case MenuPlacement::unknown:
        frame.addRectangle (0.0f, 0.0f, w, h);
        break;
    }
    frame =
        frame.createPathWithRoundedCorners (drawHelpers.getCurrentConfiguration().enabledStyle.cornerRadius);

    // Filling closes an open path by itself, so the side without an outline is still filled. The
    // outline comes second, or the fill would cover its inner half.
    g.setColour (ownerColour (juce::PopupMenu::backgroundColourId));
    g.fillPath (frame);
    drawHelpers.drawOutline (g, frame, false, true, true);
}

// Draws from the highlight, the tick and the text alone. The unnamed arguments, among them the
// separator and active flags, the shortcut text and the icon, do not change the picture.
void ComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                             bool isHighlighted, bool isTicked, bool,
                                             const juce::String& text, const juce::String&,
                                             const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        // Inside the menu's outline on the left and right.
        const int t = (int)drawHelpers.getCurrentConfiguration().enabledStyle.outlineThickness;
        g.setColour (ownerColour (juce::PopupMenu::highlightedBackgroundColourId));
        // With an outline of 1 an item 100 wide is filled over 98 pixels. The cast drops
        // fractions, so a thickness under 1 gives no inset, and jmax keeps a very narrow item from
        // getting a negative width.
        g.fillRect (area.getX() + t, area.getY(), juce::jmax (area.getWidth() - 2 * t, 0),
                    juce::jmax (area.getHeight(), 0));
    }
    g.setColour (ownerColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId
                                            : juce::PopupMenu::textColourId));
    if (isTicked)
        g.setFont (g.getCurrentFont().boldened());
    // The last argument shortens text that does not fit with an ellipsis, which matters because
    // the ideal size ignores the text's length.
    g.drawText (text, area, juce::Justification::centred, true);
}

void ComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String&, bool, int standardMenuItemHeight,
                                                     int& idealWidth, int& idealHeight)
{
    // The menu takes the box's width anyway; the items never ask for more.
    idealHeight = standardMenuItemHeight;
    idealWidth = 2 * standardMenuItemHeight;
}

void ComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int buttonX, int buttonY,
                                        int buttonW, int buttonH, juce::ComboBox& box)
{
    // Half a pixel in on each side, so that one-pixel lines along it cover whole pixels: a button
    // at x = 80, 20 wide, gives 80.5 to 99.5.
    const juce::Rectangle<float> area ((float)buttonX + 0.5f, (float)buttonY + 0.5f,
                                       (float)juce::jmax (buttonW - 1, 0),
                                       (float)juce::jmax (buttonH - 1, 0));
    // The placement is asked for only while this box's own menu is open, since another box's menu
    // would be recognised just the same.
    const bool active = box.isPopupActive();
    const auto placement = active ? getOpenMenuPlacement() : MenuPlacement::unknown;
    const int menuEdge = placement == MenuPlacement::above   ? juce::Button::ConnectedOnTop
                         : placement == MenuPlacement::below ? juce::Button::ConnectedOnBottom
                                                             : 0;
    // An open menu keeps the box lit even when the mouse has moved off it and onto the menu.
    const bool over = box.isMouseOver (true) || active;
    // The edges are bit flags, so the side towards the menu adds to those joined permanently: a
    // bottom edge (8) and a left one (1) give 9, and both stay open.
    drawHelpers.drawBox (g, {0, 0, box.getWidth(), box.getHeight()}, false, over, true,
                         menuEdge | connectedEdges);

    const auto& configuration = drawHelpers.getCurrentConfiguration();
    const auto& style = configuration.style (box.isEnabled());
    const auto colour = over ? style.outlineOverColour : style.outlineColour;
    // The arrow points at a menu open below; otherwise down, where a menu would open.
    drawHelpers.drawArrow (g, area, colour, 0.4f, 0.707f, placement != MenuPlacement::below);
    g.setColour (colour);
    // The divider between text and arrow. At a half-pixel x, a line of thickness 1 fills exactly
    // one column.
    g.drawLine (area.getX(), 0.0f, area.getX(), area.getHeight(),
                configuration.enabledStyle.outlineThickness);
}

// A font set through setFont is used whatever the height of the box. Otherwise the size follows
// the box, for example 0.8 × 30 = 24.
juce::Font ComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (customFont != nullptr)
        return *customFont;
    return juce::Font (0.8f * (float)box.getHeight());
}

// JUCE's ComboBox takes ownership of the label returned here.
juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new MouseTransparentLabel();
}

void ComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    ostLookAndFeel::positionComboBoxText (box, label);
    // Comes after the base layout, so the configured border has the last word. An unchanged border
    // is not set again.
    if (label.getBorderSize() != labelBorder)
        label.setBorderSize (labelBorder);
}

juce::PopupMenu::Options ComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                              juce::Label& label)
{
    auto options = ostLookAndFeel::getOptionsForComboBoxPopupMenu (box, label);

    // Towards the larger part of the window: down from a box in its upper half.
    const int windowCentre = box.getTopLevelComponent()->getScreenBounds().getCentreY();
    const int boxCentre = box.getScreenBounds().getCentreY();
    // A window centred at y = 300 and a box at 100 open the menu downwards. Equal centres also
    // mean down, which covers a box that is itself the top-level component. The with… calls return
    // a changed copy, so the result has to be assigned.
    options = options.withPreferredPopupDirection (windowCentre >= boxCentre
                                                       ? juce::PopupMenu::Options::PopupDirection::downwards
                                                       : juce::PopupMenu::Options::PopupDirection::upwards);

    // Inside a BasePeer the menu becomes a child of it instead of a desktop window. A box without
    // such a parent keeps what the base options say.
    if (auto* peer = box.findParentComponentOfClass<BasePeer>())
        options = options.withParentComponent (peer);
    return options;
}

// Editable combo box ---------------------------------------------------------------------------------

EditableComboBoxLookAndFeel::EditableComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* owner,
                                                          int connectedEdges,
                                                          juce::BorderSize<int> labelBorder)
    : ComboBoxLookAndFeel (helpers, owner, connectedEdges, labelBorder)
{
    // Stored in this look-and-feel, where ownerColour finds them if the owner has no colour of its
    // own for these ids.
    setColour (activeAddButtonColourId, defaultActiveAddColour);
    setColour (activeDeleteButtonColourId, defaultActiveDeleteColour);
}

void EditableComboBoxLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int,
                                                 int width, int, bool isScrollbarVertical,
                                                 int thumbStartPosition, int thumbSize, bool isMouseOver,
                                                 bool isMouseDown)
{
    // The list only ever scrolls up and down.
    if (!isScrollbarVertical)
        return;
    auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    // A thumb being dragged stays bright even when the mouse has slipped off the bar.
    if (isMouseOver || isMouseDown)
        colour = colour.brighter (0.4f);
    g.setColour (colour);
    // Only the thumb is drawn, 2 pixels in from each side: a bar 12 wide gets a thumb of 8. Sizes
    // that would turn negative become 0 and draw nothing.
    g.fillRect (x + 2, thumbStartPosition, juce::jmax (width - 4, 0), juce::jmax (thumbSize, 0));
}

void EditableComboBoxLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                            juce::TextEditor&)
{
    g.setColour (drawHelpers.getCurrentConfiguration().enabledStyle.fillColour);
    g.fillRect (0, 0, width, height);
}

void EditableComboBoxLookAndFeel::drawAddButton (juce::Graphics& g, juce::Button& button)
{
    drawEditButton (g, button, EditButton::add);
}

void EditableComboBoxLookAndFeel::drawDeleteButton (juce::Graphics& g, juce::Button& button)
{
    drawEditButton (g, button, EditButton::remove);
}

void EditableComboBoxLookAndFeel::drawItemDeleteButton (juce::Graphics& g, juce::Button& button)
{
    drawEditButton (g, button, EditButton::removeItem);
}

// Common painter for the three kinds of edit button. It settles the state first, then the colours,
// then the shape, and draws the sign last around the centre of that shape.
void EditableComboBoxLookAndFeel::drawEditButton (juce::Graphics& g, juce::Button& button, EditButton type)
{
    // Must come before the reference below is taken: the smaller radius then goes into a temporary
    // copy and is gone when the scope ends.
    DrawHelpers::ScopedConfiguration scope (drawHelpers);
    auto& style = drawHelpers.getCurrentConfiguration().enabledStyle;
    // A radius of 4 becomes 2, but one below 2 turns negative, which is why it is limited to 0
    // before use.
    style.cornerRadius -= 2.0f;

    bool active = button.getToggleState();
    if (type == EditButton::removeItem)
    {
        // An item's delete button lights up with its whole row.
        juce::Component* item = button.findParentComponentOfClass<EditablePopupMenu::ItemComponent>();
        // Outside a list row the direct parent stands in for the item. With no parent at all the
        // button counts as inactive.
        if (item == nullptr)
            item = button.getParentComponent();
        active = item != nullptr && item->isMouseOver (true);
    }
    const bool hovered = button.isMouseOver (false);

    auto fill = style.fillColour;
    if (hovered && button.isEnabled())
        fill = fill.brighter (0.4f);
    // Replaces the hover brightening chosen above, so an active add or delete button looks the
    // same with and without the mouse over it. An item's button shows hovering through stronger
    // saturation instead: the default delete colour has (210 − 60) / 210 ≈ 0.71, and 1.5 times
    // that is capped at 1.
    if (active)
    {
        fill = ownerColour (type == EditButton::add ? activeAddButtonColourId : activeDeleteButtonColourId);
        if (type == EditButton::removeItem && hovered)
            fill = fill.withSaturation (juce::jmin (1.0f, fill.getSaturation() * 1.5f));
    }
    const auto sign =
        active && type != EditButton::add ? juce::Colour (0xffffffff) : juce::Colour (0xff000000);

    const int w = button.getWidth(), h = button.getHeight();
    juce::Rectangle<int> box;
    juce::Path shape;
    if (type == EditButton::removeItem)
    {
        // An odd size loses its odd pixel on both sides, so the minus sits on whole pixels.
        const int oddW = w % 2, oddH = h % 2;
        // A width of 20 gives x = 2 and 16 pixels; a width of 21 gives x = 3 and 15, leaving 3
        // free on either side.
        box = {2 + oddW, 2 + oddH, juce::jmax (w - 4 - 2 * oddW, 0), juce::jmax (h - 4 - 2 * oddH, 0)};
        shape.addRectangle (box);
    }
    else
    {
        // Over a menu open below the box, the two buttons leave a pixel for the menu's bottom
        // outline and round the menu's bottom corners.
        const bool menuBelow = getOpenMenuPlacement() == MenuPlacement::below;
        const int b = menuBelow ? 1 : 0;
        // Add leaves 3 pixels free on its left and 1 on its right, and remove the reverse. A
        // button 24 high gets a shape of 22, or 21 with the menu below.
        box = {type == EditButton::add ? 3 : 1, 0, juce::jmax (w - 4, 0), juce::jmax (h - 2 - b, 0)};
        const float corner = juce::jmax (style.cornerRadius, 0.0f);
        // The four flags stand for top left, top right, bottom left and bottom right. Add can
        // round only its bottom left corner and remove only its bottom right; with no menu below,
        // all corners are square.
        shape.addRoundedRectangle ((float)box.getX(), (float)box.getY(), (float)box.getWidth(),
                                   (float)box.getHeight(), corner, corner, false, false,
                                   menuBelow && type == EditButton::add,
                                   menuBelow && type == EditButton::remove);
    }
    g.setColour (fill);
    g.fillPath (shape);

    const int cx = box.getX() + box.getWidth() / 2, cy = box.getY() + box.getHeight() / 2;
    // The arm is 35 % of the shorter side: for a box of 16 × 20 that is 5.6, rounded to 6, which
    // makes a stroke 12 long.
    const int arm = juce::roundToInt ((float)juce::jmin (box.getWidth(), box.getHeight()) * 0.35f);
    g.setColour (sign);
    g.drawLine ((float)(cx - arm), (float)cy, (float)(cx + arm), (float)cy, 2.0f);
    // The second stroke turns the minus into a plus, so the delete buttons keep just the
    // horizontal one.
    if (type == EditButton::add)
        g.drawLine ((float)cx, (float)(cy - arm), (float)cx, (float)(cy + arm), 2.0f);
}

} // namespace ostrel
