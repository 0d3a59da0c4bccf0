#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A diagnostic mouse listener: one line per press, drag, release, double click and wheel turn,
    written to the framework's logger (the debugger output when none is installed). Moves, enters,
    exits and magnify gestures write nothing. Override writeLine to send the lines elsewhere.
*/
class MouseEventLogger : public juce::MouseListener
{
public:
    MouseEventLogger();
    ~MouseEventLogger() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /**
        Builds the line of one event and hands it to writeLine: time, source, name, position,
        modifier flags, clicked or dragged, time pressed and, for the wheel, its details.
    */
    void formatEvent (const juce::MouseEvent& e, const juce::String& name,
                      const juce::MouseWheelDetails* wheel = nullptr);

    virtual void writeLine (const juce::String& line);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseEventLogger)
};

} // namespace ostrel
