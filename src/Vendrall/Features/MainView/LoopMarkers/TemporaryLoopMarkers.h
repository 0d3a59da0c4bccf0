#pragma once

#include <Vendrall/Appearance/TimePositionManager.h>
#include <model/ModelProperty.h>
#include <model/Optional.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The strip across the top of a loop view on which the user draws a temporary loop inside the loop
    (the view state's "selectedLoopBounds"): a press and drag creates one, dragging a marker moves that
    end, a plain click makes a start point or clears the temporary loop. It shows the two markers, a
    pulsing highlight while looping, guide lines down the view while dragging, the three time labels
    while hovered, and the pause callout above the end marker. It only reads and writes the view state
    and the engine state; what the selection does to playback is the view-state controller's business.

    The labels and guide lines live in the main window's content, so that they can stand outside the
    strip. Message thread only.
*/
class TemporaryLoopMarkers : public juce::Component
{
public:
    class Impl;

    /** Wall-clock milliseconds; the highlight's pulse reads it. */
    using Clock = std::function<juce::int64()>;

    /** The view is the detail view below the strip, down which the guide lines run. An empty clock reads
        the system's. */
    TemporaryLoopMarkers (Application& application, juce::Component& view, Clock clock = {});
    ~TemporaryLoopMarkers() override;

    /** The pause callout's pointer tip sits at screen y = y + the anchor's screen y (the anchor's part is 0
        without an anchor). */
    void setPauseEditorAnchor (int y, juce::Component* anchor);

    /** Minutes and seconds ("01:15"), with hours in front from an hour on ("1:02:05"). The time is
        rounded to whole seconds first, so 59.6 s reads 01:00. */
    static juce::String formatTime (double seconds);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryLoopMarkers)
};

class TemporaryLoopMarkers::Impl : public TimePositionManager,
                                   public ModelPropertyListener,
                                   public juce::ComponentListener,
                                   public juce::Timer
{
public:
    using TimeRange = juce::Range<juce::RelativeTime>;

    /** What a press and the drag after it do to the temporary loop. */
    struct RangeDragger
    {
        enum Mode
        {
            none = 0,
            create = 1,
            moveStart = 2,
            moveEnd = 3
        };

        explicit RangeDragger (const TimePositionManager& mappingToUse) : mapping (mappingToUse) {}

        /** Takes the selection as the working range; a press on a marker of a non-empty range moves that
            end, any other press creates a point at the press. */
        void begin (int x, bool hitStart, bool hitEnd, const Optional<TimeRange>& selection);
        void drag (int x);
        /** A release away from the press counts as a last drag. */
        void end (int x);

        bool isDragging() const noexcept { return mode != none; }

        const TimePositionManager& mapping;
        int minimumWidth = 0;
        int pressX = 0;
        Optional<TimeRange> workingRange;
        Optional<TimeRange> rangeAtPress;
        Mode mode = none;
    };

    Impl (TemporaryLoopMarkers& owner, Application& application, juce::Component& view, Clock clock);
    ~Impl() override;

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;

    void updateMarkers();
    void updateLabels();
    void updateLabelPositions();
    void updateMouseCursor();
    void refreshPauseEditor();
    void hidePauseEditor();
    void setPauseEditorAnchor (int y, juce::Component* anchor);

    void press (const juce::MouseEvent& event);
    void dragTo (const juce::MouseEvent& event);
    void release (const juce::MouseEvent& event);
    void resized();

    /** One step of the highlight's pulse. */
    void timerCallback() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void propertyChanged (const ModelPropertySpec& spec) override;

    const RangeDragger& getDragger() const noexcept { return dragger; }
    juce::DrawablePath& getStartMarker() noexcept { return startMarker; }
    juce::DrawablePath& getEndMarker() noexcept { return endMarker; }
    ColoredBox& getStartGuide() noexcept { return startGuide; }
    ColoredBox& getEndGuide() noexcept { return endGuide; }
    ColoredBox& getRangeHighlight() noexcept { return rangeHighlight; }
    juce::Label& getStartLabel() noexcept { return startLabel; }
    juce::Label& getEndLabel() noexcept { return endLabel; }
    juce::Label& getStartPositionLabel() noexcept { return startPositionLabel; }
    const OverlayPlacer::HideToken& getPauseEditor() const noexcept { return pauseEditor; }
    /** Where the pause callout points: the end of the temporary loop, at the anchor's height. */
    std::optional<juce::Point<int>> getPauseEditorTip() const;

private:
    /** A marker triangle whose bounds are the rectangle it was placed in, its path drawn in the strip's
        coordinates. */
    class MarkerShape : public juce::DrawablePath
    {
    public:
        void place (juce::Rectangle<int> bounds);
    };

    enum class Marker
    {
        start,
        end
    };

    juce::Component* findMainWindowContent() const;
    /** The selection became the working range: redraw and re-open the callout. */
    void takeSelection();
    void drawMarker (Marker marker, juce::Rectangle<int> bounds, bool dragging, bool highlighted);
    void showGuide (Marker marker, bool show);
    void updateRangeHighlight (bool dragging);
    void placeLabel (juce::Label& label, int x);
    bool hitsMarker (const juce::DrawablePath& marker, juce::Point<int> position) const;
    void setSelection (const Optional<TimeRange>& selection);
    /** Runs the step on the message loop later, if the markers still exist then. */
    void post (std::function<void (Impl&)> step);
    /** The pause callout's Cancel: the temporary loop and the engine's pause go. */
    void removeTemporaryLoop();

    TemporaryLoopMarkers& owner;
    Application& application;
    juce::Component& view;
    RangeDragger dragger{*this};
    juce::Path startPath, endPath;
    MarkerShape startMarker, endMarker;
    ColoredBox startGuide, endGuide;
    ColoredBox rangeHighlight;
    juce::Label startLabel, endLabel, startPositionLabel;
    juce::DropShadower startShadower, endShadower, startPositionShadower;
    OverlayPlacer::HideToken pauseEditor;
    int pauseEditorAnchorY = 0;
    juce::Component::SafePointer<juce::Component> pauseEditorAnchor;
    Clock clock;
    juce::MouseCursor startCursor;
    int startCursorHeight = -1;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
