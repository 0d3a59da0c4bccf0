#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/**
    The question-mark button of the top bar. It is bound to the help command, so it is enabled and shows
    its 'on' icon as the command says, but it invokes the command itself, on mouse-up: a mouse click
    toggles the help asynchronously through the command manager, while a touch or a pen, with help
    hidden, opens the help mode with its markers at once. While the command is disabled it does nothing.
*/
class HelpButton : public Appearance::IconButton
{
public:
    /** The help command: F1, toggles the tooltips. */
    static constexpr juce::CommandID helpCommand = showHelpOverlay;
    static constexpr int iconColourId = Appearance::Palette::inactiveColourId;
    static constexpr int onIconColourId = Appearance::Palette::activeColourId;

    explicit HelpButton (Application& application);
    ~HelpButton() override;

    void mouseUp (const juce::MouseEvent& event) override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
