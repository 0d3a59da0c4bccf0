#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A one-line text made of pieces in different fonts (a large number and a small unit) that all sit
    on one baseline. The whole text is centred in the component at its natural size: a text wider than
    the component overlaps both edges equally rather than being squeezed. Drawn in the colour under
    juce::Label::textColourId (the component's own, else its look-and-feel's).
*/
class LabelAlignedToBaseline : public juce::Component
{
public:
    explicit LabelAlignedToBaseline (const juce::GlyphArrangement& glyphs = {});
    ~LabelAlignedToBaseline() override;

    /** Appends a piece after those already there, its baseline on theirs. */
    void appendText (const juce::String& text, const juce::Font& font);
    void clear();
    /** Replaces every piece by a copy of the arrangement, whose baseline is y 0. */
    void setGlyphs (const juce::GlyphArrangement& glyphs);
    const juce::GlyphArrangement& getGlyphs() const noexcept { return glyphs; }

    /** Where the glyphs are drawn: their bounds centred in the component, never scaled. */
    juce::AffineTransform getGlyphTransform() const;

    void paint (juce::Graphics& g) override;

private:
    juce::GlyphArrangement glyphs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelAlignedToBaseline)
};

} // namespace ostrel
