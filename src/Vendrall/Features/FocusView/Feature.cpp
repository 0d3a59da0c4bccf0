/*
 * Builds the collapsible focus pane and registers four focus commands. The command functions hold
 * no state: they look up the FocusController or read the focus model when called. The pane's Impl
 * binds the button's toggle value to the isFocusExpanded property, so a click writes the model;
 * the change then returns through propertyChanged, which queues the visibility and layout update.
 * Feature registers its commands in the constructor, and initialise later hands the content to the
 * main view.
 */
#include "Feature.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/FocusController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::FocusView
{

namespace
{
using HelpOverlays::setTooltipId;

Model::Focus& focusOf (Application& application)
{
    return application.getModel().file.getEngineState().getFocus();
}

/** The key of "Toggle focus mode": a plain F. */
constexpr int toggleFocusKey = 'f';

// Does two jobs in the command table: it is the tick of the bypass command and the enabling test
// of the invert command.
bool isNotBypassed (Application& app)
{
    return focusOf (app).isNotBypassed.get();
}

void toggleBypass (Application& app)
{
    // The controller is looked up on each call, and without one the command does nothing.
    if (auto* focus = app.getController<FocusController>())
        focus->toggleBypass();
}

void toggleFocusState (Application& app)
{
    if (auto* focus = app.getController<FocusController>())
        focus->cycleFocusState();
}

void invertFocus (Application& app)
{
    if (auto* focus = app.getController<FocusController>())
        focus->invertFocusState();
}

/** The region itself goes with the "Discard" button's own click; from a menu or a key only the state. */
void deleteSelectedFocus (Application& app)
{
    // The state becomes enabled whatever it was before, so an inverted or switched-off focus comes
    // back as a normal one.
    if (auto* focus = app.getController<FocusController>())
        focus->setFocusState (Model::FocusState::enabled);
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
    // Without a current image there are no bounds to centre, so the result is an empty rectangle.
    if (image == nullptr)
        return {};
    const auto own = image->getDrawableBounds();
    // Truncating the shift moves the icon by whole pixels. In a 24-pixel button, an icon 10 wide
    // whose own x is 0 gets trunc(12 - 5) - 1 = 6, so its centre is at 11, one pixel left of the
    // middle.
    const float x =
        own.getX() + std::trunc ((float)getWidth() / 2.0f - (own.getWidth() / 2.0f + own.getX())) - 1.0f;
    return {x, own.getY() + 5.0f, own.getWidth(), own.getHeight()};
}

//==============================================================================
LoopViewContent::LoopViewContent (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the class itself
// has just a forward declaration.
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

    // Added without being shown, as its visibility comes from the property below.
    owner.addChildComponent (focus);
    owner.addAndMakeVisible (expandCollapseButton);
    focus.setVisible (expanded.get());
    // The first layout is done directly because the listener is registered afterwards. The owner's
    // impl pointer is still null until this constructor returns, so nothing in here may resize the
    // owner, whose resized() uses that pointer.
    updateLayout();

    listenTo (expanded);
    application.addListener (this);
}

LoopViewContent::Impl::~Impl()
{
    // The pointer may already be null here if applicationAboutToQuit ran; resetting it again does
    // no harm.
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
    // The SafePointer covers content deleted before the message arrives. The property is read when
    // the message runs, not when it is posted, so two quick changes both end in the latest state.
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
    // Expanded at 424 pixels wide, the button takes 24 and the focus view 400. Collapsed, the
    // button takes the full width and the hidden focus view keeps its former bounds.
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
Feature::Feature (Application& app) : LoopViewFeature (app, std::nullopt)
{
    setTooltipId (content, "tooltipFocusView", HelpOverlays::TooltipMode::overview);

    constexpr auto category = "cmdCategoryPlayback";
    using MainView::CommandTable::Texts;
    // After the category come the default keys, the action, the enabling test and the ticking
    // test. Bypass leaves its enabling test empty and so stays available, which is what lets a
    // bypassed focus be switched on again.
    addCommands (
        {{CommandId::bypassFocus,
          "BypassFocus",
          category,
          {},
          &toggleBypass,
          {},
          &isNotBypassed,
          Texts::lookedUp,
          "cmdBypassFocusName",
          "cmdBypassFocusNameDescription"},
         {CommandId::toggleFocusState,
          "ToggleFocusState",
          category,
          {{toggleFocusKey, 0}},
          &toggleFocusState,
          &isAnalysed},
         {CommandId::toggleInvertFocusState,
          "ToggleInvertFocusState",
          category,
          {},
          &invertFocus,
          &isNotBypassed,
          {},
          Texts::lookedUp,
          "cmdToggleInvertFocusStateName",
          "cmdToggleInvertFocusDescription"},
         {CommandId::deleteSelectedFocus, "DeleteSelectedFocus", category, {}, &deleteSelectedFocus}});

    // The commands' ticked and enabled states read these.
    auto& focus = focusOf (application);
    listenTo (focus.state, focus.isNotBypassed);
}

Feature::~Feature() = default;

void Feature::initialise()
{
    // Without a main view the content is simply not attached; the commands were registered in the
    // constructor and do not depend on this.
    if (auto* mainView = findMainView())
        mainView->getContent().getImpl()->main.setFocusView (&content);
}

} // namespace ostrel::Vendrall::Features::FocusView
