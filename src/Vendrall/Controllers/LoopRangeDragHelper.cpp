/*
 * Passes mouse gestures unchanged to an owned implementation object, and works out the hover
 * cursor itself from the model's playback state and zoom bounds. The time-to-pixel mapping comes
 * in with each call and is not kept here, so cursor and gestures agree only if callers pass the
 * same current mapping to both.
 */
#include "LoopRangeDragHelper.h"

namespace ostrel::Vendrall
{

LoopRangeDragHelper::LoopRangeDragHelper (Model::Model& modelToUse, std::unique_ptr<Impl> implementation)
    : model (modelToUse), impl (std::move (implementation))
{
    // The mouse handlers dereference this pointer without checking, so a non-null implementation
    // is a precondition.
    jassert (impl != nullptr);
}

LoopRangeDragHelper::~LoopRangeDragHelper() = default;

void LoopRangeDragHelper::mouseDown (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    impl->mouseDown (event, mapping);
}

void LoopRangeDragHelper::mouseDrag (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    impl->mouseDrag (event, mapping);
}

void LoopRangeDragHelper::mouseUp (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    impl->mouseUp (event, mapping);
}

void LoopRangeDragHelper::mouseDoubleClick (const juce::MouseEvent& event, const TimePositionManager& mapping)
{
    impl->mouseDoubleClick (event, mapping);
}

juce::MouseCursor::StandardCursorType
LoopRangeDragHelper::getMouseCursorType (int x, const TimePositionManager& mapping) const
{
    const auto& engineState = model.file.getEngineState();
    // Playing to the end: the region cannot be taken hold of.
    if (engineState.isPlaying() && !engineState.isLooping.get())
        return juce::MouseCursor::NormalCursor;

    const auto zoom = model.file.getViewState().zoomBounds.get();
    // Half-open zone around an edge: with a zone of 4 and an edge at 100, x from 96 to 103
    // matches.
    const auto nearEdge = [x] (int edge) { return x >= edge - edgeZonePixels && x < edge + edgeZonePixels; };
    // Edges are tested before the interior because their zones reach into it; otherwise the hand
    // would hide the inner half of each resize zone.
    if (nearEdge (mapping.getRoundedXForTime (zoom.getStart())) ||
        nearEdge (mapping.getRoundedXForTime (zoom.getEnd())))
        return juce::MouseCursor::LeftRightResizeCursor;

    const auto pixels = mapping.getPixelRangeForTimeRange (zoom);
    if (x >= pixels.getStart() && x < pixels.getEnd())
        return juce::MouseCursor::DraggingHandCursor;

    return juce::MouseCursor::NormalCursor;
}

juce::MouseCursor LoopRangeDragHelper::getMouseCursor (int x, const TimePositionManager& mapping) const
{
    return juce::MouseCursor (getMouseCursorType (x, mapping));
}

} // namespace ostrel::Vendrall
