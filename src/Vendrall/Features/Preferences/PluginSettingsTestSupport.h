#pragma once

// What the tests of the plug-in group and of the select-plug-in page share: the combo box's entries as
// text, and choosing one of them through real clicks on the box and on its menu.

#include "PluginSettings.h"

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::Vendrall::testing
{

/** The box's entries, top to bottom and joined by " | ", with a star on the selected one. */
inline std::string listedEntries (juce::ComboBox& box)
{
    juce::StringArray texts;
    const auto selected = box.getSelectedId();
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        texts.add (it.getItem().text + (it.getItem().itemID == selected ? "*" : ""));
    return texts.joinIntoString (" | ").toStdString();
}

/** The shown entries of an open menu with that text, top to bottom, found as the accessibility tree
    presents them. */
inline void findShownMenuItems (juce::Component& root, const juce::String& text,
                                std::vector<juce::Component*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text &&
                child->isShowing())
                found.push_back (child);
        findShownMenuItems (*child, text, found);
    }
}

/**
    Opens the box with a click and clicks the entry with that text in its menu (the given one of several
    with that text), which opens inside the window or as a window of its own; then serves what the choice
    posted (the entry's action, the box's change). False when the menu or the entry did not show.
*/
inline bool chooseByClicks (juce::Component& window, juce::ComboBox& box, const juce::String& text,
                            size_t occurrence = 0)
{
    auto& peer = *window.getPeer();
    uitest::click (peer, window.getLocalPoint (&box, box.getLocalBounds().getCentre()).toFloat());
    std::vector<juce::Component*> items;
    const auto shown = [&]
    {
        items.clear();
        findShownMenuItems (window, text, items);
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* other = juce::Desktop::getInstance().getComponent (i); other != &window)
                findShownMenuItems (*other, text, items);
        return items.size() > occurrence;
    };
    if (!uitest::pumpUntil (shown))
    {
        ADD_FAILURE() << "no entry " << text << " shown; menu open: " << box.isPopupActive();
        return false;
    }
    auto* item = items[occurrence];
    // The menu ignores a release too soon after it opened, as it would a press that opened it.
    uitest::pump (300);
    // The menu reads the button from the global key state, which the window system sets before it
    // delivers a press.
    auto& menuWindow = *item->getTopLevelComponent();
    auto& menuPeer = *menuWindow.getPeer();
    const auto at = menuWindow.getLocalPoint (item, item->getLocalBounds().getCentre()).toFloat();
    uitest::mouseEvent (menuPeer, at, {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    uitest::mouseEvent (menuPeer, at, juce::ModifierKeys::leftButtonModifier);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    uitest::mouseEvent (menuPeer, at, {});
    if (!uitest::pumpUntil ([&] { return !box.isPopupActive(); }))
    {
        ADD_FAILURE() << "the menu stayed open after a click on " << text;
        return false;
    }
    uitest::pump (5);
    return true;
}

} // namespace ostrel::Vendrall::testing
