#include "ChordBarTouchGestures.h"

#include "ChordBar.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Model/Model.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using Gesture = TouchGestureRecognizer::Gesture;

// Two presses make a double click at most; the chord bar acts on single ones only.
constexpr int maxClicks = 2;

/**
    The time of the beat-grid point nearest to the time, none when the song has no beats. The grid holds one
    point per beat and the song's end; without beats it still holds the song's start and end, which are no
    places to snap to.
*/
std::optional<double> getNearestBeat (const Model::File& file, double time)
{
    const auto& grid = file.getGrids().getGrid (Model::Grid::Resolution::eighth, Model::Grid::Alignment::none,
                                                0, 1, Model::Grid::TupletMode::straight);
    const auto& points = grid.getPoints();
    if (std::none_of (points.begin(), points.end(),
                      [] (const Model::Grid::Point& p) { return p.beat != nullptr; }))
        return std::nullopt;
    return grid.getNearestPoint (time).time;
}

bool isMouse (const Gesture& gesture)
{
    return gesture.inputType == static_cast<int> (juce::MouseInputSource::InputSourceType::mouse);
}

bool isSingleTap (const Gesture& gesture)
{
    return gesture.type == Gesture::press && gesture.numClicks == 1 && gesture.numPointers == 1;
}
} // namespace

ChordBarTouchGestures::ChordBarTouchGestures (Application& app, juce::Component& layer, ChordBar& bar)
    : application (app), chordLayer (&layer), chordBar (bar),
      recogniser (std::make_unique<TouchGestureRecognizer> (maxClicks)), marker (app)
{
    recogniser->intervalsByInputType[static_cast<size_t> (juce::MouseInputSource::InputSourceType::mouse)] =
        mouseClickIntervalMs;
    recogniser->addListener (this);
    // The layer itself only: the bar and its labels take no clicks, so every event on the lane is the
    // layer's.
    layer.addMouseListener (recogniser.get(), false);

    guideLine.setInterceptsMouseClicks (false, false);
    listenTo (application.getModel().file.getViewState().zoomBoundsPreview);
}

ChordBarTouchGestures::~ChordBarTouchGestures()
{
    unlistenAll();
    if (auto* label = draggedLabel.getComponent())
    {
        label->removeComponentListener (this);
        watchedLabel = nullptr;
        draggedLabel = nullptr;
        label->setVisible (true);
    }
    removeDragLayers();

    if (auto* layer = chordLayer.getComponent())
        layer->removeMouseListener (recogniser.get());
    recogniser->removeListener (this);
}

bool ChordBarTouchGestures::isTapActive() const
{
    if (application.getModel().file.getEngineState().isPlaying())
        return true;

    auto* controller = application.getController<ChordEditController>();
    return controller != nullptr && controller->isEditing();
}

Gesture ChordBarTouchGestures::getGesture (const TouchGestureRecognizer& r) const
{
    auto gesture = r.getGestureRelativeTo (chordLayer.getComponent());
    if (longPressCancelled)
        gesture.isLongPress = false;
    return gesture;
}

juce::Point<int> ChordBarTouchGestures::toBar (juce::Point<int> layerPoint) const
{
    return chordBar.getLocalPoint (chordLayer.getComponent(), layerPoint);
}

bool ChordBarTouchGestures::isInsideBar (juce::Point<int> layerPoint) const
{
    // A hidden bar (the scrolling chords shown in its place) counts as not there.
    return chordBar.isVisible() && chordBar.getLocalBounds().contains (toBar (layerPoint));
}

ChordBarTouchGestures::Place ChordBarTouchGestures::findPlace (juce::Point<int> layerPoint) const
{
    const auto point = toBar (layerPoint);
    Place place;
    place.label = chordBar.getLabelAt (point);
    if (place.label != nullptr)
    {
        const auto chevron = place.label->getIconArea() + place.label->getPosition().toFloat();
        place.onChevron = chevron.expanded (static_cast<float> (chevronHitMargin)).contains (point.toFloat());
    }
    return place;
}

juce::Component* ChordBarTouchGestures::getContent() const
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (application.getMainWindow()))
        return window->getContentComponent();
    return nullptr;
}

//==============================================================================
void ChordBarTouchGestures::longPressed (const TouchGestureRecognizer& r)
{
    if (chordLayer == nullptr || isDragging())
        return;

    // While playing or editing, a press on the bar is a tap however long it lasts.
    if (isTapActive())
    {
        longPressCancelled = true;
        return;
    }

    const auto gesture = getGesture (r);
    if (gesture.mods.isRightButtonDown())
        return;

    const auto place = findPlace (gesture.position);
    if (place.label != nullptr)
    {
        // The mouse's long press on the chevron stays a click on it.
        if (!isMouse (gesture) || !place.onChevron)
            startDrag (*place.label);
        return;
    }

    if (!isMouse (gesture) && gesture.startPosition.y < newChordAreaHeight)
    {
        beginNewChordAt (gesture.position);
        newChordBegun = true;
    }
}

void ChordBarTouchGestures::gestureChanged (const TouchGestureRecognizer& r)
{
    if (!isDragging() || chordLayer == nullptr)
        return;

    const auto gesture = getGesture (r);
    if (gesture.isLongPress)
        dragMove (gesture.position - gesture.startPosition);
}

void ChordBarTouchGestures::gestureEnded (const TouchGestureRecognizer& r)
{
    const auto gesture = getGesture (r);
    const bool longPressActed = newChordBegun;
    longPressCancelled = false;
    newChordBegun = false;

    if (chordLayer == nullptr)
    {
        abandonDrag();
        return;
    }

    // Every drag ends with its gesture, wherever the pointer is let go: one left running would keep the
    // marker on screen and its label hidden.
    if (isDragging())
    {
        if (moved)
        {
            endDrag (gesture.position - gesture.startPosition);
            return;
        }

        // A touch that picked a chord up and put it down in place also opens or closes its editor.
        if (!isMouse (gesture))
            if (auto* label = draggedLabel.getComponent())
                toggleEditing (*label);
        endDrag ({});
        return;
    }

    // The long press opened the editor for a new chord; acting again as a tap (with the editor now open)
    // would replace that edit at once.
    if (longPressActed || !isSingleTap (gesture))
        return;

    tapped (gesture, findPlace (gesture.position));
}

void ChordBarTouchGestures::tapped (const Gesture& gesture, const Place& place)
{
    if (gesture.mods.isRightButtonDown())
    {
        if (place.label != nullptr)
            toggleEditing (*place.label);
        else if (gesture.startPosition.y < newChordAreaHeight)
            beginNewChordAt (gesture.position);
        return;
    }

    if (place.label != nullptr)
    {
        if (place.onChevron || isTapActive())
            toggleEditing (*place.label);
        return;
    }

    if (isTapActive())
        tappedEmptyPlace (gesture.position);
}

void ChordBarTouchGestures::tappedEmptyPlace (juce::Point<int> layerPoint)
{
    auto& file = application.getModel().file;
    const double time = chordBar.getTimeForX (toBar (layerPoint).x);
    auto* sounding = file.getAnalysis().chords.getChordBefore (time);
    auto* label = sounding != nullptr ? chordBar.getLabelForChord (sounding) : nullptr;

    if (label != nullptr && isInsideBar (layerPoint))
    {
        // A label that is not on the bar keeps the bounds of its last showing, which say nothing.
        const bool onBar = label->getParentComponent() == &chordBar &&
                           !label->getBounds().getIntersection (chordBar.getLocalBounds()).isEmpty();
        if (onBar)
            toggleEditing (*label);
        return;
    }

    application.getEngine().setPlayPosition (sounding != nullptr ? sounding->timestamp.get().inSeconds()
                                                                 : time);
}

void ChordBarTouchGestures::toggleEditing (ChordLabel& label)
{
    auto* controller = application.getController<ChordEditController>();
    if (controller == nullptr)
        return;

    // A label cut off by an edge of the bar cannot be edited; touching it ends any edit.
    if (!label.isEnabled())
    {
        controller->getImpl().stopEditing (true);
        return;
    }

    auto& chord = label.getChord();
    if (controller->isEditing() && controller->getEditedChord() == &chord)
        controller->getImpl().stopEditing (true);
    else
        controller->startEditing (chord);
}

void ChordBarTouchGestures::beginNewChordAt (juce::Point<int> layerPoint)
{
    auto* controller = application.getController<ChordEditController>();
    if (controller == nullptr)
        return;

    auto& file = application.getModel().file;
    double time = chordBar.getTimeForX (toBar (layerPoint).x);
    if (const auto beat = getNearestBeat (file, time))
        time = *beat;

    MusicTheory::Chord preset;
    if (auto* sounding = file.getAnalysis().chords.getChordBefore (time))
        preset = sounding->chord.get();
    else if (const auto key = file.getAnalysis().key.get(); key.getTonic() != MusicTheory::PitchClass::none)
        preset = key.getScaleChord (MusicTheory::ScaleDegree (1));

    controller->startCreatingChord (preset, time);
}

//==============================================================================
void ChordBarTouchGestures::startDrag (ChordLabel& label)
{
    auto* content = getContent();
    if (!label.isEnabled() || content == nullptr)
        return;

    draggedLabel = &label;
    anchor = {label.getX(), label.getY() + label.getHeight() / 2};
    label.setVisible (false);
    // Watched from now on: a layout of the bar would show it again, and undo may take it away.
    label.addComponentListener (this);
    watchedLabel = &label;

    marker.setChord (label.getChord().chord.get());
    marker.setDeleteMode (false);
    content->addAndMakeVisible (marker);
    content->addChildComponent (guideLine);

    const auto point = content->getLocalPoint (&chordBar, anchor);
    marker.placeAt (point);

    auto* area = chordLayer->getParentComponent() != nullptr ? chordLayer->getParentComponent()
                                                             : chordLayer.getComponent();
    guideLine.setBounds (point.x, content->getLocalPoint (area, juce::Point<int>()).y, guideLineWidth,
                         area->getHeight());
    guideLine.setVisible (false);
    moved = false;
}

juce::Point<int> ChordBarTouchGestures::snapDragOffset (juce::Point<int> offset) const
{
    if (std::abs (offset.y) >= deleteDistance)
        return offset;

    const auto beat =
        getNearestBeat (application.getModel().file, chordBar.getTimeForX (anchor.x + offset.x));
    if (!beat.has_value())
        return offset;

    // The box's left edge goes where the bar will draw the chord's label once it sits on that beat.
    return {chordBar.getRoundedXForTime (*beat) - anchor.x, offset.y};
}

double ChordBarTouchGestures::getDropTime (juce::Point<int> offset) const
{
    const auto& file = application.getModel().file;
    const double time = chordBar.getTimeForX (anchor.x + offset.x);

    // The beat's own time, not the time of its rounded pixel: a chord a few milliseconds off its beat
    // would still sound at the beat before.
    if (const auto beat = getNearestBeat (file, time))
        return *beat;

    return std::clamp (time, 0.0, std::max (file.length.get().inSeconds(), 0.0));
}

void ChordBarTouchGestures::dragMove (juce::Point<int> offset)
{
    auto* content = getContent();
    if (draggedLabel == nullptr || content == nullptr || chordLayer == nullptr)
    {
        abandonDrag();
        return;
    }

    const auto point = content->getLocalPoint (&chordBar, anchor + snapDragOffset (offset));
    marker.setDeleteMode (std::abs (offset.y) >= deleteDistance);

    const auto before = marker.getPosition();
    marker.placeAt (point);
    if (marker.getPosition() != before)
        moved = true;

    if (marker.isInDeleteMode() || !moved)
    {
        guideLine.setVisible (false);
        return;
    }

    auto* area = chordLayer->getParentComponent() != nullptr ? chordLayer->getParentComponent()
                                                             : chordLayer.getComponent();
    guideLine.setBounds (point.x, content->getLocalPoint (area, juce::Point<int>()).y, guideLineWidth,
                         area->getHeight());
    guideLine.setVisible (true);
}

void ChordBarTouchGestures::endDrag (juce::Point<int> offset)
{
    const juce::Component::SafePointer<ChordLabel> label (draggedLabel);
    const bool remove = marker.isInDeleteMode();

    // The drag is over before the document hears of it: removing the chord destroys the label.
    if (label != nullptr)
        label->removeComponentListener (this);
    watchedLabel = nullptr;
    draggedLabel = nullptr;
    moved = false;
    removeDragLayers();

    if (label == nullptr)
        return;

    auto& chord = label->getChord();
    auto& undoManager = application.getUndoManager();

    if (remove)
    {
        undoManager.beginNewTransaction();
        application.getModel().file.getAnalysis().chords.remove (&chord);
        undoManager.beginNewTransaction();
        return;
    }

    if (offset != juce::Point<int>())
    {
        const double time = getDropTime (offset);
        undoManager.beginNewTransaction();
        chord.timestamp.set (juce::RelativeTime (time));
        undoManager.beginNewTransaction();
    }

    if (label != nullptr)
        label->setVisible (true);
}

void ChordBarTouchGestures::abandonDrag()
{
    if (auto* label = draggedLabel.getComponent())
        label->removeComponentListener (this);
    watchedLabel = nullptr;
    draggedLabel = nullptr;
    moved = false;
    removeDragLayers();
}

void ChordBarTouchGestures::removeDragLayers()
{
    for (auto* layer : {static_cast<juce::Component*> (&marker), static_cast<juce::Component*> (&guideLine)})
        if (auto* parent = layer->getParentComponent())
            parent->removeChildComponent (layer);
}

//==============================================================================
void ChordBarTouchGestures::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& preview = application.getModel().file.getViewState().zoomBoundsPreview;
    if (spec.tree == preview.tree && spec.property == preview.property && isDragging())
        endDrag ({});
}

void ChordBarTouchGestures::componentVisibilityChanged (juce::Component& component)
{
    // The bar shows every label it lays out; the dragged one stays hidden until the drag ends.
    if (&component == draggedLabel.getComponent() && component.isVisible())
        component.setVisible (false);
}

void ChordBarTouchGestures::componentBeingDeleted (juce::Component& component)
{
    // The chord went (undo, a reset) while it was dragged. Compared by address: the label part of the object
    // is gone already, so the weak reference no longer yields a label.
    if (&component == watchedLabel)
    {
        watchedLabel = nullptr;
        draggedLabel = nullptr;
        moved = false;
        removeDragLayers();
    }
}

} // namespace ostrel::Vendrall::Features::MainView
