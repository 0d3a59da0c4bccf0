/*
 * Shows the box's items as scrolling rows above an Add and a Delete button. The mode decides what
 * a click means: normal chooses a row, adding puts a text editor below the rows, and deleting
 * offers a button on the rows that may go. The list does not select anything itself: it leaves its
 * modal state with the index to select, or -1 for none, and its owner acts on that. A row keeps
 * the index it was built with, so adding or deleting an item changes the box and then closes the
 * list.
 */
#include "EditablePopupMenu.h"

namespace ostrel
{

namespace
{
constexpr int textColourId = juce::PopupMenu::textColourId;
constexpr int highlightedTextColourId = juce::PopupMenu::highlightedTextColourId;
constexpr int highlightedBackgroundColourId = juce::PopupMenu::highlightedBackgroundColourId;
} // namespace

// Row label ---------------------------------------------------------------------------------------------

EditablePopupMenu::ItemComponent::ItemLabel::ItemLabel (EditablePopupMenu& m, int i, bool d)
    : menu (m), index (i), deletable (d)
{
}

void EditablePopupMenu::ItemComponent::ItemLabel::paint (juce::Graphics& g)
{
    auto& box = menu.getComboBox();
    // Deleting shortens the box's items while the old rows are still on screen. With three items
    // cut to two, row 2 has no item any more and draws empty text until the list is gone.
    const auto text = index < box.getNumItems() ? box.getItemText (index) : juce::String();
    auto font = getLookAndFeel().getComboBoxFont (box).withHeight (14.0f);
    const bool selected = box.getSelectedItemIndex() == index;
    if (selected)
        font = font.withStyle (font.getStyleFlags() | juce::Font::bold);

    const int w = getWidth(), h = getHeight();
    auto* row = getParentComponent();
    // Asks the whole row and its children, so the row stays highlighted while the pointer is on
    // its delete button.
    const bool hovered = row != nullptr ? row->isMouseOver (true) : isMouseOver (true);

    if (menu.getMode() == deleting && deletable)
    {
        g.setColour (box.findColour (hovered ? EditableComboBox::deleteHighlightColourId : textColourId));
        if (hovered)
        {
            const float t = font.getStringWidthFloat (text);
            // The strike-through lies half the descent below the middle: in a row 20 high, with a
            // font 14 high and an ascent of 11, y is 10 + 1.5 = 11.5.
            const float y = (float)(h / 2) + (font.getHeight() - font.getAscent()) * 0.5f;
            g.drawLine ((float)(w / 2) - t / 2, y, (float)(w / 2) + t / 2, y, 1.0f);
        }
    }
    else
    {
        // A protected row in delete mode comes through here as well and gets no highlight, which
        // shows that it does not react.
        if (menu.getMode() == normal && hovered)
            g.fillAll (box.findColour (highlightedBackgroundColourId));
        g.setColour (box.findColour (selected ? highlightedTextColourId : textColourId));
    }

    g.setFont (font);
    g.drawText (text, 0, 0, w, h, juce::Justification::centred, true);
}

void EditablePopupMenu::ItemComponent::ItemLabel::mouseUp (const juce::MouseEvent&)
{
    // In the other modes a click on the text must not close the list.
    if (menu.getMode() == normal)
        menu.exitModalState (index);
}

// Row ---------------------------------------------------------------------------------------------------

EditablePopupMenu::ItemComponent::ItemComponent (EditablePopupMenu& m, int i, bool d)
    : menu (m), index (i), deletable (d), label (m, i, d)
{
    addMouseListener (this, true);
    deleteButton.addListener (this);
    ButtonDrawableAdapter::applyTo (deleteButton, [] (auto& methods, auto& g, auto& b)
                                    { methods.drawItemDeleteButton (g, b); });

    root.setComponent (&content, false);
    // The delete button starts collapsed, and updateDeleteButtonVisibility() is what reveals it.
    root.addMarkup ("Main arrange=horizontal { Label, DeleteButton size=[16 16] justification=centred "
                    "visibility=collapsed }",
                    {});
    root.findSection ("*/Label")->setComponent (&label, false);
    root.findSection ("*/DeleteButton")->setComponent (&deleteButton, false);
    addAndMakeVisible (content);
}

EditablePopupMenu::ItemComponent::~ItemComponent()
{
    removeMouseListener (this);
    deleteButton.removeListener (this);
}

void EditablePopupMenu::ItemComponent::updateDeleteButtonVisibility()
{
    auto* section = root.findSection ("*/DeleteButton");
    // Derived from the current mode each time, so the same call serves for entering and for
    // leaving delete mode.
    const auto wanted =
        deletable && menu.getMode() == deleting ? Layout::Visibility::visible : Layout::Visibility::collapsed;
    if (section->getVisibility() != wanted)
        section->setVisibility (wanted);
    root.updateLayout();
    // The label is drawn differently in each mode, so even a row whose button did not change needs
    // painting.
    repaint();
}

void EditablePopupMenu::ItemComponent::resized()
{
    content.setBounds (getLocalBounds());
}

void EditablePopupMenu::ItemComponent::buttonClicked (juce::Button*)
{
    if (menu.getMode() == deleting)
        menu.deleteItem (index);
}

// List --------------------------------------------------------------------------------------------------

EditablePopupMenu::EditablePopupMenu (EditableComboBox& box,
                                      juce::ListenerList<EditableComboBox::Listener>& l)
    : comboBox (box), listeners (l)
{
    setName ("menu");
    root.setComponent (&content, false);
    root.addMarkup ("Items margin=[3 1 2 1], Actions height=buttonHeight arrange=horizontal { Add, Delete }",
                    {{"buttonHeight", std::to_string (buttonHeight)}});

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    root.findSection ("*/Items")->setComponent (&viewport, false);
    // The items component is a member, so the viewport is told not to delete it.
    viewport.setViewedComponent (&items, false);
    itemsRoot.setComponent (&items, false);

    addButton.setClickingTogglesState (true);
    deleteButton.setClickingTogglesState (true);
    root.findSection ("*/Add")->setComponent (&addButton, false);
    root.findSection ("*/Delete")->setComponent (&deleteButton, false);

    editor.addListener (this);
    editor.setPopupMenuEnabled (false);
    addButton.addListener (this);
    deleteButton.addListener (this);

    addAndMakeVisible (content);
    // Needs the items component attached to its layout and the viewport, both done above.
    rebuildItems();

    ButtonDrawableAdapter::applyTo (addButton,
                                    [] (auto& methods, auto& g, auto& b) { methods.drawAddButton (g, b); });
    ButtonDrawableAdapter::applyTo (deleteButton, [] (auto& methods, auto& g, auto& b)
                                    { methods.drawDeleteButton (g, b); });

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EditablePopupMenu::~EditablePopupMenu()
{
    // The desktop object lives on after the list and would otherwise call a destroyed listener.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    addButton.removeListener (this);
    deleteButton.removeListener (this);
    editor.removeListener (this);
    // The rows refer to this list and one section may hold the editor, so they go while the
    // members still exist.
    itemsRoot.removeAllSections();
}

int EditablePopupMenu::getStandardItemHeight() const
{
    return comboBox.getHeight() - 2;
}

int EditablePopupMenu::getItemHeight() const
{
    int idealWidth = 0, idealHeight = 0;
    // The look-and-feel may turn the suggested height into another one. The text is empty and the
    // width is not used, so every row gets the same height.
    comboBox.getLookAndFeel().getIdealPopupMenuItemSize ({}, false, getStandardItemHeight(), idealWidth,
                                                         idealHeight);
    return idealHeight;
}

int EditablePopupMenu::getHeightForItems (int n) const
{
    // Three rows of 22 need 66 + 5 = 71 pixels plus the button bar.
    return n * getItemHeight() + buttonHeight + 5;
}

EditablePopupMenu::ItemComponent* EditablePopupMenu::getRow (int index)
{
    // Finds the row by the name that rebuildItems() gave its section; an index without a row
    // yields null.
    if (auto* section = itemsRoot.lookUpSection ("Item" + juce::String (index)))
        return dynamic_cast<ItemComponent*> (section->getComponent());
    return nullptr;
}

void EditablePopupMenu::rebuildItems()
{
    // During construction the viewport is still empty, so the width is 0 here until resized() sets
    // the real one.
    items.setBounds (0, 0, viewport.getWidth(), (comboBox.getHeight() - 2) * comboBox.getNumItems());
    itemsRoot.removeAllSections();
    for (int i = 0; i < comboBox.getNumItems(); ++i)
    {
        auto* section = itemsRoot.addSection ("Item" + juce::String (i));
        // Whatever the look-and-feel answers, a section never gets a negative height.
        section->setHeight (juce::jlimit (0, 999999, getItemHeight()));
        section->setComponent (new ItemComponent (*this, i, !comboBox.getUndeletableItems().contains (i)),
                               true);
    }
    itemsRoot.updateLayout();
}

void EditablePopupMenu::startAddingItem()
{
    if (mode == adding)
        return;
    const int rowHeight = comboBox.getHeight() - 2;
    auto* section = itemsRoot.addSection ("NewItem");
    section->setHeight (rowHeight);
    section->setComponent (&editor, false);
    // Makes room for the editor's row; cancelling takes the same amount off again.
    items.setSize (items.getWidth(), juce::jmax (0, items.getHeight() + rowHeight));
    // Must come before the scrolling below, which reads the position that the layout gives the
    // editor.
    itemsRoot.updateLayout();
    editor.grabKeyboardFocus();
    viewport.setViewPosition (editor.getPosition());
    mode = adding;
}

void EditablePopupMenu::finishAddingItem (bool commit)
{
    if (mode != adding)
        return;
    // Without a notification, since a toggle that notifies counts as a click and would lead back
    // into buttonClicked().
    addButton.setToggleState (false, juce::dontSendNotification);

    if (commit)
    {
        const auto text = editor.getText();
        if (text.isEmpty())
            return; // the editor stays open
        // Ids run one ahead of indices because a combo box reserves 0 for no selection. With three
        // items present, the new one gets id 4 and the list closes with index 3.
        comboBox.addItem (text, comboBox.getNumItems() + 1);
        listeners.call ([this, &text] (EditableComboBox::Listener& l) { l.itemAdded (&comboBox, text); });
        mode = normal;
        exitModalState (comboBox.getNumItems() - 1);
        return;
    }

    // Cancelled: the text is dropped so that the next attempt starts empty.
    editor.clear();
    if (auto* section = itemsRoot.lookUpSection ("NewItem"))
        itemsRoot.removeSection (section, true, true);
    items.setSize (items.getWidth(), juce::jmax (0, items.getHeight() - (comboBox.getHeight() - 2)));
    mode = normal;
}

void EditablePopupMenu::updateRows()
{
    // The section of the new item holds the editor and not a row, so the cast passes over it.
    for (auto* section : itemsRoot.getChildren())
        if (auto* row = dynamic_cast<ItemComponent*> (section->getComponent()))
            row->updateDeleteButtonVisibility();
}

void EditablePopupMenu::enterDeleteMode()
{
    if (mode == deleting)
        return;
    mode = deleting;
    updateRows();
}

void EditablePopupMenu::deleteItem (int index)
{
    if (mode != deleting)
        return;
    deleteButton.setToggleState (false, juce::dontSendNotification);

    // A negative index means leaving delete mode without deleting; the list stays open.
    if (index < 0)
    {
        mode = normal;
        updateRows();
        return;
    }

    // The selection and the texts are read first, because clear() below wipes both.
    const int selected = comboBox.getSelectedItemIndex();
    juce::StringArray texts;
    for (int i = 0; i < comboBox.getNumItems(); ++i)
        texts.add (comboBox.getItemText (i));
    comboBox.clear (juce::sendNotificationAsync);
    if (index < texts.size())
        texts.remove (index);
    // Ids are dealt out again as index + 1, so the items behind the deleted one get new ids: after
    // deleting index 1 of four, the last item has id 3.
    for (int i = 0; i < texts.size(); ++i)
        comboBox.addItem (texts[i], i + 1);
    listeners.call ([this, index] (EditableComboBox::Listener& l) { l.itemDeleted (&comboBox, index); });
    // The selection follows its item. With index 3 selected, deleting 1 gives 2, deleting 5 leaves
    // 3, and deleting 3 itself gives -1. With nothing selected, -1 comes out whichever row goes.
    exitModalState (index == selected ? -1 : index < selected ? selected - 1 : selected);
}

void EditablePopupMenu::paint (juce::Graphics& g)
{
    getLookAndFeel().drawPopupMenuBackground (g, getWidth(), getHeight());
}

void EditablePopupMenu::resized()
{
    viewport.setBounds ({});
    content.setBounds (getLocalBounds());
    // Comes after the content's bounds, because that layout is what gives the viewport its width.
    items.setBounds (0, 0, viewport.getWidth(), comboBox.getNumItems() * getItemHeight());

    const int selected = comboBox.getSelectedItemIndex();
    if (selected < 0)
        return;
    if (auto* section = itemsRoot.lookUpSection ("Item" + juce::String (selected)))
    {
        const auto row = section->getBounds();
        // Only the row's lower left corner is tested; if it is out of view, the row is scrolled to
        // the top.
        if (!viewport.getViewArea().contains (row.getBottomLeft()))
            viewport.setViewPosition (0, row.getY());
    }
}

bool EditablePopupMenu::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        exitModalState (-1);
        return true;
    }
    // These keys are reported as used although they do nothing, so they are not offered to anyone
    // else.
    return key == juce::KeyPress::returnKey || key == juce::KeyPress::upKey || key == juce::KeyPress::downKey;
}

void EditablePopupMenu::handleCommandMessage (int commandId)
{
    if (commandId == closeMenuCommandId)
        exitModalState (-1);
}

void EditablePopupMenu::inputAttemptWhenModal()
{
    // The callback carries no mouse event, so the pointer's position is asked for directly, in
    // screen coordinates to match the box's bounds.
    const auto position = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (comboBox.getScreenBounds().contains (position))
        postCommandMessage (closeMenuCommandId); // the box handles the click first
    else
        exitModalState (-1);
}

void EditablePopupMenu::buttonClicked (juce::Button* button)
{
    if (button == &addButton)
    {
        // A second press on Add confirms what was typed, or cancels when nothing was.
        if (mode == adding)
            finishAddingItem (editor.getText().isNotEmpty());
        else if (mode == deleting)
        {
            // Leaves delete mode first, which also releases the Delete button and hides the row
            // buttons.
            deleteItem (-1);
            startAddingItem();
        }
        else
            startAddingItem();
    }
    else if (button == &deleteButton)
    {
        if (mode == adding)
        {
            // Typed text is discarded. This must come first, since it sets the mode back to normal
            // and would undo the delete mode.
            finishAddingItem (false);
            enterDeleteMode();
        }
        else if (mode == deleting)
            deleteItem (-1);
        else
            enterDeleteMode();
    }
}

void EditablePopupMenu::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // With an empty text this leaves the editor open.
    finishAddingItem (true);
}

void EditablePopupMenu::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // Escape closes the whole list and not just the editor.
    exitModalState (-1);
}

void EditablePopupMenu::globalFocusChanged (juce::Component* focused)
{
    // A null component counts as outside, so losing the focus altogether closes the list too. The
    // command is posted, so the list closes only after the focus change has been handled.
    if (!isParentOf (focused) && isOnDesktop())
        postCommandMessage (closeMenuCommandId);
}

} // namespace ostrel
