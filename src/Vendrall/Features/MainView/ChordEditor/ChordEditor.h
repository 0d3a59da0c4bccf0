#pragma once

#include "ChordEditField.h"
#include "ChordSelector.h"
#include "MoreComboBox.h"

#include <Vendrall/Appearance/IconButton.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

/** The editor's Create button: a flat text button in the panel's darkened colour. */
class CreateButton : public juce::TextButton
{
public:
    CreateButton();
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
};

/** The editor's Close button: the cross on a transparent ground that shows a faint veil while hovered. */
class CloseButton : public Appearance::IconButton
{
public:
    CloseButton();
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
};

/**
    The floating panel with which the user changes one chord (edit mode: chord button, Undo,
    Prelisten, change-scope box, Close) or creates one at a time position (create mode: chord button,
    Prelisten, Create, Close). It sits just above the edited chord with a small pointer towards it. All
    decisions are the chord-edit controller's: the panel shows its state, binds the scope box and
    Prelisten to its values and forwards clicks. Destroying the panel ends the edit.

    Message thread only.
*/
class Editor : public juce::Component,
               public ChordEditController::Listener,
               public juce::Button::Listener,
               public juce::Value::Listener
{
public:
    /** What the chord lane tells the editor, in screen coordinates. */
    struct Anchor
    {
        /** The edited chord's label, or a zero-width rectangle at a new chord's time; may be empty (then
            the panel sits at the pass-through area's left edge, without pointer). */
        std::function<juce::Rectangle<int>()> getAnchorBounds;
        /** The chord strip's area that shows chords: clicks there reach the strip. */
        std::function<juce::Rectangle<int>()> getPassThroughArea;
    };

    static constexpr int panelHeight = 40;
    static constexpr int editModeWidth = 451;
    static constexpr int createModeWidth = 340;
    /** The panel's room for its shadow and pointer on every side. */
    static constexpr int margin = 5;
    /** Between the anchor's top and the panel's bottom. */
    static constexpr int gapAboveAnchor = 10;
    /** The main window's content area less this on the right holds the panel. */
    static constexpr int rightEdgeReserve = 10;
    static constexpr int chordButtonWidth = 178;

    Editor (Application& application, const Anchor& anchor);
    ~Editor() override;

    /** The panel's rectangle in screen coordinates, without its margin. */
    juce::Rectangle<int> getPlacement (bool createMode) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void valueChanged (juce::Value& value) override;
    void selectionChanged() override;
    void updateUndoButton();

    const std::function<juce::Rectangle<int>()>& getPassThroughAreaFunction() const noexcept
    {
        return getPassThroughArea;
    }
    bool isInCreateMode() const noexcept { return createMode; }

    ChordSelector& getChordSelector() noexcept { return chordSelector; }
    ChordSelectorButton& getChordButton() noexcept { return chordButton; }
    juce::Button& getUndoButton() noexcept { return undoButton; }
    juce::Button& getPrelistenButton() noexcept { return prelistenButton; }
    CreateButton& getCreateButton() noexcept { return createButton; }
    MoreComboBox& getScopeBox() noexcept { return scopeBox; }
    CloseButton& getCloseButton() noexcept { return closeButton; }

private:
    ChordEditController& controller() const;

    std::function<juce::Rectangle<int>()> getAnchorBounds;
    std::function<juce::Rectangle<int>()> getPassThroughArea;
    AsyncUpdaterFunction undoButtonUpdater;
    Application& application;
    juce::Value scopeValue;
    std::optional<MusicTheory::Chord> openedChord;
    juce::DropShadowEffect shadow;
    ChordSelectorButton chordButton;
    ChordSelector chordSelector;
    Appearance::RightBarIconButton undoButton;
    Appearance::RightBarIconButton prelistenButton;
    CreateButton createButton;
    MoreComboBox scopeBox;
    CloseButton closeButton;
    ColoredBox separator1, separator2;
    bool createMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

/**
    Covers the main window while a chord is edited: the panel and, below it, the chord selector. Input
    in the pass-through area (the chord strip) passes to the strip unless the open selector is there;
    a click anywhere else outside panel and selector ends editing.
*/
class Overlay : public juce::Component
{
public:
    Overlay (Application& application, const Editor::Anchor& anchor);
    ~Overlay() override;

    void resized() override;
    bool hitTest (int x, int y) override;
    void mouseUp (const juce::MouseEvent& event) override;

    Editor& getEditor() noexcept { return *editor; }

private:
    Application& application;
    std::unique_ptr<Editor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Overlay)
};

/**
    Shows a new editor overlay over the whole main window (input passes through the container, the
    overlay's hit test decides), registers it with the window's open overlays and returns its hide
    token; empty when there is no window to show it over.
*/
OverlayPlacer::HideToken showOverlay (Application& application, const Editor::Anchor& anchor);

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor

namespace ostrel::Vendrall::Features::MainView
{

/** The chord layer's name for ChordEditor::showOverlay. */
inline OverlayPlacer::HideToken showChordEditorOverlay (Application& application,
                                                        const ChordEditor::Editor::Anchor& anchor)
{
    return ChordEditor::showOverlay (application, anchor);
}

} // namespace ostrel::Vendrall::Features::MainView
