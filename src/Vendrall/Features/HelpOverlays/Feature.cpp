/*
 * Turns changes of the view state's helpMode into a tooltip overlay shown, replaced or hidden.
 * Control runs one way: the command only writes the property, and the listener then hides what
 * overlayHandle names and stores the handle of what it shows next. The command callbacks are
 * static and reach the model through the application they are given.
 */
#include "Feature.h"

#include "TooltipOverlay.h"

#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Overlays/OverlayFrame.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    // Points into impl, so it is good only as long as impl lives.
    commandTarget = &impl->commandTarget;
}

Feature::~Feature() = default;

bool Feature::isTutorialRunning() const noexcept
{
    return impl->tutorialRunning;
}

void Feature::setTutorialRunning (bool running) noexcept
{
    impl->tutorialRunning = running;
}

Feature::Impl::Impl (Application& app) : application (app)
{
    commandTarget.addCommand (std::make_unique<CommandUtils::AppCommand> (
        helpCommand, application, &Impl::fillCommandInfo, &Impl::toggleHelp));
    listenTo (application.getModel().file.getViewState().helpMode);
}

// The overlay is not hidden here: at shutdown it has hidden itself already.
Feature::Impl::~Impl() = default;

void Feature::Impl::fillCommandInfo (Application& app, juce::ApplicationCommandInfo& info)
{
    const auto& viewState = app.getModel().file.getViewState();
    info.setInfo (juce::translate ("cmdShowHelpOverlayName"),
                  juce::translate ("cmdShowHelpOverlayDescription"),
                  juce::translate ("cmdCategoryApplication"), 0);
    info.addDefaultKeypress (juce::KeyPress::F1Key, juce::ModifierKeys::noModifiers);
    info.setTicked (viewState.helpMode.get() != Model::HelpMode::none);
    info.setActive (viewState.mainWindowContent.get() == Model::MainWindowContent::mainView);
}

void Feature::Impl::toggleHelp (Application& app)
{
    auto& helpMode = app.getModel().file.getViewState().helpMode;
    // Both help modes lead to none, so from overlay two toggles end in onlyAutoTooltips, not back
    // in overlay.
    helpMode.set (helpMode.get() != Model::HelpMode::none ? Model::HelpMode::none
                                                          : Model::HelpMode::onlyAutoTooltips);
}

void Feature::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& helpMode = application.getModel().file.getViewState().helpMode;
    // Tree and property must both match, as the same property name may occur on another tree.
    if (!(spec.tree == helpMode.tree && spec.property == helpMode.property))
        return;

    // From the message loop and without animation: the new overlay may be placed before the old one is
    // deleted.
    OverlayFrame::hideThrough (overlayHandle, true, false);

    // For none neither branch runs, and overlayHandle keeps the token just hidden until the next
    // show replaces it.
    const auto mode = helpMode.get();
    if (mode == Model::HelpMode::onlyAutoTooltips)
        overlayHandle = TooltipOverlay::show (application, true);
    else if (mode == Model::HelpMode::overlay)
        overlayHandle = TooltipOverlay::show (application, false);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
