#pragma once

#include "ChordDragMarker.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>
#include <ui/gestures/TouchGestureRecognizer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

class ChordBar;
class ChordLabel;

/**
    Clicks, taps, long presses and drags on the chord lane, turned into chord operations.

    - A right click on a chord, a click on its chevron, or any tap on it while the song plays or the chord
      editor is open opens the editor for it, or closes it when it is that chord's.
    - While the song plays or the editor is open, a tap on an empty place opens the editor for the chord
      sounding there when its label is on the bar, and otherwise moves the play position to that chord's
      start (to the tapped time before the first chord).
    - A right click, or a long press with touch or pen, on an empty place of the lane's top 32 pixels
      opens the editor for a new chord at the nearest beat, preset with the chord sounding there or the
      key's tonic chord.
    - A long press on an enabled label (with the mouse, away from its chevron) picks the chord up: the
      label hides and a drag marker and a guide line, both in the main window's content so that they lie
      above everything, follow the pointer with the box's left edge on the beat nearest to it. Released,
      the chord moves to that beat's own time (without beats: to the time under the box's edge, inside the
      song). Dragged 100 pixels or more up or down, the marker shows delete mode, and released there the
      chord is removed. Both are single undoable steps. Every drag ends with its gesture, wherever the
      pointer is let go. A change of the displayed range ends the drag as a release without movement
      would (in delete mode that removes the chord); the chord going away (undo, a new song) ends it with
      nothing left to do.
    - A long press that opened the editor for a new chord does not act again as a tap when released.

    The recogniser listens to the chord layer itself; the bar and its labels take no clicks, so every
    event on the lane reaches the layer. Labels are found through the chord bar. Message thread only.
*/
class ChordBarTouchGestures : public TouchGestureRecognizer::Listener,
                              public ModelPropertyListener,
                              private juce::ComponentListener
{
public:
    /** The recogniser's click interval (and so its long-press time) for the mouse; touch and pen keep the
        recogniser's own. */
    static constexpr int mouseClickIntervalMs = 50;
    /** Gestures starting below this line of the chord layer never create chords. */
    static constexpr int newChordAreaHeight = 32;
    /** Vertical distance from the start at which a drag turns into delete mode. */
    static constexpr int deleteDistance = 100;
    /** The chevron is easier to hit than it is large. */
    static constexpr int chevronHitMargin = 5;
    static constexpr int guideLineWidth = 2;
    static constexpr int guideLineColourId = Appearance::Palette::accentColourId;

    ChordBarTouchGestures (Application& application, juce::Component& chordLayer, ChordBar& chordBar);
    ~ChordBarTouchGestures() override;

    TouchGestureRecognizer& getRecogniser() noexcept { return *recogniser; }

    bool isDragging() const noexcept { return draggedLabel != nullptr; }
    ChordLabel* getDraggedLabel() const noexcept { return draggedLabel.getComponent(); }
    ChordDragMarker& getMarker() noexcept { return marker; }
    const juce::Component& getGuideLine() const noexcept { return guideLine; }

    /** True while the song plays or the chord editor is open: then a tap acts on any place of the bar. */
    bool isTapActive() const;

private:
    struct Place
    {
        ChordLabel* label = nullptr;
        bool onChevron = false;
    };

    void longPressed (const TouchGestureRecognizer& recogniser) override;
    void gestureChanged (const TouchGestureRecognizer& recogniser) override;
    void gestureEnded (const TouchGestureRecognizer& recogniser) override;
    void propertyChanged (const ModelPropertySpec& spec) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    /** The gesture as the chord layer sees it, with a cancelled long press taken off. */
    TouchGestureRecognizer::Gesture getGesture (const TouchGestureRecognizer& recogniser) const;
    /** The label at a point of the chord layer, and whether the point lies on its chevron. */
    Place findPlace (juce::Point<int> layerPoint) const;
    juce::Point<int> toBar (juce::Point<int> layerPoint) const;
    bool isInsideBar (juce::Point<int> layerPoint) const;
    juce::Component* getContent() const;

    void tapped (const TouchGestureRecognizer::Gesture& gesture, const Place& place);
    void tappedEmptyPlace (juce::Point<int> layerPoint);

    void startDrag (ChordLabel& label);
    void dragMove (juce::Point<int> offset);
    void endDrag (juce::Point<int> offset);
    /** Ends a drag whose label went away: nothing is left to move or remove. */
    void abandonDrag();
    void removeDragLayers();
    /** The offset with its x moved so that the marker's box starts at the beat nearest to the pointer;
        unchanged in delete range or without beats. */
    juce::Point<int> snapDragOffset (juce::Point<int> offset) const;
    /** The time the dragged chord moves to for an offset: the nearest beat, or without beats the time
        under the box's left edge, inside the song. */
    double getDropTime (juce::Point<int> offset) const;

    void toggleEditing (ChordLabel& label);
    void beginNewChordAt (juce::Point<int> layerPoint);

    Application& application;
    juce::Component::SafePointer<juce::Component> chordLayer;
    ChordBar& chordBar;
    std::unique_ptr<TouchGestureRecognizer> recogniser;
    juce::Component::SafePointer<ChordLabel> draggedLabel;
    /** The dragged label while this listens to it; only compared, never used. */
    const juce::Component* watchedLabel = nullptr;
    ChordDragMarker marker;
    ColoredBox guideLine{guideLineColourId};
    bool moved = false;
    /** The dragged label's left edge and vertical centre at the start, in chord-bar coordinates. */
    juce::Point<int> anchor;
    /** The long press of the current gesture came while a tap was active and counts as none. */
    bool longPressCancelled = false;
    /** The long press of the current gesture opened the editor for a new chord. */
    bool newChordBegun = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordBarTouchGestures)
};

} // namespace ostrel::Vendrall::Features::MainView
