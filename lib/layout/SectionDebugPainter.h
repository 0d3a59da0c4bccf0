#pragma once

#include <layout/Section.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Layout
{

/** "[min]" when both are equal, else "[min max]" with "inf" for an unbounded maximum. */
juce::String rangeToString (int minimum, int maximum);

/** "x, y, width, height" with "~" for an unbounded width or height. */
juce::String rectangleToString (int x, int y, int width, int height);

/**
    A transparent overlay over the component of a layout tree's root that outlines every visible section in
    a colour of its own and shows, next to the mouse pointer, the path, rectangle and size limits of the
    section under it. The green button in its corner switches the drawing on and off. For debugging
    layouts only; it follows the root component's size and is deleted at shutdown if still alive.
*/
class SectionDebugPainter : public juce::Component, private juce::Timer, public juce::DeletedAtShutdown
{
public:
    SectionDebugPainter (Section& rootToShow, bool drawInitially);
    ~SectionDebugPainter() override;

    void paint (juce::Graphics& g) override;

    /** What paint draws, for a given mouse position on the screen. */
    void paintOverlay (juce::Graphics& g, juce::Point<int> mouseOnScreen);

    juce::Button& getOnOffButton() { return onOffButton; }

private:
    void timerCallback() override;

    static constexpr int refreshIntervalMs = 100;

    Section& root;
    juce::WeakReference<juce::Component> target;
    juce::ShapeButton onOffButton;
    juce::HashMap<Section*, juce::Colour> sectionColours;

    JUCE_DECLARE_NON_COPYABLE (SectionDebugPainter)
};

} // namespace ostrel::Layout
