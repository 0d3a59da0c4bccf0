#pragma once

#include "ChordBar.h"

#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/File.h>
#include <model/ModelProperty.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

class ChordBar;
class ChordBarTouchGestures;
class ChordLabel;
class ScrollingChords;

/**
    Marks the chord bar's label under the pointer, and shows the pointing cursor over the lane, while a
    tap on the lane would act: while the song plays or a chord is being edited. Listens to the chord
    layer's own mouse events (the bar and its labels take none) and to playback starting and stopping,
    so that the label under a resting pointer is marked when playback starts. At most one label is
    marked. Message thread only.
*/
class ChordBarHoverEffect : public juce::MouseListener, public Model::EngineState::Listener
{
public:
    ChordBarHoverEffect (Application& application, juce::Component& chordLayer, ChordBar& chordBar);
    ~ChordBarHoverEffect() override;

    /** Marks the label under the pointer when active and unmarks the previous one; sets the cursor. */
    void updateHover();

    bool isActive() const noexcept { return active; }
    ChordLabel* getHoveredLabel() const { return hoveredLabel.getComponent(); }

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;

private:
    void playingChanged (bool isPlaying) override;
    bool isPlayingOrEditing() const;

    Application& application;
    juce::Component& chordLayer;
    ChordBar& chordBar;
    juce::Component::SafePointer<ChordLabel> hoveredLabel;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordBarHoverEffect)
};

/**
    The loop view's chord lane. A thin component that hands every change of its size, visibility and
    place in the hierarchy to its Impl, which decides what the lane shows: nothing while it is not on
    screen, no song is analysed, chords are hidden or the beat-grid correction is on; else the scrolling
    chord strip while the song plays in a scrolling chord mode, and the chord bar otherwise. Message
    thread only.
*/
class ChordLayer : public juce::Component
{
public:
    explicit ChordLayer (Application& application);
    ~ChordLayer() override;

    /** The lane's height in the loop view: the chord bar's 44, or while the song plays in a scrolling
        chord mode the scrolling strip's own height. */
    int getPreferredHeight() const;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void resized() override;

    class Impl;
    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLayer)
};

/**
    Owns and coordinates everything in the lane: the chord bar, its gestures and hover effect, and the
    scrolling strip. Opens the chord editor over the main window when editing starts, pointing at the
    edited chord's label (or at the time of a new chord), and hides it when editing stops.
*/
class ChordLayer::Impl : public Model::File::Listener,
                         public Model::EngineState::Listener,
                         public ModelPropertyListener,
                         public ChordEditController::Listener
{
public:
    static constexpr int chordBarHeight = 44;

    Impl (ChordLayer& chordLayer, Application& application);
    ~Impl() override;

    /** Shows the strip the lane wants, at the lane's full width, or no child at all. */
    void update();
    void updateLayout() { update(); }

    int getPreferredHeight() const;

    /** Whether the scrolling strip is the wanted one: the song plays and the chord-bar mode scrolls. */
    bool wantsScrollingStrip() const;

    ChordBar& getChordBar() noexcept { return *chordBar; }
    ChordBarTouchGestures& getGestures() noexcept { return *gestures; }
    ChordBarHoverEffect& getHoverEffect() noexcept { return *hoverEffect; }
    ScrollingChords& getScrollingChords() noexcept { return *scrollingChords; }
    /** The editor last opened; empty before the first edit and once the editor has gone. */
    const OverlayPlacer::HideToken& getEditorToken() const noexcept { return editorToken; }

private:
    void fileResetting() override;
    void fileAnalysed() override;
    void playingChanged (bool isPlaying) override;
    void propertyChanged (const ModelPropertySpec& spec) override;
    void editingStarted() override;
    void editingStopped() override;

    void showEditor();
    void hideEditor();

    ChordLayer& chordLayer;
    Application& application;
    std::unique_ptr<ChordBar> chordBar;
    std::unique_ptr<ChordBarTouchGestures> gestures;
    std::unique_ptr<ChordBarHoverEffect> hoverEffect;
    std::unique_ptr<ScrollingChords> scrollingChords;
    OverlayPlacer::HideToken editorToken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
