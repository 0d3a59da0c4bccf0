#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The application's level slider: a thin two-coloured track (the first colour before the thumb, the
    second after it) and an icon thumb that shows a pressed image while held. No text box. Range, value
    binding and double-click value belong to the owner.

    Message thread only.
*/
class Fader : public juce::Slider
{
public:
    /** Speaker icons serve the balance fader; otherwise the style picks the vertical or horizontal thumb. */
    Fader (int firstColourId, int secondColourId, juce::Slider::SliderStyle style, bool speakerIcons);
    ~Fader() override;

    void paint (juce::Graphics& g) override;

    /** The thumb's centre along the track, in pixels from the top or left; 0 for styles without one. */
    int getThumbPixelPosition();

    /** The two track parts (before and after the thumb at p) of a fader of the given size. */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> trackParts (bool vertical, int width,
                                                                             int height, int p);

    const juce::Drawable* getNormalThumb() const noexcept { return normalThumb.get(); }
    const juce::Drawable* getPressedThumb() const noexcept { return pressedThumb.get(); }

private:
    int firstColourId;
    int secondColourId;
    std::unique_ptr<juce::Drawable> normalThumb;
    std::unique_ptr<juce::Drawable> pressedThumb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};

} // namespace ostrel::Vendrall::Features::MainView
