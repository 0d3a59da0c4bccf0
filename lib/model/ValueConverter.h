#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <ostream>
#include <string>

namespace ostrel
{

/** Translates a value of one type into another type and back. */
template <typename From, typename To> class ValueConverter
{
public:
    virtual ~ValueConverter() = default;

    /** Writes the converted value into `to`; returns whether the conversion succeeded. */
    virtual bool convert (const From& from, To& to) const = 0;

    /** The inverse direction. */
    virtual bool convertBack (const To& to, From& from) const = 0;

    /** The converted value, starting from `initial`; the success flag is not looked at. */
    To convert (const From& from, const To& initial) const
    {
        To result = initial;
        convert (from, result);
        return result;
    }

    /** The value converted back, starting from `initial`; the success flag is not looked at. */
    From convertBack (const To& to, const From& initial) const
    {
        From result = initial;
        convertBack (to, result);
        return result;
    }
};

/** Forwards to a custom converter when one is set, otherwise to the default one. Owns both. */
template <typename From, typename To> class ValueConverterWithDefault : public ValueConverter<From, To>
{
public:
    using Converter = ValueConverter<From, To>;
    using Converter::convert;
    using Converter::convertBack;

    explicit ValueConverterWithDefault (std::unique_ptr<Converter> defaultConverterToUse)
        : defaultConverter (std::move (defaultConverterToUse))
    {
        jassert (defaultConverter != nullptr);
    }

    /** Replaces the custom converter; null goes back to the default one. */
    void setCustomConverter (std::unique_ptr<Converter> converter)
    {
        customConverter = std::move (converter);
    }

    bool convert (const From& from, To& to) const override { return active().convert (from, to); }
    bool convertBack (const To& to, From& from) const override { return active().convertBack (to, from); }

private:
    const Converter& active() const
    {
        return customConverter != nullptr ? *customConverter : *defaultConverter;
    }

    // Destroyed in reverse order: the default converter first, then the custom one.
    std::unique_ptr<Converter> customConverter;
    std::unique_ptr<Converter> defaultConverter;

    JUCE_DECLARE_NON_COPYABLE (ValueConverterWithDefault)
};

/**
    Text to number and back through string streams in the classic locale. With requireFullMatch, text
    after the number (white space included) makes the conversion fail.
*/
template <typename T> class StringConverter : public ValueConverter<std::string, T>
{
public:
    using ValueConverter<std::string, T>::convert;
    using ValueConverter<std::string, T>::convertBack;

    explicit StringConverter (bool shouldRequireFullMatch) : requireFullMatch (shouldRequireFullMatch) {}

    /** `value` gets what was read even when the result is false: 0 when no number could be read. */
    bool convert (const std::string& text, T& value) const override;

    bool convertBack (const T& value, std::string& text) const override;

protected:
    /** Called before the value is written; the default writes with precision 6, general notation. */
    virtual void configureStream (std::ostream& stream, const T& value) const;

private:
    bool requireFullMatch;
};

/** Writes numbers with as many decimals as fit into maxCharacters (at most maxDecimals). */
template <typename T> class NumericStringConverter : public StringConverter<T>
{
public:
    NumericStringConverter (int maxDecimalsToUse, bool shouldShowPositiveSign, bool shouldRequireFullMatch,
                            int maxCharactersToUse)
        : StringConverter<T> (shouldRequireFullMatch), maxDecimals (maxDecimalsToUse),
          showPositiveSign (shouldShowPositiveSign), maxCharacters (maxCharactersToUse)
    {
    }

protected:
    void configureStream (std::ostream& stream, const T& value) const override;

private:
    int maxDecimals;
    bool showPositiveSign;
    int maxCharacters;
};

/** Scales by a factor (which must not be 0); integer division truncates toward zero. */
template <typename T> class MultiplyingConverter : public ValueConverter<T, T>
{
public:
    using ValueConverter<T, T>::convert;
    using ValueConverter<T, T>::convertBack;

    explicit MultiplyingConverter (T factorToUse) : factor (factorToUse) {}

    bool convert (const T& from, T& to) const override
    {
        to = factor * from;
        return true;
    }

    bool convertBack (const T& to, T& from) const override
    {
        jassert (factor != T (0));
        from = to / factor;
        return true;
    }

private:
    T factor;
};

/**
    Normalised (0..1) to plain values over a juce::NormalisableRange, and back; `inverted` swaps the two
    directions.
*/
template <typename T> class NormalisableRangeConverter : public ValueConverter<T, T>
{
public:
    using ValueConverter<T, T>::convert;
    using ValueConverter<T, T>::convertBack;

    NormalisableRangeConverter (T start, T end, bool shouldInvert)
        : range (start, end, T (0), T (1), false), inverted (shouldInvert)
    {
    }

    NormalisableRangeConverter (juce::NormalisableRange<T> rangeToUse, bool shouldInvert)
        : range (std::move (rangeToUse)), inverted (shouldInvert)
    {
    }

    bool convert (const T& from, T& to) const override
    {
        to = inverted ? range.convertTo0to1 (from) : range.convertFrom0to1 (from);
        return true;
    }

    bool convertBack (const T& to, T& from) const override
    {
        from = inverted ? range.convertFrom0to1 (to) : range.convertTo0to1 (to);
        return true;
    }

private:
    juce::NormalisableRange<T> range;
    bool inverted;
};

/**
    Maps [normalisedMinimum, normalisedMaximum] logarithmically onto [minimum, maximum] and back, clamping
    the results. The caller keeps minimum and maximum positive and distinct, the normalised bounds distinct
    and the inputs of convertBack positive.
*/
template <typename T> class LogarithmicConverter : public ValueConverter<T, T>
{
public:
    using ValueConverter<T, T>::convert;
    using ValueConverter<T, T>::convertBack;

    LogarithmicConverter (T minimumToUse, T maximumToUse, T normalisedMinimumToUse, T normalisedMaximumToUse)
        : minimum (minimumToUse), maximum (maximumToUse), normalisedMinimum (normalisedMinimumToUse),
          normalisedMaximum (normalisedMaximumToUse)
    {
    }

    bool convert (const T& from, T& to) const override;
    bool convertBack (const T& to, T& from) const override;

private:
    T minimum, maximum, normalisedMinimum, normalisedMaximum;
};

extern template class StringConverter<int>;
extern template class StringConverter<float>;
extern template class StringConverter<double>;
extern template class NumericStringConverter<int>;
extern template class NumericStringConverter<float>;
extern template class NumericStringConverter<double>;
extern template class LogarithmicConverter<int>;
extern template class LogarithmicConverter<float>;
extern template class LogarithmicConverter<double>;

} // namespace ostrel
