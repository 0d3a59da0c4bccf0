/*
 * Compares each flex preset with an item assembled from a hand-typed table row. The expected item
 * starts as a default juce::FlexItem and receives only the fields a row lists, so a preset that
 * sets anything else by accident fails too. The comparison goes field by field, and the trace
 * names the preset concerned.
 */
#include "FlexItemPresets.h"

#include <gtest/gtest.h>

namespace
{

namespace Presets = ostrel::Vendrall::Appearance::FlexItemPresets;

/** A row of the preset table, typed in; -1 is "not assigned". */
struct Row
{
    const char* name;
    // A reference and not a copy, so the comparison looks at the header's constant itself.
    const juce::FlexItem& preset;
    bool minimumSize; // built from (w, h): current bounds (0, 0, w, h)
    // Definite and minimum sizes alternate: -1, 10, -1, 10 is a 10 × 10 minimum, whereas -1, 0,
    // 32, 0 is a definite height of 32.
    float width, minWidth, height, minHeight;
    bool centred;
    // Left and right come first here, unlike in the header, where the margins run top, right,
    // bottom, left.
    float left, right, top, bottom;
};

// Checks each field by itself, so a failure shows which one is off instead of merely that two
// items differ.
void expectEqual (const juce::FlexItem& actual, const juce::FlexItem& expected)
{
    EXPECT_EQ (actual.currentBounds, expected.currentBounds);
    // Compared with null and not with the expected item: a preset must not be bound to a component
    // or a flex box, since views bind their own copies.
    EXPECT_EQ (actual.associatedComponent, nullptr);
    EXPECT_EQ (actual.associatedFlexBox, nullptr);
    // Order, grow, shrink and basis have no column in the table. They must equal the defaults of a
    // fresh item, and so must the maximum sizes below.
    EXPECT_EQ (actual.order, expected.order);
    EXPECT_EQ (actual.flexGrow, expected.flexGrow);
    EXPECT_EQ (actual.flexShrink, expected.flexShrink);
    EXPECT_EQ (actual.flexBasis, expected.flexBasis);
    EXPECT_EQ (actual.alignSelf, expected.alignSelf);
    EXPECT_EQ (actual.width, expected.width);
    EXPECT_EQ (actual.minWidth, expected.minWidth);
    EXPECT_EQ (actual.maxWidth, expected.maxWidth);
    EXPECT_EQ (actual.height, expected.height);
    EXPECT_EQ (actual.minHeight, expected.minHeight);
    EXPECT_EQ (actual.maxHeight, expected.maxHeight);
    EXPECT_EQ (actual.margin.left, expected.margin.left);
    EXPECT_EQ (actual.margin.right, expected.margin.right);
    EXPECT_EQ (actual.margin.top, expected.margin.top);
    EXPECT_EQ (actual.margin.bottom, expected.margin.bottom);
}

TEST (FlexItemPresets, EveryPresetEqualsTheItemItsTableRowDescribes)
{
    // The numbers are typed in independently of the header. Reading them from the presets would
    // make the test compare the presets with themselves.
    const Row rows[]{
        {"minSize10x10", Presets::minSize10x10, true, -1, 10, -1, 10, false, 0, 0, 0, 0},
        {"minSize14x14", Presets::minSize14x14, true, -1, 14, -1, 14, false, 0, 0, 0, 0},
        {"minSize20x20", Presets::minSize20x20, true, -1, 20, -1, 20, false, 0, 0, 0, 0},
        {"height32", Presets::height32, false, -1, 0, 32, 0, false, 0, 0, 0, 0},
        {"minSize27x27", Presets::minSize27x27, true, -1, 27, -1, 27, false, 0, 0, 0, 0},
        {"minSize27x27B", Presets::minSize27x27B, true, -1, 27, -1, 27, false, 0, 0, 0, 0},
        {"height58Margin5", Presets::height58Margin5, false, -1, 0, 58, 0, false, 5, 5, 5, 5},
        {"height138", Presets::height138, false, -1, 0, 138, 0, false, 0, 0, 0, 0},
        {"height53", Presets::height53, false, -1, 0, 53, 0, false, 0, 0, 0, 0},
        {"width44", Presets::width44, false, 44, 0, -1, 0, false, 0, 0, 0, 0},
        {"minSize31x125Center", Presets::minSize31x125Center, true, -1, 31, -1, 125, true, 0, 0, 0, 0},
        {"height44", Presets::height44, false, -1, 0, 44, 0, false, 0, 0, 0, 0},
        {"height34", Presets::height34, false, -1, 0, 34, 0, false, 0, 0, 0, 0},
        {"height40", Presets::height40, false, -1, 0, 40, 0, false, 0, 0, 0, 0},
        {"height132", Presets::height132, false, -1, 0, 132, 0, false, 0, 0, 0, 0},
        {"height64", Presets::height64, false, -1, 0, 64, 0, false, 0, 0, 0, 0},
        {"width112", Presets::width112, false, 112, 0, -1, 0, false, 0, 0, 0, 0},
        {"width28", Presets::width28, false, 28, 0, -1, 0, false, 0, 0, 0, 0},
        {"width64MarginX16", Presets::width64MarginX16, false, 64, 0, -1, 0, false, 16, 16, 0, 0},
        {"width64MarginX16B", Presets::width64MarginX16B, false, 64, 0, -1, 0, false, 16, 16, 0, 0},
        {"width64MarginX16C", Presets::width64MarginX16C, false, 64, 0, -1, 0, false, 16, 16, 0, 0},
        {"width64MarginX16D", Presets::width64MarginX16D, false, 64, 0, -1, 0, false, 16, 16, 0, 0},
        {"width64MarginX16E", Presets::width64MarginX16E, false, 64, 0, -1, 0, false, 16, 16, 0, 0},
        {"width48", Presets::width48, false, 48, 0, -1, 0, false, 0, 0, 0, 0},
        {"width112B", Presets::width112B, false, 112, 0, -1, 0, false, 0, 0, 0, 0},
        {"height238", Presets::height238, false, -1, 0, 238, 0, false, 0, 0, 0, 0},
        {"width61", Presets::width61, false, 61, 0, -1, 0, false, 0, 0, 0, 0},
        {"width24", Presets::width24, false, 24, 0, -1, 0, false, 0, 0, 0, 0},
        {"width578", Presets::width578, false, 578, 0, -1, 0, false, 0, 0, 0, 0},
        {"height68", Presets::height68, false, -1, 0, 68, 0, false, 0, 0, 0, 0},
        {"width64Height28", Presets::width64Height28, false, 64, 0, 28, 0, false, 0, 0, 0, 0},
        {"width60MinHeight60Center", Presets::width60MinHeight60Center, false, 60, 0, -1, 60, true, 0, 0, 0,
         0},
        {"height54MarginBottom5", Presets::height54MarginBottom5, false, -1, 0, 54, 0, false, 0, 0, 0, 5},
        {"width48B", Presets::width48B, false, 48, 0, -1, 0, false, 0, 0, 0, 0},
    };
    // A row lost from the table would otherwise go unnoticed. A preset added to the header needs a
    // row here and a higher count.
    ASSERT_EQ (std::size (rows), 34u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Built field by field from the row, on the framework's default item.
        juce::FlexItem expected;
        // Only the two-argument constructor fills in the current bounds. For minSize31x125Center
        // they are (0, 0, 31, 125); for a preset made by the helpers they stay empty.
        if (row.minimumSize)
            expected.currentBounds = {0.0f, 0.0f, row.minWidth, row.minHeight};
        // Where a row has -1 for a size or 0 for a minimum, this writes back the value a default
        // item already holds.
        expected.width = row.width;
        expected.minWidth = row.minWidth;
        expected.height = row.height;
        expected.minHeight = row.minHeight;
        // Without centring, the item keeps autoAlign, which leaves the alignment to the flex box.
        expected.alignSelf =
            row.centred ? juce::FlexItem::AlignSelf::center : juce::FlexItem::AlignSelf::autoAlign;
        // Assigned by name, so the table's column order cannot get mixed up with the order in
        // which Margin takes its arguments.
        expected.margin.left = row.left;
        expected.margin.right = row.right;
        expected.margin.top = row.top;
        expected.margin.bottom = row.bottom;

        // The table's common fields, stated once more against the framework's defaults.
        EXPECT_EQ (expected.flexShrink, 1.0f);
        EXPECT_EQ (expected.maxWidth, -1.0f);

        // The expected item is complete only here, after all columns have been applied.
        expectEqual (row.preset, expected);
    }

    // Equal rows are still distinct constants.
    EXPECT_NE (&Presets::minSize27x27, &Presets::minSize27x27B);
    // Comparing addresses shows that the names denote separate objects although their values are
    // equal.
    EXPECT_NE (&Presets::width48, &Presets::width48B);
}

} // namespace
