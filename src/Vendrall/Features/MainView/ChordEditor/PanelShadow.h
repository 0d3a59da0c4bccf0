#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

/** The soft shadow under the chord editor's panels. */
inline juce::DropShadow panelShadow()
{
    return juce::DropShadow (juce::Colour (0x4c000000), 3, {0, 2});
}

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
