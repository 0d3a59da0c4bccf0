#pragma once

#include <dsp/musictheory/Frequency.h>

#include <juce_core/juce_core.h>

namespace ostrel::MusicTheory
{
// juce::Range keeps start <= end with jmax, so a range of frequencies needs an ordering; it compares
// the hertz values, as every other caller of Frequency does.
inline bool operator<(Frequency a, Frequency b) noexcept
{
    return a.getHz() < b.getHz();
}
} // namespace ostrel::MusicTheory

namespace ostrel
{
/** An XML document held as the bytes of its text; the property never parses it. */
struct XmlProperty
{
    juce::MemoryBlock block;

    bool operator== (const XmlProperty& other) const noexcept { return block == other.block; }
    bool operator!= (const XmlProperty& other) const noexcept { return !(*this == other); }
};
} // namespace ostrel

namespace ostrel::Vendrall::Model
{

/** A tempo in beats per minute. */
class Tempo
{
public:
    constexpr Tempo() noexcept = default;
    constexpr explicit Tempo (double beatsPerMinuteToUse) noexcept : beatsPerMinute (beatsPerMinuteToUse) {}

    constexpr double getBeatsPerMinute() const noexcept { return beatsPerMinute; }

    constexpr bool operator<(Tempo other) const noexcept { return beatsPerMinute < other.beatsPerMinute; }
    constexpr bool operator> (Tempo other) const noexcept { return beatsPerMinute > other.beatsPerMinute; }
    constexpr bool operator== (Tempo other) const noexcept { return beatsPerMinute == other.beatsPerMinute; }
    constexpr bool operator!= (Tempo other) const noexcept { return !(*this == other); }

private:
    double beatsPerMinute = 0.0;
};

/** A linear level (1 is full scale), with its decibel forms. */
class Level
{
public:
    /** Below this a level counts as silence. */
    static constexpr double minimumDecibels = -100.0;

    constexpr Level() noexcept = default;
    constexpr explicit Level (double linearToUse) noexcept : linear (linearToUse) {}

    /** 10^(dB / 20) above -100 dB, else 0. */
    static Level fromDecibels (double decibels) noexcept;

    constexpr double getLinear() const noexcept { return linear; }

    /** 20 log10 (level), never below -100; -100 for a level of 0 or less. */
    double getDecibels() const noexcept;

    constexpr bool operator== (Level other) const noexcept { return linear == other.linear; }
    constexpr bool operator!= (Level other) const noexcept { return !(*this == other); }

private:
    double linear = 0.0;
};

} // namespace ostrel::Vendrall::Model
