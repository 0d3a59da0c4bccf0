#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Layout
{

/** Direction in which an arranger stacks children. */
enum class Orientation : int
{
    horizontal = 0,
    vertical = 1,
};

/** One of the two dimensions of a size. */
enum class Dimension : int
{
    width = 0,
    height = 1,
};

/**
    How small and how large a section may become, in whole pixels; 999999 means unbounded.

    The effective bounds are what layout reads. The absolute bounds keep the pixel values last set, so the
    effective ones can be restored after relative fractions (of the parent's arrangement area) were
    applied. A fraction counts as set when it is 0 or more.
*/
struct SizeLimits
{
    static constexpr int unbounded = 999999;

    int minWidth = 0;
    int maxWidth = unbounded;
    int minHeight = 0;
    int maxHeight = unbounded;
    int absoluteMinWidth = 0;
    int absoluteMaxWidth = unbounded;
    int absoluteMinHeight = 0;
    int absoluteMaxHeight = unbounded;
    float relativeMinWidth = -1.0f;
    float relativeMaxWidth = -1.0f;
    float relativeMinHeight = -1.0f;
    float relativeMaxHeight = -1.0f;

    /** All bounds 0 and no fractions: the limits of a collapsed section. */
    static SizeLimits zero();

    /** Minimum of a dimension, at least 0; raises the maximum when needed. */
    void setMinimum (Dimension dimension, int value, bool resetRelative);

    /** Maximum of a dimension, at most 999999; lowers the minimum when needed. A negative value is kept. */
    void setMaximum (Dimension dimension, int value, bool resetRelative);

    /** Minimum, then maximum: a negative value gives minimum = maximum = that value. */
    void setFixed (Dimension dimension, int value, bool resetRelative);

    /** A fraction of the reference size; values above 1 become 1. */
    void setRelative (Dimension dimension, bool isMaximum, float fraction);

    bool hasRelative (Dimension dimension) const;
    bool hasRelative (Dimension dimension, bool isMaximum) const;

    int getMinimum (Dimension dimension) const;
    int getMaximum (Dimension dimension) const;

    /** Grows both dimensions by a border (padding or margin); an unbounded maximum stays unbounded. */
    void expandBy (const juce::BorderSize<int>& border);

    /** Intersects the effective pair of a dimension with [lo, hi]; disjoint ranges give the new maximum. */
    void constrainTo (Dimension dimension, int lo, int hi);

    /** Accumulates another section's limits: added along the orientation, the larger across it. */
    void stack (Orientation orientation, const SizeLimits& other);

    /** Turns the set fractions into effective pixel bounds; nothing unless both sizes are above 0. */
    void applyRelative (int referenceWidth, int referenceHeight);

    /** Puts the absolute bounds back where fractions were applied. */
    void restoreAbsolute();
};

} // namespace ostrel::Layout
