/*
 * Keeps the state of the view in two value trees: the document's, handed to ModelObject, and a
 * transient one made here. The tree a property is bound to in the constructor decides whether its
 * value belongs to the document. Loading and resetting touch both trees, because the two previews
 * in the transient one have to follow their saved sources. The selected library item sits outside
 * both trees and is announced through listeners.
 */
#include <Vendrall/Model/Analysis.h>
#include <Vendrall/Model/ViewState.h>

namespace ostrel::Vendrall::Model
{

// The properties need both trees at construction: tree comes from the base class, and
// transientTree is declared ahead of them in the class. Members are built in declaration order, so
// it has to stay there.
ViewState::ViewState (juce::ValueTree documentTree, juce::UndoManager* undo)
    : ModelObject (std::move (documentTree), undo), transientTree ("viewStateTransientValues"),
      loopViewContent (tree, "loopViewContent", undoManager),
      isOverviewExpanded (tree, "isOverviewExpanded", undoManager, false, true, {}),
      isFocusExpanded (tree, "isFocusExpanded", undoManager, true, true, {}),
      zoomBounds (tree, "zoomBounds", undoManager), zoomStepSize (tree, "zoomStepSize", undoManager),
      selectedLoopBounds (tree, "selectedLoopBounds", undoManager),
      spectrogramRange (tree, "spectrogramRange", undoManager),
      areChordsVisible (tree, "areChordsVisible", undoManager, true, true, {}),
      isInDetailedHelpMode (tree, "isInDetailedHelpMode", undoManager),
      isProjectSidebarShowing (tree, "isProjectSidebarShowing", undoManager, false, true, {}),
      isProjectSidebarEditPageShowing (tree, "isProjectSidebarEditPageShowing", undoManager, false, true, {}),
      mainWindowContent (transientTree, "mainWindowContent", undoManager),
      isAutoScrollingInPlayToEndMode (transientTree, "isAutoScrollingInPlayToEndMode", undoManager),
      zoomBoundsPreview (transientTree, "zoomBoundsPreview", undoManager),
      spectrogramRangePreview (transientTree, "spectrogramRangePreview", undoManager),
      isMainMenuShowing (transientTree, "isMainMenuShowing", undoManager),
      isMixerMenuShowing (transientTree, "isMixerMenuShowing", undoManager),
      isExportMenuShowing (transientTree, "isExportMenuShowing", undoManager),
      isInFullscreenMode (transientTree, "isInFullscreenMode", undoManager, false, true, {}),
      isZoomBoundsPreviewShowing (transientTree, "isZoomBoundsPreviewShowing", undoManager),
      helpMode (transientTree, "helpMode", undoManager),
      pauseAfterLoop (transientTree, "pauseAfterLoop", undoManager),
      isPauseAfterLoopEnabled (transientTree, "isPauseAfterLoopEnabled", undoManager),
      isPluginWindowShown (transientTree, "isPluginWindowShown", undoManager),
      pluginWindowShowsSettings (transientTree, "pluginWindowShowsSettings", undoManager)
{
}

// The item is stored before the listeners run, so one that calls getSelectedLibraryItem sees the
// new value. Setting the same item again notifies again.
void ViewState::setSelectedLibraryItem (const LibraryItem& item)
{
    selectedLibraryItem = item;
    listeners.call ([] (Listener& l) { l.selectedLibraryItemChanged(); });
}

// Passes the id on and leaves the selection alone, even if the deleted item is the selected one.
void ViewState::notifyLibraryItemDeleted (const juce::String& libraryId)
{
    listeners.call ([&libraryId] (Listener& l) { l.libraryItemDeleted (libraryId); });
}

void ViewState::reset()
{
    loopViewContent.writeToTree();
    isOverviewExpanded.writeToTree();
    isFocusExpanded.writeToTree();
    zoomBounds.writeToTree();
    zoomStepSize.writeToTree();
    spectrogramRange.writeToTree();
    areChordsVisible.writeToTree();
    zoomBoundsPreview.writeToTree();
    // Copied from the saved range, so spectrogramRange has to be written first.
    spectrogramRangePreview.set (spectrogramRange.get());
    selectedLoopBounds.writeToTree();
    isMainMenuShowing.writeToTree();
    isProjectSidebarShowing.writeToTree();
    isProjectSidebarEditPageShowing.writeToTree();
    isMixerMenuShowing.writeToTree();
    isExportMenuShowing.writeToTree();
    isZoomBoundsPreviewShowing.writeToTree();
    helpMode.writeToTree();
    isInDetailedHelpMode.writeToTree();
    // Assigned directly, so selectedLibraryItemChanged is not called on a reset.
    selectedLibraryItem = LibraryItem();
}

void ViewState::loadFromTree (const juce::ValueTree& loaded)
{
    // ValueTree compares by shared node, not by contents, so this skips the copy when the loaded
    // tree is the one already in use.
    if (loaded != tree)
    {
        copyPropertiesFrom (tree, loaded, undoManager);
    }

    // Done in either case: the previews live in the transient tree, so the copy above does not
    // reach them.
    zoomBoundsPreview.set (zoomBounds.get());
    spectrogramRangePreview.set (spectrogramRange.get());
}

} // namespace ostrel::Vendrall::Model
