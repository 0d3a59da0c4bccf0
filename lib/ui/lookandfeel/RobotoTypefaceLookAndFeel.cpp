/*
 * Builds five typefaces from font data compiled into the program and picks one for a requested
 * font by typeface name and style. A Faces object makes all five when it is constructed, and
 * choose then only hands out shared references to them. The look-and-feel asks choose first and
 * turns to JUCE's own lookup when it gets null.
 */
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

RobotoTypefaceLookAndFeel::Faces::Faces()
    : thin (createFace (thinFont())), light (createFace (lightFont())), regular (createFace (regularFont())),
      medium (createFace (mediumFont())), bold (createFace (boldFont()))
{
}

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::Faces::choose (const juce::Font& font) const
{
    const auto name = font.getTypefaceName();
    // Typeface names are compared exactly, so "roboto" is refused, while the style tests below
    // ignore case. JUCE's default sans-serif name is a placeholder, not a real family name, so it
    // needs its own test.
    if (name != "Roboto" && name != juce::Font::getDefaultSansSerifFontName())
        return {};

    // The whole style name decides, so "Bold Italic" is served by the regular face.
    const auto style = font.getTypefaceStyle();
    if (style.equalsIgnoreCase ("thin"))
        return thin;
    if (style.equalsIgnoreCase ("light"))
        return light;
    if (style.equalsIgnoreCase ("bold"))
        return bold;
    if (style.equalsIgnoreCase ("medium"))
        return medium;
    // Any other style ends here, including "Italic", "Semibold" and an empty one.
    return regular;
}

RobotoTypefaceLookAndFeel::RobotoTypefaceLookAndFeel()
{
    // Used by JUCE's lookup when a sans-serif font gets no embedded face. It is set before the
    // next line because installing a default look-and-feel notifies open windows, which may then
    // ask for fonts.
    setDefaultSansSerifTypefaceName ("Roboto");
    juce::Desktop::getInstance().setDefaultLookAndFeel (this);
}

RobotoTypefaceLookAndFeel::~RobotoTypefaceLookAndFeel() = default;

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A face that could not be made from its data leaves the font to the system.
    if (auto face = faces.choose (font))
        return face;
    return juce::LookAndFeel::getTypefaceForFont (font);
}

} // namespace ostrel
