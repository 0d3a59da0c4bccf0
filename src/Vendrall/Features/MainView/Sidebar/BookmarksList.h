#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/AlternatingList.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    A bookmark's name as a row shows and edits it. An empty name, or the name it has, changes nothing;
    a new one is written to the bookmark's "label" with the document's undo manager. Changes made
    elsewhere (undo) reach the row one loop turn later.

    It holds the bookmark's tree, not the bookmark object: undo can delete the object while the row is
    still on screen. Message thread only.
*/
class BookmarkLabelValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit BookmarkLabelValueSource (Model::Bookmark& bookmark);
    ~BookmarkLabelValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override;

    juce::ValueTree tree;
    juce::Identifier property;
    juce::UndoManager* undoManager;
    juce::Value label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BookmarkLabelValueSource)
};

/** One bookmark's row: a star and the name, which grows and can be edited in place while the row is the
    selected bookmark's. */
class BookmarksListItem : public AlternatingList::ListItem
{
public:
    static constexpr float fontHeight = 18.0f;
    static constexpr float selectedFontHeight = 22.0f;

    BookmarksListItem (juce::Value value, bool isEvenRow);
    ~BookmarksListItem() override;

    void setSelected (bool shouldBeSelected) override;
    void setEditable (bool shouldBeEditable) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label& getLabel() noexcept { return label; }
    Appearance::IconButton& getStar() noexcept { return star; }
    juce::Colour getRowColour() const;

private:
    void updateLabelEditing();

    Appearance::IconButton star;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BookmarksListItem)
};

/**
    The song's bookmarks in start order, one row each. A click loads the row's bookmark; the row of the
    bookmark that matches the loop is selected, and a click on its name renames it. The rows follow the
    document: at once when a bookmark is added or removed, a loop turn later when undo or redo adds or
    removes one; the selection follows the bookmark controller without rebuilding the rows.
*/
class BookmarksList : public juce::Component,
                      private Model::Bookmarks::Listener,
                      private BookmarkController::Listener,
                      public AlternatingList::ItemSource,
                      private ValueTreeListenerHelper,
                      private juce::AsyncUpdater
{
public:
    explicit BookmarksList (Application& application);
    ~BookmarksList() override;

    AlternatingList& getList() noexcept { return list; }

    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool isItemEditable (int index) override;
    bool allowsRangeSelection() override;
    void selectRange (juce::Range<int> rows) override;
    std::unique_ptr<AlternatingList::ListItem> createListItem (juce::Value value, bool isEvenRow) override;

    void resized() override;

private:
    void bookmarkAdded (Model::Bookmark*) override;
    void bookmarkRemoved (Model::Bookmark*) override;
    void selectedBookmarkChanged (Model::Bookmark*) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;
    void rebuild();

    Application& application;
    Model::Bookmarks& bookmarks;
    juce::ValueTree bookmarksTree;
    AlternatingList list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BookmarksList)
};

} // namespace ostrel::Vendrall::Features::MainView
