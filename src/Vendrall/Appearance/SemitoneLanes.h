#pragma once

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <dsp/musictheory/Pitch.h>

#include <juce_graphics/juce_graphics.h>

// Drawing along a frequency axis inside any rectangle: the mappings of FrequencyPositionManager for an
// area, physical-pixel snapping, and the semitone lanes of the piano roll and the focus display.
namespace ostrel::Vendrall::Features::PianoRollView
{
using MusicTheory::Frequency;
using MusicTheory::Pitch;

/** The lane colours: borders, lanes of pitches with accidentals, lanes of natural pitches. */
struct SemitoneLaneColours
{
    juce::Colour lineColour;
    juce::Colour blackKeyLaneColour;
    juce::Colour whiteKeyLaneColour;
};

/** The position of a frequency with the area's top at the range's end; degenerate ranges give area y. */
float getYForFrequency (Frequency frequency, juce::Rectangle<int> area, juce::Range<Frequency> range);
/** Halves to even; a non-finite y gives area y. */
int getRoundedYForFrequency (Frequency frequency, juce::Rectangle<int> area, juce::Range<Frequency> range);
Frequency getFrequencyForY (float y, juce::Rectangle<int> area, juce::Range<Frequency> range);
/** round ((time - start) / (end - start) x width) + area x; an empty time range gives area x. */
int getXForTimeInArea (double time, juce::Rectangle<int> area, juce::Range<double> timeRange);
/** (value - start) / (end - start); 0 for an empty range. */
double getProportionOfRange (double value, juce::Range<double> range);

/** Fills the rectangle in the current colour with its origin on physical pixels. */
void fillRectSnappedToPixels (juce::Graphics& g, juce::Rectangle<int> rectangle);
/** `thickness` in physical pixels. */
void drawHorizontalLineSnappedToPixels (juce::Graphics& g, int y, int left, int right, float thickness);
void drawVerticalLineSnappedToPixels (juce::Graphics& g, int x, int top, int bottom, float thickness);
/** Strokes the straight path with mitred joints and butt ends, without a transform. */
void drawLineWithThickness (juce::Graphics& g, int x1, int y1, int x2, int y2, float thickness);

/**
    One band per chromatic pitch from C1 up to the octave that reaches the range's end, from 50 cents
    below to 50 cents above the pitch, so neighbours meet; black-key lanes for pitches with accidentals;
    a one-physical-pixel border at top and bottom. Drawn inside the area only; nothing for a degenerate
    range or tuning.
*/
void drawSemitoneLanes (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<Frequency> range,
                        Frequency tuning, const SemitoneLaneColours& colours);
void drawSemitoneLane (juce::Graphics& g, juce::Rectangle<int> area, const Pitch& pitch,
                       juce::Range<Frequency> range, Frequency tuning, const SemitoneLaneColours& colours);
/** Each lane's pitch name, centred in the lane, in the current colour; the font at most a third of the
    area's width high. */
void drawSemitoneLaneLabels (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<Frequency> range,
                             Frequency tuning);

} // namespace ostrel::Vendrall::Features::PianoRollView
