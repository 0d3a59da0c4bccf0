#pragma once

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
    static constexpr juce::CommandID helpCommand = 100004;
    static constexpr int iconColourId = 0x3000003;
    static constexpr int onIconColourId = 0x3000001;

    explicit HelpButton (Application& application);
    ~HelpButton() override;

    void mouseUp (const juce::MouseEvent& event) override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
};

} // namespace ostrel::Vendrall::Features::HelpOverlays
