#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

/**
    Dragging from an up/down editor's buttons and turning the wheel over them step the value as
    clicks of the buttons would: one whole centimetre of travel on the screen is one step, whatever
    the display's density. Attach to both buttons (with their children). Up and left step up; with
    invertHorizontal, right steps up.
*/
class UpDownEditorMouseInteraction : public juce::MouseListener
{
public:
    UpDownEditorMouseInteraction (juce::Button& upButton, juce::Button& downButton, bool invertHorizontal);
    ~UpDownEditorMouseInteraction() override;

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    enum Direction
    {
        undecided = 0,
        vertical = 1,
        horizontal = 2
    };

    juce::Button& upButton;
    juce::Button& downButton;
    int dragDistance = 0;
    float wheelAccumulator = 0.0f;
    int dragDirection = undecided;
    bool invertHorizontal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpDownEditorMouseInteraction)
};

} // namespace ostrel::Vendrall
