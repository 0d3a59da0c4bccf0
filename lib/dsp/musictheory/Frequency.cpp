/*
 * Converts between frequency factors and their logarithmic measures, and between hertz, periods
 * and angular frequency. Each logarithmic measure is an exponent of 2, scaled by 12 or 1200 where
 * needed. Arguments are not checked: a factor of 0 reads as minus infinity, a negative one as NaN.
 */
#include <dsp/musictheory/Frequency.h>
#include <dsp/vector/MathConstants.h>

#include <cmath>

using ostf::MathConstants;

namespace ostrel::MusicTheory
{

namespace
{
constexpr double semitonesPerOctaveAsDouble = 12.0;
constexpr double centsPerOctave = 1200.0;

// Its last bits can differ from those of std::log2, which matters to callers that round exact
// halves.
double log2ViaNaturalLog (double value)
{
    return std::log (value) / std::log (2.0);
}
} // namespace

FrequencyRatio FrequencyRatio::fromSemitones (double numSemitones)
{
    return FrequencyRatio (std::pow (2.0, numSemitones / semitonesPerOctaveAsDouble));
}

FrequencyRatio FrequencyRatio::fromCents (double numCents)
{
    return FrequencyRatio (std::pow (2.0, numCents / centsPerOctave));
}

FrequencyRatio FrequencyRatio::fromOctaves (double numOctaves)
{
    return FrequencyRatio (std::pow (2.0, numOctaves));
}

double FrequencyRatio::getSemitones() const
{
    return semitonesPerOctaveAsDouble * log2ViaNaturalLog (factor);
}

double FrequencyRatio::getCents() const
{
    return centsPerOctave * log2ViaNaturalLog (factor);
}

double FrequencyRatio::getOctaves() const
{
    return log2ViaNaturalLog (factor);
}

Frequency Frequency::fromPeriod (double seconds) noexcept
{
    return Frequency (1.0 / seconds);
}

Frequency Frequency::fromAngularFrequency (double radiansPerSecond) noexcept
{
    return Frequency (radiansPerSecond * (1.0 / MathConstants<double>::twoPi));
}

double Frequency::getPeriod() const noexcept
{
    return 1.0 / hertz;
}

double Frequency::getAngularFrequency() const noexcept
{
    return hertz * MathConstants<double>::twoPi;
}

// 880 Hz to 440 Hz gives log2 (2) = 1 and a factor of 2. A zero divisor gives infinity, a negative
// quotient NaN.
FrequencyRatio Frequency::getRatioTo (Frequency other) const
{
    return FrequencyRatio (std::pow (2.0, log2ViaNaturalLog (hertz / other.hertz)));
}

} // namespace ostrel::MusicTheory
