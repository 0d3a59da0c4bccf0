/*
 * Keeps a set of shared layers stacked in a content component and lays them out, following the
 * song, the playback state and the settings. Stacking and layout are separate paths: a change of
 * the selected content or a finished analysis goes to rebuildLayers, while changes of playing,
 * chord visibility, note-edit mode or chord-bar mode call the owner's resized, which is expected
 * to come back through layoutLayers. The layers keep their bounds while they are out of the owner,
 * so stacking does no layout.
 */
#include "LoopViewContentImplBase.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

namespace
{
using Features::MainView::BeatMarks;

BeatMarks::Options barNumberOptions()
{
    BeatMarks::Options options;
    options.showBarNumbers = true;
    options.isTimeLine = true;
    options.shadeAlternateBars = true;
    return options;
}

BeatMarks::Options beatGridOptions (int contentKind)
{
    BeatMarks::Options options;
    options.shadeAlternateBars = contentKind == static_cast<int> (Model::LoopViewContent::waveform);
    return options;
}

bool isLayerProperty (const ModelPropertySpec& spec, const ModelPropertySpec& property)
{
    // Both parts have to match: a property of the same name in another tree is a different one.
    return spec.tree == property.tree && spec.property == property.property;
}
} // namespace

//==============================================================================
void LoopViewContentImplBase::MarkersViewWatcher::watch (juce::Component* view)
{
    // The safe pointer is null once the earlier view is gone. With a null argument, unhooking is
    // all that happens, which is how the watcher's destructor lets go.
    if (auto* previous = watched.getComponent())
        previous->removeComponentListener (this);
    watched = view;
    if (view != nullptr)
        view->addComponentListener (this);
}

void LoopViewContentImplBase::MarkersViewWatcher::componentBeingDeleted (juce::Component& component)
{
    // The dying view is still reachable here, so the watcher lets go of it first; a later watch
    // then finds no previous view. Resetting the markers also takes them out of the owner, as a
    // destroyed component leaves its parent.
    component.removeComponentListener (this);
    watched = nullptr;
    base.temporaryLoopMarkers = nullptr;
}

//==============================================================================
LoopViewContentImplBase::LoopViewContentImplBase (juce::Component& ownerToUse, Application& applicationToUse,
                                                  int kind)
    : owner (ownerToUse), application (applicationToUse), contentKind (kind),
      barNumberMarks (applicationToUse, barNumberOptions()),
      beatGridMarks (applicationToUse, beatGridOptions (kind)), chordLayer (applicationToUse),
      playCursorLayer (applicationToUse), navigationButtons (applicationToUse)
{
    for (auto* marks : {&barNumberMarks, &beatGridMarks})
    {
        marks->setInterceptsMouseClicks (false, false);
        marks->setPaintingIsUnclipped (true);
    }

    // The layer lets clicks through; its buttons take them. It shows its six buttons itself.
    navigationButtons.setInterceptsMouseClicks (false, true);
    owner.setInterceptsMouseClicks (false, true);

    for (auto* area : {&barNumbersTooltipArea, &chordBarTooltipArea})
        area->setInterceptsMouseClicks (false, false);
    Features::HelpOverlays::setTooltipId (barNumbersTooltipArea, "tooltipBarNumbers",
                                          Features::HelpOverlays::TooltipMode::detailed);
    Features::HelpOverlays::setTooltipId (chordBarTooltipArea, "tooltipChordBar",
                                          Features::HelpOverlays::TooltipMode::detailed);

    auto& model = application.getModel();
    model.file.addListener (this);
    model.file.getEngineState().addListener (this);
    model.settings.addListener (this);
    listenTo (model.file.getViewState().loopViewContent, model.file.getViewState().areChordsVisible,
              model.file.getEditState().isInNoteEditMode);
}

LoopViewContentImplBase::~LoopViewContentImplBase()
{
    auto& model = application.getModel();
    model.file.removeListener (this);
    model.file.getEngineState().removeListener (this);
    model.settings.removeListener (this);
    if (auto* source = dragOffsetSource.getComponent())
        source->removeListener (this);
    dragOffsetSource = nullptr;
    releaseContent();
    // The remaining members go in reverse: navigation buttons, play cursor, chord lane, beat grid,
    // temporary loop markers, bar numbers; the property registrations last.
}

//==============================================================================
void LoopViewContentImplBase::rebuildLayers()
{
    auto& file = application.getModel().file;
    // When loopViewContent goes from 1 to 2, for example, the kind 1 content empties itself here
    // and the kind 2 content goes on to stack.
    if (static_cast<int> (file.getViewState().loopViewContent.get()) != contentKind || !file.isAnalysed())
    {
        // Counts down because a removal shifts the children above it. A component set through
        // setContent is removed too, and a later stacking does not add it again, though
        // extraContent still points to it and keeps its ownership.
        for (int i = owner.getNumChildComponents(); --i >= 0;)
            owner.removeChildComponent (i);
        return;
    }

    const auto layers = getLayerComponents();
    const auto add = [this] (juce::Component* c)
    {
        // A component that is already a child keeps its place.
        if (c != nullptr)
            owner.addAndMakeVisible (c);
    };

    for (auto* c : layers.underBeatMarks)
        add (c);
    add (&beatGridMarks);
    add (&barNumberMarks);
    add (temporaryLoopMarkers.get());
    for (auto* c : layers.underChords)
        add (c);
    add (&chordLayer);
    add (&playCursorLayer);
    add (&navigationButtons);
    for (auto* c : layers.overNavigation)
        add (c);
    add (&barNumbersTooltipArea);
    add (&chordBarTooltipArea);

    layersAdded();

    // The tooltip areas and the derived content's top components were added after the cursor, so
    // it has to be raised; false leaves the keyboard focus alone.
    playCursorLayer.toFront (false);
    updateNavigationButtonsVisibility();
    // Stacking makes every layer visible; in note-edit mode the chord lane and its tooltip stay hidden,
    // as they would had the mode changed after the stacking.
    updateNoteEditVisibility();
}

int LoopViewContentImplBase::getEffectiveChordBarMode() const
{
    auto& model = application.getModel();
    auto& file = model.file;
    // Any one of these conditions gives 0, for which layoutLayers reserves no strip: a scrolling
    // mode has no effect on the marks while playback is stopped.
    if (!file.getEngineState().isPlaying() || !file.getViewState().areChordsVisible.get() ||
        file.getEditState().isInNoteEditMode.get() || file.getEditState().isInCorrectionMode.get())
        return 0;
    return static_cast<int> (model.settings.chordBarMode.get());
}

void LoopViewContentImplBase::layoutLayers (juce::Rectangle<int> area)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    const int effectiveMode = getEffectiveChordBarMode();
    // Example for an area 300 high at y 0 in mode 2: the strip takes 68, the marks get y 68 and
    // height 232, and the beat grid starts at 68 + 18 = 86 with height 214. In mode 0 the marks
    // get the full area and the grid starts at 18.
    const int scrollingHeight = effectiveMode == 1   ? scrollingChordsHeight
                                : effectiveMode == 2 ? largeScrollingChordsHeight
                                                     : 0;

    // While the scrolling strip shows, it takes the top and the marks move below it.
    const auto marks = scrollingHeight > 0 ? juce::Rectangle<int> (x, y + scrollingHeight, w,
                                                                   juce::jmax (h - scrollingHeight, 0))
                                           : area;

    // The lane's own height: the bar's 44, or the scrolling strip's (0 while it has nothing to show).
    const juce::Rectangle<int> lane (x, scrollingHeight > 0 ? y : y + markersHeight, w,
                                     chordLayer.getPreferredHeight());

    barNumberMarks.setBounds (marks.getX(), marks.getY(), marks.getWidth(), barNumbersHeight);
    if (temporaryLoopMarkers != nullptr)
    {
        temporaryLoopMarkers->setPauseEditorAnchor (y, &owner);
        temporaryLoopMarkers->setBounds (marks.getX(), marks.getY(), marks.getWidth(), markersHeight);
    }
    beatGridMarks.setBounds (marks.getX(), marks.getY() + markersHeight, marks.getWidth(),
                             juce::jmax (marks.getHeight() - markersHeight, 0));
    chordLayer.setBounds (lane);
    playCursorLayer.setBounds (area);
    // Measured from the whole area, not from the marks: the buttons start 18 below the top even
    // while a scrolling strip has moved the grid down.
    navigationButtons.setBounds (x, y + markersHeight, w, juce::jmax (h - markersHeight, 0));
    if (extraContent != nullptr)
        extraContent->setBounds (area);
    barNumbersTooltipArea.setBounds (barNumberMarks.getBounds());
    // withHeight keeps the lane's position and width, so the tooltip area moves with the lane but
    // is 32 high whether the lane is 44 or 68.
    chordBarTooltipArea.setBounds (lane.withHeight (chordTooltipHeight));
}

void LoopViewContentImplBase::setContent (juce::Component* component, bool takeOwnership)
{
    // Taking the old content out first matters even when the same component is set again: adding a
    // component that is still a child would leave it at its old place instead of on top.
    if (extraContent != nullptr)
        owner.removeChildComponent (extraContent);

    // The same component again stays, with the new ownership.
    if (component != extraContent)
        releaseContent();
    extraContent = component;
    extraContentOwned = takeOwnership;

    if (component != nullptr)
        owner.addAndMakeVisible (component);

    owner.resized();
}

void LoopViewContentImplBase::releaseContent()
{
    // Clearing the pointer and the flag afterwards keeps a second call, such as the destructor's,
    // from deleting the same component twice.
    if (extraContentOwned)
        delete extraContent;
    extraContent = nullptr;
    extraContentOwned = false;
}

void LoopViewContentImplBase::setBeatMarksGrid (int resolution, int tupletMode)
{
    barNumberMarks.setGrid (resolution, tupletMode);
    beatGridMarks.setGrid (resolution, tupletMode);
}

void LoopViewContentImplBase::setDragOffsetComponent (
    TouchGestures::ComponentWithAnimatableDragOffset& source)
{
    if (auto* previous = dragOffsetSource.getComponent())
        previous->removeListener (this);
    dragOffsetSource = &source;
    source.addListener (this);
}

void LoopViewContentImplBase::createTemporaryLoopMarkers (juce::Component& view)
{
    // Watching stops while the markers are exchanged and resumes with the view they now refer to,
    // so that markers and watched view belong together.
    markersViewWatcher.watch (nullptr);
    temporaryLoopMarkers = std::make_unique<Features::MainView::TemporaryLoopMarkers> (application, view);
    markersViewWatcher.watch (&view);
}

//==============================================================================
void LoopViewContentImplBase::updateNavigationButtonsVisibility()
{
    auto& file = application.getModel().file;
    navigationButtons.setVisible (file.isAnalysed() && !file.getEditState().isInNoteEditMode.get());
}

void LoopViewContentImplBase::updateNoteEditVisibility()
{
    const bool shown = !application.getModel().file.getEditState().isInNoteEditMode.get();
    chordLayer.setVisible (shown);
    chordBarTooltipArea.setVisible (shown);
}

void LoopViewContentImplBase::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = application.getModel().file;
    if (isLayerProperty (spec, file.getViewState().loopViewContent))
    {
        rebuildLayers();
    }
    else if (isLayerProperty (spec, file.getViewState().areChordsVisible))
    {
        owner.resized();
    }
    else if (isLayerProperty (spec, file.getEditState().isInNoteEditMode))
    {
        // Entering the mode while a scrolling strip shows makes the effective mode 0, so the marks
        // move back to the top; leaving it restores the strip. The stacking is untouched.
        owner.resized();
        updateNavigationButtonsVisibility();
        updateNoteEditVisibility();
    }
}

void LoopViewContentImplBase::fileAnalysed()
{
    // This callback stacks the layers for a new song. Nothing here reacts to a song going away, so
    // the layers stay until the next rebuild finds none.
    rebuildLayers();
}

void LoopViewContentImplBase::playingChanged (bool)
{
    updateNavigationButtonsVisibility();
    // The chord lane's place and height depend on playing.
    owner.resized();
}

void LoopViewContentImplBase::settingsChanged (const ModelPropertySpec& spec)
{
    if (isLayerProperty (spec, application.getModel().settings.chordBarMode))
        owner.resized();
}

void LoopViewContentImplBase::dragStarted()
{
    // The layers stay in the owner and just lose their visible flags; dragReset computes both
    // states from the model rather than restoring remembered ones.
    playCursorLayer.setVisible (false);
    navigationButtons.setVisible (false);
}

void LoopViewContentImplBase::dragReset()
{
    playCursorLayer.setVisible (application.getModel().file.isAnalysed());
    updateNavigationButtonsVisibility();
}

} // namespace ostrel::Vendrall
