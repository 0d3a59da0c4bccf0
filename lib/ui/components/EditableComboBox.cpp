/*
 * Replaces the stock menu of a combo box with a list window of its own. showPopup() posts a
 * message, openPopup() builds the list and makes it modal, and popupClosed() receives the index of
 * the row to select, or a negative number for none. The list works on the box and its listeners by
 * reference, so it must not outlive them. The adapter at the end lets the look-and-feel draw the
 * list's buttons.
 */
#include "EditableComboBox.h"

#include "EditablePopupMenu.h"

namespace ostrel
{

void EditableComboBox::LookAndFeelMethods::drawAddButton (juce::Graphics& g, juce::Button& button)
{
    g.setColour (button.getToggleState() ? juce::Colour (0xff0000ff) : juce::Colour (0xff808080));
    g.fillRect (button.getLocalBounds());
}

void EditableComboBox::LookAndFeelMethods::drawDeleteButton (juce::Graphics& g, juce::Button& button)
{
    g.setColour (button.getToggleState() ? juce::Colour (0xffff0000) : juce::Colour (0xff808080));
    g.fillRect (button.getLocalBounds());
}

void EditableComboBox::LookAndFeelMethods::drawItemDeleteButton (juce::Graphics& g, juce::Button& button)
{
    g.setColour (juce::Colour (0xffff0000));
    g.fillRect (button.getLocalBounds());
}

EditableComboBox::EditableComboBox() : juce::ComboBox (juce::String()) {}

EditableComboBox::~EditableComboBox()
{
    // Destroyed here, while the box and the listeners it refers to are still whole.
    openList.reset();
}

void EditableComboBox::showPopup()
{
    if (openList != nullptr)
        return;
    // The box may be gone before the message arrives.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<EditableComboBox> (this)]
        {
            if (safe != nullptr)
                safe->openPopup();
        });
}

void EditableComboBox::openPopup()
{
    // Called before the list is built, so items or protected rows changed by a listener still show
    // up in it.
    listeners.call ([this] (Listener& l) { l.popupWillShow (this); });
    openList.reset();
    openList = std::make_unique<EditablePopupMenu> (*this, listeners);
    auto& list = *openList;
    auto& look = getLookAndFeel();
    list.setWantsKeyboardFocus (false);
    list.setMouseClickGrabsKeyboardFocus (false);
    list.setAlwaysOnTop (true);
    // As a desktop window the list has no parent to inherit a look-and-feel from.
    list.setLookAndFeel (&look);
    // An opaque component promises to cover its whole area, which only a fully solid background
    // does.
    list.setOpaque (look.findColour (juce::PopupMenu::backgroundColourId).getAlpha() == 255);

    // With a popup height of 100 and a box 24 high, 76 pixels remain for the list.
    const int h = popupHeight < 0 ? list.getHeightForItems (getNumItems()) : popupHeight - getHeight();
    const auto screen = getScreenPosition();
    list.setBounds (screen.x, screen.y + getHeight(), getWidth(), juce::jmax (0, h));
    list.addToDesktop (look.getMenuWindowFlags() | juce::ComponentPeer::windowIsTemporary);
    list.setVisible (true);
    list.enterModalState (false,
                          juce::ModalCallbackFunction::create (
                              [safe = juce::Component::SafePointer<EditableComboBox> (this)] (int result)
                              {
                                  if (safe != nullptr)
                                      safe->popupClosed (result);
                              }));
    list.toFront (false);
    list.toFront (true);
}

void EditableComboBox::popupClosed (int result)
{
    // Modal callbacks arrive from the message loop, so no method of the list is still running when
    // it is deleted.
    openList.reset();
    // Ends the base class's own record of an open menu, without which the next click would not
    // open the list.
    hidePopup();
    if (result >= 0)
        setSelectedId (getItemId (result), juce::sendNotificationAsync);
}

void EditableComboBox::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener); // the list itself ignores a second registration
}

void EditableComboBox::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

ButtonDrawableAdapter::ButtonDrawableAdapter (juce::Button& b, DrawFunction d)
    : button (b), draw (std::move (d))
{
}

void ButtonDrawableAdapter::applyTo (juce::DrawableButton& button, DrawFunction draw)
{
    // Only a pattern: the button keeps the copies, which refer back to the button that owns them.
    ButtonDrawableAdapter image (button, std::move (draw));
    // setImages copies each state's image through createCopy.
    button.setImages (&image, &image, &image, nullptr, &image, &image, &image, nullptr);
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

void ButtonDrawableAdapter::paint (juce::Graphics& g)
{
    if (!draw)
        return;

    // getLookAndFeel walks up to the nearest ancestor's look-and-feel, else the default one.
    auto* methods = dynamic_cast<EditableComboBox::LookAndFeelMethods*> (&button.getLookAndFeel());
    // Looked up at every paint, so a new look-and-feel counts from the next one on.
    draw (methods != nullptr ? *methods : defaultMethods, g, button);
}

std::unique_ptr<juce::Drawable> ButtonDrawableAdapter::createCopy() const
{
    return std::make_unique<ButtonDrawableAdapter> (button, draw);
}

juce::Rectangle<float> ButtonDrawableAdapter::getDrawableBounds() const
{
    if (button.getWidth() > 0 && button.getHeight() > 0)
        return {0.0f, 0.0f, (float)button.getWidth(), (float)button.getHeight()};
    // A button without a size still reports a drawable area that is not empty.
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

} // namespace ostrel
