#include "SeparatorLine.h"

namespace ostrel::Vendrall
{

juce::Colour SeparatorLine::lineColour (int ownId, int applicationId) const
{
    // Only the line's own colour counts under 0 and 1: those small ids mean other things to
    // parents and look-and-feels.
    if (isColourSpecified (ownId))
        return findColour (ownId);
    return getLookAndFeel().findColour (applicationId);
}

void SeparatorLine::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const bool horizontal = h < w;

    g.setColour (lineColour (firstLineColourId, applicationFirstLineColourId));
    if (horizontal)
        g.fillRect (0, h / 2, w, 1);
    else
        g.fillRect (w / 2 - 1, 0, 1, h);

    g.setColour (lineColour (secondLineColourId, applicationSecondLineColourId));
    if (horizontal)
        g.fillRect (0, h / 2 + 1, w, 1);
    else
        g.fillRect (w / 2, 0, 1, h);
}

} // namespace ostrel::Vendrall
