/*
 * Draws the busy dots as child paths that are built once and afterwards only moved. A timer tick
 * runs step(), which starts two moves in the shared animator and advances nextIndex.
 */
#include "ProcessingAnimation.h"

namespace ostrel::Vendrall
{

ProcessingAnimation::ProcessingAnimation()
{
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, static_cast<float> (dotSize), static_cast<float> (dotSize));
    // No parent yet: the colour comes from the default look-and-feel.
    const auto colour = findColour (dotColourId);
    for (auto& dot : dots)
    {
        dot = std::make_unique<juce::DrawablePath>();
        dot->setPath (circle);
        dot->setFill (colour);
        addAndMakeVisible (*dot);
    }
    startTimer (tickMs);
}

ProcessingAnimation::~ProcessingAnimation()
{
    // The timer goes first, so that no tick starts a new move; false leaves the dots where they
    // are.
    stopTimer();
    animator.cancelAllAnimations (false);
}

void ProcessingAnimation::resized()
{
    juce::FlexBox row;
    row.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    for (auto& dot : dots)
        row.items.add (juce::FlexItem (*dot).withWidth (static_cast<float> (dotSize)));

    const int strip = juce::jmin (getHeight(), dotSize);
    // At 150 x 40 the strip starts at y 30; eight dots take 80 pixels, and the other 70 make seven
    // gaps of 10.
    row.performLayout (juce::Rectangle<int> (0, getHeight() - strip, getWidth(), strip).toFloat());
}

void ProcessingAnimation::moveDot (int index, int y)
{
    auto& dot = getDot (index);
    // From rest to rest: no start or end speed.
    animator.animateComponent (&dot, dot.getBounds().withY (y), 1.0f, moveMs, false, 0.0, 0.0);
}

void ProcessingAnimation::step()
{
    moveDot (nextIndex, 0);
    // Adding numDots keeps the index from going negative: for nextIndex 0 it is (0 + 8 - 2) % 8 =
    // 6.
    moveDot ((nextIndex + numDots - fallingLag) % numDots, getHeight() - dotSize);
    nextIndex = (nextIndex + 1) % numDots;
}

void ProcessingAnimation::timerCallback()
{
    step();
}

} // namespace ostrel::Vendrall
