/*
 * Fills the sidebar with one row per bookmark and keeps the rows in step with two sources. The
 * bookmarks model reports additions and removals, which rebuild the rows, while the bookmark
 * controller reports selection changes, which only refresh the rows' states. Selecting a row never
 * marks it directly: it asks the controller to load the bookmark, and the mark is read back from
 * the controller. A rename travels from the row's label through a shared juce::Value to a value
 * source, which writes it to the document.
 */
#include "BookmarksList.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
// The row's layout: a gap, the star, a gap, then the name.
constexpr int gapWidth = 20;
constexpr int starColumnWidth = 12;

Appearance::IconButton::Style starStyle()
{
    return {"Bookmark",
            Appearance::Icons::StarOff_svg,
            nullptr,
            false,
            -1,
            -1,
            juce::DropShadow (juce::Colours::transparentBlack, 0, {}),
            juce::Justification::centred};
}
} // namespace

//==============================================================================
BookmarkLabelValueSource::BookmarkLabelValueSource (Model::Bookmark& bookmark)
    : ItemLabelValueSource (bookmark.label)
{
}

bool BookmarkLabelValueSource::accepts (const juce::var& newValue) const
{
    return newValue.toString().isNotEmpty();
}

void BookmarkLabelValueSource::write (const juce::String& newLabel)
{
    // As the bookmark's label property writes it: through the document's undo manager.
    tree.setProperty (labelProperty, newLabel, undoManager);
}

//==============================================================================
BookmarksListItem::BookmarksListItem (juce::Value value, bool isEvenRowToUse)
    : ListItem (isEvenRowToUse), star (starStyle())
{
    // Label and value now share one source, so text typed here reaches that source without a
    // callback in the row.
    label.getTextValue().referTo (value);

    // The label paints the row's own colour both at rest and while editing, so opening the editor
    // leaves the row's background as it is.
    const auto background = getRowColour();
    const auto text = findColour (AlternatingList::textColourId);
    label.setColour (juce::Label::backgroundColourId, background);
    label.setColour (juce::Label::backgroundWhenEditingColourId, background);
    label.setColour (juce::Label::textColourId, text);
    label.setColour (juce::Label::textWhenEditingColourId, text);
    label.setColour (juce::TextEditor::highlightedTextColourId, text);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::TextEditor::highlightColourId,
                     findColour (AlternatingList::textHighlightColourId));
    label.setColour (juce::CaretComponent::caretColourId, findColour (AlternatingList::caretColourId));
    // At a scale of 1 JUCE does not squeeze the letters of a long name; it cuts the text short
    // instead.
    label.setMinimumHorizontalScale (1.0f);

    addAndMakeVisible (label);
    addAndMakeVisible (star);

    updateLabelEditing();
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    repaint();
}

BookmarksListItem::~BookmarksListItem() = default;

juce::Colour BookmarksListItem::getRowColour() const
{
    return findColour (isEvenRow ? AlternatingList::evenRowColourId : AlternatingList::oddRowColourId);
}

void BookmarksListItem::setSelected (bool shouldBeSelected)
{
    // The flag is stored first because updateLabelEditing reads it.
    selected = shouldBeSelected;
    updateLabelEditing();
    label.setFont (juce::Font (selected ? selectedFontHeight : fontHeight, juce::Font::plain));
    repaint();
}

void BookmarksListItem::setEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;
    updateLabelEditing();
}

// Both setters end up here, so it does not matter whether a row learns first that it is selected
// or that it is editable.
void BookmarksListItem::updateLabelEditing()
{
    // One click edits the selected row's name; leaving the editor keeps what was typed.
    const bool canEdit = selected && editable;
    label.setEditable (canEdit, false, false);
    label.setWantsKeyboardFocus (canEdit);
}

void BookmarksListItem::paint (juce::Graphics& g)
{
    g.fillAll (getRowColour());
}

void BookmarksListItem::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    // The minimum size stops the flex layout from shrinking the gap in a narrow row. In a row 200
    // wide, 20 + 12 + 20 are taken and the label gets the remaining 148.
    const auto gap = juce::FlexItem ((float)gapWidth, (float)gapWidth)
                         .withMinWidth ((float)gapWidth)
                         .withMinHeight ((float)gapWidth);
    row.items.add (gap);
    row.items.add (juce::FlexItem (star).withWidth ((float)starColumnWidth));
    row.items.add (gap);
    row.items.add (juce::FlexItem (label).withFlex (1.0f));
    row.performLayout (getLocalBounds());
}

//==============================================================================
BookmarksList::BookmarksList (Application& app)
    : SidebarList (app.getModel().file.getBookmarks().getTree(), "tooltipBookmarksList"), application (app),
      bookmarks (app.getModel().file.getBookmarks())
{
    attachToList();
    bookmarks.addListener (this);
    if (auto* controller = application.getController<BookmarkController>())
        controller->addListener (this);
}

BookmarksList::~BookmarksList()
{
    // The controller is looked up again rather than kept, so the destructor copes with one that is
    // no longer there.
    if (auto* controller = application.getController<BookmarkController>())
        controller->removeListener (this);
    bookmarks.removeListener (this);
}

int BookmarksList::getNumItems()
{
    return bookmarks.size();
}

// The returned Value owns the new source by reference count. An index without a bookmark gives a
// plain empty Value.
juce::Value BookmarksList::getItemValue (int index)
{
    if (auto* bookmark = bookmarks[index])
        return juce::Value (new BookmarkLabelValueSource (*bookmark));
    return {};
}

bool BookmarksList::isItemSelected (int index)
{
    auto* controller = application.getController<BookmarkController>();
    // Without the null test on the bookmark, an index without one would count as selected whenever
    // the controller returned null.
    return controller != nullptr && bookmarks[index] != nullptr &&
           controller->getSelectedBookmark() == bookmarks[index];
}

bool BookmarksList::allowsRangeSelection()
{
    return false;
}

void BookmarksList::selectRange (juce::Range<int> rows)
{
    // The range's end is exclusive: rows 3 to 4 load bookmark 3, while an empty range or one of
    // several rows does nothing.
    if (rows.getLength() != 1)
        return;
    auto* bookmark = bookmarks[rows.getStart()];
    auto* controller = application.getController<BookmarkController>();
    if (bookmark != nullptr && controller != nullptr)
        controller->loadBookmark (*bookmark);
}

std::unique_ptr<AlternatingList::ListItem> BookmarksList::createListItem (juce::Value value, bool isEvenRow)
{
    return std::make_unique<BookmarksListItem> (value, isEvenRow);
}

// All rows are rebuilt, as one bookmark more or less shifts the index and the even or odd colour
// of the rows after it.
void BookmarksList::bookmarkAdded (Model::Bookmark*)
{
    rebuild();
}

void BookmarksList::bookmarkRemoved (Model::Bookmark*)
{
    rebuild();
}

// The argument can be ignored because isItemSelected asks the controller itself.
void BookmarksList::selectedBookmarkChanged (Model::Bookmark*)
{
    refreshItemStates();
}

} // namespace ostrel::Vendrall::Features::MainView
