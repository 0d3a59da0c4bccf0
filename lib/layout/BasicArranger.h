#pragma once

#include <layout/Section.h>

#include <utility>

namespace ostrel::Layout
{

/** Where spacer sections go among the children (bits). */
struct ChildSpacerPlacement
{
    enum : int
    {
        none = 0,
        inBetween = 1,
        before = 2,
        after = 4,
        beforeAndAfter = before | after,
        all = inBetween | before | after,
    };
};

/**
    Stacks children in a row or a column. Every child gets at least its minimum along the direction; the
    rest is handed out a pixel at a time round-robin over the children that can still grow, with children
    still at a positive minimum waiting while they are larger than all others. Across the direction each
    child is as large as it may be, placed by its justification. Spacers (temporary sections) before,
    between or after the children take part like children, so that unbounded ones absorb free space.
*/
class BasicArranger : public ArrangerBase
{
public:
    BasicArranger (Orientation orientationToUse, std::pair<int, int> spacerSize, int placement);

    SizeLimits getSizeLimits (juce::Array<Section*> children) override;
    void arrange (juce::Array<Section*> children, juce::Rectangle<int> area) override;
    juce::Rectangle<int> getContentSize (juce::Array<Section*> children) override;

    Orientation getOrientation() const noexcept { return orientation; }
    void setOrientation (Orientation newOrientation) { orientation = newOrientation; }

    std::pair<int, int> getChildSpacerSize() const noexcept { return childSpacerSize; }

    /** Stores (min, max(min, max)). */
    void setChildSpacerSize (int minimum, int maximum);
    void setChildSpacerSize (int size);

    int getChildSpacerPlacement() const noexcept { return childSpacerPlacement; }
    void setChildSpacerPlacement (int placement) { childSpacerPlacement = placement; }

    /** Inserts the spacers, which `spacers` owns until the caller is done with them. */
    void insertSpacers (juce::Array<Section*>& items, juce::OwnedArray<Section>& spacers) const;

private:
    Orientation orientation;
    std::pair<int, int> childSpacerSize;
    int childSpacerPlacement;
};

} // namespace ostrel::Layout
