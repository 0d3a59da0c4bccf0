#pragma once

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TimePositionManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Model
{
class Grid;
class Note;
} // namespace ostrel::Vendrall::Model

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    One piano-roll note as a rectangle, and the geometry of editing it: which part a press hits (the body
    moves the note, the edges resize it), the cursor that says so, and how the rectangle follows a drag in
    time (snapped to a grid when one is given) and in pitch (by semitone rows). A component without a note
    is a preview of a note being drawn or dragged.

    Thin notes are hard to hit, so each has a click-area extender: a sibling behind the notes that covers at
    least 24 by 24 pixels around it and stands for it. The notes component places both. Message thread.
*/
class NoteComponent : public juce::Component
{
public:
    enum DragMode
    {
        notDragging = 0,
        move = 1,
        leftEdge = 2,
        rightEdge = 3,
        newNote = 4
    };

    enum HitZone
    {
        outside = 0,
        body = 1,
        leftEdgeZone = 2,
        rightEdgeZone = 3
    };

    static constexpr int noteFillColourId = Appearance::Palette::accentColourId;
    static constexpr int editModeFillColourId = Appearance::Palette::toggledOnFillColourId;
    static constexpr int previewFillColourId = Appearance::Palette::evenRowColourId;
    static constexpr int outlineColourId = Appearance::Palette::brightAccentColourId;
    /** The smallest area a note can be grabbed in, each way. */
    static constexpr int clickTarget = 24;

    /** Stands for its note where a press would miss the note itself. */
    class ClickAreaExtender : public juce::Component
    {
    public:
        explicit ClickAreaExtender (NoteComponent& ownerToUse) : owner (ownerToUse) {}
        NoteComponent& getOwner() const noexcept { return owner; }
        juce::MouseCursor getMouseCursor() override { return owner.getMouseCursor(); }

    private:
        NoteComponent& owner;
    };

    NoteComponent (Application& application, Model::Note* note, TimePositionManager& timePositions,
                   FrequencyPositionManager& frequencyPositions);
    ~NoteComponent() override;

    Model::Note* getNote() const noexcept { return note; }
    ClickAreaExtender& getClickArea() noexcept { return clickArea; }

    void paint (juce::Graphics& g) override;
    juce::MouseCursor getMouseCursor() override;
    /** The cursor for a point of the component. */
    juce::MouseCursor getMouseCursorAt (juce::Point<int> point) const;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void resized() override;
    void moved() override;

    /** 0 outside, 1 body, 2 left edge, 3 right edge, for a point clamped into the component. */
    int hitZone (juce::Point<int> point) const;

    /**
        Follows a drag: offset since the start, start position in the parent's coordinates. The first call
        takes the mode from where the drag started (unless one is set) and saves the bounds. A grid with
        fewer than two points counts as none: there is nothing to snap to.
    */
    void updateDrag (juce::Point<int> offset, juce::Point<int> startPosition, const Model::Grid* grid);

    /** Gives the click area the note's bounds grown to the click target, unless a frequency preview runs
        (its bounds stay those of the committed range). */
    void updateClickArea();
    /** The bounds grown to at least 24 by 24, by at least a pixel each side. */
    static juce::Rectangle<int> getClickAreaBounds (juce::Rectangle<int> noteBounds);

    /** The transposition (without the octave) the notes component laid this out for. */
    int layoutTranspose = 0;
    int dragMode = notDragging;
    juce::Rectangle<int> dragStartBounds;

private:
    struct Row
    {
        int top = 0, bottom = 0;
    };

    int snapX (int x, int lo, int hi, const Model::Grid& grid) const;
    int newLeftEdge (int value, const Model::Grid* grid) const;
    int newRightEdge (int value, const Model::Grid* grid) const;
    Row pitchRow (int dy) const;

    Model::Note* note;
    Application& application;
    TimePositionManager& timePositions;
    FrequencyPositionManager& frequencyPositions;
    ClickAreaExtender clickArea{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteComponent)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
