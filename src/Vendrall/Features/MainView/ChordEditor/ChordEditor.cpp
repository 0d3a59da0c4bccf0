/*
 * Shows the chord editor as a panel floating over the main window and ties its controls to the
 * chord-edit controller. showOverlay builds an Overlay that spans the window; it owns the Editor,
 * asks it for a placement in screen coordinates and positions both the panel and the chord
 * selector. Clicks go from the buttons to the controller, while selection and scope changes come
 * back through one asynchronous updater that decides whether undo is offered. Closing, a click
 * beside the panel and destroying the editor each end the edit through the same controller call,
 * and the controller must exist before an Editor is built.
 */
#include "ChordEditor.h"

#include "PanelShadow.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <VendrallDarkIcons.h>

#include <stdexcept>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

namespace
{
constexpr int panelColourId = Appearance::MainViewColours::chordEditorColourId;
constexpr int separatorBaseColourId = Appearance::Palette::panelColourId;
/** The pointer under the panel: 10 wide, 5 high. */
constexpr float pointerHalfWidth = 5.0f;
// The separators' share of the row height, which leaves a gap above and below each line.
constexpr float separatorHeightShare = 0.85f;

/** Margins given as left, right, top, bottom. */
juce::FlexItem::Margin margins (float left, float right, float top, float bottom)
{
    // juce::FlexItem::Margin takes top, right, bottom, left, so the values are reordered here:
    // margins (8, 8, 6, 6) becomes {6, 8, 6, 8}.
    return {top, right, bottom, left};
}

// Screen bounds of the window's content, without title bar or border when the window is a
// juce::ResizableWindow with a content component; otherwise those of the whole window. Empty when
// there is no main window, which getPlacement takes as no limit.
juce::Rectangle<int> mainContentScreenBounds (Application& application)
{
    auto* window = application.getMainWindow();
    if (window == nullptr)
        return {};
    if (auto* resizable = dynamic_cast<juce::ResizableWindow*> (window))
        if (auto* content = resizable->getContentComponent())
            return content->getScreenBounds();
    return window->getScreenBounds();
}
} // namespace

//==============================================================================
CreateButton::CreateButton() : juce::TextButton (juce::translate ("labelCreateChord"))
{
    // The button has no parent yet, so the shade comes from the default look-and-feel and stays
    // fixed from here on. Both states get it, so toggling doesn't change the background.
    const auto background = findDarkenedColour (*this, separatorBaseColourId);
    setColour (juce::TextButton::buttonColourId, background);
    setColour (juce::TextButton::buttonOnColourId, background);
}

void CreateButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const bool on = getToggleState();
    auto background = findColour (on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (isMouseOverButton)
        background = background.contrasting (0.1f);
    g.fillAll (background);

    g.setColour (findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (juce::Font (19.0f));
    g.drawFittedText (getButtonText(), getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}

// The light cross of the dark set in both themes, as the panel is dark in both (the menu icon would
// not read as Close).
CloseButton::CloseButton()
    : Appearance::IconButton (Style ("Close", Resources::DarkIcons::xicon_svg, nullptr, false, -1, -1,
                                     juce::DropShadow (juce::Colours::transparentBlack, 1, {})))
{
    // On hover, contrasting (0.1f) turns transparent black into white at a tenth of full alpha, so
    // the button has no background until the pointer is over it.
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
}

void CloseButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    auto background = findColour (getToggleState() ? juce::DrawableButton::backgroundOnColourId
                                                   : juce::DrawableButton::backgroundColourId);
    if (isMouseOverButton)
        background = background.contrasting (0.1f);
    g.fillAll (background);
    // The cross is the drawable button's child image, drawn over this.
}

//==============================================================================
Editor::Editor (Application& app, const Anchor& anchor)
    : getAnchorBounds (anchor.getAnchorBounds), getPassThroughArea (anchor.getPassThroughArea),
      undoButtonUpdater ([this] { updateUndoButton(); }), application (app), chordButton (app),
      chordSelector (app),
      undoButton ("Undo", Appearance::Icons::UndoArrow1_svg, Appearance::Icons::UndoArrow1_svg, 0),
      prelistenButton ("Prelisten", Appearance::Icons::ChordPrelisten0_svg,
                       Appearance::Icons::ChordPrelisten1_svg, 0)
{
    // Throws when there is no controller, before any listener is registered.
    auto& editController = controller();

    // The chord at opening is the baseline updateUndoButton compares with; it stays empty when
    // there is no selection or the selection yields no chord.
    if (const auto selection = editController.getImpl().getSelection())
        openedChord = selection->toChord();

    shadow.setShadowProperties (panelShadow());
    setComponentEffect (&shadow);

    editController.addListener (this);
    // Shares the controller's value instead of copying it. The scope box is bound to the same
    // source below, so a choice in the box reaches the controller and also arrives in
    // valueChanged.
    scopeValue.referTo (editController.getChangeScopeValue());
    scopeValue.addListener (this);

    prelistenButton.setClickingTogglesState (true);
    // The toggle state is the controller's play value itself, which is why this button needs no
    // branch in buttonClicked.
    prelistenButton.getToggleStateValue().referTo (editController.getPlayValue());

    scopeBox.getSelectedIdAsValue().referTo (scopeValue);

    const auto separatorColour = findDarkenedColour (*this, separatorBaseColourId);
    separator1.setColour (ColoredBox::backgroundColourId, separatorColour);
    separator2.setColour (ColoredBox::backgroundColourId, separatorColour);

    // The button flips its state before listeners are called, so buttonClicked can read the new
    // state as open or closed.
    chordButton.setClickingTogglesState (true);

    // The casts give the list one element type; the buttons are of different classes and the type
    // could not be deduced otherwise.
    for (juce::Button* button :
         {static_cast<juce::Button*> (&chordButton), static_cast<juce::Button*> (&undoButton),
          static_cast<juce::Button*> (&createButton), static_cast<juce::Button*> (&closeButton)})
        button->addListener (this);

    addAndMakeVisible (chordButton);
    addAndMakeVisible (prelistenButton);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (separator1);
    addAndMakeVisible (separator2);

    // Create mode means an edit is running without an existing chord behind it. It is settled once
    // here, and resized relies on it to lay out the same controls that are added below.
    createMode = editController.isEditing() && editController.getEditedChord() == nullptr;
    if (!createMode)
    {
        // Shown once a change differs from the chord as it was when the panel opened.
        addChildComponent (undoButton);
        addAndMakeVisible (scopeBox);
    }
    else
    {
        addAndMakeVisible (createButton);
    }
}

Editor::~Editor()
{
    // The component keeps just a pointer to the effect, so it is detached before the shadow goes
    // away.
    setComponentEffect (nullptr);
    scopeValue.removeListener (this);
    // The controller may be gone already when the application takes its parts down.
    if (auto* editController = application.getController<ChordEditController>())
    {
        // Unregister first, so that ending the edit below doesn't call back into an editor being
        // destroyed.
        editController->removeListener (this);
        // Whatever removed the panel, the edit ends with it (nothing happens when it has ended already).
        editController->getImpl().stopEditing (true);
    }
}

// Looks the controller up on each call instead of keeping a reference. Callers may assume it
// exists; the destructor can't, so it does its own lookup.
ChordEditController& Editor::controller() const
{
    auto* editController = application.getController<ChordEditController>();
    if (editController == nullptr)
        throw std::logic_error ("The chord editor needs the chord-edit controller");
    return *editController;
}

// Returns the panel's bounds in screen coordinates, without the margin that holds the shadow and
// pointer. The panel starts at the anchor's left edge and sits above it, then is pulled into the
// window's content area.
juce::Rectangle<int> Editor::getPlacement (bool createModeToUse) const
{
    const int width = createModeToUse ? createModeWidth : editModeWidth;

    // Without a label to point at, the panel goes to the chord strip's left edge.
    const auto anchor = getAnchorBounds      ? getAnchorBounds()
                        : getPassThroughArea ? getPassThroughArea().withWidth (0)
                                             : juce::Rectangle<int>();

    juce::Rectangle<int> placement (anchor.getX(), anchor.getY() - panelHeight - gapAboveAnchor, width,
                                    panelHeight);

    const auto content = mainContentScreenBounds (application);
    if (!content.isEmpty())
    {
        // The reserve keeps a strip at the content's right edge free. The clamp at 0 covers a
        // window narrower than the reserve.
        const juce::Rectangle<int> area (content.getX(), content.getY(),
                                         juce::jmax (content.getWidth() - rightEdgeReserve, 0),
                                         content.getHeight());
        // Moves the panel inside the area and shrinks it only if it is larger than the area.
        placement = placement.constrainedWithin (area);
    }

    // Comes after the constraint, so the shift to the left is kept even when the panel was pushed
    // against an edge.
    if (createModeToUse)
        placement.translate (-margin, 0);
    return placement;
}

void Editor::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    g.setColour (findColour (panelColourId));
    // The component is larger than the panel by the margin on each side, as Overlay::resized sets
    // it; the fill leaves that border for the shadow and the pointer.
    g.fillRect (margin, margin, width - 2 * margin, height - 2 * margin);

    if (!getAnchorBounds)
        return;

    // The pointer's tip at the anchor's centre, in the margin under the panel.
    const auto anchor = getAnchorBounds();
    const int centre = anchor.getX() + anchor.getWidth() / 2;
    // The anchor is in screen coordinates, so the component's screen position is subtracted; the
    // half aims at the pixel's middle. An anchor at 200 with width 41 has its centre at 220, and
    // with the component at 100 the tip lands at 120.5. It follows the anchor even when the panel
    // was moved sideways to fit the window.
    const float tip = static_cast<float> (centre - getScreenX()) + 0.5f;
    const float bottom = static_cast<float> (height);
    juce::Path pointer;
    // The base lies on the panel's lower edge and the tip on the component's, so the pointer is as
    // tall as the margin.
    pointer.addTriangle (tip, bottom, tip + pointerHalfWidth, bottom - static_cast<float> (margin),
                         tip - pointerHalfWidth, bottom - static_cast<float> (margin));
    g.fillPath (pointer);
}

void Editor::resized()
{
    const int innerHeight = juce::jmax (getHeight() - 2 * margin, 0);
    const int rowHeight = juce::jmin (innerHeight, panelHeight);
    // The row is at most one panel high and sits at the bottom of the inner area, so extra height
    // would stay empty above it.
    const juce::Rectangle<int> row (margin, innerHeight - rowHeight + margin,
                                    juce::jmax (getWidth() - 2 * margin, 0), rowHeight);

    const auto buttonMargins = margins (8.0f, 8.0f, 6.0f, 6.0f);
    auto separator = [rowHeight] (juce::Component& box)
    {
        return juce::FlexItem (box)
            .withWidth (1.0f)
            .withHeight (separatorHeightShare * static_cast<float> (rowHeight))
            .withAlignSelf (juce::FlexItem::AlignSelf::center);
    };

    juce::FlexBox flexBox;
    flexBox.items.add (juce::FlexItem (chordButton).withWidth (static_cast<float> (chordButtonWidth)));
    // The undo button takes its place even while hidden, so the other controls don't shift when it
    // appears.
    if (!createMode)
        flexBox.items.add (juce::FlexItem (undoButton).withWidth (17.0f).withMargin (buttonMargins));
    flexBox.items.add (juce::FlexItem (prelistenButton).withWidth (34.0f).withMargin (buttonMargins));
    flexBox.items.add (separator (separator1));
    // In edit mode the scope box is the one item that grows and takes the width left over. Besides
    // the chord button, the fixed items use 33 + 50 + 2 + 31 = 116 px, margins included.
    if (!createMode)
        flexBox.items.add (juce::FlexItem (scopeBox).withFlex (2.2f, 1.0f, 0.0f));
    else
        flexBox.items.add (
            juce::FlexItem (createButton).withFlex (0.8f, 1.0f, 0.0f).withMargin (buttonMargins));
    flexBox.items.add (separator (separator2));
    flexBox.items.add (juce::FlexItem (closeButton).withWidth (15.0f).withMargin (buttonMargins));
    flexBox.performLayout (row);
}

void Editor::buttonClicked (juce::Button* button)
{
    auto& editController = controller();

    if (button == &closeButton)
    {
        editController.getImpl().stopEditing (true);
    }
    else if (button == &undoButton)
    {
        // Undoes the current transaction only when it holds a change, then shows the chord as it was.
        editController.discardChanges();
        // Hidden at once instead of waiting for the updater.
        undoButton.setVisible (false);
    }
    else if (button == &createButton)
    {
        editController.addCreatedChord();
    }
    else if (button == &chordButton)
    {
        // The selector is a child of the overlay, not of this component, so it can open outside
        // the panel's bounds.
        chordSelector.setVisible (chordButton.getToggleState());
    }
}

void Editor::valueChanged (juce::Value& value)
{
    // JUCE hands listeners a copy of the Value, so the source is compared, not the address. The
    // update is deferred, and several triggers before the message loop runs end in one call.
    if (value.refersToSameSourceAs (scopeValue))
        undoButtonUpdater.triggerAsyncUpdate();
}

void Editor::selectionChanged()
{
    // Shares the updater with valueChanged, so a scope change and a selection change close
    // together cause a single comparison.
    undoButtonUpdater.triggerAsyncUpdate();
}

// Offers undo when the current chord differs from the one at opening. With no selection at all it
// is offered; with a selection, two missing chords count as equal and hide it, while one missing
// chord counts as a difference. In create mode the button has no parent, so its visibility has no
// effect on screen.
void Editor::updateUndoButton()
{
    const auto selection = controller().getImpl().getSelection();
    if (!selection.has_value())
    {
        undoButton.setVisible (true);
        return;
    }

    const auto chord = selection->toChord();
    if (chord.has_value() && openedChord.has_value())
        undoButton.setVisible (!(*chord == *openedChord));
    else
        undoButton.setVisible (chord.has_value() != openedChord.has_value());
}

//==============================================================================
Overlay::Overlay (Application& app, const Editor::Anchor& anchor)
    : application (app), editor (std::make_unique<Editor> (app, anchor))
{
    // The selector belongs to the editor but is parented here, beside it, and starts hidden until
    // the chord button is toggled on.
    addAndMakeVisible (*editor);
    addChildComponent (editor->getChordSelector());
}

Overlay::~Overlay()
{
    // Detached while the editor that owns it is still alive.
    removeChildComponent (&editor->getChordSelector());
}

void Overlay::resized()
{
    auto* editController = application.getController<ChordEditController>();
    // Without a controller this falls back to the edit-mode width.
    const bool createMode = editController != nullptr && editController->isEditing() &&
                            editController->getEditedChord() == nullptr;

    // The placement is in screen coordinates; a null source makes getLocalArea convert from the
    // screen to this overlay.
    const auto placement = getLocalArea (nullptr, editor->getPlacement (createMode));
    // Adds back the border that Editor::paint and Editor::resized subtract. The selector is
    // aligned with that outer left edge, and its top overlaps the panel's bottom by one margin.
    editor->setBounds (placement.expanded (Editor::margin));
    editor->getChordSelector().setBounds (placement.getX() - Editor::margin,
                                          placement.getBottom() - Editor::margin, ChordSelector::width,
                                          ChordSelector::height);
}

// Returning true keeps the click in the overlay, where it reaches a child or ends the edit in
// mouseUp; false lets it through to what lies beneath. With no pass-through function the overlay
// takes input over its whole area.
bool Overlay::hitTest (int x, int y)
{
    const auto& passThrough = editor->getPassThroughAreaFunction();
    if (!passThrough)
        return true;

    const auto area = getLocalArea (nullptr, passThrough());
    if (!area.contains (x, y))
        return true;

    // Over the chord strip only the open selector takes input; the rest reaches the strip.
    const auto& selector = editor->getChordSelector();
    return selector.isVisible() && selector.getBounds().contains (x, y);
}

// Clicks on the panel or selector go to those children, so this runs for clicks beside them.
// Clicks on the chord strip are turned away by hitTest and don't end the edit here.
void Overlay::mouseUp (const juce::MouseEvent&)
{
    if (auto* editController = application.getController<ChordEditController>())
        editController->getImpl().stopEditing (true);
}

//==============================================================================
OverlayPlacer::HideToken showOverlay (Application& application, const Editor::Anchor& anchor)
{
    // Checked first because the Editor's constructor throws without the controller; the caller
    // gets an empty token instead.
    if (application.getController<ChordEditController>() == nullptr)
        return {};

    std::unique_ptr<juce::Component> overlay = std::make_unique<Overlay> (application, anchor);

    // Input passes through the container: the overlay covers the window and its hit test decides.
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::passThrough;
    options.coordinates = [] (const juce::Component& parent)
    {
        return OverlayPlacer::Coordinates ({0, 0, parent.getWidth(), parent.getHeight()},
                                           OverlayPlacer::Coordinates::parent);
    };

    auto* container = OverlayPlacer::Container::create (overlay, application.getMainWindow(), options);
    if (container == nullptr)
        return {};

    // Applies the parent's current size right away, using the same function that is handed over in
    // the options.
    if (auto* parent = container->getParentComponent())
        container->setCoordinates (options.coordinates (*parent));

    OverlayPlacer::HideToken token (container);
    // The application and the caller both receive the token.
    application.addOverlay (token);
    return token;
}

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
