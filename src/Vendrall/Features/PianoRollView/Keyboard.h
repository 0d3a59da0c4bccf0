#pragma once

#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Pitch.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The piano keyboard at the piano roll's left edge: each key on the semitone lane of its pitch, drawn
    over the preview range ("spectrogramRangePreview") so it follows every pan and zoom as it happens.
    The previewed key and, while playing, the sounding keys light up. A drag pans the frequency range with
    the pointer's height and zooms it with its horizontal movement (right zooms in); the range is previewed
    while dragging and committed ("spectrogramRange") on release. Message thread.
*/
class Keyboard : public TouchGestures::ComponentWithAnimatableDragOffset
{
public:
    /** The colours of one key by state (0 plain, 1 previewed, 2 sounding). */
    struct KeyColours
    {
        std::array<juce::Colour, 3> fill, topLine, bottomLine;
    };

    struct Colours
    {
        KeyColours white, black;
        juce::Colour label, previewedLabel, whiteOutline;
    };

    /** One key in view, built anew at every paint. */
    struct KeyRecord
    {
        MusicTheory::Pitch pitch;
        juce::Rectangle<float> lane;
        juce::Path shape;
        juce::Rectangle<float> bounds;
        bool isBlack = false;
        int noteNumber = 0;
        int state = 0; // 1 previewed, 2 sounding, 0 otherwise
    };

    /** What decides the keys' states. */
    struct NoteStates
    {
        int previewNote = 0;
        const std::array<bool, 128>* sounding = nullptr;
        bool isPlaying = false;
    };

    explicit Keyboard (Application& application);
    ~Keyboard() override;

    void paint (juce::Graphics& g) override;

    /** The keys of a keyboard of the size for the range and tuning, white and black in pitch order, only
        those that reach into the keyboard vertically. */
    static std::vector<KeyRecord> collectKeys (int width, int height,
                                               juce::Range<MusicTheory::Frequency> range,
                                               MusicTheory::Frequency tuning, const NoteStates& states);
    /** The key colours for the theme: fixed in the dark theme (1), else the component's colour ids. */
    static Colours getColours (const juce::Component& component, int colourTheme);
    /** Moves each of red, green and blue 2/7 of the way to white; alpha stays. */
    static juce::Colour towardsWhite (juce::Colour colour);

    class Impl;

private:
    void constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>& newScale) override;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Keyboard)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
