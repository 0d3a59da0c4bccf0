/*
 * Builds the logo as a drawable from the embedded SVG text and recolours its two groups
 * separately, the word mark with one fill's colour and the bubbles with the other's. The text is
 * parsed anew on each call, so the caller owns a drawable of its own.
 */
#include "ColoredBox.h"

namespace ostrel
{

namespace
{
// Our own artwork: three bubbles over the lower-case word mark, on an 800 x 800 canvas.
constexpr const char* logoSvg = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800" viewBox="0 0 800 800">
  <style>
    .bubble { fill: #4d88ff; }
    .letter { fill: none; stroke: #1b2028; stroke-width: 30; stroke-linecap: round; stroke-linejoin: round; }
  </style>
  <g id="bubbles">
    <circle class="bubble" cx="330" cy="300" r="110"/>
    <circle class="bubble" cx="500" cy="215" r="70"/>
    <circle class="bubble" cx="580" cy="340" r="45"/>
  </g>
  <g id="ostrel">
    <circle class="letter" cx="135" cy="580" r="50"/>
    <path class="letter" d="M 290 540 C 265 520 215 525 218 556 C 221 588 292 578 292 610 C 292 642 238 646 212 624"/>
    <path class="letter" d="M 350 495 L 350 615 Q 350 632 378 630 M 322 540 L 385 540"/>
    <path class="letter" d="M 425 530 L 425 630 M 425 580 Q 432 532 485 532"/>
    <path class="letter" d="M 515 580 L 605 580 Q 605 530 560 530 Q 515 530 515 580 Q 515 630 560 630 Q 590 630 603 612"/>
    <path class="letter" d="M 660 485 L 660 630"/>
  </g>
</svg>
)svg";
} // namespace

std::unique_ptr<juce::Drawable> createLogoDrawable (juce::FillType bubblesFill, juce::FillType wordMarkFill)
{
    auto drawable = createDrawableFromSvgText (logoSvg);
    // Without a drawable there is nothing to recolour, and the caller receives a null pointer.
    if (drawable == nullptr)
        return {};

    // Only the fills' colours are used.
    if (auto* wordMark = dynamic_cast<juce::Drawable*> (drawable->findChildWithID ("ostrel")))
        replaceDrawableColours (wordMark, wordMarkFill.colour);
    // The string must equal the group's id in the SVG text. If no such child is found, the cast
    // yields null and that group keeps the colours written in the style block.
    if (auto* bubbles = dynamic_cast<juce::Drawable*> (drawable->findChildWithID ("bubbles")))
        replaceDrawableColours (bubbles, bubblesFill.colour);

    return drawable;
}

} // namespace ostrel
