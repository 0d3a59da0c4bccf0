#pragma once

#include "NoteComponent.h"
#include "PianoRollTouchGestures.h"

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The song's piano-roll notes over the spectrogram, where the user writes, moves, resizes and deletes them.
    It lies inside the zoomable spectrogram view, so it moves with that view's drag offset. The layer only
    exchanges one notes component per analysed song: made when a song's analysis is applied, taken off when
    the song is closed (and deleted when the next one replaces it). It takes clicks only while it and its
    parent are enabled, which the piano roll makes so only in note-edit mode. Message thread.
*/
class NotesLayer : public juce::Component, private Model::File::Listener
{
public:
    class NotesComponent;

    explicit NotesLayer (Application& application);
    ~NotesLayer() override;

    /** The current song's notes component; null before the first analysed song. It may be off the layer
        while no song is open. */
    NotesComponent* getNotesComponent() const noexcept { return notesComponent.get(); }

    void resized() override;
    void enablementChanged() override;

private:
    void fileResetting() override;
    void fileAnalysed() override;
    void applyClickRule();

    std::unique_ptr<NotesComponent> notesComponent;
    Application& application;
    Model::Model& model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesLayer)
};

/**
    Maps the loop region's previewed time range across its width and the previewed frequency range, moved
    by the playback's transposition, down its height, and keeps one note component per document note in
    step with the document: changes lay the notes out on the message thread soon after (one pass for a
    burst), a preview of the ranges at once. Its gestures edit the notes (see TouchGestures).

    Notes are matched to their components by the document's own objects. A note can leave the document
    without the notes' listeners hearing of it (an undo, a project loaded into the list), so every change
    of the list's children drops the components whose note is gone before anything reads it.
*/
class NotesLayer::NotesComponent : public juce::Component,
                                   public TimePositionManager,
                                   public FrequencyPositionManager,
                                   private ModelPropertyListener
{
public:
    class ModelListener;
    class TouchGestures;

    /** The recogniser's thresholds on the notes: quicker than elsewhere, so a hold to draw is short. */
    static constexpr int gestureThresholdMs = 150;
    /** How long a note must be dragged before it moves: a quick tap that wobbles stays a tap. */
    static constexpr int moveDelayMs = 200;

    explicit NotesComponent (Application& application);
    ~NotesComponent() override;

    void resized() override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;
    juce::Range<int> getPositionRange() const override;
    juce::Range<Frequency> getFrequencyRange() const override;
    Frequency getTuningFrequency() const override;

    /** Places every note component from its note (hiding muted notes and those outside the view). */
    void layOutNotes();
    /** Lays the notes out on the message thread soon, once for any number of requests before it runs. */
    void requestLayout();

    /** The rectangle of a note from its start, length and pitch: at least one pixel wide, from 50 cents
        below the pitch to 50 cents above. */
    juce::Rectangle<int> getNoteBounds (double start, double length, const MusicTheory::Pitch& pitch) const;
    /** The nearest pitch at a height, for the song's tuning. */
    MusicTheory::Pitch getPitchAt (double y) const;

    /** The grid notes are edited on (the edit state's resolution and tuplet mode). */
    const Model::Grid& getEditGrid() const;
    /** Whether edits snap: the stored setting, inverted while Alt is held. */
    bool isSnapping() const;
    /** The grid cell holding a time (a time on a point belongs to the cell ending there); none with fewer
        than two grid points. */
    std::optional<juce::Range<double>> getGridCell (double time) const;
    /** Where a note written at a time goes: its grid cell when snapping, else from the time with the cell's
        length; none without a cell. */
    std::optional<juce::Range<double>> getNoteInterval (double time) const;

    const std::vector<std::unique_ptr<NoteComponent>>& getNoteComponents() const noexcept
    {
        return noteComponents;
    }
    NoteComponent* findNoteComponent (const Model::Note* note) const;
    NoteComponent* getEditedNote() const noexcept { return editedNote; }
    NoteComponent* getDragPreview() const noexcept { return dragPreview.get(); }
    TouchGestures& getGestures() noexcept { return *gestures; }
    const juce::MouseCursor& getPenCursor() const noexcept { return penCursor; }
    const juce::MouseCursor& getZoomCursor() const noexcept { return zoomCursor; }

private:
    friend class ModelListener;

    void propertyChanged (const ModelPropertySpec& spec) override;
    void addNoteComponent (Model::Note* note);
    void removeNoteComponent (const Model::Note* note);
    /** Drops the components of notes the document no longer holds (and of the child being removed), and
        adds those of notes that have none. Reads only notes the document still holds. */
    void syncWithDocument (const juce::ValueTree& removedChild);
    const Model::Grid* getSnapGrid() const;

    Application& application;
    Model::Model& model;
    std::vector<std::unique_ptr<NoteComponent>> noteComponents;
    std::unique_ptr<ModelListener> modelListener;
    NoteComponent* editedNote = nullptr;
    std::unique_ptr<NoteComponent> dragPreview;
    std::unique_ptr<TouchGestures> gestures;
    juce::MouseCursor penCursor, zoomCursor;
    bool layoutPending = false;
    bool laidOutInEditMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesComponent)
};

/**
    The piano-roll gestures, editing notes. A press on a note (or just beside a thin one) picks it: a tap
    deletes it, a drag moves it or, from an edge, resizes it, snapped to the edit grid when snapping is on;
    while dragged the note is muted and a preview stands in for it, and moving it to another pitch scrubs
    the song there. A tap on empty space writes a note in the grid cell under it and sounds it; a hold and
    drag draws one over the dragged extent. A quick drag on empty space pans as on the spectrogram. Taps
    never move the play position.
*/
class NotesLayer::NotesComponent::TouchGestures : public PianoRollTouchGestures
{
public:
    TouchGestures (Application& application, NotesComponent& notes);

protected:
    bool allowsTapToSetPlayPosition() override { return false; }
    void afterGestureHeld (const Reading& reading) override;
    void afterGestureChanged (const Reading& reading) override;
    void afterGestureEnded (const Reading& reading) override;

private:
    void addTappedNote (const Reading& reading);
    void addDrawnNote();
    void commitMovedNote (const Reading& reading);

    Application& application;
    NotesComponent& notes;

    JUCE_DECLARE_NON_COPYABLE (TouchGestures)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
