#include "HelpButton.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/ViewStateController.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
Appearance::IconButton::Style helpStyle()
{
    // The 'on' icon shows while the command is ticked, that is while help is shown.
    return Appearance::IconButton::Style (
        "Help", Appearance::Icons::Help_0_svg, Appearance::Icons::Help_1_svg, false, HelpButton::iconColourId,
        HelpButton::onIconColourId, juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
        juce::Justification::centred);
}
} // namespace

HelpButton::HelpButton (Application& app) : IconButton (helpStyle()), application (app)
{
    setCommandToTrigger (&application.getCommandManager(), helpCommand, false);
}

HelpButton::~HelpButton()
{
    // The command manager must not reach a button that is going.
    setCommandToTrigger (nullptr, 0, false);
}

void HelpButton::mouseUp (const juce::MouseEvent& event)
{
    // The button's own click would invoke the command as well: the press ends here instead.
    setState (isMouseOver() ? buttonOver : buttonNormal);

    auto& commands = application.getCommandManager();
    juce::ApplicationCommandInfo info (helpCommand);
    if (commands.getTargetForCommand (helpCommand, info) == nullptr)
        return;
    if ((info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        return;

    const auto& helpMode = application.getModel().file.getViewState().helpMode;
    if ((event.source.isTouch() || event.source.isPen()) && helpMode.get() == Model::HelpMode::none)
    {
        if (auto* view = application.getController<ViewStateController>())
            view->setHelpMode (Model::HelpMode::overlay);
        return;
    }

    juce::ApplicationCommandTarget::InvocationInfo invocation (helpCommand);
    invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromButton;
    invocation.originatingComponent = this;
    commands.invoke (invocation, true);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
