#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

/**
    The chord editor's change-scope box: which chords a change of the edited chord affects. The item
    ids are the chord-edit controller's change-scope values (1 this chord only ... 5 everywhere); the
    editor binds the selected id to that value, so the box has no listener of its own. It draws itself
    like the editor's chord button, with a pop-up list of its own style.
*/
class MoreComboBox : public juce::ComboBox
{
public:
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit LookAndFeel (MoreComboBox& owner);

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                           int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                        int standardMenuItemHeight, int& idealWidth,
                                        int& idealHeight) override;
        /** The list opens inside the main window, like the application's other lists: a list in a window
            of its own closed itself at once whenever the window system's focus events for it came late. */
        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                 juce::Label& label) override;

    private:
        /** The colour of the id on the box's parent (the editor panel), else in that parent's look-and-feel;
            without a parent this look-and-feel's own. */
        juce::Colour colourOf (int colourId) const;
        /** Puts the colours the drawing looks up on the box into this look-and-feel, from the panel. */
        void takeColoursFromPanel();

        MoreComboBox& owner;
    };

    /** The pop-up items' height. */
    static constexpr int itemHeight = 30;

    MoreComboBox();
    ~MoreComboBox() override;

private:
    std::unique_ptr<LookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreComboBox)
};

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
