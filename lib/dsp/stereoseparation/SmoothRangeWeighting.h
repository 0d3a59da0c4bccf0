#pragma once

// A gain over one axis: 0 dB inside a half-open range, a given attenuation outside it, and raised-sine
// transitions (in dB) of a given length on either side; optionally inverted (1 minus the gain).

#include <dsp/framework/Optional.h>

namespace ostrel
{

/** [lower, upper): either bound may be absent (unbounded on that side). */
struct HalfOpenRange
{
    optional<float> lower;
    optional<float> upper;

    HalfOpenRange() = default;
    HalfOpenRange (float lowerBound, float upperBound) : lower (lowerBound), upper (upperBound) {}

    bool contains (float x) const
    {
        return (!lower.hasValue() || x >= lower.value()) && (!upper.hasValue() || x < upper.value());
    }
};

class SmoothRangeWeighting
{
public:
    /** The whole axis (both bounds present, infinite), 0 dB, no transition, not inverted. */
    SmoothRangeWeighting();
    /** Throws std::invalid_argument for a negative attenuation or transition length. */
    SmoothRangeWeighting (const HalfOpenRange& range, float fAttenuationInDb, float fTransitionLength,
                          bool inverted);

    /** Stores the range and derives the transition zones from it and the current length. */
    void setRange (const HalfOpenRange& newRange);
    /** The next two only store their value (the zones follow at the next setRange); they throw
        std::invalid_argument for a negative value and then change nothing. */
    void setAttenuationInDb (float fAttenuationInDb);
    void setTransitionLength (float fTransitionLength);
    void setInverted (bool shouldBeInverted) { inverted = shouldBeInverted; }

    float getGainInDb (float x) const;
    /** 10^(dB / 20), or 1 minus that when inverted. */
    float getGain (float x) const;

    const HalfOpenRange& getRange() const { return range; }
    const HalfOpenRange& getLowerTransitionZone() const { return lowerZone; }
    const HalfOpenRange& getUpperTransitionZone() const { return upperZone; }
    float getAttenuationInDb() const { return attenuationInDb; }
    float getTransitionLength() const { return transitionLength; }
    bool isInverted() const { return inverted; }

private:
    void updateTransitionZones();

    HalfOpenRange range;
    float attenuationInDb = 0.0f;
    float transitionLength = 0.0f;
    bool inverted = false;
    HalfOpenRange lowerZone;
    HalfOpenRange upperZone;
};

} // namespace ostrel
