/*
 * Tells ModelProperty how to store each value type of the model: toVar gives the stored form,
 * fromVar reads it back, and differs decides whether a newly set value is a change worth writing.
 * Most conversions are passed on to the functions of ValueForms.h, so a change to a stored form
 * belongs there, while the rule for what counts as a change is mostly kept here. A type's
 * specialisation has to be seen before the first use of a property of that type, so code that
 * declares such properties includes this header.
 */
#pragma once

#include <Vendrall/Model/ValueForms.h>
#include <model/ModelProperty.h>

#include <dsp/musictheory/Exceptions.h>

// The stored forms of the model's value types as ModelProperty hooks. Key, pitch and chord texts that
// the music-theory types reject read as the property's default (logged); the stored text stays as it is.

namespace ostrel
{
namespace detail
{
// T is taken from the fallback, and read is called once. Only MusicTheory exceptions are turned
// into the fallback; any other exception goes on to the caller. The log line carries the stored
// text and the reason, which is the one trace that a default has replaced a stored value.
template <typename T, typename Read> T readOrFallback (const juce::var& v, const T& fallback, Read&& read)
{
    try
    {
        return read (v);
    }
    catch (const MusicTheory::Exception& e)
    {
        juce::Logger::writeToLog ("Unreadable stored value '" + v.toString() + "': " + e.what());
        return fallback;
    }
}

// Base of the enumeration specialisations: it supplies the comparison, and the macro below adds
// the two conversions.
template <typename Enum> struct EnumerationTraits
{
    static bool differs (Enum a, Enum b) { return a != b; }
};

// A range with a NaN end differs even from itself, so setting it again counts as a change each
// time.
template <typename T> bool rangesDiffer (const juce::Range<T>& a, const juce::Range<T>& b)
{
    // Written as "not equal" so that a NaN end always differs.
    return !(a.getStart() == b.getStart()) || !(a.getEnd() == b.getEnd());
}
} // namespace detail

// Expands to a full specialisation for one enumeration. With Language it defines
// ModelPropertyTraits<Vendrall::Model::Language>, whose toVar calls languageToVar and whose
// fromVar calls languageFromVar. The expansion brings its own closing semicolon, so the uses have
// none. It must be used inside namespace ostrel, where the template lives.
#define OSTREL_VENDRALL_ENUMERATION_TRAITS(Type, to, from)                                                   \
    template <>                                                                                              \
    struct ModelPropertyTraits<Vendrall::Model::Type> : detail::EnumerationTraits<Vendrall::Model::Type>     \
    {                                                                                                        \
        static juce::var toVar (Vendrall::Model::Type v) { return Vendrall::Model::to (v); }                 \
        static Vendrall::Model::Type fromVar (const juce::var& v) { return Vendrall::Model::from (v); }      \
    };

// The function names are passed separately because they cannot always be derived from the type:
// GridTupletMode goes with tupletModeToVar. A new enumeration needs a line here before a property
// can hold it.
OSTREL_VENDRALL_ENUMERATION_TRAITS (Language, languageToVar, languageFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (ColourTheme, colourThemeToVar, colourThemeFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (ChordBarMode, chordBarModeToVar, chordBarModeFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (LoopViewContent, loopViewContentToVar, loopViewContentFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (ZoomStepSize, zoomStepSizeToVar, zoomStepSizeFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (MainWindowContent, mainWindowContentToVar, mainWindowContentFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (HelpMode, helpModeToVar, helpModeFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (FocusState, focusStateToVar, focusStateFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (GridResolution, gridResolutionToVar, gridResolutionFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (GridTupletMode, tupletModeToVar, tupletModeFromVar)
OSTREL_VENDRALL_ENUMERATION_TRAITS (GridPointType, gridPointTypeToVar, gridPointTypeFromVar)

#undef OSTREL_VENDRALL_ENUMERATION_TRAITS

template <> struct ModelPropertyTraits<Vendrall::Model::LeadsheetExportSettings>
{
    using Value = Vendrall::Model::LeadsheetExportSettings;
    static juce::var toVar (const Value& v) { return Vendrall::Model::leadsheetExportSettingsToVar (v); }
    static Value fromVar (const juce::var& v) { return Vendrall::Model::leadsheetExportSettingsFromVar (v); }
    // Relies on the type's own comparison, so a setting left out of that comparison could be
    // changed without being written.
    static bool differs (const Value& a, const Value& b) { return a != b; }
};

template <> struct ModelPropertyTraits<Vendrall::Model::Tempo>
{
    using Value = Vendrall::Model::Tempo;
    // Stored as a plain number of beats per minute.
    static juce::var toVar (Value v) { return v.getBeatsPerMinute(); }
    // A var converts to double without failing: a void value gives 0, and a text gives the number
    // it starts with. Whatever comes out goes through the constructor of Tempo.
    static Value fromVar (const juce::var& v) { return Value (static_cast<double> (v)); }
    // Exact comparison without tolerance: 120 and 120.0001 are two tempos, and a NaN differs from
    // itself.
    static bool differs (Value a, Value b) { return !(a.getBeatsPerMinute() == b.getBeatsPerMinute()); }
};

template <> struct ModelPropertyTraits<Vendrall::Model::Level>
{
    using Value = Vendrall::Model::Level;
    // The linear factor is stored, not decibels, so existing files depend on this unit.
    static juce::var toVar (Value v) { return v.getLinear(); }
    static Value fromVar (const juce::var& v) { return Value (static_cast<double> (v)); }
    static bool differs (Value a, Value b) { return !(a.getLinear() == b.getLinear()); }
};

template <> struct ModelPropertyTraits<MusicTheory::Frequency>
{
    static juce::var toVar (MusicTheory::Frequency v) { return Vendrall::Model::frequencyToVar (v); }
    static MusicTheory::Frequency fromVar (const juce::var& v)
    {
        return Vendrall::Model::frequencyFromVar (v);
    }
    static bool differs (MusicTheory::Frequency a, MusicTheory::Frequency b)
    {
        // Compares the exact values in hertz. Negated equality lets a NaN count as a change.
        return !(a.getHz() == b.getHz());
    }
};

template <> struct ModelPropertyTraits<MusicTheory::TimeSignature>
{
    static juce::var toVar (const MusicTheory::TimeSignature& v)
    {
        return Vendrall::Model::timeSignatureToVar (v);
    }
    static MusicTheory::TimeSignature fromVar (const juce::var& v)
    {
        return Vendrall::Model::timeSignatureFromVar (v);
    }
    static bool differs (const MusicTheory::TimeSignature& a, const MusicTheory::TimeSignature& b)
    {
        return a != b;
    }
};

template <> struct ModelPropertyTraits<MusicTheory::Key>
{
    static juce::var toVar (const MusicTheory::Key& v) { return Vendrall::Model::keyToVar (v); }
    // The second parameter sets this form of fromVar apart from the others: the caller passes the
    // property's default, which is returned when the text names no key.
    static MusicTheory::Key fromVar (const juce::var& v, const MusicTheory::Key& fallback)
    {
        return detail::readOrFallback (v, fallback, Vendrall::Model::keyFromVar);
    }
    static bool differs (const MusicTheory::Key& a, const MusicTheory::Key& b) { return a != b; }
};

template <> struct ModelPropertyTraits<MusicTheory::Pitch>
{
    static juce::var toVar (const MusicTheory::Pitch& v) { return Vendrall::Model::pitchToVar (v); }
    static MusicTheory::Pitch fromVar (const juce::var& v, const MusicTheory::Pitch& fallback)
    {
        // The reader is passed as a function and called inside the try block there. Calling it
        // here and passing on the result would let its exception escape.
        return detail::readOrFallback (v, fallback, Vendrall::Model::pitchFromVar);
    }
    static bool differs (const MusicTheory::Pitch& a, const MusicTheory::Pitch& b) { return a != b; }
};

template <> struct ModelPropertyTraits<MusicTheory::Chord>
{
    static juce::var toVar (const MusicTheory::Chord& v) { return Vendrall::Model::chordToVar (v); }
    // As for keys and pitches, a rejected text gives the caller's default.
    static MusicTheory::Chord fromVar (const juce::var& v, const MusicTheory::Chord& fallback)
    {
        return detail::readOrFallback (v, fallback, Vendrall::Model::chordFromVar);
    }
    // Same root and the same interval set; chord-type names are not compared.
    static bool differs (const MusicTheory::Chord& a, const MusicTheory::Chord& b) { return a != b; }
};

// Serves ranges of any element type that the range functions of ValueForms.h can convert. Element
// types that need their own comparison replace differs alone, further down.
template <typename T> struct ModelPropertyTraits<juce::Range<T>>
{
    static juce::var toVar (const juce::Range<T>& v) { return Vendrall::Model::rangeToVar (v); }
    // The element type must be named, since it cannot be deduced from a var.
    static juce::Range<T> fromVar (const juce::var& v) { return Vendrall::Model::rangeFromVar<T> (v); }
    static bool differs (const juce::Range<T>& a, const juce::Range<T>& b)
    {
        return detail::rangesDiffer (a, b);
    }
};

// Replaces one member of the range template; toVar and fromVar stay the general ones. A full
// specialisation is not inline by itself, so without the keyword each source file that includes
// this header would define it again and linking would fail.
template <>
inline bool ModelPropertyTraits<juce::Range<MusicTheory::Frequency>>::differs (
    const juce::Range<MusicTheory::Frequency>& a, const juce::Range<MusicTheory::Frequency>& b)
{
    return !(a.getStart().getHz() == b.getStart().getHz()) || !(a.getEnd().getHz() == b.getEnd().getHz());
}

// Must stand ahead of the optional range below, which calls it: specialising a member after its
// first use is an error.
template <>
inline bool
ModelPropertyTraits<juce::Range<juce::RelativeTime>>::differs (const juce::Range<juce::RelativeTime>& a,
                                                               const juce::Range<juce::RelativeTime>& b)
{
    // Both ends are compared as seconds in floating point, so a difference of less than a
    // millisecond still counts.
    return !(a.getStart().inSeconds() == b.getStart().inSeconds()) ||
           !(a.getEnd().inSeconds() == b.getEnd().inSeconds());
}

template <> struct ModelPropertyTraits<Optional<juce::Range<juce::RelativeTime>>>
{
    using Value = Optional<juce::Range<juce::RelativeTime>>;
    static juce::var toVar (const Value& v) { return Vendrall::Model::optionalRangeToVar (v); }
    static Value fromVar (const juce::var& v) { return Vendrall::Model::optionalRangeFromVar (v); }
    static bool differs (const Value& a, const Value& b)
    {
        // One side set and the other empty is always a change. After this line both are set or
        // both are empty.
        if (a.hasValue() != b.hasValue())
            return true;
        // The test of hasValue comes first so that value() is not called on two empty optionals,
        // which are equal.
        return a.hasValue() &&
               ModelPropertyTraits<juce::Range<juce::RelativeTime>>::differs (a.value(), b.value());
    }
};

template <> struct ModelPropertyTraits<Optional<Vendrall::Model::PluginState>>
{
    using Value = Optional<Vendrall::Model::PluginState>;
    static juce::var toVar (const Value& v) { return Vendrall::Model::optionalPluginStateToVar (v); }
    static Value fromVar (const juce::var& v) { return Vendrall::Model::optionalPluginStateFromVar (v); }
    // Comes down to the equality of PluginState: same plug-in and same digest. A state whose
    // plug-in has merely been renamed is therefore not written again, and the stored name stays
    // the old one.
    static bool differs (const Value& a, const Value& b) { return a != b; }
};

template <> struct ModelPropertyTraits<Optional<juce::PluginDescription>>
{
    using Value = Optional<juce::PluginDescription>;
    static juce::var toVar (const Value& v) { return Vendrall::Model::optionalPluginDescriptionToVar (v); }
    static Value fromVar (const juce::var& v)
    {
        return Vendrall::Model::optionalPluginDescriptionFromVar (v);
    }
    // The order of the arguments matters: the identifier is taken from b and matched against a,
    // which also accepts the form with the deprecated unique id. The name plays no part, so a
    // rename alone is not stored.
    static bool differs (const Value& a, const Value& b)
    {
        if (a.hasValue() != b.hasValue())
            return true;
        return a.hasValue() && !Vendrall::Model::denoteSamePluginByIdentifier (a.value(), b.value());
    }
};

template <> struct ModelPropertyTraits<juce::File>
{
    static juce::var toVar (const juce::File& v) { return Vendrall::Model::fileToVar (v); }
    static juce::File fromVar (const juce::var& v) { return Vendrall::Model::fileFromVar (v); }
    // Paths are case-sensitive on this platform, so two spellings name two folders.
    static bool differs (const juce::File& a, const juce::File& b)
    {
        // Compares the path texts and does not look at the disk, so a link and its target are two
        // different values.
        return a.getFullPathName() != b.getFullPathName();
    }
};

// Stored as one text with the folders separated by semicolons. Comparing that text makes the order
// count: "/a;/b" and "/b;/a" are different, as the order of a search path has a meaning.
template <> struct ModelPropertyTraits<juce::FileSearchPath>
{
    static juce::var toVar (const juce::FileSearchPath& v) { return v.toString(); }
    static juce::FileSearchPath fromVar (const juce::var& v) { return juce::FileSearchPath (v.toString()); }
    static bool differs (const juce::FileSearchPath& a, const juce::FileSearchPath& b)
    {
        return a.toString() != b.toString();
    }
};

template <> struct ModelPropertyTraits<juce::Rectangle<int>>
{
    static juce::var toVar (const juce::Rectangle<int>& v) { return Vendrall::Model::rectangleToVar (v); }
    static juce::Rectangle<int> fromVar (const juce::var& v) { return Vendrall::Model::rectangleFromVar (v); }
    static bool differs (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b) { return a != b; }
};

// The block is stored as binary data, and reading goes through the MemoryBlock traits, so both
// types treat a value that is not binary in the same way.
template <> struct ModelPropertyTraits<XmlProperty>
{
    static juce::var toVar (const XmlProperty& v) { return juce::var (v.block); }
    static XmlProperty fromVar (const juce::var& v)
    {
        return {ModelPropertyTraits<juce::MemoryBlock>::fromVar (v)};
    }
    static bool differs (const XmlProperty& a, const XmlProperty& b) { return a != b; }
};

} // namespace ostrel
