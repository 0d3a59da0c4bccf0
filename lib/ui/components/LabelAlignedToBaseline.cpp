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

    // A line of text keeps its spaces (a unit's leading one) and puts its baseline on y 0, where every
    // piece's baseline lies; it is never squeezed or cut.
    glyphs.addLineOfText (font, text, x, 0.0f);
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
