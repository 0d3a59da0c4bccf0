#include "ComponentOwnedLookAndFeel.h"

namespace ostrel
{

void ComponentOwnedLookAndFeelDeleteHelper::ownerBeingDeleted (juce::Component& owner, juce::LookAndFeel*)
{
    owner.setLookAndFeel (nullptr);
}

void setComponentOwnedLookAndFeel (juce::Component& component, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    jassert (lookAndFeel != nullptr);
    // setLookAndFeel sends the change only when the look-and-feel differs from the component's own.
    component.setLookAndFeel (lookAndFeel.get());
    makeComponentOwned<juce::LookAndFeel> (component, std::move (lookAndFeel),
                                           new ComponentOwnedLookAndFeelDeleteHelper);
}

} // namespace ostrel
