#pragma once

#include "PaletteColourIds.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

/**
    Two adjacent one-pixel lines through the middle of the component, horizontal when it is wider
    than high, vertical otherwise (also when square). Menus, sidebars and group headers use it.
*/
class SeparatorLine : public juce::Component
{
public:
    /** Colours set on the line itself under these ids win over the application colours. */
    static constexpr int firstLineColourId = 0;
    static constexpr int secondLineColourId = 1;

    /** The application colours of the upper (left) and lower (right) line. */
    static constexpr int applicationFirstLineColourId = Appearance::Palette::separatorFirstLineColourId;
    static constexpr int applicationSecondLineColourId = Appearance::Palette::separatorSecondLineColourId;

    SeparatorLine() = default;

    void paint (juce::Graphics& g) override;

private:
    juce::Colour lineColour (int ownId, int applicationId) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparatorLine)
};

} // namespace ostrel::Vendrall
