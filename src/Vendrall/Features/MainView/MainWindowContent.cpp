/*
 * Builds and lays out the main view: overview, expand buttons, loop view content with the focus
 * view, right bar and, below them, the bottom bar. MainWindowContent does nothing until initialise
 * creates its Impl, then splits its area between Main and the bottom bar. In Main, the file's
 * callbacks add and remove children as a song is reset, loaded and analysed, while view-state and
 * focus changes lead to a new layout in resized. The loop view content and focus view are borrowed
 * through safe pointers, which turn null if their owner deletes them, so they are checked before
 * use.
 */
#include "MainWindowContent.h"

#include "IconButtonLook.h"

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using HelpOverlays::setTooltipId;
using HelpOverlays::TooltipMode::detailed;

// The look both expand buttons share; the transparent shadow of radius 0 means they cast none.
Appearance::IconButton::Style expandStyle (const char* name, const char* normal, const char* on)
{
    return {name,
            normal,
            on,
            false,
            chevronColourId,
            -1,
            juce::DropShadow (juce::Colours::transparentBlack, 0, {}),
            juce::Justification::centred};
}

/** Toggles on click; the toggle state is the view-state property, written with its undo manager. */
void bindToggle (juce::Button& button, ModelProperty<bool>& property)
{
    button.setClickingTogglesState (true);
    // The button and the property then share one value: a click writes the property, and a change
    // made elsewhere, undo included, flips the button without a listener here.
    button.getToggleStateValue().referTo (
        property.tree.getPropertyAsValue (property.property, property.getUndoManager()));
}

juce::FlexBox makeBox (juce::FlexBox::Direction direction)
{
    juce::FlexBox box;
    box.flexDirection = direction;
    return box;
}
} // namespace

//==============================================================================
ExpandOverviewButton::ExpandOverviewButton (Model::ViewState& viewState)
    : IconButtonWithHoverEffect (expandStyle ("ExpandOverview", Appearance::Icons::Chevron_Down_svg,
                                              Appearance::Icons::Chevron_Down_On_svg))
{
    setTooltipId (*this, "tooltipExpandOverviewButton", detailed);
    bindToggle (*this, viewState.isOverviewExpanded);
}

ExpandProjectSidebarButton::ExpandProjectSidebarButton (Model::ViewState& viewState)
    : IconButtonWithHoverEffect (expandStyle ("ExpandProjectSidebar", Appearance::Icons::sidebar0_svg,
                                              Appearance::Icons::sidebar1_svg))
{
    setTooltipId (*this, "tooltipProjectSidebarToggleButton", detailed);
    bindToggle (*this, viewState.isProjectSidebarShowing);
}

//==============================================================================
Main::ShadowCaster::ShadowCaster()
    : shadower (juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8)51), 8, {0, 4}))
{
    // A caster can lie in front of the component it shades, so clicks have to pass through it.
    setInterceptsMouseClicks (false, false);
    shadower.setOwner (this);
}

// The buttons take the view state from `file`, so `file` has to stay declared before them in the
// class.
Main::Main (Application& app, WaveformDrawer& drawer)
    : application (app), waveformDrawer (drawer), file (app.getModel().file), overview (app, drawer),
      expandOverviewButton (file.getViewState()), expandProjectSidebarButton (file.getViewState()),
      rightBar (app)
{
    setTooltipId (overview, "tooltipOverview", HelpOverlays::TooltipMode::overview);
    // The waveform is costly to draw; buttons, shadows and the loop view repaint over its image.
    overview.setBufferedToImage (true);
    overview.getImpl().update();

    // The right bar stays through every state of the document.
    addAndMakeVisible (rightBar);

    emptyStateLabel.setText (TRANS ("labelDropAudioFileHere"), juce::dontSendNotification);
    emptyStateLabel.setJustificationType (juce::Justification::centred);
    emptyStateLabel.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    // Looked up once, while Main has no parent yet, so the colour comes from the default
    // look-and-feel and stays fixed on the label.
    emptyStateLabel.setColour (juce::Label::textColourId, findColour (labelTextColourId, true));
    addAndMakeVisible (emptyStateLabel);

    // Built on a song that is already loaded or analysed, the view catches up with it.
    if (file.getState() >= Model::File::audioLoaded)
        addAndMakeVisible (overview);
    if (file.isAnalysed())
        fileAnalysed();

    file.addListener (this);
    auto& viewState = file.getViewState();
    // Changes to these three end in propertyChanged; each can alter the layout.
    listenTo (file.getEngineState().getFocus().state, viewState.isOverviewExpanded,
              viewState.isFocusExpanded);
}

Main::~Main()
{
    // Both registrations end before any member is destroyed, so no callback can reach a
    // half-destroyed view.
    file.removeListener (this);
    unlistenAll();
    // The content and the focus view belong to their features: they only leave.
    for (auto* borrowed : {loopViewContent.getComponent(), focusView.getComponent()})
        if (borrowed != nullptr)
            removeChildComponent (borrowed);
}

void Main::setFocusView (juce::Component* newFocusView)
{
    if (focusView != nullptr && focusView.getComponent() != newFocusView)
        removeChildComponent (focusView);
    focusView = newFocusView;
    // Without a content the view is only remembered; setLoopViewContent adds it later. It is added
    // without being shown, because updateFocusView decides on its visibility.
    if (newFocusView != nullptr && loopViewContent != nullptr && newFocusView->getParentComponent() != this)
        addChildComponent (newFocusView);
    updateFocusView();
}

void Main::setLoopViewContent (juce::Component* content)
{
    if (loopViewContent != nullptr)
    {
        // The old content lives on with its owner, so it is hidden as well as removed.
        loopViewContent->setVisible (false);
        removeChildComponent (loopViewContent);
    }
    loopViewContent = content;

    if (content != nullptr)
    {
        removeChildComponent (&emptyStateLabel);
        addAndMakeVisible (content);
        // In front of the new content; its visibility stays as it was.
        if (focusView != nullptr)
        {
            addChildComponent (focusView);
            focusView->toFront (false);
        }
    }
    else
    {
        addAndMakeVisible (emptyStateLabel);
    }
    // Also without a content: a focus view left showing would keep its old place over the label.
    updateFocusView();
}

// Needs a content as well as an enabled focus state. It lays out in any case, since callers rely
// on it after swapping a content or focus view.
void Main::updateFocusView()
{
    if (focusView != nullptr)
        focusView->setVisible (loopViewContent != nullptr &&
                               file.getEngineState().getFocus().state.get() != Model::FocusState::disabled);
    resized();
}

void Main::resized()
{
    // Laying out invisible children only costs time; the next showing lays out again.
    if (!isShowing())
        return;

    const auto& viewState = file.getViewState();
    const bool focusOn = file.getEngineState().getFocus().state.get() != Model::FocusState::disabled;

    // Flex items refer to nested boxes rather than copying them, so each inner box is filled first
    // and all of them stay alive until the outer performLayout, which places the whole tree in
    // this component's coordinates.
    auto contentRow = makeBox (juce::FlexBox::Direction::row);
    if (loopViewContent != nullptr)
    {
        contentRow.items.add (juce::FlexItem (*loopViewContent).withFlex (1.0f));
        if (focusOn)
        {
            // The share is taken of Main's whole width, margins and right bar included: 1000 gives
            // 400, while 1600 would give 640 and is capped at 578.
            const float focusWidth =
                viewState.isFocusExpanded.get()
                    ? juce::jmin (expandedFocusShare * (float)getWidth(), (float)maximumFocusWidth)
                    : (float)collapsedFocusWidth;
            contentRow.items.add (juce::FlexItem().withWidth ((float)focusGap));
            // Without a focus view the space stays free, so that the content does not jump when it comes.
            contentRow.items.add (focusView != nullptr ? juce::FlexItem (*focusView).withWidth (focusWidth)
                                                       : juce::FlexItem().withWidth (focusWidth));
        }
    }
    else
    {
        contentRow.items.add (juce::FlexItem (emptyStateLabel)
                                  .withFlex (1.0f)
                                  .withMargin (juce::FlexItem::Margin (
                                      0.0f, 0.0f, (float)emptyLabelBottomInset, (float)emptyLabelLeftInset)));
    }

    auto buttonRow = makeBox (juce::FlexBox::Direction::row);
    // The empty flexible item takes the spare width and pushes the button to the right end of the
    // row.
    buttonRow.items.add (juce::FlexItem().withFlex (1.0f));
    buttonRow.items.add (juce::FlexItem (expandOverviewButton).withWidth ((float)expandOverviewButtonWidth));

    auto column = makeBox (juce::FlexBox::Direction::column);
    // With a height of 700, the collapsed overview spans 22 to 75, the button row 75 to 120 and
    // the content 120 to 676. Expanded, the overview ends at 160 and the content starts at 205.
    const int overviewHeight =
        viewState.isOverviewExpanded.get() ? expandedOverviewHeight : collapsedOverviewHeight;
    column.items.add (juce::FlexItem (overview).withHeight ((float)overviewHeight));
    column.items.add (juce::FlexItem (buttonRow).withHeight ((float)buttonRowHeight));
    column.items.add (juce::FlexItem (contentRow).withFlex (1.0f));

    auto outer = makeBox (juce::FlexBox::Direction::row);
    // Margins go in the order top, right, bottom, left.
    outer.items.add (juce::FlexItem (column).withFlex (1.0f).withMargin (juce::FlexItem::Margin (
        (float)marginTop, (float)marginRight, (float)marginBottom, (float)marginLeft)));
    outer.items.add (juce::FlexItem (rightBar).withWidth ((float)rightBarWidth));
    outer.performLayout (getLocalBounds());

    // From here on, bounds are copied from components the flex layout has just placed, so this has
    // to follow performLayout. A collapsed overview of 53 gives a caster 50 high; the lower limit
    // keeps the height from going negative.
    overviewShadowCaster.setBounds (
        overview.getBounds().withHeight (juce::jmax (overview.getHeight() - overviewShadowInset, 0)));
    // Takes its row and size from the overview button, so it needs no flex item of its own.
    expandProjectSidebarButton.setBounds (
        expandOverviewButton.getBounds().withX (expandProjectSidebarButtonX));
    if (loopViewContent != nullptr)
        contentShadowCaster.setBounds (loopViewContent->getBounds());
}

void Main::propertyChanged (const ModelPropertySpec& spec)
{
    // The focus state also decides whether the focus view is visible; updateFocusView sets that
    // and then lays out itself. The two expanded flags only change sizes.
    if (refersTo (spec, file.getEngineState().getFocus().state))
        updateFocusView();
    else
        resized();
}

// The safe pointers keep their components, so fileAnalysed can add the same content and focus view
// again.
void Main::fileResetting()
{
    // Only removed: the content and the focus view belong to their features, the rest to this view.
    for (juce::Component* child :
         {static_cast<juce::Component*> (&overview), loopViewContent.getComponent(), focusView.getComponent(),
          static_cast<juce::Component*> (&overviewShadowCaster),
          static_cast<juce::Component*> (&contentShadowCaster),
          static_cast<juce::Component*> (&expandOverviewButton),
          static_cast<juce::Component*> (&expandProjectSidebarButton)})
        if (child != nullptr)
            removeChildComponent (child);
}

void Main::fileAudioLoaded()
{
    addAndMakeVisible (overview);
    // Adding a child does not resize this component, so the overview has to be placed explicitly.
    resized();
}

// Also called from the constructor for a song already analysed. New children go to the front, so
// the list runs from back to front.
void Main::fileAnalysed()
{
    for (juce::Component* child : {loopViewContent.getComponent(), focusView.getComponent(),
                                   static_cast<juce::Component*> (&overviewShadowCaster),
                                   static_cast<juce::Component*> (&expandOverviewButton),
                                   static_cast<juce::Component*> (&expandProjectSidebarButton),
                                   static_cast<juce::Component*> (&contentShadowCaster)})
        if (child != nullptr)
            addAndMakeVisible (child);
    // The loop has just made the focus view visible whatever the focus state; this hides it again
    // if the focus is off or there is no content, and lays out the children added.
    updateFocusView();
}

//==============================================================================
MainWindowContent::Impl::Impl (MainWindowContent& o, Application& app, WaveformDrawer& drawer)
    : owner (o), application (app), main (app, drawer), bottomBar (app)
{
    setTooltipId (bottomBar, "tooltipBottomBar", HelpOverlays::TooltipMode::overview);
    // The sidebar flag shifts Main and the bottom bar alike, so it is followed here and not in
    // Main.
    listenTo (application.getModel().file.getViewState().isProjectSidebarShowing);
}

MainWindowContent::Impl::~Impl()
{
    unlistenAll();
}

void MainWindowContent::Impl::propertyChanged (const ModelPropertySpec&)
{
    // Just one property is listened to, so there is no need to check which one changed.
    owner.resized();
}

MainWindowContent::MainWindowContent() = default;

// Defined here because Impl is still incomplete at the class declaration in the header, and
// deleting it through the unique_ptr needs the full type.
MainWindowContent::~MainWindowContent() = default;

// The new Main starts without a loop view content or focus view, so these have to be handed in
// afterwards.
void MainWindowContent::initialise (Application& application, WaveformDrawer& waveformDrawer)
{
    // A previous Impl goes with its parts, which leave this component as they are deleted.
    impl = std::make_unique<Impl> (*this, application, waveformDrawer);
    addAndMakeVisible (impl->main);
    addAndMakeVisible (impl->bottomBar);
    // Any size set before the Impl existed was ignored by resized, so the layout is caught up
    // here.
    resized();
}

void MainWindowContent::setLoopViewContent (juce::Component* component)
{
    // Calling this before initialise is a programming error: debug builds stop here, others drop
    // the component.
    jassert (impl != nullptr);
    if (impl != nullptr)
        impl->main.setLoopViewContent (component);
}

juce::Component* MainWindowContent::getLoopViewContent() const
{
    return impl != nullptr ? impl->main.getLoopViewContent() : nullptr;
}

juce::Rectangle<int> MainWindowContent::getMetronomeButtonScreenBounds() const
{
    return impl != nullptr ? impl->bottomBar.getMetronomeButtonScreenBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> MainWindowContent::getPlayButtonScreenBounds() const
{
    return impl != nullptr ? impl->bottomBar.getPlayButtonScreenBounds() : juce::Rectangle<int>();
}

void MainWindowContent::resized()
{
    if (impl == nullptr)
        return;

    auto area = getLocalBounds();
    // Leaves the left strip free for the sidebar: a width of 1000 leaves 762 starting at x = 238.
    // A window narrower than the sidebar leaves a width of zero, not a negative one.
    if (impl->application.getModel().file.getViewState().isProjectSidebarShowing.get())
        area.removeFromLeft (juce::jmin (projectSidebarWidth, area.getWidth()));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // The bottom bar keeps its fixed height and Main takes what is left above it.
    column.items.add (juce::FlexItem (impl->main).withFlex (1.0f));
    column.items.add (juce::FlexItem (impl->bottomBar).withHeight ((float)BottomBar::height));
    column.performLayout (area);
}

} // namespace ostrel::Vendrall::Features::MainView
