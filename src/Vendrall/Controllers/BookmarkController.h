#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>
#include <model/ListenerArray.h>

namespace ostrel::Vendrall
{

/**
    Knows which bookmark is the selected one (the one whose range is exactly the loop shown), keeps it in
    step with the document while the user changes settings, and tells its listeners about the selection.
*/
class BookmarkController : public ControllerBase,
                           public ModelPropertyListener,
                           public Model::File::Listener,
                           private Model::Bookmarks::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The selection moved; null when no bookmark matches the loop any more. */
        virtual void selectedBookmarkChanged (Model::Bookmark* selected) { juce::ignoreUnused (selected); }
        /** The bookmark's state is about to be taken from the document. */
        virtual void aboutToStoreBookmark (Model::Bookmark& bookmark) { juce::ignoreUnused (bookmark); }
    };

    explicit BookmarkController (Application& application);
    ~BookmarkController() override;

    /** The first bookmark, in list order, whose start equals the loop's start and whose length equals the
        loop's end minus its start, both exactly; null when there is none. */
    Model::Bookmark* findBookmarkMatchingLoop() const;

    /** Toggles the bookmark of the loop shown: removes the one matching the loop, or adds one named after
        the loop's bars that takes every loop setting of the document. */
    void addBookmark();

    /**
        Recalls a bookmark: stores the state of the one left behind, makes the bookmark's range the loop
        with its selected loop bounds and, when the setting to restore all parameters is on, its playback,
        view and focus settings (the loop view's content is left alone). Nothing is copied back into a
        bookmark meanwhile; the listeners hear of the selection once at the end.
    */
    void loadBookmark (Model::Bookmark& bookmark);

    /** "Bar N" or "Bars N to M" for the loop shown, numbered from the song's first bar number. */
    juce::String loopBarName() const;

    /** The selected bookmark; null when none is selected or it has left the bookmark list. */
    Model::Bookmark* getSelectedBookmark() const;
    /** Makes the bookmark the selected one without telling the listeners (a song being opened). */
    void setSelectedBookmarkSilently (Model::Bookmark* bookmark) { selectedBookmark = bookmark; }

    /** Whether two labels are the same text, compared character by character with case. */
    static bool labelsEqual (const juce::String& a, const juce::String& b);
    /** Whether any bookmark carries that label. */
    bool isLabelTaken (const juce::String& label) const;

    /** Null and listeners already registered are ignored. Listeners are called last registered first. */
    void addListener (Listener* listener) { listeners.add (listener); }
    /** Safe during a notification. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileResetting() override;

private:
    void bookmarkRemoved (Model::Bookmark* bookmark) override;

    /** Lets listeners update the bookmark, then copies the song's plug-in state into it; only while the
        setting to update the selected bookmark is on. */
    void storeBookmarkState (Model::Bookmark* bookmark);
    void copyIntoSelectedBookmark (const ModelPropertySpec& spec, Model::Bookmark& bookmark);
    void notifySelectionChanged();
    /** Makes the bookmark the selected one and tells the listeners when it is not the previous one. */
    void selectAndNotify (Model::Bookmark* previous, Model::Bookmark* bookmark);
    void copyDocumentValuesInto (Model::Bookmark& bookmark);
    void restoreDocumentValuesFrom (const Model::Bookmark& bookmark);
    /** The playback tempo over the analysed tempo; false when the song has no analysed tempo. */
    bool getTempoFactor (double& factor) const;

    Model::Bookmark* selectedBookmark = nullptr;
    bool isLoadingBookmark = false;
    ostrel::detail::ListenerArray<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (BookmarkController)
};

} // namespace ostrel::Vendrall
