/*
 * Decides which chord strip the lane shows, highlights the label under the mouse and opens or
 * closes the chord editor. Layer callbacks, file events, playback changes and watched properties
 * all lead to Impl::update, which works out the lane's child from current state instead of
 * tracking what changed. Impl owns both strips, so taking one off the lane detaches it without
 * deleting it. Editing events take a separate path that hands the overlay functions for finding
 * its position later, when the lane may be gone.
 */
#include "ChordLayer.h"

#include "ChordBar.h"
#include "ChordBarTouchGestures.h"
#include <Vendrall/Features/MainView/ChordEditor/ChordEditor.h>
#include "ScrollingChords.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
bool songIsPlaying (Application& application)
{
    return application.getModel().file.getEngineState().isPlaying();
}

// Having no edit controller counts as not editing.
bool chordIsBeingEdited (Application& application)
{
    const auto* controller = application.getController<ChordEditController>();
    return controller != nullptr && controller->isEditing();
}
} // namespace

//==============================================================================
ChordBarHoverEffect::ChordBarHoverEffect (Application& applicationToUse, juce::Component& chordLayerToUse,
                                          ChordBar& chordBarToUse)
    : application (applicationToUse), chordLayer (chordLayerToUse), chordBar (chordBarToUse)
{
    // With false, events of the layer's children are not reported here; isMouseOver (false) in
    // updateHover likewise counts the layer alone.
    chordLayer.addMouseListener (this, false);
    application.getModel().file.getEngineState().addListener (this);
}

ChordBarHoverEffect::~ChordBarHoverEffect()
{
    chordLayer.removeMouseListener (this);
    application.getModel().file.getEngineState().removeListener (this);
}

bool ChordBarHoverEffect::isPlayingOrEditing() const
{
    return songIsPlaying (application) || chordIsBeingEdited (application);
}

// Reads the mouse position from the desktop because a playback change calls this without a mouse
// event. Nothing is touched while the same label stays hovered. Otherwise the old label is cleared
// before the new one is marked, so moving from label A to B leaves only B highlighted, and moving
// to a gap leaves none.
void ChordBarHoverEffect::updateHover()
{
    const auto screenPoint = juce::Desktop::getMousePosition();
    auto* labelUnderMouse = chordBar.getLabelAt (chordBar.getLocalPoint (nullptr, screenPoint));
    const bool nowActive = isPlayingOrEditing() && chordLayer.isMouseOver (false);

    if (!(nowActive && labelUnderMouse == hoveredLabel.getComponent()))
    {
        if (auto* previous = hoveredLabel.getComponent())
        {
            previous->setHovered (false);
            previous->repaint();
        }
        hoveredLabel = nullptr;

        if (nowActive && labelUnderMouse != nullptr)
        {
            labelUnderMouse->setHovered (true);
            labelUnderMouse->repaint();
            hoveredLabel = labelUnderMouse;
        }
    }

    // The cursor is set only when the active state flips, not on each mouse move.
    if (nowActive != active)
    {
        chordLayer.setMouseCursor (nowActive ? Appearance::getPointCursor() : juce::MouseCursor());
        active = nowActive;
    }
}

void ChordBarHoverEffect::mouseEnter (const juce::MouseEvent&)
{
    updateHover();
}

void ChordBarHoverEffect::mouseExit (const juce::MouseEvent&)
{
    updateHover();
}

void ChordBarHoverEffect::mouseMove (const juce::MouseEvent&)
{
    if (isPlayingOrEditing())
        updateHover();
}

void ChordBarHoverEffect::playingChanged (bool)
{
    updateHover();
}

//==============================================================================
ChordLayer::ChordLayer (Application& application) : impl (std::make_unique<Impl> (*this, application)) {}

ChordLayer::~ChordLayer()
{
    // The strips go while the layer is still whole; the reset leaves the pointer null first, so the
    // hierarchy callbacks that their removal may cause find nothing to update.
    impl.reset();
}

int ChordLayer::getPreferredHeight() const
{
    return impl->getPreferredHeight();
}

// This and the two callbacks below can run while impl is null: before the constructor has stored
// it, or during its reset in the destructor.
void ChordLayer::visibilityChanged()
{
    if (impl != nullptr)
        impl->update();
}

void ChordLayer::parentHierarchyChanged()
{
    if (impl != nullptr)
        impl->update();
}

void ChordLayer::resized()
{
    if (impl != nullptr)
        impl->update();
}

//==============================================================================
ChordLayer::Impl::Impl (ChordLayer& chordLayerToUse, Application& applicationToUse)
    : chordLayer (chordLayerToUse), application (applicationToUse)
{
    // The bar comes first because the gestures and the hover effect are given references to it.
    // Listeners are added after all four parts exist, since a callback runs update, which uses
    // both strips.
    chordBar = std::make_unique<ChordBar> (application);
    gestures = std::make_unique<ChordBarTouchGestures> (application, chordLayer, *chordBar);
    hoverEffect = std::make_unique<ChordBarHoverEffect> (application, chordLayer, *chordBar);
    scrollingChords = std::make_unique<ScrollingChords> (application);

    auto& model = application.getModel();
    model.file.addListener (this);
    model.file.getEngineState().addListener (this);
    listenTo (model.file.getViewState().areChordsVisible, model.file.getEditState().isInCorrectionMode,
              model.settings.chordBarMode);

    if (auto* controller = application.getController<ChordEditController>())
        controller->addListener (this);
}

ChordLayer::Impl::~Impl()
{
    if (auto* controller = application.getController<ChordEditController>())
        controller->removeListener (this);

    auto& model = application.getModel();
    model.file.removeListener (this);
    model.file.getEngineState().removeListener (this);
    // The members go in reverse: the editor handle (the editor itself stays until editing ends), the
    // scrolling strip, the hover effect, the gestures and last the chord bar they all refer to.
}

// Both conditions are needed: with playback stopped the chord bar shows in any mode. showEditor
// repeats this test in getPassThroughArea, so change the two together.
bool ChordLayer::Impl::wantsScrollingStrip() const
{
    return songIsPlaying (application) &&
           application.getModel().settings.chordBarMode.get() != Model::ChordBarMode::normal;
}

int ChordLayer::Impl::getPreferredHeight() const
{
    return wantsScrollingStrip() ? scrollingChords->getPreferredHeight() : chordBarHeight;
}

void ChordLayer::Impl::update()
{
    // A lane that is not on screen keeps no children, so a hidden loop view costs no label layout.
    if (!chordLayer.isShowing())
    {
        chordLayer.removeAllChildren();
        return;
    }

    auto& file = application.getModel().file;
    if (!file.isAnalysed() || !file.getViewState().areChordsVisible.get() ||
        file.getEditState().isInCorrectionMode.get())
    {
        chordLayer.removeAllChildren();
        return;
    }

    const bool scrolling = wantsScrollingStrip();
    juce::Component& wanted = scrolling ? static_cast<juce::Component&> (*scrollingChords) : *chordBar;
    juce::Component& unwanted = scrolling ? static_cast<juce::Component&> (*chordBar) : *scrollingChords;

    // Removing a strip that is not a child does nothing, so update can run repeatedly in the same
    // state.
    chordLayer.removeChildComponent (&unwanted);
    chordLayer.addAndMakeVisible (wanted);

    const int height = scrolling ? juce::jmax (scrollingChords->getPreferredHeight(), 0) : chordBarHeight;
    wanted.setBounds (0, 0, chordLayer.getWidth(), height);

    // Labels are updated last, when the bar already has its parent and its new width.
    if (!scrolling)
        chordBar->updateLabels();
}

void ChordLayer::Impl::fileResetting()
{
    update();
}

void ChordLayer::Impl::fileAnalysed()
{
    update();
}

void ChordLayer::Impl::playingChanged (bool)
{
    update();
}

// Which property changed does not matter, as update reads all of them again.
void ChordLayer::Impl::propertyChanged (const ModelPropertySpec&)
{
    update();
}

void ChordLayer::Impl::editingStarted()
{
    showEditor();
}

void ChordLayer::Impl::editingStopped()
{
    hideEditor();
}

void ChordLayer::Impl::showEditor()
{
    if (!chordLayer.isShowing())
        return;

    auto* controller = application.getController<ChordEditController>();
    if (controller == nullptr)
        return;

    // The functions run whenever the overlay places itself, possibly after the lane, its bar or the
    // edited label have gone: each reads them only through safe pointers.
    juce::Component::SafePointer<juce::Component> layer (&chordLayer);
    juce::Component::SafePointer<ChordBar> bar (chordBar.get());
    juce::Component::SafePointer<ScrollingChords> strip (scrollingChords.get());

    ChordEditor::Editor::Anchor anchor;

    if (auto* chord = controller->getEditedChord())
    {
        if (auto* label = chordBar->getLabelForChord (chord))
        {
            if (chordBar->getSelectedLabel() != label)
                chordBar->setSelectedLabel (label);

            juce::Component::SafePointer<ChordLabel> edited (label);
            // Once the label is gone (the chord removed or the song closed while the editor is open) the
            // editor keeps pointing where the label last was.
            auto last = std::make_shared<juce::Rectangle<int>>();
            // The rectangle is shared through a pointer so that copies of this function see the
            // same last position, and so that a non-mutable lambda can write to it.
            anchor.getAnchorBounds = [layer, edited, last]
            {
                if (layer == nullptr || edited == nullptr)
                    return *last;

                // The label's own x is added to the lane's screen x, which works because update
                // puts the bar at 0, 0. With the lane at 200 and the label at 50, the anchor
                // starts at 250. The top counts from the lane's parent, or from the lane if it has
                // none.
                const auto* parent = layer->getParentComponent();
                const int top = (parent != nullptr ? parent : layer.getComponent())->getScreenY();
                *last = {layer->getScreenX() + edited->getX(), top + edited->getY(), edited->getWidth(),
                         edited->getHeight()};
                return *last;
            };
            // Called once now to fill last while the label surely exists; otherwise a label
            // deleted before the first placement would leave an empty rectangle.
            anchor.getAnchorBounds();
        }
    }
    else if (const auto time = controller->getEditTime())
    {
        auto last = std::make_shared<juce::Rectangle<int>>();
        // A time without a chord has no label, so the anchor is a point of zero size on the bar's
        // top edge. It is worked out on each call: a bar at screen x 100 and a time at 40.6 give
        // 141.
        anchor.getAnchorBounds = [bar, time = *time, last]
        {
            if (bar == nullptr)
                return *last;

            const auto screen = bar->getScreenPosition();
            *last = {screen.x + juce::roundToInt (bar->getXForTime (time)), screen.y, 0, 0};
            return *last;
        };
    }

    auto& app = application;
    // Takes the application through a local reference, since using the member would capture this,
    // and Impl may be gone when the function runs. The strip is chosen at call time, so starting
    // or stopping playback with the editor open moves the area to the strip then in use. A deleted
    // strip gives an empty area.
    anchor.getPassThroughArea = [&app, bar, strip]() -> juce::Rectangle<int>
    {
        const bool scrolling =
            songIsPlaying (app) && app.getModel().settings.chordBarMode.get() != Model::ChordBarMode::normal;
        juce::Component* wanted = scrolling ? static_cast<juce::Component*> (strip.getComponent())
                                            : static_cast<juce::Component*> (bar.getComponent());
        return wanted != nullptr ? wanted->getScreenBounds() : juce::Rectangle<int>();
    };

    editorToken = showChordEditorOverlay (application, anchor);
}

void ChordLayer::Impl::hideEditor()
{
    // Editing often stops inside a click on the editor itself (Close, Create) or on the overlay around it:
    // the panel is deleted later through the message queue, never inside its own click.
    editorToken.hide (true);
    chordBar->setSelectedLabel (nullptr);
}

} // namespace ostrel::Vendrall::Features::MainView
