/*
 * Maps a position on one axis to a gain that is 0 dB inside a range, a fixed attenuation far
 * outside it, and a sine-shaped slope in dB across a zone on either side. The setters store the
 * settings, updateTransitionZones derives the two zones, and getGain turns the result of
 * getGainInDb into a linear factor. The zones are cached, so after construction only setRange
 * moves them.
 */
#include <dsp/stereoseparation/SmoothRangeWeighting.h>

#include <dsp/stereoseparation/SeparationConstants.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ostrel
{

namespace
{
constexpr float kPi = ostf::MathConstants<float>::pi;
using separation::kHalfPi;

void requireNotNegative (float value, const char* message)
{
    if (value < 0.0f)
        throw std::invalid_argument (message);
}

constexpr const char* kAttenuationMessage = "fAttenuationInDb must be greater or equal than 0";
constexpr const char* kTransitionMessage = "fTransitionLength must be greater or equal than 0";

// Position inside a zone mapped onto -π/2 ... π/2.
float zonePhase (float x, const HalfOpenRange& zone)
{
    // The phase needs a zone of nonzero width. getGainInDb asks contains first, which is false for
    // an empty zone, so the division never sees a zero width.
    const float lo = zone.lower.value();
    const float hi = zone.upper.value();
    return (x - lo) / std::fabs (hi - lo) * kPi - kHalfPi;
}
} // namespace

SmoothRangeWeighting::SmoothRangeWeighting()
    : range (-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity())
{
    updateTransitionZones();
}

SmoothRangeWeighting::SmoothRangeWeighting (const HalfOpenRange& newRange, float fAttenuationInDb,
                                            float fTransitionLength, bool shouldBeInverted)
    : range (newRange), attenuationInDb (fAttenuationInDb), transitionLength (fTransitionLength),
      inverted (shouldBeInverted)
{
    requireNotNegative (fAttenuationInDb, kAttenuationMessage);
    requireNotNegative (fTransitionLength, kTransitionMessage);
    updateTransitionZones();
}

void SmoothRangeWeighting::setRange (const HalfOpenRange& newRange)
{
    range = newRange;
    updateTransitionZones();
}

void SmoothRangeWeighting::setAttenuationInDb (float fAttenuationInDb)
{
    requireNotNegative (fAttenuationInDb, kAttenuationMessage);
    // Takes effect at the next gain query, since the zones do not depend on the attenuation.
    attenuationInDb = fAttenuationInDb;
}

void SmoothRangeWeighting::setTransitionLength (float fTransitionLength)
{
    requireNotNegative (fTransitionLength, kTransitionMessage);
    transitionLength = fTransitionLength;
}

void SmoothRangeWeighting::updateTransitionZones()
{
    // A missing bound leaves its side unbounded, and so its zone empty.
    if (range.lower.hasValue())
    {
        const float lo = range.lower.value();
        // The range [-0.2, 0.3) with length 0.5 gives [-0.7, -0.2) here and [0.3, 0.8) for the
        // upper zone. Length 0 makes both empty, which leaves a hard edge.
        lowerZone = HalfOpenRange (lo - transitionLength, std::max (lo, lo - transitionLength));
    }
    else
    {
        lowerZone = HalfOpenRange (0.0f, 0.0f);
    }
    if (range.upper.hasValue())
    {
        const float hi = range.upper.value();
        upperZone = HalfOpenRange (hi, std::max (hi + transitionLength, hi));
    }
    else
    {
        upperZone = HalfOpenRange (0.0f, 0.0f);
    }
}

float SmoothRangeWeighting::getGainInDb (float x) const
{
    const float att = attenuationInDb;
    if (range.contains (x))
        return 0.0f;
    // At 20 dB, x = -0.45 in [-0.7, -0.2) has phase 0 and gets (0 - 20) / 2 = -10 dB; the slope
    // climbs from -20 dB to 0 dB at the range.
    if (lowerZone.contains (x))
        return (att * std::sin (zonePhase (x, lowerZone)) - att) / 2.0f;
    if (!upperZone.contains (x))
        return -att;
    // The sine's sign is flipped, so this slope starts at 0 dB at the range's end and falls to the
    // full attenuation.
    return (-att * std::sin (zonePhase (x, upperZone)) - att) / 2.0f;
}

float SmoothRangeWeighting::getGain (float x) const
{
    const float gain = std::pow (10.0f, getGainInDb (x) / 20.0f);
    // The complement is taken on the linear factor, not in dB: with 20 dB, far outside becomes 1 -
    // 0.1 = 0.9 and inside becomes 0.
    return inverted ? 1.0f - gain : gain;
}

} // namespace ostrel
