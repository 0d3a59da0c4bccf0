#include <model/ValueConverter.h>

#include <cmath>
#include <locale>
#include <sstream>
#include <type_traits>

namespace ostrel
{

template <typename T> bool StringConverter<T>::convert (const std::string& text, T& value) const
{
    std::istringstream in (text);
    in.imbue (std::locale::classic());

    // Starts at 0 so that a text without a number (the empty text included) reads as 0.
    T read = 0;
    in >> read;
    value = read;

    if (in.fail())
        return false;

    return !requireFullMatch || in.peek() == std::char_traits<char>::eof();
}

template <typename T> bool StringConverter<T>::convertBack (const T& value, std::string& text) const
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    configureStream (out, value);
    out << value;
    text = out.str();
    return true;
}

template <typename T> void StringConverter<T>::configureStream (std::ostream& stream, const T& value) const
{
    juce::ignoreUnused (stream, value);
}

template <typename T>
void NumericStringConverter<T>::configureStream (std::ostream& stream, const T& value) const
{
    const int signWidth = (value < 0 || showPositiveSign) ? 2 : 1;

    // One less than the number of integer digits; magnitudes below 1 count as one digit.
    const double magnitude = std::abs (static_cast<double> (value));
    const double e = std::floor (std::log10 (std::max (1.0, magnitude)));

    int decimals = maxCharacters - (static_cast<int> (e) + signWidth) - 1;
    decimals = std::min (std::max (decimals, 0), maxDecimals);

    stream.precision (decimals);

    if (showPositiveSign && value != 0)
        stream.setf (std::ios_base::showpos);

    stream.setf (std::ios_base::fixed, std::ios_base::floatfield);
}

namespace
{

/** Limits to at most `high` first, then raises to at least `low`. */
template <typename T> T clampHighThenLow (T value, T low, T high)
{
    if (value > high)
        value = high;

    if (value < low)
        value = low;

    return value;
}

/**
    The result in T, clamped to [low, high]. Clamping before the conversion gives the same result as
    converting (truncating toward zero for int) first, but keeps out-of-range inputs from overflowing the
    integer conversion; a NaN has no integer form and becomes `low`.
*/
template <typename T> T toClampedValue (double value, T low, T high)
{
    if constexpr (std::is_integral_v<T>)
    {
        if (std::isnan (value))
            return low;

        value = clampHighThenLow (value, static_cast<double> (low), static_cast<double> (high));
    }

    return clampHighThenLow (static_cast<T> (value), low, high);
}

} // namespace

template <typename T> bool LogarithmicConverter<T>::convert (const T& from, T& to) const
{
    // The differences are taken in T (integers for int, single precision for float).
    const T position = from - normalisedMinimum;
    const T span = normalisedMaximum - normalisedMinimum;

    const double decades = std::log10 (static_cast<double> (maximum) / static_cast<double> (minimum));
    const double y = static_cast<double> (minimum) *
                     std::pow (10.0, decades * static_cast<double> (position) / static_cast<double> (span));

    to = toClampedValue (y, minimum, maximum);
    return true;
}

template <typename T> bool LogarithmicConverter<T>::convertBack (const T& to, T& from) const
{
    const double numerator = std::log10 (static_cast<double> (to) / static_cast<double> (minimum));

    // The integer and float instances take the range's decades in single precision.
    double decades;
    if constexpr (std::is_same_v<T, double>)
        decades = std::log10 (maximum / minimum);
    else
        decades = std::log10 (static_cast<float> (maximum) / static_cast<float> (minimum));

    const double x = numerator / decades * static_cast<double> (normalisedMaximum - normalisedMinimum) +
                     static_cast<double> (normalisedMinimum);

    from = toClampedValue (x, normalisedMinimum, normalisedMaximum);
    return true;
}

template class StringConverter<int>;
template class StringConverter<float>;
template class StringConverter<double>;
template class NumericStringConverter<int>;
template class NumericStringConverter<float>;
template class NumericStringConverter<double>;
template class LogarithmicConverter<int>;
template class LogarithmicConverter<float>;
template class LogarithmicConverter<double>;

} // namespace ostrel
