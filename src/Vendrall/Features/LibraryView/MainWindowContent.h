#pragma once

#include "BottomBar.h"
#include "GroupedItemList.h"
#include "SearchField.h"

#include <Vendrall/Application/Application.h>
#include <model/ModelProperty.h>
#include <ui/async/CancellationToken.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    The library view's part of the main window: the search field at the top, the grouped list in a
    scrolling viewport and the bottom bar. The library-view feature gives it its implementation and puts
    it into the window when the view state asks for the library view.

    Message thread only.
*/
class MainWindowContent : public juce::Component
{
public:
    class Impl;

    static constexpr int searchFieldWidth = 300;
    static constexpr int searchRowHeight = 28;
    static constexpr int searchRowMargin = 20;
    static constexpr int bottomBarHeight = 64;

    MainWindowContent() = default;
    /** Deletes the implementation. */
    ~MainWindowContent() override;

    /** Takes the implementation over; set once by the feature. */
    void setImpl (std::unique_ptr<Impl> implementation);
    Impl* getImpl() const noexcept { return impl.get(); }

    void resized() override;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

/**
    What the content shows and does: it searches the library controller's own library whenever the
    library view is shown or the user asks, and empties the list when the view is left or the program
    quits. Only one search runs: a new one, leaving the view and quitting cancel the running one and wait
    until it has stopped posting items. Items it had posted before are dropped when they arrive (each
    search has a number of its own), so they never join the list of a later search.
*/
class MainWindowContent::Impl : public ModelPropertyListener, public Application::Listener
{
public:
    /** Without a clock the list reads the system's time. */
    Impl (MainWindowContent& content, Application& application, GroupedItemList::Clock clock = {});
    ~Impl() override;

    /** Cancels the running search, empties the list and searches again with the field's text. */
    void refresh();
    /** Cancels the running search and waits until it no longer posts items. */
    void cancelSearch();
    void layOut();

    /** Whether a search still holds its token: it may still post items. */
    bool isSearchPosting() const;
    /** Whether the last search started has delivered its end (or was cancelled). */
    bool isSearchFinished() const noexcept { return searchFinished; }

    void propertyChanged (const ModelPropertySpec& spec) override;
    void applicationQuitting() override;

    MainWindowContent& content;
    Application& application;
    SearchField searchField;
    juce::Viewport viewport{juce::String()};
    GroupedItemList list;
    BottomBar bottomBar;
    CancellationTokenSource searchTokens;

private:
    void onSearchRequested();

    /** Counts the searches started and cancelled; an item of an older one is dropped. */
    juce::uint64 searchGeneration = 0;
    bool searchFinished = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::LibraryView
