#pragma once

#include <ui/components/BlurredPath.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{

/** The icons' shadow drawable is the toolkit's. */
using BlurredPath = ostrel::BlurredPath;

namespace Appearance
{

/**
    The look of the application's combo boxes and of the menus they open. With buttonStyleBox a
    closed box looks like a button and its owner repaints on every press; shadedPopup gives the
    menu the darker fill and a shaded highlighted row. The arrows come from the icon theme in force
    when the look-and-feel is made. Colours are the scheme's ids, so callers apply a scheme to it.
*/
class ComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ComboBoxLookAndFeel (juce::Component* owner, bool buttonStyleBox, bool shadedPopup);
    ~ComboBoxLookAndFeel() override;

    /** Called with each new text box of a combo box, for owners that style it further. */
    std::function<void (juce::Label*)> onLabelCreated;

    bool isButtonStyleBox() const noexcept { return buttonStyleBox; }
    bool isShadedPopup() const noexcept { return shadedPopup; }

    /** The menu as a window of its own over the others, at the box, instead of inside the box's window:
        for a box in a small window of its own (the plug-in window), where it would show a few rows. */
    void setMenuOnDesktop (bool onDesktop) noexcept { menuOnDesktop = onDesktop; }

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}
    bool isProgressBarOpaque (juce::ProgressBar&) override { return false; }

    /** Where an arrow of the box or of the menu's scroll bars is drawn: 17 × 17 around the centre. */
    static juce::Rectangle<int> arrowSquare (int x, int y, int width, int height);

private:
    struct OwnerRepainter : juce::MouseListener
    {
        juce::Component* owner = nullptr;
        void mouseDown (const juce::MouseEvent&) override;
    };

    bool buttonStyleBox;
    bool shadedPopup;
    bool menuOnDesktop = false;
    std::unique_ptr<juce::Drawable> scrollUpArrow, scrollDownArrow, boxArrow;
    juce::Component::SafePointer<juce::Component> owner;
    OwnerRepainter repainter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxLookAndFeel)
};

} // namespace Appearance
} // namespace ostrel::Vendrall
