#pragma once

#include <cstdint>

namespace ostrel::MusicTheory
{

/** A factor between two frequencies, made from and read as semitones, cents or octaves. Comparisons are
    exact. */
class FrequencyRatio
{
public:
    constexpr FrequencyRatio() noexcept = default;
    constexpr explicit FrequencyRatio (double factorToUse) noexcept : factor (factorToUse) {}

    /** 2^(semitones / 12). Integer counts of either sign convert to the real argument exactly. */
    static FrequencyRatio fromSemitones (double numSemitones);
    /** 2^(cents / 1200). */
    static FrequencyRatio fromCents (double numCents);
    /** 2^octaves. */
    static FrequencyRatio fromOctaves (double numOctaves);

    constexpr double getValue() const noexcept { return factor; }
    double getSemitones() const;
    double getCents() const;
    double getOctaves() const;

    constexpr bool operator== (FrequencyRatio other) const noexcept { return factor == other.factor; }
    constexpr bool operator!= (FrequencyRatio other) const noexcept { return factor != other.factor; }
    constexpr bool operator<(FrequencyRatio other) const noexcept { return factor < other.factor; }
    constexpr bool operator<= (FrequencyRatio other) const noexcept { return factor <= other.factor; }
    constexpr bool operator> (FrequencyRatio other) const noexcept { return factor > other.factor; }
    constexpr bool operator>= (FrequencyRatio other) const noexcept { return factor >= other.factor; }

private:
    double factor = 1.0;
};

/** A frequency in hertz. Deliberately without comparison operators: callers compare getHz() values. */
class Frequency
{
public:
    constexpr Frequency() noexcept = default;
    constexpr explicit Frequency (double hz) noexcept : hertz (hz) {}

    static constexpr Frequency fromHz (double hz) noexcept { return Frequency (hz); }
    /** A whole number of hertz, such as a sample rate. */
    static constexpr Frequency fromInteger (std::uint64_t hz) noexcept
    {
        return Frequency (static_cast<double> (hz));
    }
    /** 1 / period in seconds. */
    static Frequency fromPeriod (double seconds) noexcept;
    /** Radians per second divided by 2 pi. */
    static Frequency fromAngularFrequency (double radiansPerSecond) noexcept;

    constexpr double getHz() const noexcept { return hertz; }
    constexpr double getValue() const noexcept { return hertz; }
    double getPeriod() const noexcept;
    double getAngularFrequency() const noexcept;

    constexpr Frequency operator* (double factor) const noexcept { return Frequency (hertz * factor); }
    constexpr Frequency operator* (FrequencyRatio ratio) const noexcept
    {
        return Frequency (hertz * ratio.getValue());
    }
    constexpr Frequency operator/ (double divisor) const noexcept { return Frequency (hertz / divisor); }
    constexpr Frequency operator/ (FrequencyRatio ratio) const noexcept
    {
        return Frequency (hertz / ratio.getValue());
    }

    /** this / other, as 2 raised to log2 of the quotient. */
    FrequencyRatio getRatioTo (Frequency other) const;

private:
    double hertz = 0.0;
};

} // namespace ostrel::MusicTheory
