#pragma once

#include "DrawHelperLookAndFeel.h"

#include <ui/components/EditableComboBox.h>

#include <memory>
#include <optional>

namespace ostrel
{

/**
    A combo box drawn as one box with an arrow at its right, whose drop-down menu looks attached to
    it: while the menu is open, the box's corners on the menu's side turn square, the menu's edge
    towards the box is left open and the arrow points at the menu when it opens below.

    Each box gets its own instance: the look-and-feel looks its colours up on the box it serves
    (its owner) and asks whether that box's menu is the one showing.
*/
class ComboBoxLookAndFeel : public DrawHelperLookAndFeel
{
public:
    enum class MenuPlacement
    {
        unknown,
        above,
        below
    };

    /** connectedEdges (juce::Button::ConnectedEdgeFlags) are always applied to the box. */
    ComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* owner, int connectedEdges,
                         juce::BorderSize<int> labelBorder);
    ~ComboBoxLookAndFeel() override;

    /**
        Whether a pop-up menu is the topmost modal component and on which side of the owner it lies;
        unknown without one, or when it overlaps the owner.
    */
    MenuPlacement getOpenMenuPlacement() const;

    /** The box's text font from now on; a later call replaces it. */
    void setFont (const juce::Font& font);

    juce::Component* getOwner() const noexcept { return owner; }

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** The box's text label: clicks go through it to the box. */
    class MouseTransparentLabel : public juce::Label
    {
    public:
        MouseTransparentLabel() : juce::Label (juce::String(), juce::String()) {}
        bool hitTest (int, int) override { return false; }
    };

protected:
    /** A colour of the owner (its own, else its look-and-feel's, else this one's). */
    juce::Colour ownerColour (int colourId) const;

private:
    juce::Component* owner;
    int connectedEdges;
    juce::BorderSize<int> labelBorder;
    std::unique_ptr<juce::Font> customFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxLookAndFeel)
};

/**
    The look of the toolkit's editable combo box: a plain text field, a slim vertical scroll bar and
    the add, delete and per-item delete buttons of its editable list.
*/
class EditableComboBoxLookAndFeel : public ComboBoxLookAndFeel, public EditableComboBox::LookAndFeelMethods
{
public:
    /** Colours of the owner for the add and delete buttons while they are active. */
    static constexpr int activeAddButtonColourId = 0x0fedcba1;
    static constexpr int activeDeleteButtonColourId = 0x0fedcba2;

    EditableComboBoxLookAndFeel (const DrawHelpers& helpers, juce::Component* owner, int connectedEdges,
                                 juce::BorderSize<int> labelBorder);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}

    void drawAddButton (juce::Graphics& g, juce::Button& button) override;
    void drawDeleteButton (juce::Graphics& g, juce::Button& button) override;
    void drawItemDeleteButton (juce::Graphics& g, juce::Button& button) override;

private:
    enum class EditButton
    {
        add = 0,
        remove = 1,
        removeItem = 2
    };
    void drawEditButton (juce::Graphics& g, juce::Button& button, EditButton type);
};

} // namespace ostrel
