/*
 * Edits a list of folders that is stored as one text value. That value is the single source of
 * truth: rows read their folder out of it by index through PathValueSource, while adding and
 * removing parse it, build a new path and write it back. Nothing here listens to the value, so
 * setSearchPath and bindToValue rebuild the rows themselves. The selection is kept apart from it
 * as a range of row numbers, which decides both what gets removed and whether the remove button
 * shows. Until bindToValue is called, edits reach only the component's own unbound value.
 */
#include "SearchPathSetting.h"

#include "Page.h"

#include <Vendrall/Features/MainView/FileCommands.h>
#include <Vendrall/Model/PropertyTypes.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
using PathForm = ModelPropertyTraits<juce::FileSearchPath>;

// Includes the 5 pixel gap to the list: the buttons' left margin leaves them 64 - 5 = 59 pixels.
constexpr int buttonColumnWidth = 64;
constexpr float buttonHeight = 24.0f;
constexpr float buttonGap = 5.0f;
} // namespace

// --- PathValueSource
// -----------------------------------------------------------------------------------------

PathValueSource::PathValueSource (const juce::Value& searchPath, int index)
    : source (searchPath), folderIndex (index)
{
}

// Parses the stored text on each read, so a row never holds a stale copy. With "/a;/b" stored,
// index 1 gives "/b" and index 2 gives an empty string.
juce::var PathValueSource::getValue() const
{
    const auto path = PathForm::fromVar (source.getValue());
    if (folderIndex < 0 || folderIndex >= path.getNumPaths())
        return juce::String();
    return path[folderIndex].getFullPathName();
}

void PathValueSource::setValue (const juce::var& newValue)
{
    // The absolute test has to come first: juce::File expects an absolute path, and a relative
    // text would trip its assertion in debug builds.
    const auto text = newValue.toString();
    if (!juce::File::isAbsolutePath (text) || !juce::File (text).isDirectory())
        return;

    const auto old = PathForm::fromVar (source.getValue());
    // A row's label hands its text back when it is shown; that must not rewrite the stored path.
    if (folderIndex < old.getNumPaths() && old[folderIndex].getFullPathName() == text)
        return;
    // The path is copied folder by folder with one place swapped, so order and duplicates stay as
    // they were. For A, B, C and index 1, writing D stores A, D, C. An index past the end matches
    // no i and leaves the folders unchanged.
    juce::FileSearchPath path;
    for (int i = 0; i < old.getNumPaths(); ++i)
        path.add (i == folderIndex ? juce::File (text) : old[i]);
    source.setValue (PathForm::toVar (path));
}

// --- SearchPathSetting::ValueComponent
// -----------------------------------------------------------------------

SearchPathSetting::ValueComponent::ValueComponent (const juce::String& title) : dialogTitle (title)
{
    list.setItemSource (this);
    rebuildList();

    removeButton.setButtonText (juce::translate ("labelRemovePluginSearchPath"));
    addButton.setButtonText (juce::translate ("labelAddPluginSearchPath"));
    scanButton.setButtonText (juce::translate ("labelScanPlugins"));
    // Lit for good: it starts a scan, it holds no state.
    scanButton.setToggleState (true, juce::dontSendNotification);
    removeButton.onClick = [this] { removeSelectedSearchPaths(); };
    addButton.onClick = [this] { addSearchPath(); };

    addAndMakeVisible (list);
    addAndMakeVisible (scanButton);
    addAndMakeVisible (addButton);
    // Added without being made visible, since nothing is selected at the start; selectRange shows
    // it.
    addChildComponent (removeButton);
}

SearchPathSetting::ValueComponent::~ValueComponent()
{
    // searchPath and selectedRows are declared after list and so are destroyed before it.
    // Detaching here keeps the list from asking this object about rows while it is being taken
    // apart.
    list.setItemSource (nullptr);
}

void SearchPathSetting::ValueComponent::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.items.add (
        juce::FlexItem (scanButton).withHeight (buttonHeight).withMargin ({0, 0, 0, buttonGap}));
    // An empty item that takes the spare height and pushes the two lower buttons to the bottom. At
    // a height of 144 it gets 144 - 24 - (24 + 5) - 24 = 67 pixels.
    column.items.add (juce::FlexItem().withFlex (1.0f));
    // Hidden, Del keeps its place: Add does not jump when a folder is selected.
    column.items.add (
        juce::FlexItem (removeButton).withHeight (buttonHeight).withMargin ({0, 0, buttonGap, buttonGap}));
    column.items.add (juce::FlexItem (addButton).withHeight (buttonHeight).withMargin ({0, 0, 0, buttonGap}));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (list).withFlex (1.0f));
    // The item only points at column, so column must live until performLayout, which lays out the
    // nested box as well.
    box.items.add (juce::FlexItem (column).withWidth (static_cast<float> (buttonColumnWidth)));
    box.performLayout (getLocalBounds());
}

// The dialog answers later, through the callback, so this returns before anything has been added.
void SearchPathSetting::ValueComponent::addSearchPath()
{
    MainView::FileDialogRequest request;
    request.title = dialogTitle;
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    MainView::showFileDialog (request,
                              [safeThis = juce::Component::SafePointer<ValueComponent> (this)] (
                                  const juce::Array<juce::URL>& chosen)
                              {
                                  // The page may have been closed while the dialog was open; the
                                  // safe pointer is null then, and nothing below may touch the
                                  // component.
                                  if (safeThis == nullptr)
                                      return;
                                  // The dialog took the keyboard focus with it.
                                  MainWindowContent::takeFocusBackAfterWindow (*safeThis);
                                  // Tested after the focus has been taken back, so that an empty
                                  // choice restores the focus too.
                                  if (chosen.isEmpty())
                                      return;
                                  const auto folder = chosen.getFirst().getLocalFile();
                                  if (folder == juce::File())
                                      return;
                                  // A folder listed already is listed again: the user asked for it.
                                  auto path = safeThis->readSearchPath();
                                  path.add (folder);
                                  // The path was read again just above rather than captured when
                                  // the dialog opened, so changes made in between are kept. The
                                  // new folder goes to the end, which leaves the row numbers in
                                  // selectedRows valid.
                                  safeThis->setSearchPath (path);
                              });
}

void SearchPathSetting::ValueComponent::removeSelectedSearchPaths()
{
    const auto old = readSearchPath();
    juce::FileSearchPath kept;
    // The range excludes its end: with A, B, C, D and rows [1, 3), B and C go and A and D stay. An
    // empty range contains no row, so the same folders are stored again.
    for (int i = 0; i < old.getNumPaths(); ++i)
        if (!selectedRows.contains (i))
            kept.add (old[i]);

    setSearchPath (kept);
    // The range still holds row numbers of the old path. Left in place, it would mark the folders
    // that moved up into those rows. The list was rebuilt while the old range was set, hence the
    // second refresh of the item states.
    selectedRows = {};
    refreshItemStates();
    removeButton.setVisible (false);
}

void SearchPathSetting::ValueComponent::setSearchPath (const juce::FileSearchPath& path)
{
    searchPath.setValue (PathForm::toVar (path));
    rebuildList();
}

int SearchPathSetting::ValueComponent::getNumItems()
{
    return readSearchPath().getNumPaths();
}

juce::Value SearchPathSetting::ValueComponent::getItemValue (int index)
{
    // The juce::Value takes ownership of the new source by reference counting. The source's copy
    // of searchPath refers to the same underlying value, so a write through a row reaches the
    // stored path.
    return juce::Value (new PathValueSource (searchPath, index));
}

bool SearchPathSetting::ValueComponent::isItemSelected (int index)
{
    return selectedRows.contains (index);
}

bool SearchPathSetting::ValueComponent::isItemEditable (int)
{
    return false;
}

bool SearchPathSetting::ValueComponent::allowsRangeSelection()
{
    // The removal loop copes with longer ranges as well and does not depend on this answer.
    return false;
}

void SearchPathSetting::ValueComponent::selectRange (juce::Range<int> rows)
{
    // Stored before the refresh, so that isItemSelected already answers for the new rows.
    selectedRows = rows;
    refreshItemStates();
    removeButton.setVisible (!rows.isEmpty());
}

juce::FileSearchPath SearchPathSetting::ValueComponent::readSearchPath() const
{
    return PathForm::fromVar (searchPath.getValue());
}

void SearchPathSetting::ValueComponent::rebuildList()
{
    updateList();
    // JUCE calls resized by itself only when a component's size changes. Here the rows change
    // while the list keeps its size, so the layout is asked for directly.
    list.resized();
}

// --- SearchPathSetting
// ---------------------------------------------------------------------------------------

SearchPathSetting::SearchPathSetting (const juce::String& caption, const juce::String& dialogTitle)
    : SettingBase (caption), valueComponent (std::make_unique<ValueComponent> (dialogTitle))
{
}

SearchPathSetting::~SearchPathSetting() = default;

void SearchPathSetting::bindToValue (const juce::Value& value, std::function<void()> scanAction)
{
    auto& component = *valueComponent;
    component.searchPath.referTo (value);
    // Rows built earlier still refer to the value source that searchPath had before referTo, so
    // they must be built again after it.
    component.rebuildList();
    // The button keeps its own copy of the action until the next binding replaces it.
    component.scanButton.onClick = [action = std::move (scanAction)]
    {
        if (action)
            action();
    };
}

} // namespace ostrel::Vendrall::Features::Preferences
