/*
 * Lays out sections in a row or a column and works out their combined limits and content size. The
 * three public calls first mix temporary spacer sections into a copy of the child list; a local
 * array owns these, so they last only for that call. Arranging turns relative limits into pixels,
 * adds up the limits, hands out the free length, places the children by their justification and
 * finally takes the pixel limits back. That order matters, because each step reads what the one
 * before it has set.
 */
#include <layout/BasicArranger.h>

#include <layout/SaturatingInt.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace ostrel::Layout
{

namespace
{

// Lets the distribution work on one length without asking for the orientation each time. The
// non-const form returns a reference, so that a size can be raised in place.
struct Extent
{
    int width;
    int height;

    int& along (Orientation o) { return o == Orientation::horizontal ? width : height; }
    int along (Orientation o) const { return o == Orientation::horizontal ? width : height; }
};

} // namespace

BasicArranger::BasicArranger (Orientation orientationToUse, std::pair<int, int> spacerSize, int placement)
    : orientation (orientationToUse), childSpacerSize (spacerSize), childSpacerPlacement (placement)
{
}

void BasicArranger::setChildSpacerSize (int minimum, int maximum)
{
    childSpacerSize = {minimum, std::max (minimum, maximum)};
}

void BasicArranger::setChildSpacerSize (int size)
{
    childSpacerSize = {size, size};
}

void BasicArranger::insertSpacers (juce::Array<Section*>& items, juce::OwnedArray<Section>& spacers) const
{
    // Plain copies: C++17 lambdas cannot capture structured bindings (clang refuses them).
    const int minimum = childSpacerSize.first;
    const int maximum = childSpacerSize.second;
    const bool vertical = orientation == Orientation::vertical;

    auto makeSpacer = [&]()
    {
        auto* spacer = spacers.add (new Section (juce::String()));
        spacer->setMinSize (minimum, minimum);
        spacer->setMaxSize (maximum, maximum);
        spacer->setArranger (nullptr);

        // A spacer has no extent across the orientation.
        auto& limits = spacer->getOwnSizeLimits();
        if (vertical)
        {
            limits.minWidth = limits.maxWidth = limits.absoluteMinWidth = limits.absoluteMaxWidth = 0;
            limits.relativeMaxWidth = -1.0f;
        }
        else
        {
            limits.minHeight = limits.maxHeight = limits.absoluteMinHeight = limits.absoluteMaxHeight = 0;
            limits.relativeMaxHeight = -1.0f;
        }

        spacer->setLimitsFollowChildren (vertical);
        // The bounds are square although the limits allow no extent across: getContentSize leaves
        // out empty rectangles, and a spacer without width would lose its gap in a column.
        spacer->setBounds ({0, 0, minimum, minimum});
        return spacer;
    };

    // Counts the children alone. Adding the last spacer first, then those in between from back to
    // front, then the first one keeps the indices below n valid until they are used.
    const int n = items.size();

    if ((childSpacerPlacement & ChildSpacerPlacement::after) != 0)
        items.add (makeSpacer());

    // A spacer belongs to the child after it, and a collapsed child gets none. For A, a collapsed
    // B and C the result is A, B, spacer, C, so one gap remains between the two visible ones.
    if ((childSpacerPlacement & ChildSpacerPlacement::inBetween) != 0 && n >= 2)
        for (int i = n - 1; i >= 1; --i)
            if (items[i]->getEffectiveVisibility() != Visibility::collapsed)
                items.insert (i, makeSpacer());

    if ((childSpacerPlacement & ChildSpacerPlacement::before) != 0)
        items.insert (0, makeSpacer());
}

SizeLimits BasicArranger::getSizeLimits (juce::Array<Section*> children)
{
    juce::OwnedArray<Section> spacers;
    insertSpacers (children, spacers);

    auto total = SizeLimits::zero();
    for (auto* item : children)
        total.stack (orientation, item->getSizeLimits());

    return total;
}

juce::Rectangle<int> BasicArranger::getContentSize (juce::Array<Section*> children)
{
    juce::OwnedArray<Section> spacers;
    insertSpacers (children, spacers);

    // Starts at the origin and grows from there, so its height in a column, or width in a row, is
    // also the position of the next item. Heights 20, 5 and 7 end at 0, 20 and 25 + 7 = 32.
    juce::Rectangle<int> result;
    for (auto* item : children)
    {
        if (item->getEffectiveVisibility() == Visibility::collapsed)
            continue;

        auto placed = item->getCurrentSize();
        if (orientation == Orientation::vertical)
            placed.setPosition (0, result.getHeight());
        else
            placed.setPosition (result.getWidth(), 0);

        // Empty rectangles do not count.
        if (placed.isEmpty())
            continue;

        result = result.isEmpty() ? placed : result.getUnion (placed);
    }

    return result;
}

void BasicArranger::arrange (juce::Array<Section*> children, juce::Rectangle<int> area)
{
    if (children.isEmpty())
        return;

    // The children are kept without spacers, because getSizeLimits adds its own set and would
    // otherwise count them twice.
    auto items = children;
    juce::OwnedArray<Section> spacers;
    insertSpacers (items, spacers);
    const int n = items.size();

    // Has to come before the limits are read: a relative height of 0.5 in an area 201 high counts
    // as 100 pixels from here on.
    for (auto* item : items)
        item->applyRelativeLimits (area);

    const auto total = getSizeLimits (children);
    // The minimum wins over the area, so three minima of 40 in a width of 100 give 120 and the row
    // runs past the edge.
    auto available = [] (int areaSize, int minimum, int maximum)
    { return areaSize < minimum ? minimum : std::min (areaSize, maximum); };
    const int availableWidth = available (area.getWidth(), total.minWidth, total.maxWidth);
    const int availableHeight = available (area.getHeight(), total.minHeight, total.maxHeight);
    const int target = orientation == Orientation::horizontal ? availableWidth : availableHeight;

    std::vector<Extent> size (static_cast<size_t> (n)), minimum (size), maximum (size);
    // Summed in 64 bits, since many large minima can exceed the int range.
    std::int64_t sum = 0;
    for (int k = 0; k < n; ++k)
    {
        const auto limits = items[k]->getSizeLimits();
        size[k] = minimum[k] = {limits.minWidth, limits.minHeight};
        maximum[k] = {limits.maxWidth, limits.maxHeight};
        sum += minimum[k].along (orientation);
    }

    // Hand out the free length one pixel at a time, round-robin, starting with the second item.
    std::vector<char> isCandidate (static_cast<size_t> (n), 1);
    int numCandidates = n;
    // The index is advanced before use: with three items the first visit goes to (3 + 1) % 3 = 1,
    // with a single item to 0.
    int j = n;

    // Ends when the target is met or no item can grow. A waiting item cannot block it, because the
    // others meanwhile grow or drop out.
    while (sum < target && numCandidates > 0)
    {
        // While no candidate waits at a positive minimum, every pass over all items gives each candidate one
        // pixel: whole passes are handed out at once, with the same result as pixel by pixel.
        bool anyAtMinimum = false;
        std::int64_t headroom = std::numeric_limits<int>::max();
        for (int k = 0; k < n; ++k)
        {
            if (!isCandidate[k])
                continue;

            const int least = minimum[k].along (orientation);
            anyAtMinimum = anyAtMinimum || (least > 0 && size[k].along (orientation) <= least);
            headroom = std::min<std::int64_t> (headroom, std::int64_t{maximum[k].along (orientation)} -
                                                             size[k].along (orientation));
        }

        if (!anyAtMinimum && numCandidates >= 1)
        {
            // For three unbounded items and 100 pixels this gives 33 passes; the last pixel goes
            // to the second item. With 0 passes a single visit follows, which can also drop a full
            // item.
            const std::int64_t passes = std::min ((target - sum) / numCandidates, headroom);
            if (passes > 0)
            {
                // Within every candidate's headroom, so each size stays in range.
                for (int k = 0; k < n; ++k)
                    if (isCandidate[k])
                        size[k].along (orientation) += static_cast<int> (passes);

                sum += passes * numCandidates;
                continue;
            }
        }

        j = (j + 1) % n;
        if (!isCandidate[j])
            continue;

        const int current = size[j].along (orientation);
        const int least = minimum[j].along (orientation);

        // An item still at a positive minimum waits while it is strictly larger than all others.
        if (least > 0 && current <= least && numCandidates >= 2)
        {
            // Minima of 10 and 30 let the first item grow to 30 before the second gets a pixel.
            // The last candidate may not wait, or the loop would never end.
            bool largest = true;
            for (int k = 0; k < n && largest; ++k)
                largest = k == j || size[k].along (orientation) < current;

            if (largest)
                continue;
        }

        if (current < maximum[j].along (orientation))
        {
            ++size[j].along (orientation);
            ++sum;
        }
        else
        {
            isCandidate[j] = 0;
            --numCandidates;
        }
    }

    std::int64_t offset = 0;
    for (int k = 0; k < n; ++k)
    {
        std::int64_t width, height, slotWidth, slotHeight;
        if (orientation == Orientation::vertical)
        {
            // Across the direction the slot is the whole area, along it just the item's own
            // length, so justification shifts an item only across.
            width = std::min (maximum[k].width, availableWidth);
            height = size[k].height;
            slotWidth = area.getWidth();
            slotHeight = height;
        }
        else
        {
            width = size[k].width;
            height = std::min (maximum[k].height, availableHeight);
            slotWidth = width;
            slotHeight = area.getHeight();
        }

        std::int64_t x = area.getX() + (orientation == Orientation::horizontal ? offset : 0);
        std::int64_t y = area.getY() + (orientation == Orientation::vertical ? offset : 0);

        const int justification = items[k]->getJustification();
        // Centring is tested first and wins if both flags are set. An item larger than its slot
        // gets a negative shift and sticks out on both sides.
        if ((justification & juce::Justification::horizontallyCentred) != 0)
            x += (slotWidth - width) / 2;
        else if ((justification & juce::Justification::right) != 0)
            x += slotWidth - width;

        if ((justification & juce::Justification::verticallyCentred) != 0)
            y += (slotHeight - height) / 2;
        else if ((justification & juce::Justification::bottom) != 0)
            y += slotHeight - height;

        offset += size[k].along (orientation);

        // Spacers have already advanced the offset, which is their whole effect.
        if (!spacers.contains (items[k]))
            items[k]->setBounds ({saturate (x), saturate (y), saturate (width), saturate (height)});
    }

    // Comes after setBounds, so that layout callbacks still see the pixel limits.
    for (auto* child : children)
        child->restoreAbsoluteLimits();
}

} // namespace ostrel::Layout
