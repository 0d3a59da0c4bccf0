#include "Feature.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Features/HelpOverlays/TooltipIds.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::FocusView
{

namespace
{
using HelpOverlays::setTooltipId;

template <typename T> bool refersTo (const ModelPropertySpec& spec, const ModelProperty<T>& property)
{
    return spec.property == property.property && spec.tree == property.tree;
}

Model::Focus& focusOf (Application& application)
{
    return application.getModel().file.getEngineState().getFocus();
}

/** The key of "Toggle focus mode": a plain F. */
constexpr int toggleFocusKey = 'f';

/** One focus command: its texts in the playback category, its key, and its flags asked each time. */
std::unique_ptr<CommandBase> makeCommand (Application& application, juce::CommandID id, const char* nameKey,
                                          const char* descriptionKey, bool withKey,
                                          std::function<bool (Application&)> enabled,
                                          std::function<bool (Application&)> ticked,
                                          CommandUtils::AppCommand::PerformFunction perform)
{
    auto info = [nameKey, descriptionKey, withKey, enabled = std::move (enabled),
                 ticked = std::move (ticked)] (Application& app, juce::ApplicationCommandInfo& result)
    {
        result.setInfo (juce::translate (nameKey), juce::translate (descriptionKey),
                        juce::translate ("cmdCategoryPlayback"), 0);
        if (withKey)
            result.addDefaultKeypress (toggleFocusKey, juce::ModifierKeys());
        result.setActive (enabled == nullptr || enabled (app));
        result.setTicked (ticked != nullptr && ticked (app));
    };
    return std::make_unique<CommandUtils::AppCommand> (id, application, std::move (info),
                                                       std::move (perform));
}

std::unique_ptr<CommandBase> makeBypassCommand (Application& application)
{
    return makeCommand (
        application, bypassFocus, "cmdBypassFocusName", "cmdBypassFocusNameDescription", false, nullptr,
        [] (Application& app) { return focusOf (app).isNotBypassed.get(); },
        [] (Application& app)
        {
            auto& focus = focusOf (app);
            focus.isNotBypassed.set (!focus.isNotBypassed.get());
        });
}

std::unique_ptr<CommandBase> makeToggleStateCommand (Application& application)
{
    return makeCommand (
        application, toggleFocusState, "cmdToggleFocusStateName", "cmdToggleFocusStateDescription", true,
        [] (Application& app) { return app.getModel().file.isAnalysed(); }, nullptr,
        [] (Application& app)
        {
            // Off, on, inverted, off again.
            auto& state = focusOf (app).state;
            switch (state.get())
            {
            case Model::FocusState::disabled:
                state.set (Model::FocusState::enabled);
                break;
            case Model::FocusState::enabled:
                state.set (Model::FocusState::enabledInverted);
                break;
            case Model::FocusState::enabledInverted:
                state.set (Model::FocusState::disabled);
                break;
            }
        });
}

std::unique_ptr<CommandBase> makeInvertCommand (Application& application)
{
    return makeCommand (
        application, toggleInvertFocusState, "cmdToggleInvertFocusStateName",
        "cmdToggleInvertFocusDescription", false,
        [] (Application& app) { return focusOf (app).isNotBypassed.get(); }, nullptr,
        [] (Application& app)
        {
            // A focus that is off stays off.
            auto& state = focusOf (app).state;
            if (state.get() == Model::FocusState::enabled)
                state.set (Model::FocusState::enabledInverted);
            else if (state.get() == Model::FocusState::enabledInverted)
                state.set (Model::FocusState::enabled);
        });
}

std::unique_ptr<CommandBase> makeDeleteCommand (Application& application)
{
    // The region itself goes with the "Discard" button's own click; from a menu or a key only the state.
    return makeCommand (application, deleteSelectedFocus, "cmdDeleteSelectedFocusName",
                        "cmdDeleteSelectedFocusDescription", false, nullptr, nullptr,
                        [] (Application& app) { focusOf (app).state.set (Model::FocusState::enabled); });
}
} // namespace

//==============================================================================
ExpandCollapseButton::ExpandCollapseButton()
    : IconButtonWithHoverEffect ({"ExpandCollapse", Appearance::Icons::Chevron_L_svg,
                                  Appearance::Icons::Chevron_L_On_svg, false, iconColourId, -1,
                                  juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
                                  juce::Justification::centred})
{
    setTooltipId (*this, "tooltipExpandCollapseFocusView", HelpOverlays::TooltipMode::detailed);
}

juce::Rectangle<float> ExpandCollapseButton::getImageBounds() const
{
    auto* image = getCurrentImage();
    if (image == nullptr)
        return {};
    const auto own = image->getDrawableBounds();
    const float x =
        own.getX() + std::trunc ((float)getWidth() / 2.0f - (own.getWidth() / 2.0f + own.getX())) - 1.0f;
    return {x, own.getY() + 5.0f, own.getWidth(), own.getHeight()};
}

//==============================================================================
LoopViewContent::LoopViewContent (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

LoopViewContent::~LoopViewContent() = default;

void LoopViewContent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

void LoopViewContent::resized()
{
    impl->updateLayout();
}

LoopViewContent::Impl::Impl (LoopViewContent& ownerIn, Application& app)
    : owner (ownerIn), application (app), model (app.getModel()), focus (app)
{
    dropShadower = std::make_unique<juce::DropShadower> (
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)0x33), 8, {0, 4}));
    dropShadower->setOwner (&owner);

    // Clicking flips "isFocusExpanded" (with the document's undo); any change of it shows in the button.
    auto& expanded = model.file.getViewState().isFocusExpanded;
    expandCollapseButton.setClickingTogglesState (true);
    expandCollapseButton.getToggleStateValue().referTo (
        expanded.tree.getPropertyAsValue (expanded.property, expanded.getUndoManager()));

    owner.addChildComponent (focus);
    owner.addAndMakeVisible (expandCollapseButton);
    focus.setVisible (expanded.get());
    updateLayout();

    listenTo (expanded);
    application.addListener (this);
}

LoopViewContent::Impl::~Impl()
{
    application.removeListener (this);
    dropShadower = nullptr;
    unlistenAll();
}

void LoopViewContent::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    if (!refersTo (spec, model.file.getViewState().isFocusExpanded))
        return;
    // A turn later: the layout never changes inside the property's notification.
    juce::Component::SafePointer<LoopViewContent> content (&owner);
    juce::MessageManager::callAsync (
        [content]
        {
            if (content == nullptr)
                return;
            auto& impl = content->getImpl();
            impl.focus.setVisible (impl.model.file.getViewState().isFocusExpanded.get());
            impl.updateLayout();
        });
}

void LoopViewContent::Impl::applicationAboutToQuit()
{
    // The shadow's windows go before the components they follow.
    dropShadower = nullptr;
}

void LoopViewContent::Impl::updateLayout()
{
    juce::FlexBox row;
    if (model.file.getViewState().isFocusExpanded.get())
    {
        row.items.add (juce::FlexItem (expandCollapseButton).withWidth ((float)expandedButtonWidth));
        row.items.add (juce::FlexItem (focus).withFlex (1.0f));
    }
    else
    {
        row.items.add (juce::FlexItem (expandCollapseButton).withFlex (1.0f));
    }
    row.performLayout (owner.getLocalBounds());
}

//==============================================================================
Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    commandTarget = &impl->commandTarget;
}

Feature::~Feature() = default;

void Feature::initialise()
{
    if (auto* mainView = impl->application.getFeature<MainView::Feature>())
        if (auto* mainContent = mainView->getContent().getImpl())
            mainContent->main.setFocusView (&impl->content);
}

LoopViewContent& Feature::getContent() noexcept
{
    return impl->content;
}

Feature::Impl::Impl (Application& app) : content (app), application (app)
{
    setTooltipId (content, "tooltipFocusView", HelpOverlays::TooltipMode::overview);

    const std::pair<juce::CommandID, CommandTarget::Factory> commands[] = {
        {bypassFocus, [&app] { return makeBypassCommand (app); }},
        {toggleFocusState, [&app] { return makeToggleStateCommand (app); }},
        {toggleInvertFocusState, [&app] { return makeInvertCommand (app); }},
        {deleteSelectedFocus, [&app] { return makeDeleteCommand (app); }}};
    for (const auto& [id, factory] : commands)
        commandTarget.setCommandAvailable (id, factory, true);

    auto& focus = focusOf (application);
    listenTo (focus.state, focus.isNotBypassed);
    application.getModel().file.addListener (this);
}

Feature::Impl::~Impl()
{
    application.getModel().file.removeListener (this);
    unlistenAll();
}

void Feature::Impl::propertyChanged (const ModelPropertySpec&)
{
    application.getCommandManager().commandStatusChanged();
}

void Feature::Impl::fileStateChanged (int)
{
    application.getCommandManager().commandStatusChanged();
}

} // namespace ostrel::Vendrall::Features::FocusView
