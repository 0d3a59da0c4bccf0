#pragma once

#include "SidebarList.h"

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

/** A bookmark's name as a row shows and edits it: an empty name changes nothing; a new one is written to
    the bookmark's "label". */
class BookmarkLabelValueSource final : public ItemLabelValueSource
{
public:
    explicit BookmarkLabelValueSource (Model::Bookmark& bookmark);

private:
    bool accepts (const juce::var& newValue) const override;
    void write (const juce::String& newLabel) override;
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
class BookmarksList : public SidebarList,
                      private Model::Bookmarks::Listener,
                      private BookmarkController::Listener
{
public:
    explicit BookmarksList (Application& application);
    ~BookmarksList() override;

    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool allowsRangeSelection() override;
    void selectRange (juce::Range<int> rows) override;
    std::unique_ptr<AlternatingList::ListItem> createListItem (juce::Value value, bool isEvenRow) override;

private:
    void bookmarkAdded (Model::Bookmark*) override;
    void bookmarkRemoved (Model::Bookmark*) override;
    void selectedBookmarkChanged (Model::Bookmark*) override;

    Application& application;
    Model::Bookmarks& bookmarks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BookmarksList)
};

} // namespace ostrel::Vendrall::Features::MainView
