#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{

/**
    The busy indicator of the loading and progress overlays: eight dots in a row that rise and fall one
    after another, a travelling wave that runs for as long as the component exists. Every 250 ms the next
    dot starts to rise to the top and the one two places behind it starts to fall back to the bottom, each
    move taking 500 ms; the pattern repeats every two seconds. The dots sit in the bottom 10 pixels, spread
    across the width with the first at the left edge and the last at the right edge.

    Message thread only.
*/
class ProcessingAnimation : public juce::Component, private juce::Timer
{
public:
    static constexpr int numDots = 8;
    static constexpr int dotSize = 10;
    static constexpr int tickMs = 250;
    static constexpr int moveMs = 500;
    /** The dot two places behind the rising one falls. */
    static constexpr int fallingLag = 2;
    /** The dots' colour, looked up when the animation is built. */
    static constexpr int dotColourId = Appearance::Palette::panelTextColourId;

    ProcessingAnimation();
    ~ProcessingAnimation() override;

    void resized() override;

    /** One step of the wave, as the timer makes it. */
    void step();

    juce::DrawablePath& getDot (int index) { return *dots[static_cast<size_t> (index)]; }
    int getNextIndex() const noexcept { return nextIndex; }
    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

private:
    void timerCallback() override;
    void moveDot (int index, int y);

    std::array<std::unique_ptr<juce::DrawablePath>, numDots> dots;
    int nextIndex = 0;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingAnimation)
};

} // namespace ostrel::Vendrall
