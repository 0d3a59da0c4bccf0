/*
 * Builds juce::FlexItem constants in two ways that behave differently in a layout. The helpers in
 * detail set a definite width or height, while the two-argument constructor of FlexItem sets only
 * minimum sizes. Presets that differ just by a final letter hold the same values but are separate
 * objects.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The fixed sizes of the views' flex layouts. A view copies a preset, binds the copy to one of its
// components and adds it to its flex box; the presets themselves are never changed. Each including
// file gets its own copies, made during static initialisation.

namespace ostrel::Vendrall::Appearance::FlexItemPresets
{

namespace detail
{
inline juce::FlexItem sized (float width, float height)
{
    return juce::FlexItem().withWidth (width).withHeight (height);
}
// Leaves the height unassigned, so the flex box decides it; height() does the same for the width.
inline juce::FlexItem width (float w)
{
    return juce::FlexItem().withWidth (w);
}
inline juce::FlexItem height (float h)
{
    return juce::FlexItem().withHeight (h);
}
} // namespace detail

// The constructor stores 10 × 10 as the minimum size and as the current bounds. Width and height
// stay unassigned.
const juce::FlexItem minSize10x10 = juce::FlexItem (10.0f, 10.0f);
const juce::FlexItem minSize14x14 = juce::FlexItem (14.0f, 14.0f);
const juce::FlexItem minSize20x20 = juce::FlexItem (20.0f, 20.0f);
const juce::FlexItem height32 = detail::height (32.0f);
const juce::FlexItem minSize27x27 = juce::FlexItem (27.0f, 27.0f);
const juce::FlexItem minSize27x27B = juce::FlexItem (27.0f, 27.0f);
// A single margin value applies to all four sides, so in a column the item takes 58 + 2 × 5 = 68
// pixels.
const juce::FlexItem height58Margin5 = detail::height (58.0f).withMargin (juce::FlexItem::Margin (5.0f));
const juce::FlexItem height138 = detail::height (138.0f);
const juce::FlexItem height53 = detail::height (53.0f);
const juce::FlexItem width44 = detail::width (44.0f);
// Its own alignment overrides the one the flex box gives its items, so it is centred across the
// row or column instead of stretched.
const juce::FlexItem minSize31x125Center =
    juce::FlexItem (31.0f, 125.0f).withAlignSelf (juce::FlexItem::AlignSelf::center);
const juce::FlexItem height44 = detail::height (44.0f);
const juce::FlexItem height34 = detail::height (34.0f);
const juce::FlexItem height40 = detail::height (40.0f);
const juce::FlexItem height132 = detail::height (132.0f);
const juce::FlexItem height64 = detail::height (64.0f);
const juce::FlexItem width112 = detail::width (112.0f);
const juce::FlexItem width28 = detail::width (28.0f);
// Margin order: top, right, bottom, left.
const juce::FlexItem width64MarginX16 = detail::width (64.0f).withMargin ({0.0f, 16.0f, 0.0f, 16.0f});
// In a row each of these takes 16 + 64 + 16 = 96 pixels.
const juce::FlexItem width64MarginX16B = detail::width (64.0f).withMargin ({0.0f, 16.0f, 0.0f, 16.0f});
const juce::FlexItem width64MarginX16C = detail::width (64.0f).withMargin ({0.0f, 16.0f, 0.0f, 16.0f});
const juce::FlexItem width64MarginX16D = detail::width (64.0f).withMargin ({0.0f, 16.0f, 0.0f, 16.0f});
const juce::FlexItem width64MarginX16E = detail::width (64.0f).withMargin ({0.0f, 16.0f, 0.0f, 16.0f});
const juce::FlexItem width48 = detail::width (48.0f);
const juce::FlexItem width112B = detail::width (112.0f);
const juce::FlexItem height238 = detail::height (238.0f);
const juce::FlexItem width61 = detail::width (61.0f);
const juce::FlexItem width24 = detail::width (24.0f);
const juce::FlexItem width578 = detail::width (578.0f);
const juce::FlexItem height68 = detail::height (68.0f);
const juce::FlexItem width64Height28 = detail::sized (64.0f, 28.0f);
// The width is definite, but the height is only a lower bound of 60.
const juce::FlexItem width60MinHeight60Center =
    detail::width (60.0f).withMinHeight (60.0f).withAlignSelf (juce::FlexItem::AlignSelf::center);
// The third margin value is the bottom one, so in a column the item takes 54 + 5 = 59 pixels.
const juce::FlexItem height54MarginBottom5 = detail::height (54.0f).withMargin ({0.0f, 0.0f, 5.0f, 0.0f});
const juce::FlexItem width48B = detail::width (48.0f);

} // namespace ostrel::Vendrall::Appearance::FlexItemPresets
