#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    One lane per semitone across the piano roll, shaded as the keys are, for the displayed frequency range
    as it is previewed ("spectrogramRangePreview"), so the lanes follow a pan or a zoom while it happens.
    The range is the untransposed one: the notes are drawn transposed over it. Takes no clicks. Message
    thread.
*/
class PitchLinesLayer : public juce::Component
{
public:
    static constexpr int lineColourId = Appearance::Palette::evenRowColourId;
    static constexpr int blackKeyLaneColourId = Appearance::Palette::evenRowColourId;
    static constexpr int whiteKeyLaneColourId = Appearance::Palette::oddRowColourId;

    explicit PitchLinesLayer (Application& application);
    ~PitchLinesLayer() override;

    void paint (juce::Graphics& g) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchLinesLayer)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
