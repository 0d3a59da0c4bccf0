#pragma once

#include <layout/Section.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/**
    A row of tab buttons in one radio group and a content component that shows the current tab's
    content. The owner places the buttons and the content component wherever it likes.
*/
class TabManager : public juce::Button::Listener
{
public:
    /** One tab: its button (owned) and its content (owned only when asked). */
    struct Tab
    {
        Tab (juce::Button* buttonToOwn, juce::Component* contentToShow, bool shouldOwnContent);
        ~Tab();

        std::unique_ptr<juce::Button> button;
        juce::Component* content = nullptr;
        bool ownsContent = false;

        JUCE_DECLARE_NON_COPYABLE (Tab)
    };

    explicit TabManager (int radioGroupId);
    ~TabManager() override;

    void addTab (juce::Component* content, bool takeOwnership);
    /** An index outside the tabs is ignored; the buttons' states are left as they are. */
    void setCurrentTab (int index);
    int getNumTabs() const { return tabs.size(); }
    int getCurrentTabIndex() const noexcept { return currentTabIndex; }
    /** Null for an index outside the tabs. */
    juce::Button* getTabButton (int index) const;
    juce::Component* getContentComponent() { return contentComponent.get(); }

    void buttonClicked (juce::Button*) override;

    /** A new button for a tab; the caller owns it. The default is an empty toggle button. */
    virtual juce::Button* createTabButton();

private:
    void showContent (int index);

    int radioGroupId;
    juce::OwnedArray<Tab> tabs;
    int currentTabIndex = -1;
    std::unique_ptr<juce::Component> contentComponent;
    std::unique_ptr<Layout::LayoutRoot> layoutRoot;

    JUCE_DECLARE_NON_COPYABLE (TabManager)
};

} // namespace ostrel
