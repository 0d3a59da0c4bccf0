#pragma once

#include <string>

namespace ostrel::Vendrall::Appearance
{

/**
    The product's word mark, "VENDRALL" in square capitals, 300 × 48 units in one colour (the
    button that shows it recolours it). Kept here rather than among the icon resources, whose set
    is fixed.
*/
inline const char* const vendrallLogoSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="48" viewBox="0 0 300 48">
<g fill="#000000" fill-rule="evenodd">
<path transform="translate(1.5 4)" d="M0 0 H7 L15.5 31 L24 0 H31 L19 40 H12 Z"/>
<path transform="translate(39.5 4)" d="M0 0 H31 V7 H7 V16.5 H27 V23.5 H7 V33 H31 V40 H0 Z"/>
<path transform="translate(77.5 4)" d="M0 40 V0 H7 L24 27 V0 H31 V40 H24 L7 13 V40 Z"/>
<path transform="translate(115.5 4)" d="M0 0 H18 Q31 0 31 13 V27 Q31 40 18 40 H0 Z M7 7 V33 H17 Q24 33 24 26 V14 Q24 7 17 7 Z"/>
<path transform="translate(153.5 4)" d="M0 0 H20 Q31 0 31 11.5 Q31 21 23 22.5 L31 40 H23.5 L16 23 H7 V40 H0 Z M7 7 V16 H19 Q24 16 24 11.5 Q24 7 19 7 Z"/>
<path transform="translate(191.5 4)" d="M0 40 L12 0 H19 L31 40 H24 L21.5 31 H9.5 L7 40 Z M11.5 24 H19.5 L15.5 10 Z"/>
<path transform="translate(229.5 4)" d="M0 0 H7 V33 H31 V40 H0 Z"/>
<path transform="translate(267.5 4)" d="M0 0 H7 V33 H31 V40 H0 Z"/>
</g>
</svg>)svg";

/** The word mark at 187 × 30 in a light colour of its own, for the overlays' dark backdrops. */
inline const char* colouredVendrallLogoSvg()
{
    static const std::string svg = []
    {
        std::string text (vendrallLogoSvg);
        const auto replace = [&text] (const std::string& from, const std::string& to)
        {
            if (const auto at = text.find (from); at != std::string::npos)
                text.replace (at, from.size(), to);
        };
        replace ("width=\"300\" height=\"48\"", "width=\"187\" height=\"30\"");
        replace ("#000000", "#E1E5EA");
        return text;
    }();
    return svg.c_str();
}

} // namespace ostrel::Vendrall::Appearance
