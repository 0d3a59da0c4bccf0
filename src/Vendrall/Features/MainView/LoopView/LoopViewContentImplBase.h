#pragma once

#include <Vendrall/Features/MainView/BeatMarks.h>
#include <Vendrall/Features/MainView/ChordLane/ChordLayer.h>
#include "NavigationButtonsLayer.h"
#include "PlayCursorLayer.h"
#include <Vendrall/Features/MainView/LoopMarkers/TemporaryLoopMarkers.h>

#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Model/Settings.h>
#include <model/ModelProperty.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

class Application;

/**
    The common base of the implementations of the loop view's detail contents (the zoomed waveform, kind
    1, and the piano roll, kind 2). It owns the layers both show around their own views: the bar-number
    strip, the beat grid, the chord lane, the play cursor, the navigation buttons, the temporary loop
    markers and two tooltip areas. They are children of the content (the owner) exactly while the
    content is the loop view's selected one and an analysed song is loaded, stacked in a fixed order
    around the derived content's own components (getLayerComponents); layoutLayers places them all.

    A derived implementation creates the temporary loop markers and registers its zoomable view as the
    drag-offset source in its constructor, and calls layoutLayers from its owner's resized. Message
    thread only.
*/
class LoopViewContentImplBase : public ModelPropertyListener,
                                public Model::File::Listener,
                                public Model::EngineState::Listener,
                                public Model::Settings::Listener,
                                public TouchGestures::ComponentWithAnimatableDragOffset::Listener
{
public:
    /** The derived content's own components, by their place among the layers; null entries are skipped. */
    struct Layers
    {
        std::vector<juce::Component*> underBeatMarks;
        std::vector<juce::Component*> underChords;
        std::vector<juce::Component*> overNavigation;
    };

    /** Height of the bar-number strip, and of the temporary loop markers' strip that also sets where the
        beat grid and (outside the scrolling modes) the chord lane begin. */
    static constexpr int barNumbersHeight = 22;
    static constexpr int markersHeight = 18;
    /** The chord-bar tooltip covers the labels, not the bar's lower margin. */
    static constexpr int chordTooltipHeight = 32;
    static constexpr int scrollingChordsHeight = 52;
    static constexpr int largeScrollingChordsHeight = 68;

    LoopViewContentImplBase (juce::Component& owner, Application& application, int contentKind);
    ~LoopViewContentImplBase() override;

    /** Stacks the layers into the owner, or removes all of the owner's children while this is not the
        selected content or no analysed song is loaded. */
    void rebuildLayers();

    /** Places every layer for the content's area (in the owner's coordinates). */
    void layoutLayers (juce::Rectangle<int> area);

    /** The chord-bar mode while playing with chords shown outside note-edit and correction mode, else 0. */
    int getEffectiveChordBarMode() const;

    /** Replaces the detail content (deleting an owned previous one that differs) and puts the new one on
        top of the owner's children. */
    void setContent (juce::Component* component, bool takeOwnership);
    juce::Component* getContent() const noexcept { return extraContent; }

    /** Both beat-mark layers show this grid. */
    void setBeatMarksGrid (int resolution, int tupletMode);

    /** Follows this view's drags instead of the previous one's. */
    void setDragOffsetComponent (TouchGestures::ComponentWithAnimatableDragOffset& source);

    /** New temporary loop markers over the zoomable view, replacing the previous ones; they join the owner
        at the next rebuild. */
    void createTemporaryLoopMarkers (juce::Component& view);

    int getContentKind() const noexcept { return contentKind; }
    Features::MainView::BeatMarks& getBarNumberMarks() noexcept { return barNumberMarks; }
    Features::MainView::BeatMarks& getBeatGridMarks() noexcept { return beatGridMarks; }
    Features::MainView::TemporaryLoopMarkers* getTemporaryLoopMarkers() const noexcept
    {
        return temporaryLoopMarkers.get();
    }
    Features::MainView::ChordLayer& getChordLayer() noexcept { return chordLayer; }
    Features::MainView::PlayCursorLayer& getPlayCursorLayer() noexcept { return playCursorLayer; }
    Features::MainView::NavigationButtonsLayer& getNavigationButtons() noexcept { return navigationButtons; }
    juce::Component& getBarNumbersTooltipArea() noexcept { return barNumbersTooltipArea; }
    juce::Component& getChordBarTooltipArea() noexcept { return chordBarTooltipArea; }

protected:
    void propertyChanged (const ModelPropertySpec& spec) override;

    /** The derived content's own components and where they go among the layers. */
    virtual Layers getLayerComponents() = 0;
    /** After every complete stacking of the layers. */
    virtual void layersAdded() {}

    /** The followed view's drag offset started or was reset; a derived content adds its own reactions. */
    void dragStarted() override;
    void dragReset() override;

    juce::Component& owner;
    Application& application;

private:
    void fileAnalysed() override;
    void playingChanged (bool isPlaying) override;
    void settingsChanged (const ModelPropertySpec& spec) override;

    void updateNavigationButtonsVisibility();
    void updateNoteEditVisibility();

    /** Deletes an owned detail content; leaves a borrowed one alone. */
    void releaseContent();

    /**
        The temporary loop markers refer to the derived content's view, which dies before this base: when
        the view goes first, the markers go with it, before they could reach the dead view.
    */
    struct MarkersViewWatcher : juce::ComponentListener
    {
        explicit MarkersViewWatcher (LoopViewContentImplBase& base) : base (base) {}
        ~MarkersViewWatcher() override { watch (nullptr); }
        void watch (juce::Component* view);
        void componentBeingDeleted (juce::Component& component) override;

        LoopViewContentImplBase& base;
        juce::Component::SafePointer<juce::Component> watched;
    };

    const int contentKind;
    Features::MainView::BeatMarks barNumberMarks;
    std::unique_ptr<Features::MainView::TemporaryLoopMarkers> temporaryLoopMarkers;
    MarkersViewWatcher markersViewWatcher{*this};
    Features::MainView::BeatMarks beatGridMarks;
    Features::MainView::ChordLayer chordLayer;
    Features::MainView::PlayCursorLayer playCursorLayer;
    Features::MainView::NavigationButtonsLayer navigationButtons;
    juce::Component* extraContent = nullptr;
    bool extraContentOwned = false;
    juce::Component barNumbersTooltipArea;
    juce::Component chordBarTooltipArea;
    // A safe pointer: the source is a view of the derived content, gone before this base is destroyed.
    juce::Component::SafePointer<TouchGestures::ComponentWithAnimatableDragOffset> dragOffsetSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopViewContentImplBase)
};

} // namespace ostrel::Vendrall
