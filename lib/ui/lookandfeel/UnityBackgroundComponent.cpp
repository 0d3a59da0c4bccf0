/*
 * Prepares the two text layouts that a page background is drawn from. The heading is copied from
 * the caller and can be replaced later, which repaints. The footer is composed once, in the
 * constructor, so a later change of fonts or year does not reach it.
 */
#include "UnityBackgroundComponent.h"

#include "OstLookAndFeel.h"

namespace ostrel
{

const char* const UnityBackgroundComponent::companyName = "Ostrel";

juce::String UnityBackgroundComponent::legalNotice()
{
    return "Copyright " + juce::String (juce::Time::getCurrentTime().getYear());
}

UnityBackgroundComponent::UnityBackgroundComponent (const juce::TextLayout& headingIn) : heading (headingIn)
{
    auto* lookAndFeel = getOstLookAndFeel (this);
    const auto light = lookAndFeel != nullptr ? lookAndFeel->getLightFont() : juce::Font();
    const auto medium = lookAndFeel != nullptr ? lookAndFeel->getMediumFont() : juce::Font();
    const juce::Colour colour (0xff9c9c9c);

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (legalNotice() + "\n", light, colour);
    text.append (companyName, light.withHeight (medium.getHeight()), colour);

    // The wrapping width is the whole text measured as one string in the medium font, so it spans
    // both lines together; the huge height keeps lines from being cut off.
    footer.createLayout (text, medium.getStringWidthFloat (text.getText()), 10000000.0f);
    // Left-aligned at 0 and as large as its lines, whatever the wrapping width was.
    footer.recalculateSize();
}

UnityBackgroundComponent::~UnityBackgroundComponent() = default;

void UnityBackgroundComponent::setHeading (const juce::TextLayout& newHeading)
{
    heading = newHeading;
    repaint();
}

} // namespace ostrel
