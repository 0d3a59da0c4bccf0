/*
 * Fills the switch's area while it is off, then lets the base class paint on top of it.
 */
#include "ShowOnStartupButton.h"

namespace ostrel::Vendrall
{

ShowOnStartupButton::ShowOnStartupButton() : SettingsToggleButton (juce::String()) {}

ShowOnStartupButton::~ShowOnStartupButton() = default;

void ShowOnStartupButton::paint (juce::Graphics& g)
{
    if (!getToggleState())
        g.fillAll (findColour (offFillColourId));
    SettingsToggleButton::paint (g);
}

} // namespace ostrel::Vendrall
