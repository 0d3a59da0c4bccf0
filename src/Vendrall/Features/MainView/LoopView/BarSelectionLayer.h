#pragma once

#include <Vendrall/Appearance/TimePositionManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The surface on which the user draws one bar for the beat-grid correction: a press starts a bar (or,
    within 10 mm of an edge of the drawn one, takes that edge), a drag sets its end, and the bar is shown
    with its beat subdivisions, in the plausible colours while its tempo lies in the accepted range.
    Maps time through the displayed range ("zoomBoundsPreview"), right of the piano roll's keyboard while
    the piano roll is shown. Message thread only.
*/
class BarSelectionLayer : public juce::Component, public TimePositionManager
{
public:
    /** What checkDrawnBar says of the drawn bar. */
    enum BarCheck
    {
        noBar = 0,
        valid = 1,
        tooShort = 2,
        tooLong = 3
    };

    /** What a press takes hold of (hitTestEdge). */
    enum DragMode
    {
        newBar = 0,
        startEdge = 1,
        endEdge = 2
    };

    /** Width of the piano roll's keyboard, where the layer's time range starts while it is shown. */
    static constexpr int pianoRollKeyboardWidth = 61;
    /** How near an edge a press takes that edge. */
    static constexpr double edgeGripMillimetres = 10.0;

    explicit BarSelectionLayer (Application& application);
    ~BarSelectionLayer() override;

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void()> onSelectionChanged;
    std::function<void()> onMouseUp;

    /** Stores the bar and repaints. */
    void setSelection (juce::Range<juce::RelativeTime> selection);
    juce::Range<juce::RelativeTime> getSelection() const { return {start, end}; }
    bool hasSelection() const;
    bool isIdle() const noexcept { return !dragging; }

    /** A BarCheck: no bar, valid, too short (faster than the maximum tempo) or too long (slower than the
        minimum). */
    int checkDrawnBar() const;
    /** Quarter notes per minute if the drawn bar is one bar of the song's metre. */
    double getDrawnBarTempo() const;
    /** A DragMode for a press at the layer's x: the start edge first, then the right end. */
    int hitTestEdge (int x) const;

    // TimePositionManager
    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;

private:
    void dragTo (int x);

    int dragMode = newBar;
    Application& application;
    juce::RelativeTime start, end;
    bool dragging = false;
    // Quarter notes per minute a drawn bar may imply.
    double minTempo = 40.0, maxTempo = 180.0;

    JUCE_DECLARE_NON_COPYABLE (BarSelectionLayer)
};

} // namespace ostrel::Vendrall::Features::MainView
