/*
 * Turns a change of the view state, or a request from the search field, into a library search
 * whose items land in the grouped list. Both ways lead through refresh(), which stops the previous
 * search, empties the list, picks the grouping and starts again. The search answers through
 * callbacks that compare a generation number before they touch anything, and cancelSearch() moves
 * that number on. The outer component only owns the implementation and passes its size changes on.
 */
#include "MainWindowContent.h"

#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Library/Database/SearchText.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::LibraryView
{

MainWindowContent::~MainWindowContent()
{
    // Deleted here, while this component is still whole, because the implementation's children sit
    // in it.
    impl = nullptr;
}

void MainWindowContent::setImpl (std::unique_ptr<Impl> implementation)
{
    jassert (impl == nullptr);
    impl = std::move (implementation);
    // The component may have had its size before the implementation came; without this call the
    // children would stay unplaced until the next resize.
    resized();
}

void MainWindowContent::resized()
{
    if (impl != nullptr)
        impl->layOut();
}

MainWindowContent::Impl::Impl (MainWindowContent& contentIn, Application& app, GroupedItemList::Clock clock)
    : content (contentIn), application (app), list (app, std::move (clock)), bottomBar (app)
{
    // False leaves the list with this object: it is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    content.addAndMakeVisible (searchField);
    content.addAndMakeVisible (viewport);
    content.addAndMakeVisible (bottomBar);

    application.addListener (this);
    searchField.onSearch = [this] { onSearchRequested(); };
    listenTo (application.getModel().file.getViewState().mainWindowContent);
}

MainWindowContent::Impl::~Impl()
{
    // Both registrations end first, so no notification can start a new search during the teardown.
    unlistenAll();
    application.removeListener (this);
    // The running search may still use the list's callbacks: it stops before the list goes.
    cancelSearch();
    // The list is declared after the viewport and so is destroyed before it; the viewport lets go
    // of it here.
    viewport.setViewedComponent (nullptr, false);
}

void MainWindowContent::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& shown = application.getModel().file.getViewState().mainWindowContent;
    // Tree and property must both match; a change of another property, or of the same property in
    // another tree, is ignored.
    if (!(spec.tree == shown.tree && spec.property == shown.property))
        return;
    if (shown.get() == Model::MainWindowContent::libraryView)
    {
        refresh();
        return;
    }
    cancelSearch();
    list.clear();
}

void MainWindowContent::Impl::applicationQuitting()
{
    cancelSearch();
}

void MainWindowContent::Impl::onSearchRequested()
{
    // Only a search asked for in the field resets the selected item; showing the view again goes
    // straight to refresh() and leaves it alone.
    application.getModel().file.getViewState().setSelectedLibraryItem (LibraryItem());
    refresh();
}

void MainWindowContent::Impl::refresh()
{
    // Must come before the generation is read below, since it raises the number: after a search
    // with 4, the new one might run with 5 and leftovers carrying 4 are dropped.
    cancelSearch();
    list.clear();

    const auto text = searchField.getText();
    list.setGroupingMode (text.isNotEmpty() ? GroupedItemList::bySearchMatch : GroupedItemList::byLastOpened);

    auto* library = application.getController<LibraryController>();
    // Without a controller the list stays empty and the search counts as finished, as
    // cancelSearch() left it.
    if (library == nullptr)
        return;

    const auto generation = searchGeneration;
    // Callbacks can arrive after this object is gone; the weak reference is then null and they do
    // nothing.
    juce::WeakReference<Impl> self (this);
    searchFinished = false;
    library->getInternalLibrary().search (
        splitSearchText (text), searchTokens.createToken(),
        [self, generation] (LibraryItem item)
        {
            // An item the search had posted before it was cancelled belongs to no list any more.
            if (self != nullptr && self->searchGeneration == generation)
                self->list.addItem (item);
        },
        [self, generation]
        {
            // A late end of an older search must not mark the current one as finished.
            if (self != nullptr && self->searchGeneration == generation)
                self->searchFinished = true;
        });
}

void MainWindowContent::Impl::cancelSearch()
{
    searchTokens.cancel();
    // The library's search looks at its token between rows and posts its items without waiting for them.
    searchTokens.waitForAllTokens();
    searchTokens.reset();
    ++searchGeneration;
    // The cancelled search's own end no longer passes the generation test, so the flag is set
    // here.
    searchFinished = true;
}

bool MainWindowContent::Impl::isSearchPosting() const
{
    return !searchTokens.areAllTokensReleased();
}

void MainWindowContent::Impl::layOut()
{
    // The equal spacers centre the field: 700 pixels of width leave 200 on each side of its 300.
    // The outer boxes refer to the inner ones, so all three must live until performLayout().
    juce::FlexBox searchRow;
    searchRow.flexDirection = juce::FlexBox::Direction::row;
    searchRow.items.add (juce::FlexItem().withFlex (1.0f));
    searchRow.items.add (juce::FlexItem (searchField).withWidth (static_cast<float> (searchFieldWidth)));
    searchRow.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (searchRow)
                          .withHeight (static_cast<float> (searchRowHeight))
                          .withMargin (juce::FlexItem::Margin (static_cast<float> (searchRowMargin), 0,
                                                               static_cast<float> (searchRowMargin), 0)));
    column.items.add (juce::FlexItem (viewport).withFlex (1.0f));

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (juce::FlexItem (column).withFlex (1.0f));
    outer.items.add (juce::FlexItem (bottomBar).withHeight (static_cast<float> (bottomBarHeight)));
    // For a height of 600 the bottom bar takes 64 and the search row 28 plus two margins of 20,
    // which leaves 468 for the viewport.
    outer.performLayout (juce::Rectangle<int> (0, 0, content.getWidth(), content.getHeight()));

    // Comes after the layout because it reads the viewport's new width. The floor of 0 covers a
    // window narrower than the scroll bar, and the list keeps its height.
    list.setSize (std::max (viewport.getMaximumVisibleWidth() - viewport.getScrollBarThickness(), 0),
                  list.getHeight());
}

} // namespace ostrel::Vendrall::Features::LibraryView
