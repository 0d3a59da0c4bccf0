#include "TooltipOverlay.h"

#include "NonNegativeBounds.h"
#include "TooltipContent.h"
#include "WelcomeOverlay.h"

#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Overlays/OverlayFrame.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
Model::ViewState& getViewState (Application& application)
{
    return application.getModel().file.getViewState();
}
} // namespace

OverlayPlacer::HideToken TooltipOverlay::show (Application& application, bool tooltipMode)
{
    application.closeAllOverlays();
    auto* window = application.getMainWindow();
    if (window == nullptr)
        return {};

    // The container takes no clicks and no keys of its own and is not registered with the main window:
    // the help feature keeps the token and hides it.
    std::unique_ptr<juce::Component> overlay =
        std::make_unique<TooltipOverlay> (application, *window, tooltipMode);
    return OverlayPlacer::show (overlay, window, OverlayFrame::makePlacerOptions());
}

TooltipOverlay::TooltipOverlay (Application& application, juce::Component& mainWindow, bool tooltipMode)
{
    impl = std::make_unique<Impl> (*this, application, mainWindow, tooltipMode);
    setWantsKeyboardFocus (true);
    // Clicks go through to the window, but the panel and the popup still take theirs.
    if (tooltipMode)
        setInterceptsMouseClicks (false, true);
}

TooltipOverlay::~TooltipOverlay()
{
    impl = nullptr;
}

void TooltipOverlay::mouseEnter (const juce::MouseEvent& event)
{
    impl->mouseEnterOrUp (event);
}

void TooltipOverlay::mouseUp (const juce::MouseEvent& event)
{
    // The release that ends a double-click keeps the marker the double-click chose; the press went to a
    // marker of the level that is hidden now.
    if (event.getNumberOfClicks() < 2)
        impl->mouseEnterOrUp (event);
}

void TooltipOverlay::mouseDoubleClick (const juce::MouseEvent& event)
{
    impl->doubleClicked (event);
}

void TooltipOverlay::parentHierarchyChanged()
{
    impl->grabFocusLater();
}

void TooltipOverlay::paint (juce::Graphics& g)
{
    impl->paint (g);
}

bool TooltipOverlay::keyPressed (const juce::KeyPress& key)
{
    return impl->keyPressed (key);
}

void TooltipOverlay::resized()
{
    impl->updateLayout();
}

TooltipOverlay::Impl::Impl (TooltipOverlay& ownerIn, Application& app, juce::Component& window,
                            bool isTooltipMode)
    : owner (ownerIn), application (app), mainWindow (&window), tooltipMode (isTooltipMode),
      helpButtonMarker (app, isTooltipMode)
{
    rebuildMarkers();

    if (tooltipMode)
    {
        helpButtonMarker.moreHelpButton.setButtonText (juce::translate ("labelMoreHelpAndTutorials"));
        helpButtonMarker.moreHelpButton.onClick = [this] { setHelpMode (Model::HelpMode::overlay); };
    }
    else
    {
        helpButtonMarker.levelButton.onClick = [this] { toggleDetailedHelp(); };
        // The help feature hides this overlay later, from the message loop, so the welcome overlay comes
        // up over it.
        tutorialsButton.onClick = [this]
        {
            setHelpMode (Model::HelpMode::none);
            WelcomeOverlay::show (application);
        };
    }

    // Above the markers.
    if (!tooltipMode)
        owner.addAndMakeVisible (tutorialsButton);
    owner.addChildComponent (helpButtonMarker);
    owner.addChildComponent (popup);

    applyHelpLevel();

    application.addListener (this);
    listenTo (getViewState (application).isInDetailedHelpMode);

    if (tooltipMode)
        if (auto* w = mainWindow.get())
            w->addMouseListener (this, true);
}

TooltipOverlay::Impl::~Impl()
{
    application.removeListener (this);
    if (tooltipMode)
        if (auto* w = mainWindow.get())
            w->removeMouseListener (this);
    unlistenAll();
}

void TooltipOverlay::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& detailed = getViewState (application).isInDetailedHelpMode;
    if (spec.tree == detailed.tree && spec.property == detailed.property)
        applyHelpLevel();
}

void TooltipOverlay::Impl::applicationAboutToQuit()
{
    // Deletes the overlay, and this with it: nothing may follow.
    OverlayFrame::hideThrough (owner.getHideToken(), false, false);
}

void TooltipOverlay::Impl::toggleDetailedHelp()
{
    if (auto* view = application.getController<ViewStateController>())
        view->toggleDetailedHelp();
}

void TooltipOverlay::Impl::setHelpMode (Model::HelpMode mode)
{
    // The help feature follows the property and hides this overlay (later, from the message loop).
    if (auto* view = application.getController<ViewStateController>())
        view->setHelpMode (mode);
}

void TooltipOverlay::Impl::rebuildMarkers()
{
    overviewMarkers.clear();
    detailedMarkers.clear();
    owner.removeAllChildren();

    if (auto* window = mainWindow.get())
        collectMarkers (*window);

    if (!tooltipMode)
        for (auto* markers : {&overviewMarkers, &detailedMarkers})
            for (auto& marker : *markers)
                marker->addMouseListener (&owner, true);
}

void TooltipOverlay::Impl::collectMarkers (juce::Component& c)
{
    if (!c.isVisible())
        return;
    // An earlier help overlay may still be on its way out: its panel's help button and its markers are
    // not the window's.
    if (dynamic_cast<TooltipOverlay*> (&c) != nullptr)
        return;

    if (dynamic_cast<HelpButton*> (&c) != nullptr)
    {
        helpButton = &c;
    }
    else if (!tooltipMode)
    {
        std::vector<std::unique_ptr<TooltipClientMarker>>* markers = nullptr;
        if (hasTooltipMode (c, TooltipMode::overview))
            markers = &overviewMarkers;
        else if (hasTooltipMode (c, TooltipMode::detailed))
            markers = &detailedMarkers;
        else if (auto* client = dynamic_cast<juce::TooltipClient*> (&c);
                 client != nullptr && client->getTooltip().isNotEmpty())
            markers = &detailedMarkers;

        if (markers != nullptr)
        {
            markers->push_back (std::make_unique<TooltipClientMarker> (application, c));
            owner.addChildComponent (*markers->back());
        }
    }

    for (auto* child : c.getChildren())
        if (child != nullptr)
            collectMarkers (*child);
}

bool TooltipOverlay::Impl::isDetailedLevel() const
{
    return tooltipMode || getViewState (application).isInDetailedHelpMode.get();
}

const std::vector<std::unique_ptr<TooltipClientMarker>>& TooltipOverlay::Impl::getShownMarkers() const
{
    return isDetailedLevel() ? detailedMarkers : overviewMarkers;
}

void TooltipOverlay::Impl::applyHelpLevel()
{
    const bool detailed = isDetailedLevel();
    setHighlightedMarker (nullptr);
    for (auto& marker : detailedMarkers)
        marker->setVisible (detailed);
    for (auto& marker : overviewMarkers)
        marker->setVisible (!detailed);
    // The button names the level the user can switch to.
    helpButtonMarker.levelButton.setButtonText (
        juce::translate (detailed ? "labelHelpOverview" : "labelDetailedHelp"));
    updateLayout();
    owner.repaint();
}

void TooltipOverlay::Impl::updateLayout()
{
    if (!tooltipMode)
        tutorialsButton.setBounds (TutorialsButton::getBoundsInOverlay (owner.getWidth()));
    placeHelpButtonMarker();
    placeMarkers();
    placePopup();
}

void TooltipOverlay::Impl::placeHelpButtonMarker()
{
    auto* button = helpButton.get();
    if (button == nullptr)
        return;

    const auto b = owner.getLocalArea (button, button->getLocalBounds());
    helpButtonMarker.setVisible (true);
    helpButtonMarker.setBounds (nonNegative (b.getX() - HelpButtonMarker::panelWidth, b.getY(),
                                             b.getWidth() + HelpButtonMarker::panelWidth,
                                             b.getHeight() + helpButtonMarker.getButtonAreaHeight()));
}

void TooltipOverlay::Impl::placeMarkers()
{
    // A marker whose target is gone stays where it was.
    for (auto& marker : getShownMarkers())
        if (auto* target = marker->getTarget())
            marker->setBounds (owner.getLocalArea (target, target->getLocalBounds()));
}

void TooltipOverlay::Impl::placePopup()
{
    if (auto* source = popupSource.get())
        popup.showNextTo (owner, *source);
}

void TooltipOverlay::Impl::setHighlightedMarker (juce::Component* c)
{
    if (auto* previous = dynamic_cast<TooltipClientMarker*> (highlighted.get()))
        previous->setHighlighted (false);

    highlighted = c;
    popupSource = c;
    if (auto* marker = dynamic_cast<TooltipClientMarker*> (c))
    {
        marker->setHighlighted (true);
        popup.setVisible (true);
        popup.setContent (marker->getTitle(), marker->getDescription());
    }
    else
    {
        popup.setVisible (false);
    }
    updateLayout();
}

void TooltipOverlay::Impl::paint (juce::Graphics& g)
{
    if (tooltipMode)
        return;

    // The whole overlay, with a hole of the opposite winding for each marker of the level shown.
    juce::Path dimming;
    dimming.addRectangle (owner.getLocalBounds());
    for (auto& marker : getShownMarkers())
    {
        const auto r = marker->getBounds().toFloat();
        dimming.startNewSubPath (r.getX(), r.getY());
        dimming.lineTo (r.getX(), r.getBottom());
        dimming.lineTo (r.getRight(), r.getBottom());
        dimming.lineTo (r.getRight(), r.getY());
        dimming.closeSubPath();
    }
    dimming.setUsingNonZeroWinding (true);
    g.setColour (owner.findColour (dimmingColourId));
    g.fillPath (dimming);
}

void TooltipOverlay::Impl::mouseEnterOrUp (const juce::MouseEvent& event)
{
    if (tooltipMode)
        return;
    auto* c = event.eventComponent;
    setHighlightedMarker (dynamic_cast<TooltipClientMarker*> (c) != nullptr ? c : nullptr);
}

void TooltipOverlay::Impl::doubleClicked (const juce::MouseEvent& event)
{
    if (tooltipMode)
        return;

    // The property's listener switches the level at once.
    toggleDetailedHelp();

    const auto position = event.getEventRelativeTo (&owner).getPosition();
    for (auto& marker : getShownMarkers())
        if (marker->getBounds().contains (position))
        {
            setHighlightedMarker (marker.get());
            return;
        }
    setHighlightedMarker (nullptr);
}

void TooltipOverlay::Impl::mouseMove (const juce::MouseEvent& event)
{
    auto* window = mainWindow.get();
    if (!tooltipMode || window == nullptr)
        return;

    auto* c = window->getComponentAt (event.getEventRelativeTo (window).getPosition());
    if (c == popupSource.get())
        return;

    // Only the detailed level counts here, and overlapping siblings under the pointer are asked too.
    const auto content = findTooltipContent (application, c, false, event.getScreenPosition());
    if (content.component != nullptr && content.title.isNotEmpty())
    {
        popupSource = content.component;
        popup.setVisible (true);
        popup.setContent (content.title, content.description);
    }
    else
    {
        popupSource = nullptr;
        popup.setVisible (false);
    }
    updateLayout();
}

bool TooltipOverlay::Impl::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    const bool plain = !modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown();
    bool leave = key.getKeyCode() == juce::KeyPress::escapeKey && plain;
    if (!leave)
        if (auto* mappings = application.getCommandManager().getKeyMappings())
            leave = mappings->getKeyPressesAssignedToCommand (HelpButton::helpCommand).contains (key);

    if (leave)
        setHelpMode (Model::HelpMode::none);
    // Every key stops here: no other shortcut works while the help has the focus.
    return true;
}

void TooltipOverlay::Impl::grabFocusLater()
{
    // Unlike the other overlays, the focus is taken once the placement has settled.
    juce::MessageManager::callAsync (
        [overlay = juce::Component::SafePointer<TooltipOverlay> (&owner)]
        {
            if (overlay != nullptr && overlay->isShowing())
                overlay->grabKeyboardFocus();
        });
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
