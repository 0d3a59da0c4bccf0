#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>

namespace ostrel::Vendrall
{

/**
    The start-up option switch of the what's-new, welcome and AmpliTube overlays: a settings toggle that,
    while off, first covers its area with the backdrop's base colour, so that the off state reads as
    unlit on the translucent overlays.
*/
class ShowOnStartupButton : public Appearance::SettingsToggleButton
{
public:
    /** The colour that fills an off switch. */
    static constexpr int offFillColourId = Appearance::Palette::panelColourId;

    ShowOnStartupButton();
    ~ShowOnStartupButton() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShowOnStartupButton)
};

} // namespace ostrel::Vendrall
