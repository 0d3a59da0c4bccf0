// One layout pass of a row of 20 growable children over 4000 pixels: the layout engine's basic arranger
// against juce::FlexBox doing the same arrangement (equal shares of the row, full height).

#include <layout/Section.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

constexpr int numChildren = 20;
// The checks after both loops hard-code a share of 200 pixels (4000 / 20), so changing this or
// numChildren means changing them too.
constexpr int rowWidth = 4000;
constexpr int rowHeight = 100;

// Builds the row before the timed loop, so adding the children isn't measured.
void BM_SectionRowLayout (benchmark::State& state)
{
    ostrel::Layout::Section row ("row");
    row.arrangeHorizontally (0);
    for (int i = 0; i < numChildren; ++i)
        row.addSection (juce::String (i));

    const juce::Rectangle<int> area (0, 0, rowWidth, rowHeight);
    for (auto _ : state)
    {
        row.setBounds (area);
        benchmark::DoNotOptimize (row.getChildren().getFirst()->getBounds());
    }

    // The last of 20 children must span x = 3800 to 4000; a mismatch reports an error instead of a
    // time.
    if (row.getChildren().getLast()->getBounds() != juce::Rectangle<int> (rowWidth - 200, 0, 200, rowHeight))
        state.SkipWithError ("unexpected arrangement");
}

void BM_FlexBoxRowLayout (benchmark::State& state)
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    // A grow factor of 1 for each item gives equal widths; with no height set, the box's default
    // stretch alignment fills the row's height.
    for (int i = 0; i < numChildren; ++i)
        box.items.add (juce::FlexItem().withFlex (1.0f));

    const juce::Rectangle<float> area (0.0f, 0.0f, static_cast<float> (rowWidth),
                                       static_cast<float> (rowHeight));
    for (auto _ : state)
    {
        // The items have no component attached, so this only computes their currentBounds.
        box.performLayout (area);
        benchmark::DoNotOptimize (box.items.getReference (0).currentBounds);
    }

    if (box.items.getLast().currentBounds !=
        juce::Rectangle<float> (rowWidth - 200.0f, 0.0f, 200.0f, rowHeight))
        state.SkipWithError ("unexpected arrangement");
}

} // namespace

BENCHMARK (BM_SectionRowLayout);
BENCHMARK (BM_FlexBoxRowLayout);
