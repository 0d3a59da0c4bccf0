#pragma once

#include <Vendrall/Controllers/AsyncUpdateHelper.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>
#include <model/ListenerArray.h>

#include <optional>

namespace ostrel::Vendrall
{

/**
    Edits one chord of the song at a time. Every choice goes into the document at once, through an undo
    manager of the controller's own that holds the one provisional change: a new choice first undoes the
    previous one, so the document differs from its state before the edit by one transaction.
*/
class ChordEditController : public ControllerBase
{
public:
    /** A root and an optional chord type; without chord type it is a root only. */
    struct Selection
    {
        MusicTheory::PitchClass root;
        std::optional<MusicTheory::ChordType> chordType;

        /** The chord of root and chord type; none without chord type. */
        std::optional<MusicTheory::Chord> toChord() const;

        bool operator== (const Selection& other) const
        {
            return root == other.root && chordType == other.chordType;
        }
        bool operator!= (const Selection& other) const { return !(*this == other); }
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void editingStarted() {}
        virtual void selectionChanged() {}
        virtual void editingStopped() {}
    };

    class Impl : private juce::Value::Listener, public ModelPropertyListener
    {
    public:
        Impl (Application& application, ChordEditController& owner);
        ~Impl() override;

        /** Edits a chord of the document; closes an open edit first. */
        void startEditing (Model::Chord& chord);
        /** Edits a chord value at a time; without a document chord this prepares a new chord. */
        void startEditing (const MusicTheory::Chord& value, double time);

        /** The stored selection as shown (transposed with the playback), or none. */
        std::optional<Selection> getSelection() const;
        /** Chooses a root and chord type as shown, applies it and prelistens it. */
        void setSelection (const Selection& shown);
        /** The choice under the pointer, for prelistening only. */
        void setPendingSelection (const std::optional<Selection>& shown);
        /** Back to the edited chord's current value. */
        void resetSelection();
        /** Adds the new chord at the chord time; only while editing a new chord with a chord type chosen. */
        void createChord();
        void stopEditing (bool restorePlayback);

        /** Applies the stored selection in place of the previous provisional change. */
        void commitSelection();
        /** Sounds the pending selection, else the stored one. */
        void prelisten();
        void updatePlayback (bool restore);

        std::vector<MusicTheory::PitchClass> getRootChoices() const;

        /** Undoes the current edit's change and shows the value the chord had when editing began. */
        void undo();

        void propertyChanged (const ModelPropertySpec& spec) override;

        Selection toShown (const Selection& stored) const;
        Selection toStored (const Selection& shown) const;

        Application& application;
        ChordEditController& owner;
        juce::UndoManager undoManager;
        AsyncUpdateHelper prelistenTrigger;
        ostrel::detail::ListenerArray<ChordEditController::Listener> listeners;
        bool isEditing = false;
        /** The chosen change scope plus one (the scope box's item id). */
        juce::Value changeScopeValue;
        /** Whether the song plays around the edited chord. */
        juce::Value playValue;
        Model::Chord* editedChord = nullptr;
        std::optional<Selection> storedSelection;
        std::optional<Selection> pendingSelection;
        std::optional<double> chordTime;
        /** Set while this controller drives playback, so the loop change it causes is not the user's. */
        bool busy = false;

    private:
        void valueChanged (juce::Value& value) override;
        Model::Model& model() const;
        int getScope() const;
        bool isEditedChordInSong() const;

        JUCE_DECLARE_NON_COPYABLE (Impl)
    };

    explicit ChordEditController (Application& application);
    ~ChordEditController() override;

    Impl& getImpl() noexcept { return *impl; }

    bool isEditing() const noexcept { return impl->isEditing; }
    bool isEditingNewChord() const noexcept { return impl->isEditing && impl->editedChord == nullptr; }
    bool isCreatingChord() const noexcept { return isEditingNewChord(); }

    /** The editor's own playback switch (a bool while editing); shares the editor's value. */
    juce::Value getPlayValue() const { return juce::Value (impl->playValue); }
    /** The chosen change scope as item id 1 to 5 while editing; shares the editor's value. */
    juce::Value getChangeScopeValue() const { return juce::Value (impl->changeScopeValue); }
    /** The document's chord being edited; null while creating one or not editing. */
    Model::Chord* getEditedChord() const noexcept { return impl->editedChord; }
    std::optional<double> getEditTime() const { return impl->chordTime; }

    /** Edits a chord of the document; an open edit is closed first. */
    void startEditing (Model::Chord& chord) { impl->startEditing (chord); }
    /** Prepares a new chord with a first value at a time. */
    void startCreatingChord (const MusicTheory::Chord& value, double time);

    /** The chosen root and chord type as shown (transposed with the playback). */
    std::optional<Selection> getSelection() const { return impl->getSelection(); }
    /** A choice as shown, for prelistening before it is applied; none clears it. */
    void setSelection (const std::optional<Selection>& shown) { impl->setPendingSelection (shown); }
    /** Chooses a root as shown; it is stored transposed back and applied at once. */
    void setRoot (const MusicTheory::PitchClass& shownRoot);
    void resetSelection() { impl->resetSelection(); }
    /** Takes back the change of the current edit and shows the chord's value from before. */
    void discardChanges() { impl->undo(); }
    /** Adds the chord being created, when it has a chord type, and ends editing. */
    void addCreatedChord();
    void stopEditing() { impl->stopEditing (true); }

    /** Chord types for the current choice: those with the chosen type's intervals, or without one, the
        song key's chord on the root's degree. Empty while not editing. */
    std::vector<MusicTheory::ChordType> getChordTypeSuggestions() const;
    /** The chord types the chord selector marks: with a chord type chosen, every type related to it
        (getRelatedChordTypes); with a root only, the song key's chord type on the root's degree. Empty
        while not editing. */
    std::vector<MusicTheory::ChordType> getSuggestedChordTypes() const;
    static std::vector<MusicTheory::ChordType> getSelectableChordTypes() { return getChordTypes(); }
    /** The song key's scale, degrees 1 to 7; empty without a key. */
    std::vector<MusicTheory::PitchClass> getKeyPitchClasses() const;
    std::vector<MusicTheory::PitchClass> getSpellingPitchClasses() const { return impl->getRootChoices(); }

    void addListener (Listener* listener) { impl->listeners.add (listener); }
    void removeListener (Listener* listener) { impl->listeners.remove (listener); }

    /** The chord types the chord selector offers: triads to ninths, without the type without intervals. */
    static std::vector<MusicTheory::ChordType> getChordTypes();

    /** A chord type's intervals ordered by semitones, repeats dropped. */
    static std::vector<MusicTheory::Interval> makeIntervalSet (const MusicTheory::ChordType& type);
    /** Whether every interval of the second set is in the first; both ordered as makeIntervalSet orders. */
    static bool includesIntervals (const std::vector<MusicTheory::Interval>& first,
                                   const std::vector<MusicTheory::Interval>& second);
    /** The chord types of every category related to the given one: either includes the other's intervals. */
    static std::vector<MusicTheory::ChordType> getRelatedChordTypes (const MusicTheory::ChordType& type);

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (ChordEditController)
};

} // namespace ostrel::Vendrall
