/*
 * Turns clicks, drags and wheel turns into a selected index and slides a tall strip of rows until
 * that item sits in the middle row. Input and callers' selections both end in changeSelection,
 * which stores the index, tells the subclass and starts the slide. Beside the selection there are
 * a drag base and a wheel position from 0 to 1; a release or an effective wheel turn renews both,
 * while selecting from code leaves the drag base as it was.
 */
#include "Spinner.h"

#include <cmath>

namespace ostrel
{

namespace
{
// Halves go to the even neighbour (1.5 gives 2, 2.5 gives 2), as everywhere in the toolkit.
int roundHalfEven (double value)
{
    return static_cast<int> (std::nearbyint (value));
}

constexpr int slideMilliseconds = 300;
constexpr double slideStartSpeed = 1.0, slideEndSpeed = 0.1;
// Wheel travel per row: the toolkit's wheel factor of 0.15, doubled.
constexpr double wheelFactor = 0.3;
} // namespace

Spinner::LabelsComponent::LabelsComponent (Spinner& owner) : spinner (owner)
{
    // Every press, drag and wheel turn must reach the spinner itself.
    setInterceptsMouseClicks (false, false);
}

void Spinner::LabelsComponent::paint (juce::Graphics& g)
{
    const int count = spinner.getNumItems();
    const int rowHeight = getHeight() / (count + 2);
    for (int index = -1; index <= count; ++index)
        spinner.paintItem (g, {0, (index + 1) * rowHeight, getWidth(), rowHeight}, index);
}

Spinner::Spinner()
{
    addAndMakeVisible (labels);
}

Spinner::~Spinner()
{
    animator.cancelAllAnimations (false);
}

void Spinner::addItem (const Item& item)
{
    items.add (item);
    // The strip's height follows the item count; with the old bounds paint would squeeze one more
    // row into the same height.
    placeLabelsAtOnce();
}

Spinner::Item Spinner::getItem (int index) const
{
    if (index < 0 || index >= items.size())
        return {};
    return items.getReference (index);
}

void Spinner::setSelectedItemId (int id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).id == id)
        {
            setSelectedIndex (i);
            updatePositionFromSelection();
            return;
        }
}

void Spinner::setSelectedIndex (int index)
{
    if (items.isEmpty())
        return;
    changeSelection (clampIndex (index));
}

void Spinner::paintItem (juce::Graphics& g, juce::Rectangle<int> area, int index)
{
    g.setColour (juce::Colours::black);
    g.drawFittedText (getItem (index).text, area, juce::Justification::centred, 1, 1.0f);
}

void Spinner::selectedIndexChanged (int) {}

void Spinner::mouseDrag (const juce::MouseEvent& e)
{
    const int rowHeight = getRowHeight();
    if (items.isEmpty() || rowHeight <= 0)
        return;

    const int dy = roundHalfEven (e.position.y - e.mouseDownPosition.y);
    // Dragging upwards moves to higher indexes, one item per row height.
    const int steps = roundHalfEven (static_cast<float> (-dy) / static_cast<float> (rowHeight));
    // The distance is measured from the press, so it counts from the base fixed before the drag;
    // adding it to the moving selection would count earlier steps again.
    changeSelection (clampIndex (dragBaseIndex + steps));
}

void Spinner::mouseUp (const juce::MouseEvent& e)
{
    if (items.isEmpty())
        return;

    if (e.mouseWasClicked() && getHeight() > 0)
    {
        const int y = e.getPosition().y;
        // At height 60 a click at y = 50 gives floor (2.5) = 2, less the middle row 1: one step
        // on.
        const int row = static_cast<int> (
            std::floor (static_cast<float> (y) / static_cast<float> (getHeight()) * visibleRows));
        changeSelection (clampIndex (selectedIndex + row - (visibleRows - 1) / 2));
    }

    dragBaseIndex = selectedIndex;
    updatePositionFromSelection();
}

void Spinner::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Some systems deliver one turn twice with the same time stamp.
    if (e.eventTime == lastWheelEventTime)
        return;
    lastWheelEventTime = e.eventTime;

    if (wheel.isInertial || items.size() < 2)
        return;

    const double target = juce::jlimit (
        0.0, 1.0, position + wheel.deltaY * wheelFactor * items.size() / static_cast<double> (visibleRows));
    if (target == position)
        return;

    // The unrounded position is kept, so small turns add up: with 4 items a deltaY of 0.25 adds
    // 0.1, which still rounds to index 0 (0.3), and the next one reaches index 1 (0.6).
    position = target;
    setSelectedIndex (roundHalfEven ((items.size() - 1) * target));
    dragBaseIndex = selectedIndex;
}

void Spinner::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void Spinner::resized()
{
    placeLabelsAtOnce();
}

juce::Rectangle<int> Spinner::getLabelsBounds() const
{
    const int rowHeight = getRowHeight();
    // Item i lies i + 1 rows down the strip. With rows of 20 and index 2 the strip starts at -40,
    // so item 2, at 60, appears at 20: the middle row.
    return {0, -(rowHeight * selectedIndex), getWidth(), rowHeight * (items.size() + 2)};
}

// An empty list would turn index 0 into -1, so callers check for items before they clamp.
int Spinner::clampIndex (int index) const noexcept
{
    return index < 0 ? 0 : juce::jmin (index, items.size() - 1);
}

void Spinner::changeSelection (int index)
{
    if (index == selectedIndex)
        return;

    selectedIndex = index;
    selectedIndexChanged (index);
    animator.animateComponent (&labels, getLabelsBounds(), 1.0f, slideMilliseconds, false, slideStartSpeed,
                               slideEndSpeed);
}

void Spinner::placeLabelsAtOnce()
{
    // A slide still running would otherwise move the rows on towards its old target.
    animator.cancelAnimation (&labels, false);
    labels.setBounds (getLabelsBounds());
}

void Spinner::updatePositionFromSelection()
{
    // With fewer than two items there is no travel to divide.
    position = items.size() < 2 ? 0.0 : selectedIndex / static_cast<double> (items.size() - 1);
}

} // namespace ostrel
