/*
 * Implements the range description and the allowed-values check, and instantiates both templates
 * for the types in use. The check first looks for an equal entry; only when there is none, and
 * correction is wanted, does it measure the distance to each entry and take the smallest, with one
 * overload for numbers and one for text.
 */
#include <model/Validation.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace ostrel
{

template <typename T> std::string MinMaxValidation<T>::describe() const
{
    std::ostringstream out;
    // The classic locale keeps a point as decimal separator and no digit grouping, whatever the
    // global locale is.
    out.imbue (std::locale::classic());
    out.setf (std::ios_base::fixed, std::ios_base::floatfield);
    out.precision (3);
    out << "min " << minimum << ", max " << maximum;
    return out.str();
}

namespace
{

double distance (double a, double b)
{
    return std::abs (a - b);
}

/** Length difference, plus per common position 0 (same byte), 0.5 (same letter, other case) or 1. */
double distance (const std::string& a, const std::string& b)
{
    const auto shorter = std::min (a.size(), b.size());
    double d = static_cast<double> (std::max (a.size(), b.size()) - shorter);

    const auto& classic = std::locale::classic();
    for (std::size_t i = 0; i < shorter; ++i)
    {
        if (a[i] == b[i])
            continue;

        const bool sameLetter = std::toupper (a[i], classic) == std::toupper (b[i], classic);
        d += sameLetter ? 0.5 : 1.0;
    }

    return d;
}

// Numbers are compared as double, so the difference of two ints far apart cannot overflow.
template <typename T> double distanceBetween (const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, std::string>)
        return distance (a, b);
    else
        return distance (static_cast<double> (a), static_cast<double> (b));
}

} // namespace

template <typename T> ValidationResult<T> AllowedValuesValidation<T>::validate (const T& value) const
{
    for (const auto& entry : entries)
        if (entry.first == value)
            return ValidationResult<T>::valid();

    // Stays T() when no entry wins, as with an empty list or a NaN.
    T corrected = T();

    if (correctToNearest)
    {
        // The first of equally near entries wins; a NaN is near to nothing.
        double best = std::numeric_limits<double>::max();
        for (const auto& entry : entries)
        {
            const double d = distanceBetween (value, entry.first);
            if (d < best)
            {
                best = d;
                corrected = entry.first;
            }
        }
    }

    return ValidationResult<T>::invalid (corrected, correctToNearest);
}

// The header declares these extern, so a new type needs a line in both places.
template class MinMaxValidation<int>;
template class MinMaxValidation<float>;
template class MinMaxValidation<double>;
template class AllowedValuesValidation<int>;
template class AllowedValuesValidation<float>;
template class AllowedValuesValidation<double>;
template class AllowedValuesValidation<std::string>;

} // namespace ostrel
