#pragma once

#include <Vendrall/Model/Enumerations.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Model/ValueTypes.h>
#include <model/Optional.h>

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Pitch.h>
#include <dsp/musictheory/TimeSignature.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

// How every value of the document and the settings is stored in a juce::ValueTree. Enumerations are
// fixed texts compared exactly (case-sensitive), and their value 0 is a void var; a void var or an
// unknown text reads as 0 (the grid resolution: eighth). Readers never write the tree.

namespace ostrel::Vendrall::Model
{

juce::var languageToVar (Language value);
Language languageFromVar (const juce::var& value);
juce::var colourThemeToVar (ColourTheme value);
ColourTheme colourThemeFromVar (const juce::var& value);
juce::var chordBarModeToVar (ChordBarMode value);
ChordBarMode chordBarModeFromVar (const juce::var& value);
juce::var loopViewContentToVar (LoopViewContent value);
LoopViewContent loopViewContentFromVar (const juce::var& value);
juce::var zoomStepSizeToVar (ZoomStepSize value);
ZoomStepSize zoomStepSizeFromVar (const juce::var& value);
juce::var mainWindowContentToVar (MainWindowContent value);
MainWindowContent mainWindowContentFromVar (const juce::var& value);
juce::var helpModeToVar (HelpMode value);
HelpMode helpModeFromVar (const juce::var& value);
juce::var focusStateToVar (FocusState value);
FocusState focusStateFromVar (const juce::var& value);

/** 0 "part", 3 "half", 4 "quarter", 6 "sixteenth", 7 "thirtysecond", 8 "sixtyfourth", others "eighth";
    reading gives 5 for a void var or an unknown text. */
juce::var gridResolutionToVar (GridResolution value);
GridResolution gridResolutionFromVar (const juce::var& value);
/** 1 "triplets", anything else "straight" (never void). */
juce::var tupletModeToVar (GridTupletMode value);
GridTupletMode tupletModeFromVar (const juce::var& value);
/** 1..6 "downbeat" .. "sixtyfourth", anything else "none" (never void). */
juce::var gridPointTypeToVar (GridPointType value);
GridPointType gridPointTypeFromVar (const juce::var& value);

/** A two-element array: the format's text ("plainText" for anything but 1 and 2) and the flag. */
juce::var leadsheetExportSettingsToVar (const LeadsheetExportSettings& value);
/** Anything but an array of exactly two elements reads as { chordPro, true }. */
LeadsheetExportSettings leadsheetExportSettingsFromVar (const juce::var& value);

/** Decimal integer at the start of a text: leading blanks, an optional sign, digits up to the first other
    character; no digits give 0. */
int parseLeadingInteger (const juce::String& text);

/** The pitch-class name as stored: the undefined pitch class has the empty name. */
juce::String pitchClassToText (const MusicTheory::PitchClass& pitchClass);

/** "name|octave". */
juce::var pitchToVar (const MusicTheory::Pitch& pitch);
/** Without exactly one "|" the default pitch; throws the music-theory exceptions for an unknown name or
    an octave below -1. */
MusicTheory::Pitch pitchFromVar (const juce::var& value);

/** "root|type|number,semitones|..." */
juce::var chordToVar (const MusicTheory::Chord& chord);
/** Fewer than two parts or an empty root: the undefined root with the major triad; a root and a type
    without any interval: the no chord. Throws the music-theory exceptions for an unknown root name or
    intervals a chord type rejects. */
MusicTheory::Chord chordFromVar (const juce::var& value);

/** "numerator/denominator". */
juce::var timeSignatureToVar (const MusicTheory::TimeSignature& timeSignature);
/** Two parts with a numerator of at least 0 and a denominator of 4 or 8, otherwise 4/4. */
MusicTheory::TimeSignature timeSignatureFromVar (const juce::var& value);

/** "tonic|maj" for the major key type, "tonic|min" for any other. */
juce::var keyToVar (const MusicTheory::Key& key);
/** Without exactly one "|" the key without tonic, major; throws for an unknown tonic name. */
MusicTheory::Key keyFromVar (const juce::var& value);

/** The key without tonic of the major key type. */
MusicTheory::Key keyWithoutTonic();

juce::var frequencyToVar (MusicTheory::Frequency frequency);
MusicTheory::Frequency frequencyFromVar (const juce::var& value);

/** An array of two doubles, start then end (frequencies in hertz, times in seconds). */
juce::var rangeToVar (const juce::Range<double>& range);
juce::var rangeToVar (const juce::Range<MusicTheory::Frequency>& range);
juce::var rangeToVar (const juce::Range<juce::RelativeTime>& range);

/** Not an array: 0 to 0. Otherwise from the first element to the larger of the first and the last. */
template <typename T> juce::Range<T> rangeFromVar (const juce::var& value);
template <> juce::Range<double> rangeFromVar<double> (const juce::var& value);
template <> juce::Range<MusicTheory::Frequency> rangeFromVar<MusicTheory::Frequency> (const juce::var& value);
template <> juce::Range<juce::RelativeTime> rangeFromVar<juce::RelativeTime> (const juce::var& value);

/** Empty: a void var. */
juce::var optionalRangeToVar (const Optional<juce::Range<juce::RelativeTime>>& range);
/** A void or undefined var: empty; any other var holds a range. */
Optional<juce::Range<juce::RelativeTime>> optionalRangeFromVar (const juce::var& value);

juce::var optionalPluginStateToVar (const Optional<PluginState>& state);
Optional<PluginState> optionalPluginStateFromVar (const juce::var& value);

juce::var pluginDescriptionToVar (const juce::PluginDescription& description);
juce::PluginDescription pluginDescriptionFromVar (const juce::var& value);
juce::var optionalPluginDescriptionToVar (const Optional<juce::PluginDescription>& description);
/** A void or undefined var: empty; any other var holds a description (the default one when unreadable). */
Optional<juce::PluginDescription> optionalPluginDescriptionFromVar (const juce::var& value);

/** "x y width height". */
juce::var rectangleToVar (const juce::Rectangle<int>& rectangle);
juce::Rectangle<int> rectangleFromVar (const juce::var& value);

/** The full path. */
juce::var fileToVar (const juce::File& file);
juce::File fileFromVar (const juce::var& value);

} // namespace ostrel::Vendrall::Model
