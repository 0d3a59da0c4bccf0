#include "SidebarWidgets.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int valueColourId = Appearance::Palette::activeColourId;
}

SidebarUpDownEditor::SidebarUpDownEditor()
{
    label.setColour (juce::Label::textColourId, findColour (valueColourId));
    label.setMinimumHorizontalScale (1.0f);
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    // The highlight follows the pointer over the arrows and the label too.
    addMouseListener (this, true);
}

SidebarUpDownEditor::~SidebarUpDownEditor()
{
    removeMouseListener (this);
}

bool SidebarUpDownEditor::isHighlighted() const
{
    return isMouseOver (true);
}

void SidebarUpDownEditor::paint (juce::Graphics& g)
{
    // The sidebar background stands in for the box's own fill.
    Appearance::paintButtonBackground (*this, g, isHighlighted());
}

void SidebarUpDownEditor::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void SidebarUpDownEditor::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void SidebarIconButton::paint (juce::Graphics& g)
{
    Appearance::paintButtonBackground (*this, g, isOver());
    Appearance::IconButton::paint (g);
}

} // namespace ostrel::Vendrall::Features::MainView
