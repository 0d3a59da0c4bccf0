#pragma once

#include <Vendrall/Controllers/LoopRangeDragHelper.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The overview strip's rules behind its LoopRangeDragHelper: a press within 10 pixels of a loop edge
    drags that edge along a grid anchored at the other edge (never emptying or reversing the loop), a
    press elsewhere moves the loop along the bar grid (the beat grid in beat steps), keeping its length
    unless it is one whole section; a click inside the loop jumps playback there, and so does any click
    while the song plays without looping; a double click selects the section under it. Playback is moved
    through the view-state controller's playback. Message thread only.
*/
class OverviewLoopDragging final : public LoopRangeDragHelper::Impl
{
public:
    enum Mode
    {
        none = 0,
        move = 1,
        startEdge = 2,
        endEdge = 3
    };

    explicit OverviewLoopDragging (Application& application);

    void mouseDown (const juce::MouseEvent& event, const TimePositionManager& mapping) override;
    void mouseDrag (const juce::MouseEvent& event, const TimePositionManager& mapping) override;
    void mouseUp (const juce::MouseEvent& event, const TimePositionManager& mapping) override;
    void mouseDoubleClick (const juce::MouseEvent& event, const TimePositionManager& mapping) override;

    int getMode() const noexcept { return mode; }

private:
    bool mayEditLoop() const;
    Model::Grid::Resolution moveResolution() const;
    const Model::Grid& moveGrid() const;
    int moveStepSize() const;
    double dragTime (const juce::MouseEvent& event, const TimePositionManager& mapping) const;
    void moveLoopTo (double time, bool keepLength, bool onlyIfOutside, const Model::Grid& grid);
    void setPlayPosition (double seconds);

    Application& application;
    Model::Grid snapGrid;
    int mode = none;
    double start0 = 0.0, end0 = 0.0;
    bool sectionLoop = false;
};

} // namespace ostrel::Vendrall::Features::MainView
