#pragma once

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Lets the user move and resize the loop region with the mouse on a timeline view (the overview strip
    owns one): the mouse events go to the main view's implementation of the hit zones, dragging and
    double-click rules, and this class picks the mouse cursor. Message thread only.
*/
class LoopRangeDragHelper
{
public:
    /** The main view's rules for the region's edges, dragging and double clicks. */
    class Impl
    {
    public:
        virtual ~Impl() = default;
        virtual void mouseDown (const juce::MouseEvent& event, const TimePositionManager& mapping) = 0;
        virtual void mouseDrag (const juce::MouseEvent& event, const TimePositionManager& mapping) = 0;
        virtual void mouseUp (const juce::MouseEvent& event, const TimePositionManager& mapping) = 0;
        virtual void mouseDoubleClick (const juce::MouseEvent& event, const TimePositionManager& mapping) = 0;
    };

    /** How far from a region edge, in pixels, the pointer grabs that edge. */
    static constexpr int edgeZonePixels = 10;

    LoopRangeDragHelper (Model::Model& model, std::unique_ptr<Impl> implementation);
    ~LoopRangeDragHelper();

    void mouseDown (const juce::MouseEvent& event, const TimePositionManager& mapping);
    void mouseDrag (const juce::MouseEvent& event, const TimePositionManager& mapping);
    void mouseUp (const juce::MouseEvent& event, const TimePositionManager& mapping);
    void mouseDoubleClick (const juce::MouseEvent& event, const TimePositionManager& mapping);

    /** The resize cursor within 10 pixels of an edge (the start tested first), the dragging hand inside
        the region, the normal cursor elsewhere and whenever playback runs without looping. */
    juce::MouseCursor::StandardCursorType getMouseCursorType (int x,
                                                              const TimePositionManager& mapping) const;
    juce::MouseCursor getMouseCursor (int x, const TimePositionManager& mapping) const;

private:
    Model::Model& model;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (LoopRangeDragHelper)
};

} // namespace ostrel::Vendrall
