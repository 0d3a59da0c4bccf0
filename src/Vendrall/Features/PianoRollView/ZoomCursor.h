#pragma once

#include <Vendrall/Appearance/Icons.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

/** The current theme's zoom icon drawn into a square cursor of the given size, its hot spot at the centre;
    the normal pointer while the theme has no icons yet. */
inline juce::MouseCursor makeZoomCursor (int size)
{
    auto drawable = createDrawableFromSvgText (Appearance::Icons::Zoom_Cursor_svg);
    if (drawable == nullptr)
        return juce::MouseCursor::NormalCursor;
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float)size, (float)size),
                              juce::RectanglePlacement::centred, 1.0f);
    }
    return juce::MouseCursor (image, size / 2, size / 2);
}

} // namespace ostrel::Vendrall::Features::PianoRollView
