/*
 * Drives the editable list through window events: a fixture puts a four-item box in a window,
 * opens the list through the box and then sends clicks, keys and pointer moves to the list's own
 * window. Opening and closing happen through the message loop, so the tests pump it before they
 * look at the outcome. The box's items, selection and open list show the result, and a recorder of
 * listener calls shows what was announced and in what order.
 */
#include "EditablePopupMenu.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using Menu = ostrel::EditablePopupMenu;

// Writes the callbacks as strings into one list, so a single comparison checks which came, how
// often and in what order.
struct EditRecorder : ostrel::EditableComboBox::Listener
{
    juce::StringArray events;
    void popupWillShow (ostrel::EditableComboBox*) override { events.add ("show"); }
    void itemAdded (ostrel::EditableComboBox*, const juce::String& text) override
    {
        events.add ("added " + text);
    }
    void itemDeleted (ostrel::EditableComboBox*, int index) override
    {
        events.add ("deleted " + juce::String (index));
    }
};

// A window holding a box of four items, with the list opened through the box.
struct EditablePopupMenuTest : GuiTest
{
    TestWindow window;
    ostrel::EditableComboBox box;
    EditRecorder recorder;

    EditablePopupMenuTest()
    {
        window.addAndMakeVisible (box);
        box.setBounds (10, 10, 200, 24);
        box.addItemList ({"zero", "one", "two", "three"}, 1);
        box.addListener (&recorder);
    }

    Menu& open (int selected)
    {
        box.setSelectedItemIndex (selected, juce::dontSendNotification);
        box.showPopup();
        // The list is created by a posted message, so without this pump getOpenPopup() would still
        // be null when dereferenced below.
        pump (30);
        return *box.getOpenPopup();
    }

    juce::StringArray itemTexts()
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
        return texts;
    }

    static void clickOn (juce::Component& c)
    {
        auto& peer = *c.getPeer();
        // A row sits in the list's own desktop window, so its centre is converted to that window's
        // coordinates before the peer gets it. The component must be in view, or the click lands
        // on something else.
        click (peer, peer.getComponent().getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }
};

TEST_F (EditablePopupMenuTest, OpensUnderTheBoxAndClosesOnARowWithItsIndex)
{
    // The popup height includes the box: 124 less its height of 24 gives the list window 100.
    box.setPopupHeight (124);
    auto& menu = open (0);
    EXPECT_EQ (recorder.events, juce::StringArray ({"show"}));
    EXPECT_TRUE (menu.isOnDesktop());
    EXPECT_TRUE (menu.isCurrentlyModal());
    EXPECT_EQ (menu.getScreenBounds(),
               juce::Rectangle<int> (box.getScreenX(), box.getScreenY() + 24, 200, 100));
    EXPECT_EQ (menu.getStandardItemHeight(), 22);

    ASSERT_NE (menu.getRow (2), nullptr);
    clickOn (menu.getRow (2)->getLabel());
    pump (30);
    EXPECT_EQ (box.getOpenPopup(), nullptr);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}

TEST_F (EditablePopupMenuTest, ANegativeHeightFitsTheListToItsRows)
{
    box.setPopupHeight (-1);
    auto& menu = open (0);
    EXPECT_EQ (menu.getHeight(), 4 * menu.getItemHeight() + 21 + 5);
    EXPECT_GT (menu.getItemHeight(), 0);
}

TEST_F (EditablePopupMenuTest, CommittingANewTextAddsAndSelectsIt)
{
    // Starting at index 1 makes the later move to index 4 visible as a selection of the new item.
    auto& menu = open (1);
    clickOn (menu.getAddButton());
    EXPECT_EQ (menu.getMode(), Menu::adding);
    EXPECT_TRUE (menu.getEditor().isShowing());

    // An empty text keeps the editor open.
    menu.textEditorReturnKeyPressed (menu.getEditor());
    EXPECT_EQ (menu.getMode(), Menu::adding);
    EXPECT_EQ (box.getNumItems(), 4);

    // Rows take no clicks while adding.
    clickOn (menu.getRow (0)->getLabel());
    EXPECT_TRUE (menu.isCurrentlyModal());

    menu.getEditor().setText ("four");
    // Sends the key through the window, whereas the empty text above was tested by calling the
    // callback directly.
    pressKey (*menu.getPeer(), juce::KeyPress (juce::KeyPress::returnKey));
    pump (30);
    EXPECT_EQ (box.getOpenPopup(), nullptr);
    EXPECT_EQ (itemTexts(), juce::StringArray ({"zero#1", "one#2", "two#3", "three#4", "four#5"}));
    EXPECT_EQ (box.getSelectedItemIndex(), 4);
    EXPECT_EQ (recorder.events, juce::StringArray ({"show", "added four"}));
}

TEST_F (EditablePopupMenuTest, DeletingKeepsTheSelectionOnTheSameItem)
{
    struct Case
    {
        // Removing an index below the selection moves it down by one, so 3 becomes 2 and still
        // means "three". Removing the selected item gives -1 and an empty text, and removing a
        // higher index leaves the selection as it was.
        int selected, deleted, expectedSelection;
        const char* selectedText;
    };
    const Case cases[] = {
        {3, 1, 2, "three"}, // before the selection
        {1, 1, -1, ""},     // the selection itself
        {1, 2, 1, "one"},   // after the selection
    };
    for (const auto& c : cases)
    {
        box.clear (juce::dontSendNotification);
        box.addItemList ({"zero", "one", "two", "three"}, 1);
        // The box and recorder are shared by the cases, so the events of the previous one are
        // dropped.
        recorder.events.clear();
        box.setPopupHeight (-1); // every row in view
        auto& menu = open (c.selected);
        clickOn (menu.getDeleteButton());
        ASSERT_EQ (menu.getMode(), Menu::deleting);
        // Rows take no clicks while deleting.
        clickOn (menu.getRow (0)->getLabel());
        ASSERT_TRUE (menu.isCurrentlyModal());

        auto& button = menu.getRow (c.deleted)->getDeleteButton();
        ASSERT_TRUE (button.isVisible());
        clickOn (button);
        pump (30);
        EXPECT_EQ (box.getOpenPopup(), nullptr);
        EXPECT_EQ (box.getNumItems(), 3);
        EXPECT_EQ (box.getSelectedItemIndex(), c.expectedSelection) << "deleting " << c.deleted;
        EXPECT_EQ (box.getText(), c.selectedText);
        // In each case index 2 now holds "three", whose id was 4 before the deletion.
        EXPECT_EQ (box.getItemId (2), 3); // renumbered 1 to 3
        EXPECT_EQ (recorder.events,
                   juce::StringArray (juce::String ("show"), "deleted " + juce::String (c.deleted)));
    }
}

TEST_F (EditablePopupMenuTest, UndeletableRowsShowNoDeleteButtonNorHoverMarks)
{
    box.setFixedItems ({0});
    // Strong, distinct colours let the pixel count tell the delete mark from the ordinary hover
    // background.
    box.setColour (ostrel::EditableComboBox::deleteHighlightColourId, juce::Colour (0xffff00ff));
    box.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff00ff00));
    auto& menu = open (-1);
    clickOn (menu.getDeleteButton());
    EXPECT_FALSE (menu.getRow (0)->getDeleteButton().isVisible());
    EXPECT_TRUE (menu.getRow (1)->getDeleteButton().isVisible());

    const auto countColour = [] (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += colourDistance (image.getPixelAt (x, y), colour) < 40 ? 1 : 0;
        return n;
    };
    for (int row : {0, 1})
    {
        auto& label = menu.getRow (row)->getLabel();
        moveTo (*menu.getPeer(), menu.getLocalPoint (&label, label.getLocalBounds().getCentre()).toFloat());
        // Without a real hover the expected zero counts would pass for the wrong reason.
        ASSERT_TRUE (label.isMouseOver (true));
        const auto image = render (label);
        EXPECT_EQ (countColour (image, juce::Colour (0xff00ff00)), 0) << "row " << row;
        if (row == 0)
            EXPECT_EQ (countColour (image, juce::Colour (0xffff00ff)), 0);
        else
            EXPECT_GT (countColour (image, juce::Colour (0xffff00ff)), 0); // struck-through text
    }
    // Leaving delete mode collapses the buttons again.
    clickOn (menu.getDeleteButton());
    EXPECT_EQ (menu.getMode(), Menu::normal);
    EXPECT_FALSE (menu.getRow (1)->getDeleteButton().isVisible());
}

TEST_F (EditablePopupMenuTest, EscapeAndFocusElsewhereCloseWithoutChoosing)
{
    auto& menu = open (2);
    EXPECT_TRUE (pressKey (*menu.getPeer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (30);
    EXPECT_EQ (box.getOpenPopup(), nullptr);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    auto& again = open (2);
    EXPECT_TRUE (again.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (again.keyPressed (juce::KeyPress ('a')));
    // Focus moves to a field in a separate window, which has to close the list and leave item 2
    // selected.
    TestWindow other ({600, 100, 200, 100});
    juce::TextEditor field;
    other.addAndMakeVisible (field);
    field.setBounds (0, 0, 100, 20);
    field.grabKeyboardFocus();
    pump (50);
    EXPECT_EQ (box.getOpenPopup(), nullptr);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
}

TEST_F (EditablePopupMenuTest, TheBoxGoneBeforeItsOpenMessageIsHarmless)
{
    auto doomed = std::make_unique<ostrel::EditableComboBox>();
    doomed->addItem ("a", 1);
    window.addAndMakeVisible (*doomed);
    doomed->setBounds (10, 50, 100, 24);
    doomed->showPopup();
    // Deleted before the message loop runs, so the opening message is still queued when its box
    // goes.
    doomed.reset();
    pump (30); // the posted message finds nothing to open

    // No list window may have been opened for the box that is gone.
    auto& desktop = juce::Desktop::getInstance();
    // The box can no longer be asked for its popup, so the desktop's windows are searched instead.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<Menu*> (desktop.getComponent (i)), nullptr);
}

TEST_F (EditablePopupMenuTest, TwoQuickClicksOpenOneList)
{
    // Both clicks arrive before any posted message runs.
    auto& peer = window.peer();
    for (int i = 0; i < 2; ++i)
    {
        // The point lies inside the box, which spans 10 to 210 across and 10 to 34 down; a pass
        // sends a press and then a release.
        mouseEvent (peer, {60.0f, 20.0f}, juce::ModifierKeys::leftButtonModifier);
        mouseEvent (peer, {60.0f, 20.0f}, juce::ModifierKeys());
    }
    pump (50);
    ASSERT_NE (box.getOpenPopup(), nullptr);
    EXPECT_EQ (recorder.events, juce::StringArray ({"show"}));

    // A click on the box while the list is open closes it after the box has had the click.
    click (peer, {60.0f, 20.0f});
    pump (50);
    EXPECT_EQ (box.getOpenPopup(), nullptr);
}

} // namespace
