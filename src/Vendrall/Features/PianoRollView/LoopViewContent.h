#pragma once

#include "EditToolbar.h"
#include "Keyboard.h"
#include "NotesLayer.h"
#include "PianoRollTouchGestures.h"
#include "PitchLinesLayer.h"
#include "ZoomBoundsSpectrogramView.h"

#include <Vendrall/Features/MainView/LoopView/LoopViewContentImplBase.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The piano roll as the loop view's content (kind 2): the pitch lanes and the spectrogram (with the notes
    inside it) under the common loop-view layers, the keyboard at the left edge over the chord lane, and in
    note-edit mode the edit toolbar along the bottom, which the rest of the content makes room for. Holding
    Ctrl shows the zoom cursor over the spectrogram and lets clicks pass the chord labels. Message thread
    only.
*/
class LoopViewContent : public juce::Component
{
public:
    class Impl;

    static constexpr int keyboardWidth = 61;
    static constexpr int toolbarHeight = 68;
    /** The content area reaches this far under the keyboard's right edge. */
    static constexpr int contentOverlap = 2;
    /** The spectrogram starts below the temporary loop markers' strip. */
    static constexpr int viewTop = LoopViewContentImplBase::markersHeight;
    /** The zoom cursor's size. */
    static constexpr int zoomCursorSize = 34;

    explicit LoopViewContent (Application& application);
    ~LoopViewContent() override;

    void resized() override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;

    /** Another component on top of the content; nothing in the program uses it. */
    void setContent (juce::Component* component, bool takeOwnership);

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopViewContent)
};

class LoopViewContent::Impl final : public LoopViewContentImplBase
{
public:
    Impl (LoopViewContent& owner, Application& application);
    ~Impl() override;

    void layOut();
    void setZoomModifier (bool ctrlHeld);

    Keyboard& getKeyboard() noexcept { return keyboard; }
    EditToolbar& getEditToolbar() noexcept { return editToolbar; }
    ZoomBoundsSpectrogramView& getSpectrogramView() noexcept { return spectrogramView; }
    PitchLinesLayer& getPitchLines() noexcept { return pitchLines; }
    NotesLayer& getNotesLayer() noexcept { return notesLayer; }
    PianoRollTouchGestures& getGestures() noexcept { return gestures; }
    const juce::MouseCursor& getZoomCursor() const noexcept { return zoomCursor; }

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    Layers getLayerComponents() override;
    void layersAdded() override;
    void dragStarted() override;
    void dragReset() override;

    bool isInNoteEditMode() const;
    void updateNoteEditControls();
    void updateBeatGrids();

    LoopViewContent& owner;
    Keyboard keyboard;
    EditToolbar editToolbar;
    ZoomBoundsSpectrogramView spectrogramView;
    PitchLinesLayer pitchLines;
    NotesLayer notesLayer;
    PianoRollTouchGestures gestures;
    juce::MouseCursor zoomCursor;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
