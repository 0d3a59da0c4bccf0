#include <Vendrall/Appearance/SemitoneLanes.h>

#include <dsp/musictheory/PitchClass.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using MusicTheory::PitchClass;

const juce::Colour line (0xffff0000), black (0xff0000ff), white (0xff00ff00);
const SemitoneLaneColours colours{line, black, white};
const Frequency a440 (440.0);

double hzOf (const PitchClass& pitchClass, int octave)
{
    return Pitch (pitchClass, octave).getFrequency (a440).getHz();
}

/** Lanes drawn into a transparent image at a display scale; probes take logical coordinates. */
struct Drawing
{
    Drawing (juce::Rectangle<int> areaToUse, juce::Range<Frequency> rangeToUse, int scaleToUse,
             juce::Rectangle<int> imageBounds = {0, 0, 40, 240})
        : area (areaToUse), range (rangeToUse), scale (scaleToUse),
          image (juce::Image::ARGB, imageBounds.getWidth() * scaleToUse, imageBounds.getHeight() * scaleToUse,
                 true)
    {
    }

    Drawing& lanes()
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        drawSemitoneLanes (g, area, range, a440, colours);
        return *this;
    }

    juce::Colour physical (int x, int y) const { return image.getPixelAt (x, y); }
    juce::Colour at (double x, double y) const
    {
        return image.getPixelAt (static_cast<int> (x * scale), static_cast<int> (y * scale));
    }
    int countPainted() const
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    }

    juce::Rectangle<int> area;
    juce::Range<Frequency> range;
    int scale;
    juce::Image image;
};

// C4 to C5 over 240 px: 20 px a semitone, pitch k semitones above C4 centred at 240 − 20 k, its lane
// spanning 230 − 20 k to 250 − 20 k.
const juce::Range<Frequency> oneOctave (Frequency (hzOf (PitchClass::C, 4)),
                                        Frequency (hzOf (PitchClass::C, 5)));

TEST (SemitoneLanes, LanesAreShadedLikeThePianoKeysInEveryOctave)
{
    const bool isBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    for (int scale : {1, 2})
    {
        SCOPED_TRACE (scale);
        const auto drawing = Drawing ({0, 0, 40, 240}, oneOctave, scale).lanes();
        for (int k = 1; k < 12; ++k)
            EXPECT_EQ (drawing.at (20, 240 - 20 * k), isBlack[k] ? black : white) << "semitone " << k;
        // The top half of C4's lane; C5's octave starts at the range's end, so it has no lanes.
        EXPECT_EQ (drawing.at (20, 235), white);
        EXPECT_EQ (drawing.at (20, 5).getAlpha(), 0);
        EXPECT_EQ (drawing.at (20, 10), line);
    }

    // Three octaves of C2 to C5 over 216 px: 6 px a semitone; the pattern repeats in each octave.
    const juce::Range<Frequency> threeOctaves (Frequency (hzOf (PitchClass::C, 2)),
                                               Frequency (hzOf (PitchClass::C, 5)));
    const auto drawing = Drawing ({0, 0, 40, 216}, threeOctaves, 1, {0, 0, 40, 216}).lanes();
    for (int octave = 0; octave < 3; ++octave)
        for (int k = 0; k < 12; ++k)
        {
            const int centre = 216 - 6 * (12 * octave + k);
            if (centre >= 216)
                continue;
            EXPECT_EQ (drawing.at (20, centre), isBlack[k] ? black : white) << octave << " " << k;
        }
}

TEST (SemitoneLanes, NeighboursMeetOnABorderOnePhysicalPixelThick)
{
    // The border between C#4 and D4 lies at 210; C#4's lane runs from 210 to 230.
    for (int scale : {1, 2})
    {
        SCOPED_TRACE (scale);
        const auto drawing = Drawing ({0, 0, 40, 240}, oneOctave, scale).lanes();
        const int border = 210 * scale;
        EXPECT_EQ (drawing.physical (20, border), line);
        EXPECT_EQ (drawing.physical (20, border - 1), white); // D4 above
        EXPECT_EQ (drawing.physical (20, border + 1), black); // C#4 below
        // Lane fills and borders reach across the area's whole width.
        EXPECT_EQ (drawing.physical (0, border), line);
        EXPECT_EQ (drawing.physical (40 * scale - 1, border), line);
    }

    // C1 to C7 over 200 px: 2.78 px a lane, yet no row between the lanes is left empty, from B6's top
    // border (50 cents below C7, 1.39 px) down.
    const juce::Range<Frequency> wide (Frequency (hzOf (PitchClass::C, 1)),
                                       Frequency (hzOf (PitchClass::C, 7)));
    for (int scale : {1, 2})
    {
        const auto drawing = Drawing ({0, 0, 40, 200}, wide, scale, {0, 0, 40, 200}).lanes();
        for (int y = scale; y < 200 * scale; ++y)
            ASSERT_EQ (drawing.physical (20, y).getAlpha(), 255) << "scale " << scale << " row " << y;
    }
}

TEST (SemitoneLanes, NoLaneAtOrBelowC1AndNothingOutsideTheAreaOrForADegenerateRange)
{
    const double c1 = hzOf (PitchClass::C, 1);
    const auto lowest = Drawing ({0, 0, 40, 240}, {Frequency (20.0), Frequency (100.0)}, 1).lanes();
    const auto c1Lower =
        getRoundedYForFrequency (Frequency (c1 / std::pow (2.0, 50.0 / 1200.0)), lowest.area, lowest.range);
    EXPECT_EQ (lowest.at (20, c1Lower - 2), white); // inside C1's lane
    EXPECT_EQ (lowest.at (20, c1Lower + 2).getAlpha(), 0);
    EXPECT_EQ (lowest.at (20, 239).getAlpha(), 0);

    EXPECT_EQ (Drawing ({0, 0, 40, 240}, {Frequency (20.0), Frequency (c1)}, 1).lanes().countPainted(), 0);
    EXPECT_EQ (Drawing ({0, 0, 40, 240}, {Frequency (0.0), Frequency (0.0)}, 1).lanes().countPainted(), 0);
    EXPECT_EQ (Drawing ({0, 0, 40, 240}, {Frequency (300.0), Frequency (300.0)}, 1).lanes().countPainted(),
               0);

    // An area in the middle of a larger image: nothing is drawn above or below it.
    const auto inner = Drawing ({0, 60, 40, 120}, oneOctave, 2).lanes();
    EXPECT_EQ (inner.at (20, 59).getAlpha(), 0);
    EXPECT_EQ (inner.at (20, 180).getAlpha(), 0);
    EXPECT_EQ (inner.at (20, 65), line); // B4's top border: 10 px a semitone here
    EXPECT_GT (inner.at (20, 66).getAlpha(), 0);
    EXPECT_GT (inner.at (20, 179).getAlpha(), 0);
}

TEST (SemitoneLanes, LabelsFitTheLaneAndAThirdOfTheWidth)
{
    // The ink height of C#4's label (lane 210 to 230, 20 px high) for two area widths.
    auto inkHeight = [] (int width)
    {
        juce::Image image (juce::Image::ARGB, width, 240, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            drawSemitoneLaneLabels (g, {0, 0, width, 240}, oneOctave, a440);
        }
        int top = 240, bottom = -1;
        for (int y = 210; y < 230; ++y)
            for (int x = 0; x < width; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 64)
                {
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        return bottom - top + 1;
    };
    // 30 px wide: a 10 px font, whose capitals stand about 7 px high; 300 px wide: the lane's 20 px,
    // about 14.
    const int narrow = inkHeight (30), wide = inkHeight (300);
    EXPECT_GE (narrow, 5);
    EXPECT_LE (narrow, 10);
    EXPECT_GE (wide, 11);
    EXPECT_LE (wide, 20);
}

TEST (SemitoneLanes, AreaMappingsAndTheirDegenerateForms)
{
    const juce::Rectangle<int> area (5, 100, 50, 200);
    const juce::Range<Frequency> range (Frequency (100.0), Frequency (400.0));
    EXPECT_FLOAT_EQ (getYForFrequency (Frequency (400.0), area, range), 100.0f);
    EXPECT_FLOAT_EQ (getYForFrequency (Frequency (200.0), area, range), 200.0f);
    EXPECT_EQ (getRoundedYForFrequency (Frequency (100.0), area, range), 300);
    EXPECT_NEAR (getFrequencyForY (200.0f, area, range).getHz(), 200.0, 1e-9);
    EXPECT_EQ (getRoundedYForFrequency (Frequency (200.0), area, {Frequency (0.0), Frequency (0.0)}), 100);
    EXPECT_EQ (getFrequencyForY (150.0f, {5, 100, 50, 0}, range).getHz(), 100.0);

    EXPECT_EQ (getXForTimeInArea (2.5, area, {0.0, 10.0}), 5 + 12); // 12.5 rounds to even
    EXPECT_EQ (getXForTimeInArea (7.5, area, {0.0, 10.0}), 5 + 38); // 37.5 rounds to even
    EXPECT_EQ (getXForTimeInArea (7.5, area, {3.0, 3.0}), 5);
    EXPECT_DOUBLE_EQ (getProportionOfRange (4.0, {2.0, 6.0}), 0.5);
    EXPECT_DOUBLE_EQ (getProportionOfRange (4.0, {2.0, 2.0}), 0.0);
}

TEST (SemitoneLanes, SnappedLinesAndRectanglesLandOnPhysicalPixels)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.setColour (juce::Colours::white);
    drawVerticalLineSnappedToPixels (g, 3, 1, 8, 1.0f);
    // One physical column (6), from physical row 2 to 15, full strength.
    EXPECT_EQ (image.getPixelAt (6, 2).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (6, 15).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (7, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (6, 16).getAlpha(), 0);

    g.setColour (juce::Colours::red);
    drawLineWithThickness (g, 0, 9, 9, 9, 1.0f);
    // A 1-unit stroke centred on y = 9: physical rows 17 and 18.
    EXPECT_EQ (image.getPixelAt (4, 17), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (4, 18), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (4, 19).getAlpha(), 0);
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
