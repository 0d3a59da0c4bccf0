#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/UpDownEditor.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The sidebar's up/down editor: the value in a plain 24-high font in the colour of
    Palette::activeColourId, never squeezed, on the sidebar's button background, which lights up while
    the pointer is over the editor or any of its parts.
*/
class SidebarUpDownEditor : public UpDownEditor<LabelWithoutTextEditorPopup>
{
public:
    static constexpr float fontHeight = 24.0f;

    SidebarUpDownEditor();
    ~SidebarUpDownEditor() override;

    /** Whether the pointer is over the editor or one of its parts. */
    bool isHighlighted() const;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
};

/** The sidebar's icon button: its icon on the sidebar's button background, lit while hovered. */
class SidebarIconButton : public Appearance::IconButton
{
public:
    using Appearance::IconButton::IconButton;

    void paint (juce::Graphics& g) override;
};

} // namespace ostrel::Vendrall::Features::MainView
