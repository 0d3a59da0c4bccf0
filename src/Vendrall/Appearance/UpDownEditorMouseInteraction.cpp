#include "UpDownEditorMouseInteraction.h"

#include <ui/gestures/Millimetres.h>

#include <cmath>

namespace ostrel::Vendrall
{

namespace
{
int roundHalfEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}

// Travel from the press point after which the drag keeps the axis it has taken.
constexpr int directionThreshold = 20;
// Wheel travel for one step: a little less than one notch of most wheels.
constexpr float wheelStep = 0.1953125f;
} // namespace

UpDownEditorMouseInteraction::UpDownEditorMouseInteraction (juce::Button& up, juce::Button& down, bool invert)
    : upButton (up), downButton (down), invertHorizontal (invert)
{
}

UpDownEditorMouseInteraction::~UpDownEditorMouseInteraction() = default;

void UpDownEditorMouseInteraction::mouseDrag (const juce::MouseEvent& e)
{
    const int previous = dragDistance;
    const auto travel = e.position - e.mouseDownPosition;

    if (dragDirection == undecided &&
        roundHalfEven (e.mouseDownPosition.getDistanceFrom (e.position)) > directionThreshold)
        dragDirection =
            roundHalfEven (std::abs (travel.x)) > roundHalfEven (std::abs (travel.y)) ? horizontal : vertical;

    dragDistance = roundHalfEven (dragDirection == horizontal ? travel.x : travel.y);

    // Centimetres per pixel at the display under the pointer (the fallback density off every display).
    double factor = pixelsToMillimetres (1.0, e.getScreenPosition()) / 10.0;
    if (dragDirection == horizontal && invertHorizontal)
        factor = -factor;

    const int a = roundHalfEven (previous * factor);
    const int b = roundHalfEven (dragDistance * factor);
    if (a > b)
        upButton.triggerClick();
    else if (a < b)
        downButton.triggerClick();
}

void UpDownEditorMouseInteraction::mouseUp (const juce::MouseEvent&)
{
    dragDistance = 0;
    dragDirection = undecided;
}

void UpDownEditorMouseInteraction::mouseWheelMove (const juce::MouseEvent&,
                                                   const juce::MouseWheelDetails& wheel)
{
    wheelAccumulator += wheel.deltaY;
    if (wheelAccumulator > wheelStep)
    {
        upButton.triggerClick();
        wheelAccumulator = 0.0f;
    }
    else if (wheelAccumulator < -wheelStep)
    {
        downButton.triggerClick();
        wheelAccumulator = 0.0f;
    }
}

} // namespace ostrel::Vendrall
