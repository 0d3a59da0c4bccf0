/*
 * Turns mouse gestures on a strip into a time range and draws that range as two triangles, guide
 * lines, a pulsing highlight, time labels and a callout. The component forwards its events to
 * Impl, whose RangeDragger edits a working copy of the selection while the mouse is down. Release
 * writes that copy to the view state, and the change notification comes back through
 * propertyChanged to takeSelection, which reloads the copy, redraws and re-opens the callout.
 * Pixel and time conversions share one mapping, the strip's width against the zoom bounds. The
 * strip needs its height before a drag, because resized derives the smallest loop width from it.
 */
#include "TemporaryLoopMarkers.h"

#include "TemporaryLoopPauseEditor.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
enum MarkerColourIds
{
    markerColourId = Appearance::Palette::alternateLaneColourId,
    draggingColourId = Appearance::Palette::accentColourId,
    loopingOffEndColourId = Appearance::Palette::mutedColourId,
    outlineColourId = Appearance::Palette::evenRowColourId,
    highlightColourId = Appearance::Palette::selectionColourId,
    labelBackgroundColourId = Appearance::Palette::panelTextColourId,
    labelTextColourId = Appearance::Palette::dimTextColourId
};

constexpr int labelWidth = 50;
// Labels outside the markers keep this gap from them.
constexpr int labelGap = 3;
// A press this close to a marker takes the marker.
constexpr int markerHitMargin = 3;
// A start point this close to the left edge is not kept: it would only repeat the loop's own start.
constexpr int leftEdgeWidth = 24;
constexpr int pulseIntervalMs = 100;
// Must stay positive and at least 2, since the pulse takes a remainder by it and divides by its
// half. At 100 ms a step, one period has ten steps.
constexpr juce::int64 pulsePeriodMs = 1000;
constexpr float markerStrokeThickness = 2.0f;
constexpr int guideWidth = 2;
// Marker width as a share of the strip's height: a strip 20 px high gets markers 16 px wide. The
// smallest loop width in resized is built on the same share.
constexpr float markerWidthShare = 0.8f;

juce::DropShadow labelShadow()
{
    // The cast selects the 0 to 255 overload of withAlpha, so 76 is about 30 per cent; the float
    // overload expects a value from 0 to 1.
    return juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (76)), 8, {1, 1});
}

bool isNonEmpty (const Optional<juce::Range<juce::RelativeTime>>& range)
{
    // A start point is a range whose two ends are equal, so it has a value and still counts as
    // empty here. The hasValue test must come first, as value() needs one.
    return range.hasValue() && !range.value().isEmpty();
}

/** value limited to [low, high], the lower limit tested first. */
int limitX (int value, int low, int high)
{
    // With crossed limits the order decides the result: for low 0 and high -10, a value of -5
    // gives 0 and a value of 5 gives -10.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

/** The unit triangle moved and scaled into the rectangle. */
juce::Path fitPath (const juce::Path& unit, juce::Rectangle<float> area)
{
    auto path = unit;
    const auto bounds = path.getBounds();
    // The path goes to the origin before it is scaled, or its own offset would be scaled too. The
    // path must have a width and a height, since both are divisors. For an area at (2, 2) of 13 by
    // 16, the start triangle's tip (1, 0.5) lands on (15, 10).
    path.applyTransform (
        juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
            .scaled (area.getWidth() / bounds.getWidth(), area.getHeight() / bounds.getHeight())
            .translated (area.getX(), area.getY()));
    return path;
}
} // namespace

//==============================================================================
TemporaryLoopMarkers::TemporaryLoopMarkers (Application& application, juce::Component& view, Clock clock)
    : impl (std::make_unique<Impl> (*this, application, view, std::move (clock)))
{
}

TemporaryLoopMarkers::~TemporaryLoopMarkers()
{
    // The markers and the highlight inside Impl are children of this component, so they go while
    // its Component base is still whole.
    impl = nullptr;
}

void TemporaryLoopMarkers::setPauseEditorAnchor (int y, juce::Component* anchor)
{
    impl->setPauseEditorAnchor (y, anchor);
}

juce::String TemporaryLoopMarkers::formatTime (double seconds)
{
    // Rounded as a whole first, so that a time just below a minute reads as that minute.
    const auto total = static_cast<juce::int64> (juce::roundToInt (seconds));
    // These are all the minutes, hours included; the hours come off below. 3725 s gives 62 minutes
    // and 1 hour, so the text gets 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds.
    const auto minutes = total / 60;
    const auto hours = minutes / 60;
    juce::String text;
    if (hours != 0)
        text << juce::String (hours) << ":";
    text << juce::String (minutes - 60 * hours).paddedLeft ('0', 2) << ":"
         << juce::String (total - 60 * minutes).paddedLeft ('0', 2);
    return text;
}

void TemporaryLoopMarkers::mouseMove (const juce::MouseEvent&)
{
    // The cursor depends on whether the pointer is over a marker, so it has to be worked out again
    // as the pointer moves.
    impl->updateMouseCursor();
}

void TemporaryLoopMarkers::mouseEnter (const juce::MouseEvent&)
{
    impl->updateLabels();
    impl->updateMouseCursor();
}

void TemporaryLoopMarkers::mouseExit (const juce::MouseEvent&)
{
    // Leaving the strip hides the labels unless a drag is running; updateLabels makes that choice.
    impl->updateLabels();
}

void TemporaryLoopMarkers::mouseDown (const juce::MouseEvent& event)
{
    // The second press of a double click carries a count of 2 and starts nothing. The drag and the
    // release apply the same test.
    if (event.getNumberOfClicks() == 1)
        impl->press (event);
}

void TemporaryLoopMarkers::mouseDrag (const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() == 1)
        impl->dragTo (event);
}

void TemporaryLoopMarkers::mouseUp (const juce::MouseEvent& event)
{
    if (event.getNumberOfClicks() == 1)
        impl->release (event);
}

void TemporaryLoopMarkers::parentHierarchyChanged()
{
    // The guide lines need the window's content and the callout needs a strip that is showing, so
    // both get another chance when the strip is put under a new parent.
    impl->updateMarkers();
    impl->refreshPauseEditor();
}

void TemporaryLoopMarkers::resized()
{
    impl->resized();
}

//==============================================================================
void TemporaryLoopMarkers::Impl::RangeDragger::begin (int x, bool hitStart, bool hitEnd,
                                                      const Optional<TimeRange>& selection)
{
    workingRange = selection;
    rangeAtPress = selection;
    pressX = x;

    // The start is tested first, so a press within reach of both markers takes the start. A press
    // on the marker of a mere point falls through to create and sets a new point.
    if (hitStart && isNonEmpty (workingRange))
        mode = moveStart;
    else if (hitEnd && isNonEmpty (workingRange))
        mode = moveEnd;
    else
    {
        mode = create;
        const juce::RelativeTime t (mapping.getTimeForX (x));
        // Both ends begin at the press, so a press without a drag leaves an empty range, which
        // release treats as a click.
        workingRange = TimeRange (t, t);
    }
}

void TemporaryLoopMarkers::Impl::RangeDragger::drag (int x)
{
    if (!workingRange.hasValue())
        return;

    auto& range = workingRange.value();
    // The distance is taken from the press and applied to the range as it was then. Rounding does
    // not build up over many moves, and the marker keeps its offset from the pointer.
    const int d = x - pressX;

    if (mode == moveStart || mode == moveEnd)
    {
        if (!rangeAtPress.hasValue())
            return;
        const int sx = mapping.getRoundedXForTime (rangeAtPress.value().getStart());
        const int ex = mapping.getRoundedXForTime (rangeAtPress.value().getEnd());
        const int right = juce::jmax (sx, ex);

        if (mode == moveStart)
        {
            // The start stops one minimum width before the end. With markers at 100 and 200 and a
            // minimum of 32, a drag of +90 asks for 190 and gets 168.
            const int newX = limitX (sx + d, 0, right - minimumWidth);
            // juce::Range pushes the end along when the start passes it.
            range.setStart (juce::RelativeTime (mapping.getTimeForX (newX)));
        }
        else
        {
            // The end stops one minimum width after the start and at the strip's right edge. With
            // the same markers, a drag of -90 asks for 110 and gets 132.
            const int newX = limitX (right + d, sx + minimumWidth, mapping.getPixelRange().getEnd());
            range.setEnd (juce::RelativeTime (mapping.getTimeForX (newX)));
        }
        return;
    }

    if (mode == create)
    {
        const auto pixels = mapping.getPixelRange();
        const int clipped = limitX (x, pixels.getStart(), pixels.getEnd());
        const int anchor = mapping.getRoundedXForTime (range.getStart());
        // Within the minimum width right of the anchor the range keeps its last value. With the
        // anchor at 100 and a minimum of 32, the end first moves at 132. A drag left to 90 makes a
        // point at 90, from which a loop can start at 122.
        if (clipped >= anchor && clipped < anchor + minimumWidth)
            return;
        // Left of the anchor the start follows, so the anchor moves with the pointer.
        range.setEnd (juce::RelativeTime (mapping.getTimeForX (clipped)));
    }
}

void TemporaryLoopMarkers::Impl::RangeDragger::end (int x)
{
    // A release at the press position must not run drag: even a distance of 0 would replace the
    // stored time with the time of a whole pixel.
    if (x != pressX)
        drag (x);
    // Only the mode is cleared. The working range stays, because release reads it next.
    mode = none;
}

//==============================================================================
void TemporaryLoopMarkers::Impl::MarkerShape::place (juce::Rectangle<int> bounds)
{
    // The path is in the strip's coordinates; the origin keeps it there whatever the bounds.
    setBounds (bounds);
    // With bounds at x = 100 the offset is -100, so a path point at x = 102 is drawn 2 px inside
    // the component.
    originRelativeToComponent = -bounds.getPosition();
    repaint();
}

//==============================================================================
TemporaryLoopMarkers::Impl::Impl (TemporaryLoopMarkers& ownerToUse, Application& app,
                                  juce::Component& viewToUse, Clock clockToUse)
    : owner (ownerToUse), application (app), view (viewToUse), startShadower (labelShadow()),
      endShadower (labelShadow()), startPositionShadower (labelShadow()), clock (std::move (clockToUse))
{
    // The two triangles mirror each other and each fills a 1 by 1 square, so fitPath can stretch
    // either to a marker's size. The start points right, the end points left.
    startPath.startNewSubPath (0.0f, 0.0f);
    startPath.lineTo (1.0f, 0.5f);
    startPath.lineTo (0.0f, 1.0f);
    startPath.closeSubPath();
    endPath.startNewSubPath (1.0f, 0.0f);
    endPath.lineTo (0.0f, 0.5f);
    endPath.lineTo (1.0f, 1.0f);
    endPath.closeSubPath();

    rangeHighlight.setColour (ColoredBox::backgroundColourId, owner.findColour (highlightColourId));
    // Presses have to reach the strip itself, which does its own hit test with a margin around
    // each marker.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&rangeHighlight, &startMarker,
                                                                      &endMarker, &startGuide, &endGuide})
        c->setInterceptsMouseClicks (false, false);
    // Added in this order, so that the markers lie above the highlight.
    owner.addChildComponent (rangeHighlight);
    owner.addChildComponent (startMarker);
    owner.addChildComponent (endMarker);

    // This may be null when there is no main window content yet. The labels then have no parent
    // until updateLabels adds them.
    auto* content = findMainWindowContent();
    for (auto* label : {&startLabel, &endLabel, &startPositionLabel})
    {
        label->setColour (juce::Label::backgroundColourId, owner.findColour (labelBackgroundColourId));
        label->setColour (juce::Label::textColourId, owner.findColour (labelTextColourId));
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        label->setAlwaysOnTop (true);
        if (content != nullptr)
            content->addChildComponent (label);
    }
    startShadower.setOwner (&startLabel);
    endShadower.setOwner (&endLabel);
    startPositionShadower.setOwner (&startPositionLabel);

    auto& viewState = application.getModel().file.getViewState();
    auto& engineState = application.getEngineState();
    listenTo (viewState.mainWindowContent, viewState.zoomBounds, viewState.selectedLoopBounds,
              engineState.isLooping, engineState.loopBounds, engineState.startPosition);

    // The guide lines end at the view's bottom edge, so they must be laid out again when the view
    // moves or changes size.
    view.addComponentListener (this);

    // A temporary loop that exists already (a loaded song's) shows at once.
    dragger.workingRange = viewState.selectedLoopBounds.get();
    dragger.rangeAtPress = dragger.workingRange;
}

TemporaryLoopMarkers::Impl::~Impl()
{
    // The view must still exist at this point, so it has to outlive the strip.
    view.removeComponentListener (this);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &startLabel, &endLabel, &startPositionLabel, &startGuide, &endGuide})
        if (auto* parent = c->getParentComponent())
            parent->removeChildComponent (c);

    // The callout's position function and closing step only reach the markers through safe pointers, so
    // it may finish closing after them.
    pauseEditor.closeNow (true);
    pauseEditor = {};
    pauseEditorAnchor = nullptr;
    stopTimer();
    unlistenAll();
}

juce::Range<int> TemporaryLoopMarkers::Impl::getPixelRange() const
{
    // Together with getTimeRange this feeds the base class's conversions: the full width of the
    // strip stands for the zoom bounds. The dragger uses the same mapping, so its pixels agree
    // with the drawn markers.
    return {0, juce::jmax (0, owner.getWidth())};
}

juce::Range<double> TemporaryLoopMarkers::Impl::getTimeRange() const
{
    return application.getModel().file.getViewState().zoomBounds.get();
}

juce::Component* TemporaryLoopMarkers::Impl::findMainWindowContent() const
{
    // The result is null when there is no main window or it is not a ResizableWindow. Callers then
    // leave out what lives in the content.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (application.getMainWindow()))
        return window->getContentComponent();
    return nullptr;
}

void TemporaryLoopMarkers::Impl::post (std::function<void (Impl&)> step)
{
    // The safe pointer watches the owner, as Impl is not a component itself. The step receives
    // Impl when it runs, so it need not capture a pointer that could have gone stale.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<TemporaryLoopMarkers> (&owner), step = std::move (step)]
        {
            if (safe != nullptr)
                step (safe->getImpl());
        });
}

void TemporaryLoopMarkers::Impl::setPauseEditorAnchor (int y, juce::Component* anchor)
{
    // The values are only stored here. They take effect when getPauseEditorTip is next asked for a
    // position.
    pauseEditorAnchorY = y;
    pauseEditorAnchor = anchor;
}

//==============================================================================
void TemporaryLoopMarkers::Impl::updateMarkers()
{
    // No value means no temporary loop at all. An empty range is a start point and still shows the
    // start marker further down.
    if (!dragger.workingRange.hasValue())
    {
        startMarker.setVisible (false);
        showGuide (Marker::start, false);
        endMarker.setVisible (false);
        showGuide (Marker::end, false);
        // Hidden, and its pulse stopped: nothing is left to pulse.
        updateRangeHighlight (false);
        return;
    }

    const bool dragging = dragger.isDragging();
    // While a loop is being created the start marker carries the outline, although a drag to the
    // right moves the end.
    const bool startHighlighted =
        dragger.mode == RangeDragger::create || dragger.mode == RangeDragger::moveStart;
    const bool endHighlighted = dragger.mode == RangeDragger::moveEnd;

    const auto& range = dragger.workingRange.value();
    const int x0 = getRoundedXForTime (range.getStart());
    const int x1 = getRoundedXForTime (range.getEnd());
    const int xmax = juce::jmax (x0, x1);
    const int h = owner.getHeight();
    const int w = juce::roundToInt (markerWidthShare * static_cast<float> (h));

    drawMarker (Marker::start, {x0, 0, w, h}, dragging, startHighlighted);
    // This holds for a point and also for a range so short that both ends round to one pixel. An
    // end marker would then stand to the left of the start marker.
    if (x0 == xmax)
    {
        endMarker.setVisible (false);
        showGuide (Marker::end, false);
    }
    else
    {
        // The end triangle ends at the end time, as the start triangle begins at the start time.
        drawMarker (Marker::end, {xmax - w, 0, w, h}, dragging, endHighlighted);
    }

    updateRangeHighlight (dragging);
}

void TemporaryLoopMarkers::Impl::drawMarker (Marker marker, juce::Rectangle<int> r, bool dragging,
                                             bool highlighted)
{
    auto& shape = marker == Marker::start ? startMarker : endMarker;
    const auto& unit = marker == Marker::start ? startPath : endPath;

    // The inset leaves room for the stroke, which reaches 1 px outside the path. Bounds of 16 by
    // 20 at x = 100 hold a triangle of 13 by 16 at (102, 2).
    shape.setPath (fitPath (
        unit,
        juce::Rectangle<int> (r.getX() + 2, r.getY() + 2, r.getWidth() - 3, r.getHeight() - 4).toFloat()));

    const bool looping = application.getEngineState().isLooping.get();
    // With looping off the end marker takes the muted colour even during a drag, and it gets no
    // guide line.
    const bool dimmedEnd = !looping && marker == Marker::end;
    const auto fill = owner.findColour (dimmedEnd  ? loopingOffEndColourId
                                        : dragging ? draggingColourId
                                                   : markerColourId);
    shape.setFill (fill);
    shape.setStrokeFill (highlighted ? owner.findColour (outlineColourId) : fill);
    shape.setStrokeThickness (markerStrokeThickness);

    // Setting the path or the stroke makes DrawablePath fit its bounds to them, so the intended
    // bounds are set after both. The guide reads these bounds, so it follows.
    shape.place (r);
    shape.setVisible (true);

    showGuide (marker, dragging && !dimmedEnd);
}

void TemporaryLoopMarkers::Impl::showGuide (Marker marker, bool show)
{
    auto* content = findMainWindowContent();
    if (content == nullptr)
        return;

    auto& guide = marker == Marker::start ? startGuide : endGuide;
    if (!show)
    {
        // Removing a guide that is not a child has no effect, so hiding may be repeated.
        content->removeChildComponent (&guide);
        return;
    }

    guide.setVisible (true);
    content->addAndMakeVisible (guide);
    guide.setColour (ColoredBox::backgroundColourId, owner.findColour (draggingColourId));
    guide.repaint();

    const auto& shape = marker == Marker::start ? startMarker : endMarker;
    // The line lies inside the marker's outer edge, where the time is: for an end marker whose
    // right edge is 200 it covers 198 to 200.
    const int x = marker == Marker::start ? shape.getX() : shape.getRight() - guideWidth;
    const auto top =
        content->getLocalPoint (&owner, juce::Point<int> (x, shape.getY() + shape.getHeight() / 2));
    // Down to the view's bottom edge, wherever the view lies.
    const int bottom = content->getLocalPoint (&view, juce::Point<int> (0, view.getHeight())).y;
    guide.setBounds (top.x, top.y, guideWidth, juce::jmax (0, bottom - top.y));
}

void TemporaryLoopMarkers::Impl::updateRangeHighlight (bool dragging)
{
    const bool looping = application.getEngineState().isLooping.get();
    const bool hasRange = isNonEmpty (dragger.workingRange);

    // An empty range gives no highlight, so a start point does not pulse even while looping is on.
    if (looping && hasRange)
        rangeHighlight.setVisible (true);
    else
    {
        rangeHighlight.setVisible (false);
        if (!looping)
        {
            stopTimer();
            return;
        }
    }

    if (hasRange)
    {
        const auto& range = dragger.workingRange.value();
        const int xs = getRoundedXForTime (range.getStart());
        const int xe = getRoundedXForTime (range.getEnd());
        rangeHighlight.setBounds (xs, 0, juce::jmax (xs, xe) - xs, owner.getHeight());
        // A running pulse goes on while dragging; a new one starts only after it.
        if (!dragging)
            startTimer (pulseIntervalMs);
        return;
    }

    // Reached with looping on but nothing to highlight. The pulse may have stopped while nearly
    // transparent, so the full colour is put back for the next range.
    stopTimer();
    rangeHighlight.setColour (ColoredBox::backgroundColourId, owner.findColour (highlightColourId));
}

void TemporaryLoopMarkers::Impl::timerCallback()
{
    const auto t = clock ? clock() : juce::Time::currentTimeMillis();
    // 0 at the middle of each second, 1 at its turn.
    const auto half = pulsePeriodMs / 2;
    // The share of transparency falls and rises in straight lines: 1 at 0 ms, 0.5 at 250, 0 at 500
    // and 0.8 at 900. It comes from the clock and not from counted steps, so a late timer does not
    // shift the pulse.
    const float p = static_cast<float> (std::abs ((t % pulsePeriodMs) - half)) / static_cast<float> (half);
    rangeHighlight.setColour (
        ColoredBox::backgroundColourId,
        owner.findColour (highlightColourId).interpolatedWith (juce::Colours::transparentBlack, p));
    rangeHighlight.repaint();
}

//==============================================================================
void TemporaryLoopMarkers::Impl::updateLabels()
{
    // During a drag the labels stay even when the pointer leaves the strip.
    if (!owner.isMouseOver (false) && !dragger.isDragging())
    {
        startLabel.setVisible (false);
        endLabel.setVisible (false);
        startPositionLabel.setVisible (false);
        return;
    }

    // The content can be replaced or appear after construction, so the labels move to the current
    // one before they are shown.
    if (auto* content = findMainWindowContent())
        for (auto* label : {&startLabel, &endLabel, &startPositionLabel})
            if (label->getParentComponent() != content)
                content->addChildComponent (label);

    const auto zoom = getTimeRange();
    // Without a temporary loop, or with only a point, the labels give the times at the visible
    // edges.
    const auto range = isNonEmpty (dragger.workingRange)
                           ? juce::Range<double> (dragger.workingRange.value().getStart().inSeconds(),
                                                  dragger.workingRange.value().getEnd().inSeconds())
                           : zoom;

    auto& engineState = application.getEngineState();
    const auto startPosition = engineState.startPosition.get();

    startLabel.setVisible (true);
    endLabel.setVisible (true);
    // The third label appears only when playback would start somewhere other than the loop's own
    // start, and not during a drag.
    startPositionLabel.setVisible (!dragger.isDragging() &&
                                   startPosition != engineState.loopBounds.get().getStart());

    startLabel.setText (TemporaryLoopMarkers::formatTime (range.getStart()), juce::dontSendNotification);
    endLabel.setText (TemporaryLoopMarkers::formatTime (range.getEnd()), juce::dontSendNotification);
    startPositionLabel.setText (TemporaryLoopMarkers::formatTime (startPosition.inSeconds()),
                                juce::dontSendNotification);

    updateLabelPositions();
}

void TemporaryLoopMarkers::Impl::updateLabelPositions()
{
    const auto zoom = getTimeRange();
    const auto range = isNonEmpty (dragger.workingRange)
                           ? juce::Range<double> (dragger.workingRange.value().getStart().inSeconds(),
                                                  dragger.workingRange.value().getEnd().inSeconds())
                           : zoom;
    const int xs = getRoundedXForTime (range.getStart());
    const int xe = getRoundedXForTime (range.getEnd());
    const int xmax = juce::jmax (xs, xe);

    // The fallback above copies the zoom bounds, so the comparison is exact. A temporary loop that
    // exactly fills the zoom bounds also gets its labels inside.
    if (range == zoom)
    {
        // No temporary loop: inside the view's edges.
        placeLabel (startLabel, xs);
        placeLabel (endLabel, xmax - labelWidth);
    }
    else
    {
        // Outside the markers.
        placeLabel (startLabel, xs - labelWidth - labelGap);
        placeLabel (endLabel, xmax + labelGap);
    }
    placeLabel (startPositionLabel, getRoundedXForTime (application.getEngineState().startPosition.get()) -
                                        labelWidth - labelGap);
}

void TemporaryLoopMarkers::Impl::placeLabel (juce::Label& label, int x)
{
    // The area is in the strip's coordinates and is converted because the labels' parent is the
    // window's content.
    const juce::Rectangle<int> area (x, 0, labelWidth, owner.getHeight());
    if (auto* content = findMainWindowContent())
        label.setBounds (content->getLocalArea (&owner, area));
}

//==============================================================================
bool TemporaryLoopMarkers::Impl::hitsMarker (const juce::DrawablePath& marker,
                                             juce::Point<int> position) const
{
    // A hidden marker keeps its last bounds, so visibility is tested too. A marker from 100 to 116
    // takes presses from x = 97 to 118.
    return marker.isVisible() && marker.getBounds().expanded (markerHitMargin).contains (position);
}

void TemporaryLoopMarkers::Impl::updateMouseCursor()
{
    juce::MouseCursor cursor;

    if (dragger.workingRange.hasValue())
    {
        const auto position = owner.getMouseXYRelative();
        if (hitsMarker (startMarker, position) || hitsMarker (endMarker, position))
            cursor = juce::MouseCursor::LeftRightResizeCursor;
    }
    else
    {
        // Shows where a new temporary loop would start.
        const int h = owner.getHeight();
        // The image is drawn again only when the height changes, not on each mouse move. The
        // initial height of -1 makes the first call draw it.
        if (h != startCursorHeight)
        {
            startCursorHeight = h;
            const int w = juce::roundToInt (markerWidthShare * static_cast<float> (h));
            // The triangle is inset by 3 px across and 4 px down, so anything smaller would leave
            // it no area. The default cursor serves instead.
            if (w > 3 && h > 4)
            {
                juce::Image image (juce::Image::ARGB, w, h, true);
                juce::Graphics g (image);
                const auto path = fitPath (startPath, juce::Rectangle<int> (2, 2, w - 3, h - 4).toFloat());
                g.setColour (owner.findColour (outlineColourId));
                g.fillPath (path);
                g.setColour (owner.findColour (draggingColourId));
                g.strokePath (path, juce::PathStrokeType (1.0f));
                startCursor = juce::MouseCursor (image, 1, h / 2);
            }
            else
                startCursor = juce::MouseCursor();
        }
        cursor = startCursor;
    }

    if (owner.getMouseCursor() != cursor)
        owner.setMouseCursor (cursor);
}

//==============================================================================
void TemporaryLoopMarkers::Impl::press (const juce::MouseEvent& event)
{
    // The callout closes before the drag begins; the redraw after release opens it again if a loop
    // remains.
    hidePauseEditor();

    const auto position = event.getPosition();
    const bool hitStart = hitsMarker (startMarker, position);
    const bool hitEnd = hitsMarker (endMarker, position);
    dragger.begin (position.x, hitStart, hitEnd,
                   application.getModel().file.getViewState().selectedLoopBounds.get());

    // A new point shows at the press. A press on a marker changes its look at the first drag.
    if (dragger.mode == RangeDragger::create)
        updateMarkers();
}

void TemporaryLoopMarkers::Impl::dragTo (const juce::MouseEvent& event)
{
    dragger.drag (event.x);
    updateMarkers();
    updateLabels();
}

void TemporaryLoopMarkers::Impl::release (const juce::MouseEvent& event)
{
    // Must come first: it applies the last movement and ends the drag, so the redraws below no
    // longer use the dragging look.
    dragger.end (event.x);

    const auto current = application.getModel().file.getViewState().selectedLoopBounds.get();
    auto& working = dragger.workingRange;
    if (working.hasValue() && working.value().isEmpty())
    {
        const bool plainClickOverLoop = !event.mouseWasDraggedSinceMouseDown() && isNonEmpty (current);
        // A plain click over an existing loop clears it. Otherwise the point's place decides: one
        // at x = 20 is dropped, one at x = 60 stays as a start point.
        if (plainClickOverLoop || getRoundedXForTime (working.value().getStart()) <= leftEdgeWidth)
            working.reset();
    }

    // Compared before the write, which would make both sides equal.
    const bool changes = working != current;
    setSelection (working);
    // An unchanged selection sends no notification; the strip still has to leave its dragging look.
    if (!changes)
        takeSelection();
    updateLabels();
}

void TemporaryLoopMarkers::Impl::setSelection (const Optional<TimeRange>& selection)
{
    // Without a controller the property is written directly, so the strip still works on the model
    // alone.
    if (auto* controller = application.getController<ViewStateController>())
        controller->setSelectedLoopBounds (selection);
    else
        application.getModel().file.getViewState().selectedLoopBounds.set (selection);
}

void TemporaryLoopMarkers::Impl::takeSelection()
{
    dragger.workingRange = application.getModel().file.getViewState().selectedLoopBounds.get();
    dragger.rangeAtPress = dragger.workingRange;
    updateMarkers();
    // The callout's tip is read from the working range, so that range has to be up to date first.
    refreshPauseEditor();
}

void TemporaryLoopMarkers::Impl::removeTemporaryLoop()
{
    // This runs from a posted step, and a new press may have begun since the Cancel. The drag then
    // wins and nothing is removed.
    if (dragger.isDragging())
        return;
    dragger.workingRange.reset();
    setSelection ({});
    if (auto* transport = application.getController<EngineStateController>())
        transport->setPauseAfterLoopSeconds (0.0);
    // Redraws even when the selection was already empty and so sent no notification.
    updateMarkers();
}

void TemporaryLoopMarkers::Impl::resized()
{
    // Two marker widths, so that both triangles fit side by side: a height of 20 gives 2 * 20 *
    // 0.8 = 32 px.
    dragger.minimumWidth =
        juce::roundToInt ((2.0 * owner.getHeight()) * static_cast<double> (markerWidthShare));
    updateMouseCursor();
    updateLabelPositions();
    updateMarkers();

    if (auto* container = pauseEditor.getContainer())
        if (auto* editor = dynamic_cast<OverlayPlacer::Overlay*> (container->getOverlay()))
            editor->updatePlacement();
}

//==============================================================================
void TemporaryLoopMarkers::Impl::hidePauseEditor()
{
    pauseEditor.hide (true);
    pauseEditor = {};
}

std::optional<juce::Point<int>> TemporaryLoopMarkers::Impl::getPauseEditorTip() const
{
    if (!isNonEmpty (dragger.workingRange))
        return std::nullopt;
    const int x = owner.getScreenX() + getRoundedXForTime (dragger.workingRange.value().getEnd());
    // Once the anchor is deleted its safe pointer is null, and the stored y then counts as a
    // screen position. With y = -5 and an anchor at screen y 400 the tip is at 395.
    const int y = pauseEditorAnchorY + (pauseEditorAnchor != nullptr ? pauseEditorAnchor->getScreenY() : 0);
    return juce::Point<int> (x, y);
}

void TemporaryLoopMarkers::Impl::refreshPauseEditor()
{
    // The old callout closes before any of the tests, so a failed test also means that none stays
    // open.
    hidePauseEditor();

    if (!owner.isVisible() || !owner.isShowing())
        return;
    if (!isNonEmpty (dragger.workingRange))
        return;
    if (application.getModel().file.getEditState().isInCorrectionMode.get())
        return;

    const juce::Component::SafePointer<TemporaryLoopMarkers> safe (&owner);
    auto position = [safe]() -> std::optional<juce::Point<int>>
    {
        if (safe == nullptr)
            return std::nullopt;
        return safe->getImpl().getPauseEditorTip();
    };
    auto closing = [safe] (bool cancelled)
    {
        if (!cancelled || safe == nullptr)
            return;
        // Posted so that the callout can finish closing first: removing the loop can lead back to
        // refreshPauseEditor, which replaces the very token in use.
        safe->getImpl().post ([] (Impl& impl) { impl.removeTemporaryLoop(); });
    };
    pauseEditor = TemporaryLoopPauseEditor::show (application, std::move (position), std::move (closing));
}

//==============================================================================
void TemporaryLoopMarkers::Impl::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // Posted so that the guide lines are measured after the layout under way has finished.
    if (&component == &view)
        post ([] (Impl& impl) { impl.updateMarkers(); });
}

void TemporaryLoopMarkers::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& viewState = application.getModel().file.getViewState();
    auto& engineState = application.getEngineState();
    // Both the tree and the property name must match, as different trees can hold properties of
    // the same name.
    const auto is = [&spec] (const ModelPropertySpec& property)
    { return spec.tree == property.tree && spec.property == property.property; };

    if (is (viewState.selectedLoopBounds) || is (engineState.isLooping))
        takeSelection();
    else if (is (engineState.loopBounds) || is (viewState.zoomBounds) || is (engineState.startPosition))
        post ([] (Impl& impl) { impl.updateLabels(); });
    else if (is (viewState.mainWindowContent))
        post (
            [] (Impl& impl)
            {
                // Tested when the step runs, by which time the switch of content has taken effect
                // and isShowing gives the new state.
                if (impl.owner.isShowing())
                    impl.refreshPauseEditor();
                else
                    impl.hidePauseEditor();
            });
}

} // namespace ostrel::Vendrall::Features::MainView
