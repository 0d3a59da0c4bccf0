#pragma once

#include <Vendrall/Model/LibraryItem.h>
#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

/** How the song is looked at. The song's part lives on the document's "VIEWSTATE" tree and is saved; the
    rest lives on a transient tree of its own that is never saved. */
class ViewState : public ModelObject
{
public:
    using LoopViewContent = Model::LoopViewContent;
    using ZoomStepSize = Model::ZoomStepSize;
    using MainWindowContent = Model::MainWindowContent;
    using HelpMode = Model::HelpMode;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void selectedLibraryItemChanged() {}
        virtual void libraryItemDeleted (const juce::String& libraryId) { juce::ignoreUnused (libraryId); }
    };

    ViewState (juce::ValueTree documentTree, juce::UndoManager* undo);

    void setSelectedLibraryItem (const LibraryItem& item);
    const LibraryItem& getSelectedLibraryItem() const noexcept { return selectedLibraryItem; }
    void notifyLibraryItemDeleted (const juce::String& libraryId);

    /** Back to the state of an empty document; the window, plug-in window and pause settings are kept. */
    void reset();

    /** Takes over a loaded view state (properties only), then sets the two previews from their sources. */
    void loadFromTree (const juce::ValueTree& loaded);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    const juce::ValueTree& getTransientTree() const noexcept { return transientTree; }

private:
    juce::ValueTree transientTree;

public:
    // Saved with the song.
    ModelProperty<LoopViewContent> loopViewContent;
    ModelProperty<bool> isOverviewExpanded;
    ModelProperty<bool> isFocusExpanded;
    ModelProperty<juce::Range<double>> zoomBounds;
    ModelProperty<ZoomStepSize> zoomStepSize;
    ModelProperty<Optional<juce::Range<juce::RelativeTime>>> selectedLoopBounds;
    ModelProperty<juce::Range<MusicTheory::Frequency>> spectrogramRange;
    ModelProperty<bool> areChordsVisible;
    ModelProperty<bool> isInDetailedHelpMode;
    ModelProperty<bool> isProjectSidebarShowing;
    ModelProperty<bool> isProjectSidebarEditPageShowing;

    // Transient.
    ModelProperty<MainWindowContent> mainWindowContent;
    ModelProperty<bool> isAutoScrollingInPlayToEndMode;
    ModelProperty<juce::Range<double>> zoomBoundsPreview;
    ModelProperty<juce::Range<MusicTheory::Frequency>> spectrogramRangePreview;
    ModelProperty<bool> isMainMenuShowing;
    ModelProperty<bool> isMixerMenuShowing;
    ModelProperty<bool> isExportMenuShowing;
    ModelProperty<bool> isInFullscreenMode;
    ModelProperty<bool> isZoomBoundsPreviewShowing;
    ModelProperty<HelpMode> helpMode;
    ModelProperty<juce::RelativeTime> pauseAfterLoop;
    ModelProperty<bool> isPauseAfterLoopEnabled;
    ModelProperty<bool> isPluginWindowShown;
    ModelProperty<bool> pluginWindowShowsSettings;

private:
    LibraryItem selectedLibraryItem;
    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
