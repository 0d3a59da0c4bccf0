#include "RobotoTypefaceLookAndFeel.h"

#include <RobotoFonts.h>

namespace ostrel
{

namespace
{
juce::Typeface::Ptr createFace (RobotoTypefaceLookAndFeel::EmbeddedFont font)
{
    return juce::Typeface::createSystemTypefaceFor (font.data, static_cast<size_t> (font.size));
}
} // namespace

RobotoTypefaceLookAndFeel::EmbeddedFont RobotoTypefaceLookAndFeel::thinFont()
{
    return {RobotoFonts::RobotoThin_ttf, RobotoFonts::RobotoThin_ttfSize};
}
RobotoTypefaceLookAndFeel::EmbeddedFont RobotoTypefaceLookAndFeel::lightFont()
{
    return {RobotoFonts::RobotoLight_ttf, RobotoFonts::RobotoLight_ttfSize};
}
RobotoTypefaceLookAndFeel::EmbeddedFont RobotoTypefaceLookAndFeel::regularFont()
{
    return {RobotoFonts::RobotoRegular_ttf, RobotoFonts::RobotoRegular_ttfSize};
}
RobotoTypefaceLookAndFeel::EmbeddedFont RobotoTypefaceLookAndFeel::mediumFont()
{
    return {RobotoFonts::RobotoMedium_ttf, RobotoFonts::RobotoMedium_ttfSize};
}
RobotoTypefaceLookAndFeel::EmbeddedFont RobotoTypefaceLookAndFeel::boldFont()
{
    return {RobotoFonts::RobotoBold_ttf, RobotoFonts::RobotoBold_ttfSize};
}

RobotoTypefaceLookAndFeel::RobotoTypefaceLookAndFeel()
    : thinFace (createFace (thinFont())), lightFace (createFace (lightFont())),
      regularFace (createFace (regularFont())), mediumFace (createFace (mediumFont())),
      boldFace (createFace (boldFont()))
{
    setDefaultSansSerifTypefaceName ("Roboto");
    juce::Desktop::getInstance().setDefaultLookAndFeel (this);
}

RobotoTypefaceLookAndFeel::~RobotoTypefaceLookAndFeel() = default;

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    if (name != "Roboto" && name != juce::Font::getDefaultSansSerifFontName())
        return juce::LookAndFeel::getTypefaceForFont (font);

    // The whole style name decides, so "Bold Italic" is served by the regular face.
    const auto style = font.getTypefaceStyle();
    juce::Typeface::Ptr face = regularFace;
    if (style.equalsIgnoreCase ("thin"))
        face = thinFace;
    else if (style.equalsIgnoreCase ("light"))
        face = lightFace;
    else if (style.equalsIgnoreCase ("bold"))
        face = boldFace;
    else if (style.equalsIgnoreCase ("medium"))
        face = mediumFace;

    // A face that could not be made from its data leaves the font to the system.
    return face != nullptr ? face : juce::LookAndFeel::getTypefaceForFont (font);
}

} // namespace ostrel
