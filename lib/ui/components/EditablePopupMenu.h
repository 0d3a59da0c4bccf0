/*
 * Declares a pop-up window that shows a combo box's items as rows and switches between choosing,
 * adding and deleting. Each row carries an item index and a reference back to the menu, through
 * which it can reach the current mode and the box. The menu in turn holds references to the box
 * and to a listener list, so both must outlive it. Rows are tied to indices, so a change to the
 * items calls for new rows.
 */
#pragma once

#include "EditableComboBox.h"

#include <layout/Section.h>

namespace ostrel
{

/**
    The drop-down list of an EditableComboBox: besides choosing an item, the user types new items
    into it or deletes items; each change is written back into the box and told to its listeners.
    A modal desktop window under the box; its result is the chosen item index, or -1.
*/
class EditablePopupMenu : public juce::Component,
                          public juce::Button::Listener,
                          public juce::TextEditor::Listener,
                          public juce::FocusChangeListener
{
public:
    // Unscoped, so the values convert to the int that the menu stores and getMode() returns.
    enum Mode
    {
        normal = 0,
        adding = 1,
        deleting = 2,
    };

    static constexpr int closeMenuCommandId = 0xF7A8C6B;

    class ItemComponent : public juce::Component, public juce::Button::Listener
    {
    public:
        class ItemLabel : public juce::Component
        {
        public:
            ItemLabel (EditablePopupMenu& menu, int index, bool deletable);
            void paint (juce::Graphics& g) override;
            // Hovering changes what the label draws in delete mode, and a JUCE component does not
            // repaint by itself when the pointer enters or leaves.
            void mouseEnter (const juce::MouseEvent&) override { repaint(); }
            void mouseExit (const juce::MouseEvent&) override { repaint(); }
            void mouseUp (const juce::MouseEvent&) override;

        private:
            EditablePopupMenu& menu;
            // Has no setter, so it goes stale when an earlier item is removed: after deleting item
            // 1, the former item 3 is item 2.
            int index;
            bool deletable;
        };

        ItemComponent (EditablePopupMenu& menu, int index, bool deletable);
        ~ItemComponent() override;

        void updateDeleteButtonVisibility();
        void resized() override;
        void buttonClicked (juce::Button*) override;
        void mouseEnter (const juce::MouseEvent&) override { repaint(); }
        void mouseExit (const juce::MouseEvent&) override { repaint(); }

        ItemLabel& getLabel() noexcept { return label; }
        juce::DrawableButton& getDeleteButton() noexcept { return deleteButton; }

    private:
        EditablePopupMenu& menu;
        int index;
        bool deletable;
        // Built after the menu reference, index and flag above, which its constructor takes,
        // because members are initialised in declaration order.
        ItemLabel label;
        juce::DrawableButton deleteButton{"delete", juce::DrawableButton::ImageRaw};
        Layout::Section root{"root"};
        juce::Component content;
    };

    EditablePopupMenu (EditableComboBox& comboBox, juce::ListenerList<EditableComboBox::Listener>& listeners);
    ~EditablePopupMenu() override;

    int getStandardItemHeight() const;
    int getItemHeight() const;
    int getHeightForItems (int n) const;

    void rebuildItems();
    void startAddingItem();
    void finishAddingItem (bool commit);
    void enterDeleteMode();
    /** A negative index leaves delete mode. */
    void deleteItem (int index);

    int getMode() const noexcept { return mode; }
    EditableComboBox& getComboBox() noexcept { return comboBox; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }
    juce::DrawableButton& getDeleteButton() noexcept { return deleteButton; }
    /** The row of an item index, or null. */
    ItemComponent* getRow (int index);

    void paint (juce::Graphics& g) override;
    void resized() override;
    // Returns true for the keys it handles, such as Escape and the down key, and false for a plain
    // letter.
    bool keyPressed (const juce::KeyPress& key) override;
    void handleCommandMessage (int commandId) override;
    void inputAttemptWhenModal() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void globalFocusChanged (juce::Component* focused) override;

private:
    void updateRows();

    EditableComboBox& comboBox;
    juce::ListenerList<EditableComboBox::Listener>& listeners;
    Layout::Section root{"root"};
    juce::Component content;
    Layout::Section itemsRoot{"itemsRoot"};
    juce::Viewport viewport;
    // Being a member, it must be handed to the viewport without ownership, or it would be deleted
    // twice.
    juce::Component items;
    juce::DrawableButton addButton{"add", juce::DrawableButton::ImageRaw};
    juce::DrawableButton deleteButton{"delete", juce::DrawableButton::ImageRaw};
    juce::TextEditor editor;
    int mode = normal;
    int buttonHeight = 21;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditablePopupMenu)
};

} // namespace ostrel
