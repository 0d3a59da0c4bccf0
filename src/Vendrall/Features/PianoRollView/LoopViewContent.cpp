#include "LoopViewContent.h"

#include "ZoomCursor.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/FlexItemPresets.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

namespace
{
/** The gestures on the spectrogram let a second click count, as the other timeline views do. */
constexpr int spectrogramGestureOptions = 2;
/** The grid the beat marks show outside note-edit mode: straight eighths. */
constexpr int plainGridResolution = static_cast<int> (Model::GridResolution::eighth);
constexpr int plainGridTupletMode = static_cast<int> (Model::GridTupletMode::straight);
} // namespace

//==============================================================================
LoopViewContent::LoopViewContent (Application& application)
{
    impl = std::make_unique<Impl> (*this, application);
    HelpOverlays::setTooltipId (*this, "tooltipPianoRollView", HelpOverlays::TooltipMode::overview);
}

LoopViewContent::~LoopViewContent()
{
    impl = nullptr;
}

void LoopViewContent::resized()
{
    // Also called while the implementation is being made or destroyed.
    if (impl != nullptr)
        impl->layOut();
}

void LoopViewContent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (impl != nullptr)
        impl->setZoomModifier (modifiers.isCtrlDown());
    juce::Component::modifierKeysChanged (modifiers);
}

void LoopViewContent::setContent (juce::Component* component, bool takeOwnership)
{
    impl->setContent (component, takeOwnership);
}

//==============================================================================
LoopViewContent::Impl::Impl (LoopViewContent& ownerToUse, Application& app)
    : LoopViewContentImplBase (ownerToUse, app, static_cast<int> (Model::LoopViewContent::pianoRoll)),
      owner (ownerToUse), keyboard (app), editToolbar (app), spectrogramView (app), pitchLines (app),
      notesLayer (app), gestures (app, spectrogramView, spectrogramGestureOptions)
{
    createTemporaryLoopMarkers (spectrogramView);
    setDragOffsetComponent (spectrogramView);
    // Inside the spectrogram: the notes lie on it and move with its drag offset.
    spectrogramView.addAndMakeVisible (notesLayer);
    updateNoteEditControls();
    gestures.getRecognizer().setEnabled (!isInNoteEditMode());

    auto& edit = application.getModel().file.getEditState();
    listenTo (edit.isInNoteEditMode, edit.noteGridResolution, edit.noteGridTupletMode);
}

// The gestures, notes, lanes, spectrogram, toolbar and keyboard go, then the base with its layers.
LoopViewContent::Impl::~Impl() = default;

bool LoopViewContent::Impl::isInNoteEditMode() const
{
    return application.getModel().file.getEditState().isInNoteEditMode.get();
}

LoopViewContentImplBase::Layers LoopViewContent::Impl::getLayerComponents()
{
    return {{&pitchLines, &spectrogramView}, {&keyboard}, {&editToolbar}};
}

void LoopViewContent::Impl::layersAdded()
{
    // The keyboard covers the chord lane where they overlap.
    getChordLayer().toBehind (&keyboard);
    // Stacking shows every layer: the toolbar and the grid must again follow the mode (a song analysed, or
    // a project loaded, while in note-edit mode).
    updateNoteEditControls();
    updateBeatGrids();
}

void LoopViewContent::Impl::layOut()
{
    namespace Presets = Appearance::FlexItemPresets;
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    auto keyboardItem = Presets::width61;
    keyboardItem.associatedComponent = &keyboard;
    row.items.add (keyboardItem);
    row.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (row).withFlex (1.0f));
    if (isInNoteEditMode())
    {
        auto toolbarItem = Presets::height68;
        toolbarItem.associatedComponent = &editToolbar;
        column.items.add (toolbarItem);
    }
    column.performLayout (owner.getLocalBounds());

    // The content area reaches a little under the keyboard, so the lanes meet its keys without a gap.
    auto area = row.items[1].currentBounds.toNearestInt();
    area.setLeft (area.getX() - contentOverlap);
    if (area.getWidth() < 0)
        area.setWidth (0);
    layoutLayers (area);

    const auto view = area.withTrimmedTop (juce::jmin (viewTop, area.getHeight()));
    pitchLines.setBounds (view);
    spectrogramView.setBounds (view);
    // The keys span exactly the spectrogram's height, so they line up with its lanes.
    keyboard.setBounds (keyboard.getX(), view.getY(), keyboard.getWidth(), view.getHeight());
    notesLayer.setBounds (spectrogramView.getLocalBounds());
}

void LoopViewContent::Impl::setZoomModifier (bool ctrlHeld)
{
    if (ctrlHeld && zoomCursor == juce::MouseCursor())
        zoomCursor = makeZoomCursor (LoopViewContent::zoomCursorSize);
    spectrogramView.setMouseCursor (ctrlHeld ? zoomCursor : juce::MouseCursor::NormalCursor);
    // While zooming, a press over a chord label belongs to the view beneath.
    auto& chords = getChordLayer();
    bool allowsSelf = false, allowsChildren = false;
    chords.getInterceptsMouseClicks (allowsSelf, allowsChildren);
    chords.setInterceptsMouseClicks (allowsSelf, !ctrlHeld);
}

void LoopViewContent::Impl::updateNoteEditControls()
{
    const bool editing = isInNoteEditMode();
    notesLayer.setEnabled (editing);
    editToolbar.setVisible (editing);
}

void LoopViewContent::Impl::updateBeatGrids()
{
    if (isInNoteEditMode())
    {
        const auto& edit = application.getModel().file.getEditState();
        setBeatMarksGrid (static_cast<int> (edit.noteGridResolution.get()),
                          static_cast<int> (edit.noteGridTupletMode.get()));
    }
    else
    {
        setBeatMarksGrid (plainGridResolution, plainGridTupletMode);
    }
}

void LoopViewContent::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = application.getModel().file;
    auto& edit = file.getEditState();
    if (refersTo (spec, file.getViewState().loopViewContent))
    {
        LoopViewContentImplBase::propertyChanged (spec);
        updateNoteEditControls();
    }
    else if (refersTo (spec, edit.isInNoteEditMode))
    {
        // The base resizes and shows or hides the navigation buttons, the chord lane and its tooltip.
        LoopViewContentImplBase::propertyChanged (spec);
        updateNoteEditControls();
        // In note-edit mode the notes take the presses; the spectrogram neither pans nor zooms.
        gestures.getRecognizer().setEnabled (!edit.isInNoteEditMode.get());
        updateBeatGrids();
    }
    else if (refersTo (spec, edit.noteGridResolution) || refersTo (spec, edit.noteGridTupletMode))
    {
        updateBeatGrids();
    }
    else
    {
        LoopViewContentImplBase::propertyChanged (spec);
    }
}

void LoopViewContent::Impl::dragStarted()
{
    LoopViewContentImplBase::dragStarted();
    if (auto* notes = notesLayer.getNotesComponent())
        notes->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void LoopViewContent::Impl::dragReset()
{
    LoopViewContentImplBase::dragReset();
    if (auto* notes = notesLayer.getNotesComponent())
        notes->setMouseCursor (notes->getPenCursor());
}

} // namespace ostrel::Vendrall::Features::PianoRollView
