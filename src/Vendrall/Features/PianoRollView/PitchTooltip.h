#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <dsp/musictheory/Pitch.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The speech bubble that names the pitch under the finger or pointer: the pitch class (no octave) in a
    box with a pointer at its bottom, dark with white text for a pitch class with accidentals (a black key),
    light with dark text for a natural one. It floats above the given screen position, its tip on it.

    It is a borderless window of its own where the window system draws translucent windows; elsewhere (an X
    server without a compositing manager shows a translucent window's corners black) it is a child of the
    host's top-level component at the same place on the screen. It never takes the pointer. Message thread.
*/
class PitchTooltip : public juce::Component
{
public:
    static constexpr int accidentalFillColourId = Appearance::Palette::alternateLaneColourId;
    static constexpr int naturalFillColourId = Appearance::Palette::evenRowColourId;
    static constexpr int accidentalOutlineColourId = Appearance::Palette::laneColourId;
    static constexpr int naturalOutlineColourId = Appearance::Palette::alternateLaneColourId;
    static constexpr int naturalTextColourId = Appearance::Palette::alternateLaneColourId;
    /** Room around the bubble for its shadow. */
    static constexpr int margin = 8;
    static constexpr float fontHeight = 21.0f;

    /** Where the bubble goes; automatic asks the window system. */
    enum class Placement
    {
        automatic,
        desktopWindow,
        insideHost
    };

    PitchTooltip();
    ~PitchTooltip() override;

    /** Shows the pitch's class at the screen position, in the large form for touch; a bubble already
        shown moves. */
    void show (const MusicTheory::Pitch& pitch, juce::Point<int> screenPosition, bool large);
    void hide();

    /** The component whose top-level component carries the bubble where there are no translucent windows. */
    void setHost (juce::Component* hostComponent) { host = hostComponent; }
    void setPlacement (Placement newPlacement) { placement = newPlacement; }
    /** Whether the bubble goes on the desktop as a window of its own (one without a host always does). */
    bool usesDesktopWindow() const;

    const juce::String& getText() const noexcept { return text; }
    bool getHasAccidentals() const noexcept { return hasAccidentals; }

    /** The bubble's screen bounds for a tip position: 60 by 58 pixels, 104 by 100 large. */
    static juce::Rectangle<int> getBubbleBounds (juce::Point<int> tip, bool large);
    /** The bubble's outline in a component of the size, on pixel centres. */
    static juce::Path createBubblePath (int width, int height);
    /** The rectangle the text goes in: the bubble's body. */
    static juce::Rectangle<float> getBodyArea (int width, int height);
    /** Draws a bubble of the size with the text, its colours looked up on the component. */
    static void drawBubble (juce::Graphics& g, const juce::Component& colourSource, int width, int height,
                            const juce::String& text, bool hasAccidentals);

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
    bool hasAccidentals = false;
    juce::DropShadowEffect shadow;
    juce::Component::SafePointer<juce::Component> host;
    Placement placement = Placement::automatic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchTooltip)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
