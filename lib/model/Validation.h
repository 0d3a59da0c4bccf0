#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ostrel
{

/** The outcome of a validation: whether the value passed and, if not, an optional replacement. */
template <typename T> struct ValidationResult
{
    bool isValid;
    bool hasCorrection;
    T correctedValue; // meaningful only when hasCorrection is set

    static ValidationResult valid() { return {true, false, T()}; }
    static ValidationResult invalid (T corrected, bool offersCorrection)
    {
        return {false, offersCorrection, corrected};
    }
};

/** Checks a value against a condition and may offer a corrected value that satisfies it. */
template <typename T> class Validation
{
public:
    virtual ~Validation() = default;
    virtual ValidationResult<T> validate (const T& value) const = 0;

    /** A text that describes the condition. */
    virtual std::string describe() const = 0;
};

/**
    A range check. Mode 0 rejects without correction, mode 1 clamps to the violated bound, any other mode
    wraps around to the opposite bound.
*/
template <typename T> class MinMaxValidation : public Validation<T>
{
public:
    static constexpr int reject = 0;
    static constexpr int clamp = 1;
    static constexpr int wrapAround = 2;

    MinMaxValidation (T minimumToUse, T maximumToUse, int modeToUse)
        : minimum (minimumToUse), maximum (maximumToUse), mode (modeToUse)
    {
    }

    ValidationResult<T> validate (const T& value) const override
    {
        if (value < minimum)
            return ValidationResult<T>::invalid (mode == clamp ? minimum : maximum, mode != reject);

        if (value > maximum)
            return ValidationResult<T>::invalid (mode == clamp ? maximum : minimum, mode != reject);

        return ValidationResult<T>::valid();
    }

    /** "min " and ", max " with the bounds, fractions in fixed notation with three decimals. */
    std::string describe() const override;

private:
    T minimum;
    T maximum;
    int mode;
};

/**
    A membership check over an ordered list of allowed values with labels (kept for the owner; the check
    does not read them). It can correct to the nearest allowed value.
*/
template <typename T> class AllowedValuesValidation : public Validation<T>
{
public:
    using Entry = std::pair<T, std::string>;

    AllowedValuesValidation (std::vector<Entry> entriesToUse, bool shouldCorrectToNearest)
        : entries (std::move (entriesToUse)), correctToNearest (shouldCorrectToNearest)
    {
    }

    /** One entry per value, each with an empty label. */
    AllowedValuesValidation (const std::vector<T>& values, bool shouldCorrectToNearest)
        : correctToNearest (shouldCorrectToNearest)
    {
        for (const auto& v : values)
            entries.emplace_back (v, std::string());
    }

    ValidationResult<T> validate (const T& value) const override;

    std::string describe() const override { return {}; }

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    std::vector<Entry> entries;
    bool correctToNearest;
};

extern template class MinMaxValidation<int>;
extern template class MinMaxValidation<float>;
extern template class MinMaxValidation<double>;
extern template class AllowedValuesValidation<int>;
extern template class AllowedValuesValidation<float>;
extern template class AllowedValuesValidation<double>;
extern template class AllowedValuesValidation<std::string>;

} // namespace ostrel
