/*
 * Converts the values of the document and the settings to juce::var and back, mostly as pairs of a
 * writer and a reader. Enumerations go through text tables searched by enumerationToVar and
 * enumerationFromVar, music-theory values through separated texts that split takes apart, and
 * ranges through arrays read by readRange. A malformed shape gives a default, but exceptions
 * thrown by the music-theory constructors pass through to the caller. Apart from the constant
 * tables there is no shared state, so the functions can be called in any order.
 */
#include <Vendrall/Model/ValueForms.h>

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace ostrel::Vendrall::Model
{
namespace
{
using TextTable = std::initializer_list<std::pair<int, const char*>>;

/** The text of a value, or a void var for a value without one. */
juce::var enumerationToVar (int value, TextTable table)
{
    for (const auto& entry : table)
        if (entry.first == value)
            return juce::var (entry.second);

    // This is how value 0 becomes void: languageToVar with 0 finds no entry in {1, "de"} and ends
    // here, as does an out-of-range value such as 99.
    return {};
}

/** A void var gives the fallback; otherwise the exact text decides, an unknown one gives the fallback. */
int enumerationFromVar (const juce::var& value, TextTable table, int fallback = 0)
{
    if (value.isVoid())
        return fallback;

    // A var that is not a string is compared through its text, so the number 1 becomes "1",
    // matches no entry and gives the fallback rather than enumeration value 1.
    const auto text = value.toString();
    for (const auto& entry : table)
        if (text == entry.second)
            return entry.first;

    return fallback;
}

// This table and the seven after it have no entry for 0, which is what makes 0 write a void var.
// The texts are the stored form: if one is changed, values already saved with the old text read as
// the fallback. The array behind a braced initializer_list lives as long as the list object
// itself, so these tables stay valid for the whole run.
const TextTable languageTexts{{1, "de"}};
const TextTable colourThemeTexts{{1, "dark"}};
const TextTable chordBarModeTexts{{1, "scrolling"}, {2, "scrollingXL"}};
const TextTable loopViewContentTexts{{1, "waveform"}, {2, "pianoRoll"}};
const TextTable zoomStepSizeTexts{{1, "part"}, {2, "fourBar"}, {3, "bar"}, {4, "beat"}};
const TextTable mainWindowContentTexts{{1, "mainView"}, {2, "libraryView"}, {3, "preferencesView"}};
const TextTable helpModeTexts{{1, "onlyAutoTooltips"}, {2, "overlay"}};
const TextTable focusStateTexts{{1, "enabled"}, {2, "enabledInverted"}};
// Unlike the tables above, this one gives 0 a text. The values 1 and 2 have no entry, so
// gridResolutionToVar stores them as "eighth" and they come back as 5.
const TextTable gridResolutionTexts{{0, "part"},      {3, "half"},         {4, "quarter"},    {5, "eighth"},
                                    {6, "sixteenth"}, {7, "thirtysecond"}, {8, "sixtyfourth"}};
// The texts overlap with those of the grid resolutions but the numbers differ: "quarter" is 2 here
// and 4 there. The two tables cannot be merged.
const TextTable gridPointTypeTexts{{1, "downbeat"},  {2, "quarter"},      {3, "eighth"},
                                   {4, "sixteenth"}, {5, "thirtysecond"}, {6, "sixtyfourth"}};
// Here 0 has a text as well, and the fallback for an unknown text is 1, chosen by
// leadsheetExportSettingsFromVar.
const TextTable leadsheetFormatTexts{{0, "plainText"}, {1, "chordPro"}, {2, "chordProAndConvert"}};

constexpr int eighthResolution = static_cast<int> (GridResolution::eighth);

template <typename Enum> juce::var toVar (Enum value, TextTable table)
{
    return enumerationToVar (static_cast<int> (value), table);
}

// Uses the default fallback 0, so it suits enumerations whose 0 is the right answer for unknown
// input. The grid resolution and the leadsheet format call enumerationFromVar directly because
// they need another fallback.
template <typename Enum> Enum fromVar (const juce::var& value, TextTable table)
{
    return static_cast<Enum> (enumerationFromVar (value, table));
}

/** The text split at a separator, empty parts kept (the text "a||b" has three parts). A text that is
    not UTF-8 (a damaged file) has no parts, so it reads as the default: JUCE's tokenizer ran past the
    end of such a text and copied a negative length. */
juce::StringArray split (const juce::String& text, const char* separator)
{
    if (!juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
        return {};
    juce::StringArray parts;
    // The empty last argument means that no character counts as a quotation mark, so a quote in a
    // damaged text cannot hide a separator. An empty text gives no parts at all, while "a|" gives
    // two, the second one empty.
    parts.addTokens (text, separator, "");
    return parts;
}

double elementAsDouble (const juce::Array<juce::var>& array, int index)
{
    // The lower bound matters as much as the upper one: for an empty array readRange asks for
    // index size() - 1, which is -1, and gets 0.0.
    return index >= 0 && index < array.size() ? static_cast<double> (array.getReference (index)) : 0.0;
}

/** Start and end of a stored range; see rangeFromVar. */
std::pair<double, double> readRange (const juce::var& value)
{
    const auto* array = value.getArray();
    if (array == nullptr)
        return {0.0, 0.0};

    const double start = elementAsDouble (*array, 0);
    // Takes the last element rather than the second, so arrays of other lengths still give a
    // range: {1, 5, 3} reads as 1 to 3 and {4} as 4 to 4. The larger of the two then becomes the
    // end, so {2, 1} reads as 2 to 2.
    const double endCandidate = elementAsDouble (*array, array->size() - 1);
    return {start, juce::jmax (start, endCandidate)};
}

juce::var twoDoubles (double start, double end)
{
    juce::Array<juce::var> array;
    array.add (start);
    array.add (end);
    return juce::var (array);
}
} // namespace

juce::var languageToVar (Language value)
{
    return toVar (value, languageTexts);
}
Language languageFromVar (const juce::var& value)
{
    return fromVar<Language> (value, languageTexts);
}
juce::var colourThemeToVar (ColourTheme value)
{
    return toVar (value, colourThemeTexts);
}
ColourTheme colourThemeFromVar (const juce::var& value)
{
    return fromVar<ColourTheme> (value, colourThemeTexts);
}
juce::var chordBarModeToVar (ChordBarMode value)
{
    return toVar (value, chordBarModeTexts);
}
ChordBarMode chordBarModeFromVar (const juce::var& value)
{
    return fromVar<ChordBarMode> (value, chordBarModeTexts);
}
juce::var loopViewContentToVar (LoopViewContent value)
{
    return toVar (value, loopViewContentTexts);
}
LoopViewContent loopViewContentFromVar (const juce::var& value)
{
    return fromVar<LoopViewContent> (value, loopViewContentTexts);
}
juce::var zoomStepSizeToVar (ZoomStepSize value)
{
    return toVar (value, zoomStepSizeTexts);
}
ZoomStepSize zoomStepSizeFromVar (const juce::var& value)
{
    return fromVar<ZoomStepSize> (value, zoomStepSizeTexts);
}
juce::var mainWindowContentToVar (MainWindowContent value)
{
    return toVar (value, mainWindowContentTexts);
}
MainWindowContent mainWindowContentFromVar (const juce::var& value)
{
    return fromVar<MainWindowContent> (value, mainWindowContentTexts);
}
juce::var helpModeToVar (HelpMode value)
{
    return toVar (value, helpModeTexts);
}
HelpMode helpModeFromVar (const juce::var& value)
{
    return fromVar<HelpMode> (value, helpModeTexts);
}
juce::var focusStateToVar (FocusState value)
{
    return toVar (value, focusStateTexts);
}
FocusState focusStateFromVar (const juce::var& value)
{
    return fromVar<FocusState> (value, focusStateTexts);
}

juce::var gridResolutionToVar (GridResolution value)
{
    const auto stored = enumerationToVar (static_cast<int> (value), gridResolutionTexts);
    // Replaces the void var, so that a resolution without a text is stored as the same value that
    // a missing one reads as.
    return stored.isVoid() ? juce::var ("eighth") : stored;
}

GridResolution gridResolutionFromVar (const juce::var& value)
{
    return static_cast<GridResolution> (enumerationFromVar (value, gridResolutionTexts, eighthResolution));
}

juce::var tupletModeToVar (GridTupletMode value)
{
    return juce::var (value == GridTupletMode::triplets ? "triplets" : "straight");
}

GridTupletMode tupletModeFromVar (const juce::var& value)
{
    // "straight" needs no entry, since as an unknown text it already reads as 0. The temporary
    // table lives until the call has returned, which is long enough because only the resulting
    // number is kept.
    return fromVar<GridTupletMode> (value, {{1, "triplets"}});
}

juce::var gridPointTypeToVar (GridPointType value)
{
    const auto stored = enumerationToVar (static_cast<int> (value), gridPointTypeTexts);
    // "none" is not in the table either, so it reads back as 0 through the fallback. Writing and
    // reading agree only as long as that fallback stays 0.
    return stored.isVoid() ? juce::var ("none") : stored;
}

GridPointType gridPointTypeFromVar (const juce::var& value)
{
    return fromVar<GridPointType> (value, gridPointTypeTexts);
}

juce::var leadsheetExportSettingsToVar (const LeadsheetExportSettings& value)
{
    auto format = enumerationToVar (static_cast<int> (value.format), leadsheetFormatTexts);
    // The format is settled before the array is built, because the reader accepts exactly two
    // elements and the first should hold a known text.
    if (format.isVoid())
        format = "plainText";

    juce::Array<juce::var> array;
    array.add (format);
    array.add (value.openAfterExport);
    return juce::var (array);
}

LeadsheetExportSettings leadsheetExportSettingsFromVar (const juce::var& value)
{
    // Starts from the type's own defaults, which are returned untouched for a var of the wrong
    // shape. The size check must come before the two getReference calls, which need existing
    // elements.
    LeadsheetExportSettings result;

    const auto* array = value.getArray();
    if (array == nullptr || array->size() != 2)
        return result;

    // An unknown text reads as chordPro although an unknown value is written as "plainText". Only
    // the format falls back: {"unknown", false} keeps its false flag.
    constexpr int chordPro = static_cast<int> (LeadsheetExportSettings::Format::chordPro);
    result.format = static_cast<LeadsheetExportSettings::Format> (
        enumerationFromVar (array->getReference (0), leadsheetFormatTexts, chordPro));
    result.openAfterExport = static_cast<bool> (array->getReference (1));
    return result;
}

int parseLeadingInteger (const juce::String& text)
{
    return text.trimStart().getIntValue();
}

juce::String pitchClassToText (const MusicTheory::PitchClass& pitchClass)
{
    if (pitchClass.getAlphabeticPitchClass() == MusicTheory::AlphabeticPitchClass::none)
        return {};

    return juce::String (pitchClass.getName());
}

juce::var pitchToVar (const MusicTheory::Pitch& pitch)
{
    // The default pitch has no name and octave 0, so it is written as "|0".
    return pitchClassToText (pitch.getPitchClass()) + "|" + juce::String (pitch.getOctave());
}

MusicTheory::Pitch pitchFromVar (const juce::var& value)
{
    const auto parts = split (value.toString(), "|");
    // Both a missing and a surplus separator end here: "C4" has one part and "C|4|1" has three.
    if (parts.size() != 2)
        return {};

    const int octave = parseLeadingInteger (parts[1]);
    return MusicTheory::Pitch (MusicTheory::PitchClass (parts[0].toStdString()), octave);
}

juce::var chordToVar (const MusicTheory::Chord& chord)
{
    const auto type = chord.getType();
    auto text = pitchClassToText (chord.getRoot()) + "|" + juce::String (type.getName());

    // Appends one part per interval after the root and the type name, so C minor seventh becomes
    // "C|min7|1,0|3,3|5,7|7,10". chordFromVar relies on the intervals starting at the third part.
    for (const auto& interval : type.getIntervals())
        text << "|" << interval.getNumber().getValue() << "," << interval.getNumSemitones();

    return text;
}

MusicTheory::Chord chordFromVar (const juce::var& value)
{
    const auto parts = split (value.toString(), "|");

    // An empty root is what pitchClassToText writes for the undefined pitch class. The stored type
    // and intervals are then ignored, so "|min|1,0|3,3|5,7" comes back as major without a root.
    if (parts.size() < 2 || parts[0].isEmpty())
        return MusicTheory::Chord (MusicTheory::PitchClass::none, MusicTheory::ChordType::major);

    std::vector<MusicTheory::Interval> intervals;
    for (int i = 2; i < parts.size(); ++i)
    {
        const auto pieces = split (parts[i], ",");
        // A part that is not a pair is dropped without rejecting the chord:
        // "Db|maj|1,0|3,4|bad|5,7" still reads as the major triad.
        if (pieces.size() == 2)
            intervals.emplace_back (MusicTheory::Interval::Number (parseLeadingInteger (pieces[0])),
                                    parseLeadingInteger (pieces[1]));
    }

    // The root is built before the check for intervals, so an unknown root name raises its
    // exception even when no interval follows.
    const MusicTheory::PitchClass root (parts[0].toStdString());

    // A type without intervals cannot make a chord type: it stands for no chord, not for an error.
    if (intervals.empty())
        return MusicTheory::Chord();

    // The type name is taken as stored and not compared with the intervals, so
    // "Db|whatever|1,0|3,4|5,7" keeps the name "whatever".
    return MusicTheory::Chord (root, MusicTheory::ChordType (parts[1].toStdString(), intervals));
}

juce::var timeSignatureToVar (const MusicTheory::TimeSignature& timeSignature)
{
    return juce::String (timeSignature.getNumerator()) + "/" + juce::String (timeSignature.getDenominator());
}

MusicTheory::TimeSignature timeSignatureFromVar (const juce::var& value)
{
    const auto parts = split (value.toString(), "/");
    if (parts.size() != 2)
        return MusicTheory::TimeSignature::fourFour();

    const int numerator = parseLeadingInteger (parts[0]);
    const int denominator = parseLeadingInteger (parts[1]);

    // Only 4 and 8 may pass, since the choice below treats whatever is not 4 as an eighth. A
    // numerator of 0 is accepted: "0/8" stays 0/8, while "-1/4" and "3/16" become 4/4.
    if (numerator < 0 || (denominator != 4 && denominator != 8))
        return MusicTheory::TimeSignature::fourFour();

    const auto noteValue =
        denominator == 4 ? MusicTheory::NoteValue::quarter() : MusicTheory::NoteValue::eighth();
    return MusicTheory::TimeSignature (numerator, noteValue);
}

MusicTheory::Key keyWithoutTonic()
{
    return MusicTheory::Key (MusicTheory::PitchClass::none, MusicTheory::KeyType::major);
}

juce::var keyToVar (const MusicTheory::Key& key)
{
    const bool isMajor = key.getType() == MusicTheory::KeyType::major;
    return pitchClassToText (key.getTonic()) + "|" + (isMajor ? "maj" : "min");
}

MusicTheory::Key keyFromVar (const juce::var& value)
{
    const auto parts = split (value.toString(), "|");
    if (parts.size() != 2)
        return keyWithoutTonic();

    // Only the exact text "min" gives minor, so "C|dorian" reads as C major. An empty tonic is
    // allowed and keeps its type: "|min" is the minor key without a tonic.
    const auto& type = parts[1] == "min" ? MusicTheory::KeyType::minor : MusicTheory::KeyType::major;
    return MusicTheory::Key (MusicTheory::PitchClass (parts[0].toStdString()), type);
}

juce::var frequencyToVar (MusicTheory::Frequency frequency)
{
    return frequency.getHz();
}

MusicTheory::Frequency frequencyFromVar (const juce::var& value)
{
    return MusicTheory::Frequency (static_cast<double> (value));
}

juce::var rangeToVar (const juce::Range<double>& range)
{
    return twoDoubles (range.getStart(), range.getEnd());
}

juce::var rangeToVar (const juce::Range<MusicTheory::Frequency>& range)
{
    return twoDoubles (range.getStart().getHz(), range.getEnd().getHz());
}

juce::var rangeToVar (const juce::Range<juce::RelativeTime>& range)
{
    return twoDoubles (range.getStart().inSeconds(), range.getEnd().inSeconds());
}

// The header declares the template without a general body. A further element type therefore needs
// its own specialisation here and its declaration in the header, or the program will not link.
template <> juce::Range<double> rangeFromVar<double> (const juce::var& value)
{
    const auto [start, end] = readRange (value);
    return {start, end};
}

template <> juce::Range<MusicTheory::Frequency> rangeFromVar<MusicTheory::Frequency> (const juce::var& value)
{
    const auto [start, end] = readRange (value);
    return {MusicTheory::Frequency (start), MusicTheory::Frequency (end)};
}

template <> juce::Range<juce::RelativeTime> rangeFromVar<juce::RelativeTime> (const juce::var& value)
{
    const auto [start, end] = readRange (value);
    return {juce::RelativeTime::seconds (start), juce::RelativeTime::seconds (end)};
}

juce::var optionalRangeToVar (const Optional<juce::Range<juce::RelativeTime>>& range)
{
    return range.hasValue() ? rangeToVar (range.value()) : juce::var();
}

Optional<juce::Range<juce::RelativeTime>> optionalRangeFromVar (const juce::var& value)
{
    // Void and undefined are separate states of a var, so both are tested. Anything else counts as
    // present, even when unreadable: the text "text" gives a range from 0 to 0, not an empty
    // Optional.
    if (value.isVoid() || value.isUndefined())
        return {};

    return rangeFromVar<juce::RelativeTime> (value);
}

juce::var optionalPluginStateToVar (const Optional<PluginState>& state)
{
    // The void var stands for an absent state, which lets the reader tell it from one that is
    // present.
    return state.hasValue() ? pluginStateToVar (state.value()) : juce::var();
}

Optional<PluginState> optionalPluginStateFromVar (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return {};

    return pluginStateFromVar (value);
}

juce::var pluginDescriptionToVar (const juce::PluginDescription& description)
{
    return pluginDescriptionToXmlText (description);
}

juce::PluginDescription pluginDescriptionFromVar (const juce::var& value)
{
    return pluginDescriptionFromXmlText (value.toString());
}

juce::var optionalPluginDescriptionToVar (const Optional<juce::PluginDescription>& description)
{
    return description.hasValue() ? pluginDescriptionToVar (description.value()) : juce::var();
}

Optional<juce::PluginDescription> optionalPluginDescriptionFromVar (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return {};

    return pluginDescriptionFromVar (value);
}

juce::var rectangleToVar (const juce::Rectangle<int>& rectangle)
{
    return rectangle.toString();
}

juce::Rectangle<int> rectangleFromVar (const juce::var& value)
{
    return juce::Rectangle<int>::fromString (value.toString());
}

juce::var fileToVar (const juce::File& file)
{
    return file.getFullPathName();
}

juce::File fileFromVar (const juce::var& value)
{
    // A path that is not absolute (one written on another platform) would otherwise be taken relative
    // to the working folder; it reads as no file instead.
    const auto path = value.toString();
    if (!juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

} // namespace ostrel::Vendrall::Model
