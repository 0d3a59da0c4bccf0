/*
 * Maps frequencies and times to pixels inside a rectangle and paints the semitone lanes and their
 * labels on that mapping. The drawing functions first pass area, range and tuning through canDraw.
 * The whole-area ones then clip and walk the chromatic pitches, taking each lane's two borders
 * from getLaneExtent, so fills, border lines and labels agree on the same rounded rows. Nothing is
 * kept between calls; the graphics context carries the colour, font and clip.
 */
#include "SemitoneLanes.h"

#include <Vendrall/Appearance/PixelRounding.h>
#include <dsp/musictheory/Scale.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using MusicTheory::ChromaticScale;
using MusicTheory::Interval;
using MusicTheory::PitchClass;

// The vertical axis is logarithmic, with the range's end at the top. For 100 to 400 Hz over y 100
// to 300, 200 Hz is one octave of two and lands half-way, at 200.
double yForFrequency (double hz, juce::Rectangle<int> area, juce::Range<Frequency> range)
{
    const auto top = static_cast<double> (area.getY());
    return getPositionOfFrequencyBetween (hz, top, top + area.getHeight(), range);
}

bool isUsableTuning (Frequency tuning)
{
    return std::isfinite (tuning.getHz()) && tuning.getHz() > 0.0;
}

/**
    Top and bottom of a pitch's lane: 50 cents either side. Each border is computed from one number, the
    MIDI number half-way between the two pitches, so the lanes on either side round it alike and always
    meet: from the pitches' own frequencies a border lying on a half pixel can round both ways and leave a
    gap.
*/
juce::Range<int> getLaneExtent (const Pitch& pitch, juce::Rectangle<int> area, juce::Range<Frequency> range,
                                Frequency tuning)
{
    // For C4 to C5 over 240 px from y 0, C#4 is MIDI 61: its borders at 61.5 and 60.5 land on rows
    // 210 and 230. D4's lower border is 62 - 0.5, again exactly 61.5, so it also gets row 210.
    const auto midi = static_cast<double> (pitch.getMidiNoteNumber());
    const auto border = [&] (double midiNumber)
    { return Frequency (tuning.getHz() * std::pow (2.0, (midiNumber - 69.0) / 12.0)); };
    const auto top = getRoundedYForFrequency (border (midi + 0.5), area, range);
    const auto bottom = getRoundedYForFrequency (border (midi - 0.5), area, range);
    return {top, bottom};
}

/** Calls `draw` for every chromatic pitch from C1 up to the octave whose C reaches the range's end. */
template <typename Function>
void forEachLanePitch (juce::Range<Frequency> range, Frequency tuning, Function&& draw)
{
    const auto& scale = ChromaticScale::chromatic;
    const auto first = scale.getNumeral (0);
    // The end is exclusive: a range ending at C5 stops after B4. The walk starts at C1 whatever
    // the range's start, so lanes below the area are visited too and left to the clip.
    for (Pitch c (PitchClass::C, 1); c.getFrequency (tuning).getHz() < range.getEnd().getHz();
         c = c.transpose (Interval::perfectOctave))
        for (int i = 0; i < scale.getNumNumerals(); ++i)
            draw (c.transpose (first.getIntervalTo (scale.getNumeral (i))));
}

bool canDraw (juce::Rectangle<int> area, juce::Range<Frequency> range, Frequency tuning)
{
    return !area.isEmpty() && isUsableFrequencyRange (range) && isUsableTuning (tuning);
}

// The fill comes first because it covers the row of the top border, which the line must then
// overpaint. Neighbouring lanes both draw their shared border, so a translucent line colour comes
// out stronger there.
void drawLane (juce::Graphics& g, juce::Rectangle<int> area, const Pitch& pitch, juce::Range<Frequency> range,
               Frequency tuning, const SemitoneLaneColours& colours)
{
    const auto extent = getLaneExtent (pitch, area, range, tuning);
    const bool isBlackKey = pitch.getPitchClass().getAccidentals() != 0;
    g.setColour (isBlackKey ? colours.blackKeyLaneColour : colours.whiteKeyLaneColour);
    fillRectSnappedToPixels (g, {area.getX(), extent.getStart(), area.getWidth(), extent.getLength()});
    g.setColour (colours.lineColour);
    drawHorizontalLineSnappedToPixels (g, extent.getStart(), area.getX(), area.getRight(), 1.0f);
    drawHorizontalLineSnappedToPixels (g, extent.getEnd(), area.getX(), area.getRight(), 1.0f);
}

// Moves a logical coordinate to the nearest physical pixel and back to logical units. At scale
// 1.5, 3 becomes 4.5, rounds to 5 and returns as 3.33.
float snap (int coordinate, float scale)
{
    return std::round (static_cast<float> (coordinate) * scale) / scale;
}
} // namespace

float getYForFrequency (Frequency frequency, juce::Rectangle<int> area, juce::Range<Frequency> range)
{
    return static_cast<float> (yForFrequency (frequency.getHz(), area, range));
}

int getRoundedYForFrequency (Frequency frequency, juce::Rectangle<int> area, juce::Range<Frequency> range)
{
    return Appearance::roundToPixel (yForFrequency (frequency.getHz(), area, range), area.getY());
}

// Inverse of getYForFrequency; an area without height gives the range's start.
Frequency getFrequencyForY (float y, juce::Rectangle<int> area, juce::Range<Frequency> range)
{
    const auto top = static_cast<double> (area.getY());
    return getFrequencyAtPositionBetween (y, top, top + area.getHeight(), range);
}

int getXForTimeInArea (double time, juce::Rectangle<int> area, juce::Range<double> timeRange)
{
    if (timeRange.isEmpty())
        return area.getX();
    // The offset is rounded before the area's x is added, so halves round the same wherever the
    // area lies. An offset of 12.5 in an area at x 5 gives 12 + 5 = 17, while rounding the sum
    // 17.5 would give 18.
    const auto offset = Appearance::roundToPixel (getProportionOfRange (time, timeRange) * area.getWidth());
    return offset + area.getX();
}

double getProportionOfRange (double value, juce::Range<double> range)
{
    if (range.isEmpty())
        return 0.0;
    return (value - range.getStart()) / (range.getEnd() - range.getStart());
}

// Only the origin is snapped; width and height stay in logical units.
void fillRectSnappedToPixels (juce::Graphics& g, juce::Rectangle<int> rectangle)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.fillRect (juce::Rectangle<float> (snap (rectangle.getX(), s), snap (rectangle.getY(), s),
                                        static_cast<float> (rectangle.getWidth()),
                                        static_cast<float> (rectangle.getHeight())));
}

void drawHorizontalLineSnappedToPixels (juce::Graphics& g, int y, int left, int right, float thickness)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto l = snap (left, s);
    // The length is the distance between two snapped ends, so both ends fall on physical pixels.
    // Dividing by the scale keeps the thickness physical: 1 at scale 2 is 0.5 logical units,
    // extending down from y.
    g.fillRect (juce::Rectangle<float> (l, snap (y, s), snap (right, s) - l, thickness / s));
}

void drawVerticalLineSnappedToPixels (juce::Graphics& g, int x, int top, int bottom, float thickness)
{
    const auto s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto t = snap (top, s);
    g.fillRect (juce::Rectangle<float> (snap (x, s), t, thickness / s, snap (bottom, s) - t));
}

// Unlike the snapped lines, the thickness is in logical units and centred on the coordinates: at y
// 9 a thickness of 1 covers 8.5 to 9.5.
void drawLineWithThickness (juce::Graphics& g, int x1, int y1, int x2, int y2, float thickness)
{
    juce::Path path;
    path.startNewSubPath (static_cast<float> (x1), static_cast<float> (y1));
    path.lineTo (static_cast<float> (x2), static_cast<float> (y2));
    g.strokePath (
        path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void drawSemitoneLanes (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<Frequency> range,
                        Frequency tuning, const SemitoneLaneColours& colours)
{
    if (!canDraw (area, range, tuning))
        return;
    // The lowest and the last octave reach beyond the range: they stay inside the area.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    forEachLanePitch (range, tuning,
                      [&] (const Pitch& pitch) { drawLane (g, area, pitch, range, tuning, colours); });
}

// Sets no clip and restores no state: a lane at the range's edge can reach past the area unless
// the caller clips, and the line colour stays current afterwards.
void drawSemitoneLane (juce::Graphics& g, juce::Rectangle<int> area, const Pitch& pitch,
                       juce::Range<Frequency> range, Frequency tuning, const SemitoneLaneColours& colours)
{
    if (canDraw (area, range, tuning))
        drawLane (g, area, pitch, range, tuning, colours);
}

void drawSemitoneLaneLabels (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<Frequency> range,
                             Frequency tuning)
{
    if (!canDraw (area, range, tuning))
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    forEachLanePitch (range, tuning,
                      [&] (const Pitch& pitch)
                      {
                          const auto extent = getLaneExtent (pitch, area, range, tuning);
                          // With lanes 20 px high, an area 30 px wide gives a 10 px font, and one
                          // 300 px wide gives 20 px, the lane's height.
                          const auto height =
                              juce::jmin (area.getWidth() / 3.0f, static_cast<float> (extent.getLength()));
                          // A lane whose borders round to the same row has no height, hence no
                          // label.
                          if (height <= 0.0f)
                              return;
                          g.setFont (height);
                          g.drawText (pitch.toString(),
                                      juce::Rectangle<int> (area.getX(), extent.getStart(), area.getWidth(),
                                                            extent.getLength()),
                                      juce::Justification::centred, false);
                      });
}

} // namespace ostrel::Vendrall::Features::PianoRollView
