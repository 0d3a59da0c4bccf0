/*
 * Keeps a list of tabs and puts the current tab's content into one named section of a layout.
 * Button clicks, setCurrentTab and the first addTab all go through showContent, which records the
 * index and swaps the section's component; switching the other buttons off is left to their radio
 * group.
 */
#include "TabManager.h"

namespace ostrel
{

TabManager::Tab::Tab (juce::Button* buttonToOwn, juce::Component* contentToShow, bool shouldOwnContent)
    : button (buttonToOwn), content (contentToShow), ownsContent (shouldOwnContent)
{
}

TabManager::Tab::~Tab()
{
    if (ownsContent)
        delete content;
    content = nullptr;
    button.reset();
}

TabManager::TabManager (int radioGroupIdToUse)
    : radioGroupId (radioGroupIdToUse),
      contentComponent (std::make_unique<juce::Component> ("Tabs::m_ContentComponent")),
      layoutRoot (std::make_unique<Layout::LayoutRoot> (contentComponent.get()))
{
    layoutRoot->getContentRoot()->addSection ("Content");
}

TabManager::~TabManager()
{
    // The layout was built on a raw pointer to the content component, so it goes first; the tabs
    // and their owned contents go last.
    layoutRoot.reset();
    contentComponent.reset();
    while (!tabs.isEmpty())
        tabs.removeLast();
}

juce::Button* TabManager::createTabButton()
{
    return new juce::ToggleButton();
}

void TabManager::addTab (juce::Component* content, bool takeOwnership)
{
    auto* tab = tabs.add (new Tab (createTabButton(), content, takeOwnership));
    auto& button = *tab->button;
    button.removeListener (this);
    button.addListener (this);
    button.setRadioGroupId (radioGroupId, juce::sendNotification);
    button.setClickingTogglesState (true);

    // Only the first tab gets here: showContent moves the index off -1, so later tabs are added
    // without being shown.
    if (currentTabIndex == -1)
    {
        showContent (0);
        button.setToggleState (true, juce::sendNotification);
    }
}

void TabManager::setCurrentTab (int index)
{
    if (juce::isPositiveAndBelow (index, tabs.size()))
        showContent (index);
}

juce::Button* TabManager::getTabButton (int index) const
{
    if (auto* tab = tabs[index])
        return tab->button.get();
    return nullptr;
}

void TabManager::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs[i]->button.get() == button)
            showContent (i);
}

void TabManager::showContent (int index)
{
    currentTabIndex = index;
    // The name must match the section added in the constructor; otherwise the index would change
    // while the old content stayed.
    if (auto* section = layoutRoot->getContentRoot()->findSection ("Content"))
        section->setComponent (tabs[index]->content, false);
}

} // namespace ostrel
