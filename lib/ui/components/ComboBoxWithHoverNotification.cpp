/*
 * A combo box that reports which of its own items the pointer enters or leaves. addItem() gives
 * the item a custom component that draws like a standard one and has the box as its mouse
 * listener, so the component's enter and exit events arrive in the box's mouseEnter() and
 * mouseExit(). Both go on to tellHover(), which finds the item from the event's component and
 * tells the listeners.
 */
#include "ComboBoxWithHoverNotification.h"

namespace ostrel
{

void ComboBoxWithHoverNotification::CustomPopupMenuComponent::paint (juce::Graphics& g)
{
    const auto* item = getItem();
    if (item == nullptr)
        return;

    // An item with id 0 shows its sub-menu arrow even when the sub-menu is empty; one with an id
    // of its own needs at least one entry there.
    const bool hasSubMenu =
        item->subMenu != nullptr && (item->itemID == 0 || item->subMenu->getNumItems() > 0);
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), item->isSeparator, item->isEnabled,
                                        isItemHighlighted(), item->isTicked, hasSubMenu, item->text,
                                        item->shortcutKeyDescription, item->image.get(),
                                        item->colour != juce::Colour() ? &item->colour : nullptr);
}

void ComboBoxWithHoverNotification::CustomPopupMenuComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    const auto* item = getItem();
    if (item == nullptr)
        return;

    auto text = item->text;
    if (item->shortcutKeyDescription.isNotEmpty())
        text << "   " << item->shortcutKeyDescription;

    getLookAndFeel().getIdealPopupMenuItemSize (text, item->isSeparator, 0, idealWidth, idealHeight);
}

ComboBoxWithHoverNotification::ComboBoxWithHoverNotification (const juce::String& componentName)
    : juce::ComboBox (componentName)
{
}

void ComboBoxWithHoverNotification::addItem (const juce::String& text, int itemId)
{
    // Ownership passes to the item's reference-counted customComponent pointer below.
    auto* component = new CustomPopupMenuComponent();
    component->addMouseListener (this, false);

    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.customComponent = component;
    item.isEnabled = true;
    getRootMenu()->addItem (std::move (item));
}

void ComboBoxWithHoverNotification::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void ComboBoxWithHoverNotification::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ComboBoxWithHoverNotification::mouseEnter (const juce::MouseEvent& e)
{
    tellHover (e, true);
}

void ComboBoxWithHoverNotification::mouseExit (const juce::MouseEvent& e)
{
    tellHover (e, false);
}

void ComboBoxWithHoverNotification::tellHover (const juce::MouseEvent& e, bool hovered)
{
    // The box's own enter and exit events arrive here too and stop at this cast.
    auto* custom = dynamic_cast<CustomPopupMenuComponent*> (e.eventComponent);
    if (custom == nullptr)
        return;

    const auto* item = custom->getItem();
    if (item == nullptr)
        return;

    // Read before the loop, so the calls do not depend on the item while listeners run code of
    // their own.
    const int id = item->itemID;
    // Newest listener first; the list copes with removals during the call.
    juce::Array<Listener*> snapshot (listeners.getListeners());
    for (int i = snapshot.size(); --i >= 0;)
        if (listeners.contains (snapshot.getUnchecked (i)))
            snapshot.getUnchecked (i)->itemHoverChanged (this, id, hovered);
}

} // namespace ostrel
