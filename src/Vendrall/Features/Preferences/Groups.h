#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::Preferences
{

/** The body of one group of the preferences page: rows laid out in a column, 60 pixels per row. */
class GroupContent : public juce::Component
{
public:
    GroupContent() = default;

    /** Called by the group whenever its rows or its height changed; the page sets it. */
    std::function<void()> onLayoutChanged;

    /** The height the group needs while expanded. */
    virtual int getContentHeight() = 0;

    static constexpr int rowHeight = 28;
    static constexpr int rowMargin = 16;

    /** The rows' common column layout: each rowHeight high, left margin 20, rowMargin above and below. */
    static void layOutRows (juce::Rectangle<int> area, const juce::Array<juce::Component*>& rows);
    static int heightOfRows (int numRows) noexcept { return (rowHeight + 2 * rowMargin) * numRows; }
};

/** A group whose rows have not come yet: no rows, no height. Each group's own class replaces it. */
class GroupWithoutRows : public GroupContent
{
public:
    explicit GroupWithoutRows (Application&) {}
    int getContentHeight() override { return 0; }
};

// clang-format off
// clang-format on

} // namespace ostrel::Vendrall::Features::Preferences
