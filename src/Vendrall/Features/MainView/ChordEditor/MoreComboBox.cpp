#include "MoreComboBox.h"

#include "ChordEditField.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

namespace
{
constexpr int popupBackgroundColourId = Appearance::Palette::panelColourId;
constexpr int highlightedItemColourId = Appearance::Palette::textColourId;
constexpr int itemTextColourId = Appearance::Palette::mutedColourId;
// What paintChordEditField reads on the box.
constexpr int fieldColourIds[] = {Appearance::Palette::panelColourId, Appearance::Palette::panelTextColourId,
                                  juce::ComboBox::arrowColourId};

/** Item ids are the change scopes plus one, in the controller's order. */
constexpr const char* scopeKeys[] = {"labelChangeChordsThisChordOnly", "labelChangeChordsAllInLoop",
                                     "labelChangeChordsAllInSection", "labelChangeChordsAllInSameSections",
                                     "labelChangeChordsEverywhere"};
} // namespace

MoreComboBox::LookAndFeel::LookAndFeel (MoreComboBox& ownerToUse) : owner (ownerToUse) {}

juce::Colour MoreComboBox::LookAndFeel::colourOf (int colourId) const
{
    if (auto* panel = owner.getParentComponent())
        return panel->findColour (colourId);
    return findColour (colourId);
}

void MoreComboBox::LookAndFeel::takeColoursFromPanel()
{
    if (owner.getParentComponent() == nullptr)
        return;
    for (auto id : fieldColourIds)
        setColour (id, colourOf (id));
}

void MoreComboBox::LookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int,
                                              juce::ComboBox& box)
{
    takeColoursFromPanel();
    paintChordEditField (g, box, box.getText(), box.isPopupActive());
}

void MoreComboBox::LookAndFeel::positionComboBoxText (juce::ComboBox&, juce::Label& label)
{
    // Only the box's own drawing shows the text.
    label.setBounds (0, 0, 0, 0);
}

void MoreComboBox::LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (colourOf (popupBackgroundColourId));
    g.fillRect (0, 0, width, height);
}

void MoreComboBox::LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                                   bool, bool isHighlighted, bool isTicked, bool,
                                                   const juce::String& text, const juce::String&,
                                                   const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        g.setColour (colourOf (highlightedItemColourId));
        g.fillRect (area);
    }

    // The ticked item is the chosen scope.
    g.setFont (juce::Font (18.0f, isTicked ? juce::Font::bold : juce::Font::plain));
    g.setColour (isTicked ? juce::Colours::white : colourOf (itemTextColourId));
    g.drawFittedText (text, area, juce::Justification::centred, 1, 0.0f);
}

void MoreComboBox::LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                           int standardMenuItemHeight, int& idealWidth,
                                                           int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    idealHeight = itemHeight;
}

juce::PopupMenu::Options MoreComboBox::LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                                    juce::Label& label)
{
    auto options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);
    auto* top = box.getTopLevelComponent();
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        if (auto* content = window->getContentComponent())
            top = content;
    return options.withParentComponent (top);
}

//==============================================================================
MoreComboBox::MoreComboBox() : lookAndFeel (std::make_unique<LookAndFeel> (*this))
{
    setLookAndFeel (lookAndFeel.get());

    for (int i = 0; i < static_cast<int> (std::size (scopeKeys)); ++i)
    {
        const auto text = juce::translate (scopeKeys[i]);
        if (text.isNotEmpty())
            addItem (text, i + 1);
    }
}

MoreComboBox::~MoreComboBox()
{
    setLookAndFeel (nullptr);
}

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
