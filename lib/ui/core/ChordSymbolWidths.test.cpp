/*
 * Checks the font overloads by measuring one chord at three detail levels and then asking for the
 * text that fits those same widths.
 */
#include <ui/core/ChordSymbolWidths.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::MusicTheory
{
namespace
{

TEST (ChordToStringFittingWidth, MeasuresWithARealFont)
{
    const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    if (installed.isEmpty())
        GTEST_SKIP() << "no typeface installed";
    // Glyph widths depend on the installed font, so the expectations below compare measured widths
    // and hold no pixel numbers.
    const juce::String family = installed.contains ("Roboto") ? "Roboto" : installed[0];
    const juce::Font font (family, 16.0f, juce::Font::plain);

    const Chord chord (PitchClass::CSharp, ChordType::minorSeventh);
    const int shortWidth = getChordStringWidth (chord, font, 1);
    const int rootAndMinorWidth = getChordStringWidth (chord, font, 2);
    const int rootWidth = getChordStringWidth (chord, font, 3);
    ASSERT_GT (rootWidth, 0) << family;
    EXPECT_GT (shortWidth, rootAndMinorWidth);
    EXPECT_GT (rootAndMinorWidth, rootWidth);
    EXPECT_EQ (rootWidth, static_cast<int> (std::ceil (font.getStringWidthFloat ("C#"))));

    EXPECT_EQ (chordToStringFittingWidth (chord, font, shortWidth, 3), "C#m7");
    // Widths are whole numbers and fall from level to level, so one pixel less than "C#m7" needs
    // still holds "C#m".
    EXPECT_EQ (chordToStringFittingWidth (chord, font, shortWidth - 1, 3), "C#m");
    EXPECT_EQ (chordToStringFittingWidth (chord, font, rootWidth, 3), "C#");
    // Nothing fits in 0 pixels; the text of the highest allowed level comes back all the same.
    EXPECT_EQ (chordToStringFittingWidth (chord, font, 0, 3), "C#");
}

} // namespace
} // namespace ostrel::MusicTheory
