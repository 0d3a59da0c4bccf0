#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall::Model
{

/** One remembered loop ("timestamp" is its start) with the view and playback settings it restores. */
class Bookmark : public TimestampedModelObject
{
public:
    Bookmark (juce::ValueTree tree, juce::UndoManager* undo);

    ModelProperty<juce::RelativeTime> length;
    ModelProperty<juce::String> label;
    ModelProperty<Optional<juce::Range<juce::RelativeTime>>> selectedLoopBounds;
    ModelProperty<LoopViewContent> loopViewContent;
    ModelProperty<bool> isFocusExpanded;
    ModelProperty<ZoomStepSize> zoomStepSize;
    ModelProperty<juce::Range<MusicTheory::Frequency>> spectrogramRange;
    ModelProperty<bool> areChordsVisible;
    ModelProperty<juce::RelativeTime> pauseAfterLoop;
    ModelProperty<bool> isMetronomeEnabled;
    ModelProperty<GridPointType> metronomeResolution;
    ModelProperty<int> numPrerollBars;
    ModelProperty<bool> repeatPreroll;
    ModelProperty<double> tempoFactor;
    /** Not clamped here; the engine state clamps when the value is applied. */
    ModelProperty<int> transpose;
    ModelProperty<bool> octaveUp;
    ModelProperty<Optional<PluginState>> pluginState;
    ModelProperty<FocusState> focusState;
    ModelProperty<juce::Range<MusicTheory::Frequency>> focusFrequencyRange;
    ModelProperty<juce::Range<double>> focusAzimuthRange;
};

/** The song's bookmarks: one Bookmark per "BOOKMARK" child, in start order (equal starts: by length on
    insertion). */
class Bookmarks : public TimestampedModelObjectList<Bookmark>
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void bookmarkChanged (Bookmark*, const ModelPropertySpec&) {}
        virtual void bookmarkAdded (Bookmark*) {}
        /** After the bookmark left the list through remove(). The object is still valid during the call
            and deleted when every listener has returned. */
        virtual void bookmarkRemoved (Bookmark*) {}
    };

    Bookmarks (juce::ValueTree tree, juce::UndoManager* undo);
    ~Bookmarks() override;

    Bookmark* createNewObject (const juce::ValueTree& child) override;
    void deleteObject (Bookmark* bookmark) override;
    void childPropertyChanged (Bookmark* bookmark, const juce::Identifier& property) override;
    void remove (Bookmark* bookmark) override;
    /** Every bookmark leaves the list; then bookmarkRemoved is told of each, in order, while all of them
        are still valid. */
    void removeAll() override;

    /** Inserts after every bookmark that starts earlier, and after those with the same start that are not
        longer; tells bookmarkAdded. */
    Bookmark* addBookmark (double startInSeconds, double lengthInSeconds, const juce::String& label);

    /** Replaces every child by a deep copy of the source's children, in order, as opening a project does:
        past the undo manager, whose history the opening clears. */
    void replaceAllFrom (const juce::ValueTree& source);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

private:
    ostrel::detail::ListenerArray<Listener> listeners;
    Bookmark* bookmarkBeingRemoved = nullptr;
    std::unique_ptr<Bookmark> removedBookmark;
    /** Where removeAll keeps the removed bookmarks until the listeners have been told. */
    std::vector<std::unique_ptr<Bookmark>>* removedBookmarks = nullptr;
};

} // namespace ostrel::Vendrall::Model
