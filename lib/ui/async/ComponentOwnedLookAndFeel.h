#pragma once

#include <model/ComponentOwnedObject.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/**
    Takes the component's look-and-feel off it while the component is being deleted, before the
    look-and-feel's own deletion is queued.
*/
class ComponentOwnedLookAndFeelDeleteHelper
    : public ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::Listener
{
public:
    void ownerBeingDeleted (juce::Component& owner, juce::LookAndFeel* lookAndFeel) override;
};

/**
    Gives the component the look-and-feel (no change is sent when it already uses it) and makes the
    component its owner: the look-and-feel is deleted on the message loop after the component, so the
    component never paints with a deleted one.
*/
void setComponentOwnedLookAndFeel (juce::Component& component,
                                   std::unique_ptr<juce::LookAndFeel> lookAndFeel);

} // namespace ostrel
