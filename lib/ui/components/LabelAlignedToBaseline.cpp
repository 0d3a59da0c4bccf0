#include "LabelAlignedToBaseline.h"

namespace ostrel
{

LabelAlignedToBaseline::LabelAlignedToBaseline (const juce::GlyphArrangement& initialGlyphs)
    : glyphs (initialGlyphs)
{
}

LabelAlignedToBaseline::~LabelAlignedToBaseline() = default;

void LabelAlignedToBaseline::appendText (const juce::String& text, const juce::Font& font)
{
    const int count = glyphs.getNumGlyphs();
    const float x = count == 0 ? 0.0f : glyphs.getBoundingBox (count - 1, 1, true).getRight();

    // The box is exactly as wide as the text, so the text is never squeezed or cut; its top lies one
    // ascent above y 0, which puts every piece's baseline on y 0.
    glyphs.addFittedText (font, text, x, -font.getAscent(), font.getStringWidthFloat (text), font.getHeight(),
                          juce::Justification::centred, 1, 1.0f);
    repaint();
}

void LabelAlignedToBaseline::clear()
{
    glyphs.clear();
    repaint();
}

void LabelAlignedToBaseline::setGlyphs (const juce::GlyphArrangement& newGlyphs)
{
    if (&newGlyphs != &glyphs)
        glyphs = newGlyphs;
    repaint();
}

juce::AffineTransform LabelAlignedToBaseline::getGlyphTransform() const
{
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    const juce::RectanglePlacement centredAtNaturalSize (juce::RectanglePlacement::centred |
                                                         juce::RectanglePlacement::doNotResize);
    return centredAtNaturalSize.getTransformToFit (bounds, getLocalBounds().toFloat());
}

void LabelAlignedToBaseline::paint (juce::Graphics& g)
{
    if (glyphs.getNumGlyphs() == 0)
        return;
    g.setColour (findColour (juce::Label::textColourId));
    glyphs.draw (g, getGlyphTransform());
}

} // namespace ostrel
