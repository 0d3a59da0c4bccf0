/*
 * Lets the user mark a region of the display by mouse and keeps the drawn rectangle in step with
 * the model. Horizontal position stands for azimuth from -1 to 1, vertical position for frequency.
 * Pixels from the mouse or the selection rectangle go through applySelection to the
 * FocusController as ranges; changed ranges come back through updateSelectionFromModel as pixels.
 * The hasSelection flag belongs to the first path and decides what the next press does.
 * Separately, focus state, expansion and playback together switch the display's renderer on or
 * off.
 */
#include "Focus.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/FocusController.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <ui/components/ColoredBox.h>

#include <cmath>

namespace ostrel::Vendrall::Features::FocusView
{
using MusicTheory::Frequency;

namespace
{

void setUpLabel (juce::Component& owner, juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, owner.findColour (Focus::labelTextColourId));
    owner.addAndMakeVisible (label);
}

/** The crosshair icon as a cursor whose hot spot is its centre; the default cursor when it does not parse. */
juce::MouseCursor makeCrosshairCursor()
{
    auto drawable = createDrawableFromSvgText (Appearance::Icons::Crosshair_Cursor_svg);
    // The cast also handles a null drawable, so text that could not be parsed ends in the default
    // cursor too.
    if (dynamic_cast<juce::DrawableComposite*> (drawable.get()) == nullptr)
        return {};
    const auto bounds = drawable->getDrawableBounds().getSmallestIntegerContainer();
    if (bounds.isEmpty())
        return {};
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (image);
        // The drawing may not start at the origin, so it is shifted by its own offset. With bounds
        // starting at (3, 2) it is drawn at (-3, -2) and fills the image from its top left corner.
        drawable->drawAt (g, (float)-bounds.getX(), (float)-bounds.getY(), 1.0f);
    }
    return juce::MouseCursor (image, image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

//==============================================================================
AzimuthGridLabels::AzimuthGridLabels()
{
    const char* texts[] = {"L", "C", "R"};
    const juce::Justification justifications[] = {
        juce::Justification::centredLeft, juce::Justification::centred, juce::Justification::centredRight};
    for (int i = 0; i < 3; ++i)
    {
        labels[i].setJustificationType (justifications[i]);
        setUpLabel (*this, labels[i], texts[i]);
    }
}

void AzimuthGridLabels::resized()
{
    const int w = getWidth(), h = getHeight();
    const double proportions[] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i)
    {
        // At a width of 200 the wanted left edges are -10, 90 and 190. The clamp raises the first
        // to 0 and holds the last at or below the width less labelWidth. The inner jmax keeps the
        // upper limit from dropping below 0 when the component is narrower than a label.
        const int x =
            juce::jlimit (0, juce::jmax (0, w - labelWidth), juce::roundToInt (w * proportions[i]) - 10);
        labels[i].setBounds (x, 0, juce::jmin (w, labelWidth), h);
    }
}

//==============================================================================
FrequencyGridLabels::FrequencyGridLabels (const FrequencyPositionManager& manager,
                                          juce::Justification justification)
    : positionManager (manager)
{
    // These texts pair by index with frequenciesHz, which resized() uses for the positions, so
    // both must be changed together.
    const char* texts[] = {"100", "1 k", "5 k"};
    for (int i = 0; i < 3; ++i)
    {
        labels[i].setFont (juce::Font (Focus::frequencyLabelFontHeight, juce::Font::plain));
        // A scale of 1 stops the label from squeezing its text to fit.
        labels[i].setMinimumHorizontalScale (1.0f);
        labels[i].setJustificationType (justification);
        // The framework's 5-pixel insets leave a 30-pixel column too narrow for "100".
        labels[i].setBorderSize (juce::BorderSize<int> (0, 1, 0, 1));
        setUpLabel (*this, labels[i], texts[i]);
    }
}

void FrequencyGridLabels::resized()
{
    for (int i = 0; i < 3; ++i)
    {
        // The position comes from the position manager and marks the label's middle, so the
        // manager must already have its new height when this runs.
        const int y = positionManager.getRoundedPositionOfFrequency (Frequency (frequenciesHz[i]));
        labels[i].setBounds (0, y - labelHeight / 2, getWidth(), labelHeight);
    }
}

//==============================================================================
Focus::Focus (Application& app)
    : application (app), model (app.getModel()), display (app),
      leftFrequencyLabels (display, juce::Justification::centredRight),
      rightFrequencyLabels (display, juce::Justification::centredLeft),
      selectionRectangle ([this] (juce::Rectangle<int> rect, bool notify) { applySelection (rect, notify); },
                          app)
{
    // The selection rectangle takes the clicks while it shows; otherwise they reach this component.
    display.setInterceptsMouseClicks (false, true);
    // The casts give the list one common element type, which the loop needs as the components are
    // of different classes.
    for (juce::Component* child :
         {static_cast<juce::Component*> (&display), static_cast<juce::Component*> (&topAzimuthLabels),
          static_cast<juce::Component*> (&bottomAzimuthLabels),
          static_cast<juce::Component*> (&leftFrequencyLabels),
          static_cast<juce::Component*> (&rightFrequencyLabels)})
        addAndMakeVisible (child);
    // A child of the display, so its rectangles are in display coordinates and need no margin
    // offset.
    display.addAndMakeVisible (selectionRectangle);

    auto& file = model.file;
    auto& engineState = file.getEngineState();
    auto& focus = engineState.getFocus();
    auto& view = file.getViewState();
    file.addListener (this);
    engineState.addListener (this);
    focus.addListener (this);
    listenTo (view.isFocusExpanded);
    listenTo (view.loopViewContent);
    listenTo (view.spectrogramRangePreview);
    listenTo (focus.state);
    listenTo (focus.isNotBypassed);
    listenTo (focus.frequencyRange, focus.azimuthRange);

    setMouseCursor (makeCrosshairCursor());
}

// Undoes the constructor's registrations: the three listener lists by hand, the single properties
// through unlistenAll.
Focus::~Focus()
{
    auto& engineState = model.file.getEngineState();
    model.file.removeListener (this);
    engineState.removeListener (this);
    engineState.getFocus().removeListener (this);
    unlistenAll();
}

juce::Rectangle<int> Focus::getDisplayBounds() const
{
    // A component smaller than its margins gives an empty area, not one with a negative size.
    return {displayLeft, displayTop, juce::jmax (0, getWidth() - horizontalMargins),
            juce::jmax (0, getHeight() - verticalMargins)};
}

void Focus::resized()
{
    const int w = getWidth(), h = getHeight();
    const auto area = getDisplayBounds();
    const int a = area.getWidth(), b = area.getHeight();
    // The display is placed first because the selection and the frequency labels below ask it for
    // positions. Placed later, they would be computed from the old height.
    display.setBounds (area);
    selectionRectangle.setBounds (display.getLocalBounds());
    // The model stores the region as ranges, not pixels, so a new size needs a new rectangle.
    updateSelectionFromModel();
    topAzimuthLabels.setBounds (displayLeft, 0, a, displayTop);
    bottomAzimuthLabels.setBounds (displayLeft, b + displayTop, a, juce::jmax (0, h - b - displayTop));
    // One pixel under the display's left edge.
    leftFrequencyLabels.setBounds (0, displayTop, displayLeft + 1, b);
    rightFrequencyLabels.setBounds (a + displayLeft, displayTop, juce::jmax (0, w - a - displayLeft), b);
}

void Focus::mouseDown (const juce::MouseEvent& e)
{
    // Without a drawn region a press marks the minimum square at once; a drag then enlarges it.
    if (!hasSelection)
    {
        selectByMouse (e);
        return;
    }
    // The region went elsewhere (a new song, undo, a bookmark) after one was drawn: this click clears.
    hasSelection = false;
    // An empty frequency range with the full azimuth range is the form that
    // updateSelectionFromModel reads as no region.
    if (auto* controller = application.getController<FocusController>())
        controller->setFocusRanges ({}, {-1.0, 1.0});
    if (auto* spectrogram = application.getController<SpectrogramController>())
        spectrogram->updateHighResSpectrogram();
}

void Focus::mouseDrag (const juce::MouseEvent& e)
{
    // Ignored while the pointer is back on the press point, which leaves the region as it was last
    // set.
    if (e.getDistanceFromDragStart() != 0)
        selectByMouse (e);
}

void Focus::selectByMouse (const juce::MouseEvent& e)
{
    constexpr int halfBelow = SelectionRectangle::minimumSize / 2;         // 22 left of and above the press
    constexpr int halfAbove = SelectionRectangle::minimumSize - halfBelow; // 23 right of and below it
    const auto press = e.mouseDownPosition.roundToInt();
    const auto current = e.getPosition();

    // With the pointer still in the press's row or column, the region is the minimum square around
    // the press. A press at (100, 80) gives 78 to 123 across and 58 to 103 down.
    if (current.x == press.x || current.y == press.y)
    {
        mouseRectangle = {press.x - halfBelow, press.y - halfBelow, SelectionRectangle::minimumSize,
                          SelectionRectangle::minimumSize};
    }
    else
    {
        // The minimum square is included in the extremes, so before clipping the region is at
        // least that large. Pressing at (100, 80) and dragging to (160, 70) gives 78 to 160 across
        // and 58 to 103 down.
        const int left = juce::jmin (current.x, press.x, press.x - halfBelow);
        const int top = juce::jmin (current.y, press.y, press.y - halfBelow);
        const int right = juce::jmax (current.x, press.x, press.x + halfAbove);
        const int bottom = juce::jmax (current.y, press.y, press.y + halfAbove);
        mouseRectangle = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }

    const int w = getWidth(), h = getHeight();
    // The display's area in this component's coordinates, collapsed to zero size when the margins
    // leave no room.
    const auto area = juce::Rectangle<int>::leftTopRightBottom (
        displayLeft, displayTop, w <= horizontalMargins ? displayLeft : w - (horizontalMargins - displayLeft),
        h <= verticalMargins ? displayTop : h - (verticalMargins - displayTop));
    const auto overlap = mouseRectangle.getIntersection (area);
    // Subtracting the area's position turns the clipped rectangle into display coordinates. If
    // nothing overlaps, the empty rectangle clears the region. The false keeps a press or drag
    // from requesting a high-resolution spectrogram.
    applySelection (overlap.isEmpty() ? juce::Rectangle<int>() : overlap - area.getPosition(), false);
}

// Takes a rectangle in display coordinates and hands the matching ranges to the controller. An
// empty rectangle passes the cleared values. It does not draw the selection itself; that follows
// from the changed properties.
void Focus::applySelection (juce::Rectangle<int> rect, bool notify)
{
    hasSelection = rect.getWidth() >= 1 && rect.getHeight() >= 1;

    juce::Range<Frequency> frequencies;
    juce::Range<double> azimuths (-1.0, 1.0);
    if (hasSelection)
    {
        const double width = display.getWidth();
        // Maps 0 to the display's width onto -1 to 1. On a display 400 wide, a rectangle from 100
        // to 300 gives -0.5 to 0.5. The jmax keeps the end from falling below the start.
        const double start = 2.0 * rect.getX() / width - 1.0;
        azimuths = {start, juce::jmax (start, 2.0 * rect.getRight() / width - 1.0)};
        // Pixels grow downwards while frequencies grow upwards, so the bottom edge gives the low
        // end. If rounding leaves the high end no higher, the range becomes empty at the low
        // frequency.
        const auto low = display.getFrequencyAtPosition (rect.getBottom());
        const auto high = display.getFrequencyAtPosition (rect.getY());
        frequencies = {low, high.getHz() > low.getHz() ? high : low};
    }

    if (auto* controller = application.getController<FocusController>())
        controller->setFocusRanges (frequencies, azimuths);
    if (notify)
        if (auto* spectrogram = application.getController<SpectrogramController>())
            spectrogram->updateHighResSpectrogram();
}

void Focus::updateSelectionFromModel()
{
    const auto& focus = model.file.getEngineState().getFocus();
    const auto frequencies = focus.frequencyRange.get();
    const auto azimuths = focus.azimuthRange.get();

    juce::Rectangle<int> selection;
    const bool emptyFrequencies = frequencies.getStart().getHz() == frequencies.getEnd().getHz();
    // Both conditions must hold for there to be no region: a full azimuth range with a real
    // frequency range is still drawn. The exact comparisons work because clearing writes these
    // very values, without arithmetic.
    if (!(emptyFrequencies && azimuths.getStart() == -1.0 && azimuths.getEnd() == 1.0))
    {
        const double width = juce::jmax (0, getWidth() - horizontalMargins);
        // The inverse of the mapping in applySelection: at a width of 400, -0.5 and 0.5 become 100
        // and 300.
        const int xs = juce::roundToInt ((azimuths.getStart() + 1.0) * width * 0.5);
        const int xe = juce::roundToInt ((azimuths.getEnd() + 1.0) * width * 0.5);
        const int ys = display.getRoundedPositionOfFrequency (frequencies.getStart());
        const int ye = display.getRoundedPositionOfFrequency (frequencies.getEnd());
        const int x = juce::jmin (xs, xe), y = juce::jmin (ys, ye);
        // The start is the lower frequency and lies further down, so the height is measured from
        // the upper edge to ys.
        selection = {x, y, xe - x, ys - y};
    }

    // The display and the selection rectangle must receive the same bounds, or what is drawn and
    // what can be grabbed would differ.
    display.setSelection (selection);
    selectionRectangle.showSelection (selection);
}

void Focus::updateRendererState()
{
    auto& file = model.file;
    // The renderer runs while three things hold together: the focus is not disabled, the pane is
    // expanded and the song is playing. A change of any one calls for this method again.
    const bool active = file.getEngineState().getFocus().state.get() != Model::FocusState::disabled &&
                        file.getViewState().isFocusExpanded.get() && file.getEngineState().isPlaying();
    display.getRenderer().setActive (active);
    display.repaint();
}

void Focus::propertyChanged (const ModelPropertySpec& spec)
{
    auto& view = model.file.getViewState();
    auto& focus = model.file.getEngineState().getFocus();
    // The branches separate changes that can switch the renderer, changes that need just a repaint
    // and changes that move the region. Bypass is not handled here but in focusChanged.
    if (refersTo (spec, view.isFocusExpanded) || refersTo (spec, focus.state))
        updateRendererState();
    else if (refersTo (spec, view.loopViewContent) || refersTo (spec, view.spectrogramRangePreview))
        display.repaint();
    else if (refersTo (spec, focus.frequencyRange) || refersTo (spec, focus.azimuthRange))
        updateSelectionFromModel();
}

void Focus::focusChanged (const ModelPropertySpec& spec)
{
    auto& focus = model.file.getEngineState().getFocus();
    if (refersTo (spec, focus.state))
    {
        const auto state = focus.state.get();
        // A disabled focus leaves the invert button as it was, since that state says nothing about
        // inversion.
        if (state != Model::FocusState::disabled)
            selectionRectangle.updateInvertButton (state == Model::FocusState::enabledInverted);
    }
    else if (refersTo (spec, focus.isNotBypassed))
    {
        display.repaint();
    }
}

void Focus::playingChanged (bool)
{
    // The argument is not needed, because the playing state is read from the engine together with
    // the other conditions.
    updateRendererState();
}

void Focus::fileAnalysed()
{
    updateRendererState();
    // The old song's rectangle is removed from both components before the model's region is read.
    selectionRectangle.showSelection ({});
    display.setSelection ({});
    // A project brings its region along: it shows as soon as the song is there, as any region of the
    // document does. A new song's region is empty, so nothing shows.
    updateSelectionFromModel();
}

} // namespace ostrel::Vendrall::Features::FocusView
