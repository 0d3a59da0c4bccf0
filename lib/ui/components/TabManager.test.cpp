/*
 * Checks which content is shown, which buttons are on and who deletes what, mostly through a
 * manager with three tabs in a window. The fixture owns the second content itself and hands the
 * first and third to the manager, so both kinds of ownership run through the same cases. Clicks go
 * in through the window's peer; the results are read from the toggle states, the current index and
 * the contents' parents.
 */
#include "TabManager.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::TabManager;

/** Three tabs; the buttons in a row on top, the content component below, in a window. */
struct Tabs : GuiTest
{
    TestWindow window{{100, 100, 400, 300}};
    std::unique_ptr<TabManager> manager = std::make_unique<TabManager> (7);
    juce::Component* first = new juce::Component ("first");
    juce::Component second{"second"};
    juce::Component* third = new juce::Component ("third");

    Tabs()
    {
        manager->addTab (first, true);
        manager->addTab (&second, false);
        manager->addTab (third, true);
        for (int i = 0; i < 3; ++i)
        {
            manager->getTabButton (i)->setBounds (10 + 100 * i, 10, 90, 24);
            // The window only displays the button; the manager still owns it, and deleting it also
            // takes it out of the window.
            window.addAndMakeVisible (manager->getTabButton (i));
        }
        manager->getContentComponent()->setBounds (10, 50, 380, 240);
        window.addAndMakeVisible (manager->getContentComponent());
        pump();
    }

    // Members die in reverse order, so without the reset `second` would go while the manager still
    // held a pointer to it.
    ~Tabs() override { manager.reset(); }

    /** The content that is a showing descendant of the content component, null if none. */
    std::vector<juce::Component*> shown()
    {
        // A list instead of one pointer lets a comparison fail when two contents are visible at
        // once. isParentOf looks through all levels, so the layout's own components in between
        // don't matter.
        std::vector<juce::Component*> result;
        for (auto* c : {first, &second, third})
            if (manager->getContentComponent()->isParentOf (c) && c->isVisible())
                result.push_back (c);
        return result;
    }

    std::vector<bool> buttonStates()
    {
        std::vector<bool> result;
        for (int i = 0; i < manager->getNumTabs(); ++i)
            result.push_back (manager->getTabButton (i)->getToggleState());
        return result;
    }

    void clickButton (int index)
    {
        auto* b = manager->getTabButton (index);
        // The button's area is first converted to window coordinates: button 1 starts at x = 110
        // and is 90 wide, which gives a click at x = 155.
        click (window.peer(), window.getLocalArea (b, b->getLocalBounds()).getCentre().toFloat());
    }
};

using Shown = std::vector<juce::Component*>;
using States = std::vector<bool>;

TEST_F (GuiTest, ANewManagerHasNoTabsAndAnEmptyContentSection)
{
    TabManager manager (3);
    EXPECT_EQ (manager.getNumTabs(), 0);
    EXPECT_EQ (manager.getCurrentTabIndex(), -1);
    EXPECT_EQ (manager.getTabButton (0), nullptr);
    EXPECT_EQ (manager.getTabButton (-1), nullptr);
    auto* content = manager.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getName(), "Tabs::m_ContentComponent");
    // Only the layout's own component lives in there, with nothing inside it.
    ASSERT_EQ (content->getNumChildComponents(), 1);
    EXPECT_EQ (content->getChildComponent (0)->getNumChildComponents(), 0);
}

TEST_F (Tabs, TheFirstTabIsShownWithItsButtonOnAndTheButtonsFormOneRadioGroup)
{
    EXPECT_EQ (manager->getNumTabs(), 3);
    EXPECT_EQ (manager->getCurrentTabIndex(), 0);
    EXPECT_EQ (shown(), Shown{first});
    EXPECT_EQ (buttonStates(), (States{true, false, false}));
    for (int i = 0; i < 3; ++i)
    {
        auto* button = manager->getTabButton (i);
        EXPECT_NE (dynamic_cast<juce::ToggleButton*> (button), nullptr);
        EXPECT_EQ (button->getButtonText(), "");
        EXPECT_EQ (button->getRadioGroupId(), 7);
        EXPECT_TRUE (button->getClickingTogglesState());
    }
    EXPECT_EQ (manager->getTabButton (3), nullptr);

    // The shown content fills the content component, which is where the owner put it.
    auto* content = manager->getContentComponent();
    // `first` need not be a direct child, so its area is converted to the content component's
    // coordinates before the two are compared.
    EXPECT_EQ (content->getLocalArea (first, first->getLocalBounds()), content->getLocalBounds());
}

TEST_F (Tabs, ClickingATabButtonShowsItsContentAndKeepsTheOthersAlive)
{
    clickButton (2);
    EXPECT_EQ (manager->getCurrentTabIndex(), 2);
    EXPECT_EQ (shown(), Shown{third});
    EXPECT_EQ (buttonStates(), (States{false, false, true}));
    EXPECT_EQ (first->getParentComponent(), nullptr); // taken out, not deleted (ASan would tell)
    EXPECT_EQ (first->getName(), "first");

    clickButton (1);
    EXPECT_EQ (manager->getCurrentTabIndex(), 1);
    EXPECT_EQ (shown(), Shown{&second});
    EXPECT_EQ (buttonStates(), (States{false, true, false}));

    // Clicking the current tab again keeps it.
    clickButton (1);
    EXPECT_EQ (manager->getCurrentTabIndex(), 1);
    EXPECT_EQ (buttonStates(), (States{false, true, false}));
}

TEST_F (Tabs, SetCurrentTabShowsContentButLeavesButtonsAndIgnoresBadIndices)
{
    // Turns button 2 on first, so that the next call shows the second content while the button
    // states still name the third tab.
    clickButton (2);
    manager->setCurrentTab (1);
    EXPECT_EQ (manager->getCurrentTabIndex(), 1);
    EXPECT_EQ (shown(), Shown{&second});
    EXPECT_EQ (buttonStates(), (States{false, false, true}));

    for (int bad : {3, -1, 100})
    {
        manager->setCurrentTab (bad);
        EXPECT_EQ (manager->getCurrentTabIndex(), 1) << bad;
        EXPECT_EQ (shown(), Shown{&second}) << bad;
    }

    // No tab has this button, so the loop in buttonClicked finds no match and the content stays.
    juce::TextButton stranger;
    manager->buttonClicked (&stranger);
    EXPECT_EQ (manager->getCurrentTabIndex(), 1);
    EXPECT_EQ (shown(), Shown{&second});
}

TEST_F (Tabs, ANullContentShowsAnEmptySection)
{
    // The fourth tab takes index 3 and isn't shown when added, as tab 0 is current; the switch
    // must then take `first` out.
    manager->addTab (nullptr, false);
    manager->setCurrentTab (3);
    EXPECT_EQ (manager->getCurrentTabIndex(), 3);
    EXPECT_TRUE (shown().empty());
}

TEST_F (Tabs, DestroyingTheManagerDeletesButtonsAndOwnedContentsOnly)
{
    // A SafePointer turns null when its component is deleted, so the deletions can be checked
    // after the reset without touching freed memory.
    std::vector<juce::Component::SafePointer<juce::Component>> buttons;
    for (int i = 0; i < 3; ++i)
        buttons.emplace_back (manager->getTabButton (i));
    juce::Component::SafePointer<juce::Component> owned1 (first), owned3 (third);

    manager.reset();

    for (auto& b : buttons)
        EXPECT_EQ (b.getComponent(), nullptr);
    EXPECT_EQ (owned1.getComponent(), nullptr);
    EXPECT_EQ (owned3.getComponent(), nullptr);
    EXPECT_EQ (second.getName(), "second");
    EXPECT_EQ (second.getParentComponent(), nullptr);
}

TEST_F (GuiTest, ASubclassMakesItsOwnButtons)
{
    struct TextTabs : TabManager
    {
        TextTabs() : TabManager (1) {}
        // addTab makes the call, not the base constructor, so this override is already in force
        // when the button is made.
        juce::Button* createTabButton() override { return new juce::TextButton ("tab"); }
    };
    TextTabs manager;
    juce::Component content;
    manager.addTab (&content, false);
    auto* button = dynamic_cast<juce::TextButton*> (manager.getTabButton (0));
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->getToggleState());
    EXPECT_EQ (button->getRadioGroupId(), 1);
}

} // namespace
