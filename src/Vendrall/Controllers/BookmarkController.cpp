/*
 * Ties a list of bookmarks to the loop on screen. The selection is derived from the loop: a change
 * of zoomBounds arrives in propertyChanged(), findBookmarkMatchingLoop() searches the list, and a
 * different result first stores the bookmark being left, then replaces selectedBookmark, then
 * tells the listeners. Other document changes flow into the selected bookmark as they happen,
 * while loadBookmark() sends values the opposite way with isLoadingBookmark raised, so that the
 * two directions don't feed each other. The stored pointer may be stale, so code that needs the
 * selection reads it through getSelectedBookmark().
 */
#include "BookmarkController.h"

#include <Vendrall/Controllers/FocusController.h>

namespace ostrel::Vendrall
{

BookmarkController::BookmarkController (Application& app) : ControllerBase (app)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    auto& engine = file.getEngineState();
    auto& focus = engine.getFocus();

    // A setting kept per bookmark appears in several places that must agree: these listenTo()
    // calls, copyDocumentValuesInto(), the mirroring reached from propertyChanged() and, if a
    // recall should bring it back, restoreDocumentValuesFrom(). A property left out here doesn't
    // reach propertyChanged(), so the selected bookmark would keep its old value.
    listenTo (view.zoomBounds, view.selectedLoopBounds, view.loopViewContent, view.isFocusExpanded,
              view.zoomStepSize, view.spectrogramRange, view.areChordsVisible);
    listenTo (engine.pauseAfterLoop, engine.isMetronomeEnabled, engine.metronomeResolution,
              engine.numPrerollBars, engine.repeatPreroll, engine.tempo, engine.transpose, engine.octaveUp,
              engine.pluginState);
    listenTo (focus.state, focus.frequencyRange, focus.azimuthRange);

    file.addListener (this);
    // The selection must not outlive its bookmark, whoever removes it.
    file.getBookmarks().addListener (this);
}

BookmarkController::~BookmarkController()
{
    // The file and its bookmark list are told first, so neither can call back into a controller
    // whose members are already going.
    model->file.removeListener (this);
    model->file.getBookmarks().removeListener (this);
    listeners.clear();
    unlistenAll();
}

Model::Bookmark* BookmarkController::findBookmarkMatchingLoop() const
{
    const auto loop = model->file.getViewState().zoomBounds.get();
    const double start = loop.getStart();
    // Subtracted just as in addBookmark(), so a bookmark made from this loop matches it to the
    // last bit: 10 to 14 gives 4.0 on both sides. A NaN start equals no bookmark's start and ends
    // in null.
    const double length = loop.getEnd() - loop.getStart();

    // Exact comparison on purpose: a bookmark is the loop it was made from, not a loop close to it.
    for (auto* bookmark : model->file.getBookmarks())
        if (bookmark->timestamp.get().inSeconds() == start && bookmark->length.get().inSeconds() == length)
            return bookmark;

    return nullptr;
}

juce::String BookmarkController::loopBarName() const
{
    const auto& file = model->file;
    const auto loop = file.getViewState().zoomBounds.get();
    const auto& grid = model->file.getGrids().getGrid (
        Model::Grid::Resolution::bar, Model::Grid::Alignment::none, 0, 1, Model::Grid::TupletMode::straight);
    // The number carried by the grid's first bar. It is added to the zero-based indices below:
    // with 1 here index 4 is bar 5, with 0 it is bar 4.
    const int firstBarNumber = file.getAnalysis().beats.firstBarNumber.get();

    // A loop that starts a hair before a bar line still belongs to that bar.
    constexpr double startTolerance = 0.001;
    // Index of the last bar line strictly before the time, or 0 when there is none; it relies on
    // grid points in ascending time. Strictness keeps a loop's end out of the bar that begins
    // there. With bars every 2 s, a loop from 8 to 16 looks up 8.001 and finds index 4, then 16
    // and finds index 7 (the line at 14), which is "Bars 5 to 8" when numbering starts at 1.
    const auto lastBarStartBelow = [&grid] (double time)
    {
        int index = 0;
        for (int i = 0; i < grid.getNumPoints() && grid.getPoint (i).time < time; ++i)
            index = i;
        return index;
    };

    const int first = lastBarStartBelow (loop.getStart() + startTolerance) + firstBarNumber;
    const int last = lastBarStartBelow (loop.getEnd()) + firstBarNumber;
    if (first == last)
        return "Bar " + juce::String (first);
    return "Bars " + juce::String (first) + " to " + juce::String (last);
}

void BookmarkController::addBookmark()
{
    auto& list = model->file.getBookmarks();

    // Taken before the list changes, because removing the selected bookmark clears
    // selectedBookmark through bookmarkRemoved(), and selectAndNotify() could then no longer see
    // that the selection moved.
    auto* previous = getSelectedBookmark();

    if (auto* existing = findBookmarkMatchingLoop())
    {
        list.remove (existing);
        // Searched again, since a second bookmark with the same range may be next in line; without
        // one the selection becomes null.
        selectAndNotify (previous, findBookmarkMatchingLoop());
        return;
    }

    const auto barName = loopBarName();
    auto name = barName;
    // Numbering starts at 2 because the plain name counts as the first: "Bar 5", "Bar 5 (2)", "Bar
    // 5 (3)". The lowest free number is taken, so gaps left by removed bookmarks fill up again.
    for (int n = 2; isLabelTaken (name); ++n)
        name = barName + " (" + juce::String (n) + ")";

    const auto loop = model->file.getViewState().zoomBounds.get();
    auto* bookmark = list.addBookmark (loop.getStart(), loop.getEnd() - loop.getStart(), name);
    if (bookmark == nullptr)
        return;

    // Filled before the listeners hear of it, so they see the bookmark with its settings.
    copyDocumentValuesInto (*bookmark);
    selectAndNotify (previous, bookmark);
}

void BookmarkController::copyDocumentValuesInto (Model::Bookmark& bookmark)
{
    auto& view = model->file.getViewState();
    auto& engine = model->file.getEngineState();
    auto& focus = engine.getFocus();

    bookmark.selectedLoopBounds.set (view.selectedLoopBounds.get());
    bookmark.loopViewContent.set (view.loopViewContent.get());
    bookmark.isFocusExpanded.set (view.isFocusExpanded.get());
    bookmark.zoomStepSize.set (view.zoomStepSize.get());
    bookmark.spectrogramRange.set (view.spectrogramRange.get());
    bookmark.areChordsVisible.set (view.areChordsVisible.get());
    bookmark.pauseAfterLoop.set (engine.pauseAfterLoop.get());
    bookmark.isMetronomeEnabled.set (engine.isMetronomeEnabled.get());
    bookmark.metronomeResolution.set (engine.metronomeResolution.get());
    bookmark.numPrerollBars.set (engine.numPrerollBars.get());
    bookmark.repeatPreroll.set (engine.repeatPreroll.get());
    // The tempo is kept as a ratio to the analysed one, for instance 90 / 120 = 0.75; without an
    // analysed tempo the bookmark's own factor stays as it is.
    if (double factor = 1.0; getTempoFactor (factor))
        bookmark.tempoFactor.set (factor);
    bookmark.transpose.set (engine.transpose.get());
    bookmark.octaveUp.set (engine.octaveUp.get());
    bookmark.pluginState.set (engine.pluginState.get());
    bookmark.focusState.set (focus.state.get());
    bookmark.focusFrequencyRange.set (focus.frequencyRange.get());
    bookmark.focusAzimuthRange.set (focus.azimuthRange.get());
}

void BookmarkController::loadBookmark (Model::Bookmark& bookmark)
{
    // Must come before the values are set below, or the bookmark left behind would take over the
    // plug-in state of the one being loaded. When the bookmark being loaded is itself the selected
    // one and updating is on, it takes the document's plug-in state here, and the restore hands
    // the same state back.
    storeBookmarkState (getSelectedBookmark());

    auto& file = model->file;
    // A listener told of the store may have removed it.
    if (!file.getBookmarks().getObjects().contains (&bookmark))
        return;

    auto& view = file.getViewState();
    {
        // What is set below belongs to the bookmark already: nothing is mirrored back meanwhile.
        const juce::ScopedValueSetter<bool> loading (isLoadingBookmark, true);
        file.getEditState().isInNoteEditMode.set (false);

        const double start = bookmark.timestamp.get().inSeconds();
        const double length = bookmark.length.get().inSeconds();
        // A length that isn't positive gives an empty loop at the start: 14 with length -1 becomes
        // 14 to 14.
        view.zoomBounds.set ({start, length > 0.0 ? start + length : start});
        view.selectedLoopBounds.set (bookmark.selectedLoopBounds.get());

        if (model->settings.restoreAllParametersWhenLoadingBookmark.get())
            restoreDocumentValuesFrom (bookmark);

        // propertyChanged() was held off, so the selection is worked out here. It follows the loop
        // and not the argument: an earlier bookmark of equal range wins, and one with a negative
        // length matches nothing.
        selectedBookmark = findBookmarkMatchingLoop();
    }
    // Outside the scope, so changes a listener makes now are mirrored as usual. Sent even if the
    // selection is the same as before.
    notifySelectionChanged();
}

void BookmarkController::restoreDocumentValuesFrom (const Model::Bookmark& bookmark)
{
    auto& file = model->file;
    auto& view = file.getViewState();
    auto& engine = file.getEngineState();

    engine.pluginState.set (bookmark.pluginState.get());
    view.isFocusExpanded.set (bookmark.isFocusExpanded.get());
    view.zoomStepSize.set (bookmark.zoomStepSize.get());
    view.spectrogramRange.set (bookmark.spectrogramRange.get());
    view.areChordsVisible.set (bookmark.areChordsVisible.get());
    engine.pauseAfterLoop.set (bookmark.pauseAfterLoop.get());
    engine.isMetronomeEnabled.set (bookmark.isMetronomeEnabled.get());
    engine.metronomeResolution.set (bookmark.metronomeResolution.get());
    engine.numPrerollBars.set (bookmark.numPrerollBars.get());
    engine.repeatPreroll.set (bookmark.repeatPreroll.get());
    // Without an analysed tempo the factor has nothing to scale.
    const double analysed = file.getAnalysis().tempo.get().getBeatsPerMinute();
    // The inverse of getTempoFactor(): 120 analysed times 0.75 gives 90.
    if (analysed > 0.0)
        engine.tempo.set (Model::Tempo (analysed * bookmark.tempoFactor.get()));
    engine.transpose.set (bookmark.transpose.get());
    engine.octaveUp.set (bookmark.octaveUp.get());
    engine.getFocus().state.set (bookmark.focusState.get());

    // Last, once the transposition is in place, which the focus controller keeps the ranges under.
    auto* focus = application->getController<FocusController>();
    jassert (focus != nullptr); // the application creates it before this controller
    if (focus != nullptr)
        focus->setFocusRanges (bookmark.focusFrequencyRange.get(), bookmark.focusAzimuthRange.get());
}

bool BookmarkController::getTempoFactor (double& factor) const
{
    // Without an analysed tempo there is no ratio to keep.
    const double analysed = model->file.getAnalysis().tempo.get().getBeatsPerMinute();
    // Negated so that a NaN tempo is turned down along with zero and negative ones; factor is then
    // left untouched.
    if (!(analysed > 0.0))
        return false;
    factor = model->file.getEngineState().tempo.get().getBeatsPerMinute() / analysed;
    return true;
}

// The previous bookmark may already have left the list, so it is compared by address and not
// dereferenced.
void BookmarkController::selectAndNotify (Model::Bookmark* previous, Model::Bookmark* bookmark)
{
    selectedBookmark = bookmark;
    if (bookmark != previous)
        notifySelectionChanged();
}

Model::Bookmark* BookmarkController::getSelectedBookmark() const
{
    // contains() compares pointers without following them, so a bookmark that left the list
    // without a bookmarkRemoved() call, as after an undo, reads as null.
    if (selectedBookmark != nullptr && model->file.getBookmarks().getObjects().contains (selectedBookmark))
        return selectedBookmark;
    return nullptr;
}

bool BookmarkController::labelsEqual (const juce::String& a, const juce::String& b)
{
    return a == b;
}

bool BookmarkController::isLabelTaken (const juce::String& label) const
{
    for (auto* bookmark : model->file.getBookmarks())
        if (labelsEqual (bookmark->label.get(), label))
            return true;
    return false;
}

void BookmarkController::fileResetting()
{
    // Neither stores nor notifies: whoever asks after the reset gets the selection that fits the
    // loop and the list at this moment.
    selectedBookmark = findBookmarkMatchingLoop();
}

void BookmarkController::bookmarkRemoved (Model::Bookmark* bookmark)
{
    if (bookmark == selectedBookmark)
        selectedBookmark = nullptr;
}

void BookmarkController::propertyChanged (const ModelPropertySpec& spec)
{
    if (isLoadingBookmark)
        return;

    auto& view = model->file.getViewState();

    if (refersTo (spec, view.zoomBounds))
    {
        auto* matching = findBookmarkMatchingLoop();
        if (matching == getSelectedBookmark())
        {
            // Both may be null while selectedBookmark still holds a pointer that has left the
            // list; the assignment drops it.
            selectedBookmark = matching;
            return;
        }

        // The bookmark being left is stored while it is still the selection, though the loop has
        // already moved by now. In loadBookmark() the store happens before the move.
        storeBookmarkState (getSelectedBookmark());
        selectedBookmark = matching;
        notifySelectionChanged();
        return;
    }

    auto* selected = getSelectedBookmark();
    if (selected == nullptr)
        return;

    // Mirrored whatever the update setting says, unlike the values handled further down.
    if (refersTo (spec, view.selectedLoopBounds))
    {
        selected->selectedLoopBounds.set (view.selectedLoopBounds.get());
        return;
    }

    if (model->settings.updateAllParametersOfSelectedBookmark.get())
        copyIntoSelectedBookmark (spec, *selected);
}

void BookmarkController::copyIntoSelectedBookmark (const ModelPropertySpec& spec, Model::Bookmark& bookmark)
{
    auto& view = model->file.getViewState();
    auto& engine = model->file.getEngineState();
    auto& focus = engine.getFocus();

    if (refersTo (spec, view.loopViewContent))
        bookmark.loopViewContent.set (view.loopViewContent.get());
    else if (refersTo (spec, view.isFocusExpanded))
        bookmark.isFocusExpanded.set (view.isFocusExpanded.get());
    else if (refersTo (spec, view.zoomStepSize))
        bookmark.zoomStepSize.set (view.zoomStepSize.get());
    else if (refersTo (spec, view.spectrogramRange))
        bookmark.spectrogramRange.set (view.spectrogramRange.get());
    else if (refersTo (spec, view.areChordsVisible))
        bookmark.areChordsVisible.set (view.areChordsVisible.get());
    else if (refersTo (spec, engine.pauseAfterLoop))
        bookmark.pauseAfterLoop.set (engine.pauseAfterLoop.get());
    else if (refersTo (spec, engine.isMetronomeEnabled))
        bookmark.isMetronomeEnabled.set (engine.isMetronomeEnabled.get());
    else if (refersTo (spec, engine.metronomeResolution))
        bookmark.metronomeResolution.set (engine.metronomeResolution.get());
    else if (refersTo (spec, engine.numPrerollBars))
        bookmark.numPrerollBars.set (engine.numPrerollBars.get());
    else if (refersTo (spec, engine.repeatPreroll))
        bookmark.repeatPreroll.set (engine.repeatPreroll.get());
    else if (refersTo (spec, engine.tempo))
    {
        // Follows the playback tempo as a ratio, so 60 against an analysed 120 stores 0.5.
        if (double factor = 1.0; getTempoFactor (factor))
            bookmark.tempoFactor.set (factor);
    }
    else if (refersTo (spec, engine.transpose))
        bookmark.transpose.set (engine.transpose.get());
    else if (refersTo (spec, engine.octaveUp))
        bookmark.octaveUp.set (engine.octaveUp.get());
    else if (refersTo (spec, engine.pluginState))
        bookmark.pluginState.set (engine.pluginState.get());
    else if (refersTo (spec, focus.state))
        bookmark.focusState.set (focus.state.get());
    else if (refersTo (spec, focus.frequencyRange))
        bookmark.focusFrequencyRange.set (focus.frequencyRange.get());
    else if (refersTo (spec, focus.azimuthRange))
        bookmark.focusAzimuthRange.set (focus.azimuthRange.get());
}

void BookmarkController::storeBookmarkState (Model::Bookmark* bookmark)
{
    if (bookmark == nullptr || !model->settings.updateAllParametersOfSelectedBookmark.get())
        return;

    // The listeners go first, so that a plug-in state they write to the engine during the call is
    // the one copied below.
    listeners.call ([bookmark] (Listener& l) { l.aboutToStoreBookmark (*bookmark); });

    // A listener may have removed the bookmark meanwhile.
    if (model->file.getBookmarks().getObjects().contains (bookmark))
        bookmark->pluginState.set (model->file.getEngineState().pluginState.get());
}

void BookmarkController::notifySelectionChanged()
{
    auto* selected = getSelectedBookmark();
    listeners.call ([selected] (Listener& l) { l.selectedBookmarkChanged (selected); });
}

} // namespace ostrel::Vendrall
