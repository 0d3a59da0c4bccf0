/*
 * Moves and resizes one selection rectangle with the mouse and keeps its button row placed beside
 * it. Drags of the body and of the border both end in setSelection, which clamps the request and
 * passes it to the callback without storing it. Only showSelection changes the stored selection,
 * so the next drag step and the button layout build on what was last shown. Drag steps pass notify
 * as false; the mouse-up repeats the shown rectangle with true.
 */
#include "SelectionRectangle.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::FocusView
{

namespace
{
Appearance::IconButton::Style buttonStyle (const juce::String& name, const char* normal, const char* on)
{
    return {name,
            normal,
            on,
            false,
            -1,
            -1,
            juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
            juce::Justification::centred};
}

/** The size that keeps any part of a selection inside: far more than a display can be. */
constexpr int alwaysOnScreen = 0xFFFFFF;
} // namespace

//==============================================================================
SelectionRectangle::DraggableBorder::DraggableBorder (SelectionRectangle& ownerIn,
                                                      juce::ComponentBoundsConstrainer& constrainerIn)
    : juce::ResizableBorderComponent (&ownerIn, &constrainerIn), owner (ownerIn)
{
}

void SelectionRectangle::DraggableBorder::mouseDrag (const juce::MouseEvent& e)
{
    // Each edge of the zone follows the pointer, the opposite edge stays; no side gets shorter than the
    // minimum or leaves the component.
    const auto position = e.getEventRelativeTo (&owner).getPosition();
    // Positions are taken in the owner's coordinates, so an edge lands on the pointer itself. With
    // a selection from x = 50 to 150, dragging the left edge to 130 gives min (130, 150 - 45) =
    // 105, and dragging it to -5 gives 0.
    const int width = owner.getWidth(), height = owner.getHeight();
    const auto zone = getCurrentZone();
    auto s = owner.getSelection();

    // The tests are independent because a corner zone drags two edges at once.
    if (zone.isDraggingTopEdge())
        s.setTop (position.y < 0 ? 0 : juce::jmin (position.y, s.getBottom() - minimumSize));
    if (zone.isDraggingBottomEdge())
        s.setBottom (position.y > height ? height : juce::jmax (position.y, s.getY() + minimumSize));
    if (zone.isDraggingLeftEdge())
        s.setLeft (position.x < 0 ? 0 : juce::jmin (position.x, s.getRight() - minimumSize));
    if (zone.isDraggingRightEdge())
        s.setRight (position.x > width ? width : juce::jmax (position.x, s.getX() + minimumSize));

    owner.setSelection (s, false);
}

void SelectionRectangle::DraggableBorder::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableBorderComponent::mouseUp (e);
    // The last drag step already went out with notify false; sending the shown selection again
    // with true ends the gesture.
    owner.setSelection (owner.getSelection(), true);
}

//==============================================================================
Appearance::IconButton::Style SelectionRectangle::invertStyle (bool inverted)
{
    namespace Icons = Appearance::Icons;
    const char* icon = inverted ? Icons::Focus2_svg : Icons::Focus1_svg;
    // The same icon serves both toggle states, so the picture follows only the inverted flag and
    // not the button's own toggling.
    return buttonStyle ("Invert", icon, icon);
}

// The border is handed a pointer to the constrainer, which therefore has to stay declared before
// it in the class.
SelectionRectangle::SelectionRectangle (SelectionCallback callback, Application& app)
    : border (*this, constrainer), selectionCallback (std::move (callback)),
      invertButton (buttonStyle ("Invert", Appearance::Icons::Focus1_svg, Appearance::Icons::Focus2_svg)),
      discardButton (buttonStyle ("Discard", Appearance::Icons::xicon_svg, nullptr)), application (app)
{
    constrainer.setMinimumSize (minimumSize, minimumSize);
    constrainer.setMinimumOnscreenAmounts (alwaysOnScreen, alwaysOnScreen, alwaysOnScreen, alwaysOnScreen);

    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (border);
    border.setBorderThickness (juce::BorderSize<int> (borderThickness));

    auto& commands = application.getCommandManager();
    onButton.setCommandToTrigger (&commands, bypassFocus, true);
    invertButton.setCommandToTrigger (&commands, toggleInvertFocusState, true);
    discardButton.setCommandToTrigger (&commands, deleteSelectedFocus, true);
    // The command, posted by the button, enables the focus a turn later; the region goes at once.
    discardButton.onClick = [this] { setSelection ({}, false); };
    // Added hidden, matching the empty initial selection; showSelection makes them visible.
    for (juce::Component* button :
         {static_cast<juce::Component*> (&onButton), static_cast<juce::Component*> (&invertButton),
          static_cast<juce::Component*> (&discardButton)})
        addChildComponent (button);

    // Until a selection shows, clicks go through to the focus view, which draws one.
    setInterceptsMouseClicks (false, false);
}

SelectionRectangle::~SelectionRectangle() = default;

void SelectionRectangle::setSelection (juce::Rectangle<int> requested, bool notify)
{
    // Against an edge the rectangle stops there and keeps its size.
    const int width = getWidth(), height = getHeight();
    // In a component 200 wide, a request at x = 180 with width 50 moves to x = 150. One 250 wide
    // gets x = 0, and its width is cut to 200 below.
    const int x = requested.getX() < 0
                      ? 0
                      : juce::jmin (requested.getX(), juce::jmax (0, width - requested.getWidth()));
    const int y = requested.getY() < 0
                      ? 0
                      : juce::jmin (requested.getY(), juce::jmax (0, height - requested.getHeight()));
    const juce::Rectangle<int> clamped (x, y, juce::jmin (width, requested.getWidth()),
                                        juce::jmin (height, requested.getHeight()));

    // Without a parent the request is dropped.
    if (selectionCallback && getParentComponent() != nullptr)
        selectionCallback (clamped, notify);
    // Places the buttons by the stored selection, not by the clamped request.
    resized();
}

void SelectionRectangle::showSelection (juce::Rectangle<int> rect)
{
    const bool shown = rect.getWidth() > 0 && rect.getHeight() > 0;
    // Set before the equality check, so click handling is renewed even when the rectangle is
    // unchanged.
    setInterceptsMouseClicks (shown, shown);
    if (rect == selection)
        return;

    selection = rect;
    onButton.setVisible (shown);
    invertButton.setVisible (shown);
    discardButton.setVisible (shown);
    border.setBounds (rect);
    resized();
}

juce::Rectangle<int> SelectionRectangle::getButtonRowBounds (int rowHeight) const
{
    // In a component 200 wide, a selection at (50, 40) sized 100 × 60 with a row height of 25
    // gives a row from x = 48 to 175 at y = 15. At y = 10 there is no room above, so the row
    // starts at x = 50, y = 10.
    const int right = selection.getRight();
    const int rowEnd = right == getWidth() ? right : right + rowHeight;
    const bool above = selection.getY() >= rowHeight;
    const int rowStart = above ? selection.getX() - 2 : selection.getX();
    const int y = above ? selection.getY() - rowHeight : selection.getY();
    return {juce::jmin (rowStart, rowEnd), y, juce::jmax (0, rowEnd - rowStart), rowHeight};
}

void SelectionRectangle::updateInvertButton (bool inverted)
{
    invertButton.setStyle (invertStyle (inverted));
}

void SelectionRectangle::resized()
{
    juce::FlexBox row;
    row.items.add (juce::FlexItem (onButton).withWidth ((float)buttonWidth));
    row.items.add (juce::FlexItem().withWidth ((float)buttonGap));
    row.items.add (juce::FlexItem (invertButton).withWidth ((float)buttonWidth));
    // The only flexible item takes the spare width and pushes the discard button to the row's
    // right end.
    row.items.add (juce::FlexItem().withFlex (1.0f));
    row.items.add (juce::FlexItem (discardButton).withWidth ((float)buttonWidth));
    row.performLayout (getButtonRowBounds (buttonRowHeight).toFloat());
}

void SelectionRectangle::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (selection.isEmpty() ? juce::MouseCursor::CrosshairCursor
                                        : juce::MouseCursor::DraggingHandCursor);
}

void SelectionRectangle::mouseDown (const juce::MouseEvent&)
{
    // Kept for the whole drag, since mouseDrag receives the total offset from the press. Adding
    // that to the current selection would count earlier movement again; from the start value, a
    // drag past an edge and back returns the rectangle to its place under the pointer.
    dragStartSelection = selection;
}

void SelectionRectangle::mouseDrag (const juce::MouseEvent& e)
{
    setSelection (dragStartSelection + e.getOffsetFromDragStart(), false);
}

void SelectionRectangle::mouseUp (const juce::MouseEvent&)
{
    setSelection (selection, true);
}

} // namespace ostrel::Vendrall::Features::FocusView
