/*
 * Compares each block's span in song time with the range between two bounds, then clears the
 * block, ramps its edges or leaves it alone. The setters store plain values; processBlock converts
 * the seconds through toSamplePosition every time, so a new bound or rate takes effect from the
 * next block on. With no sample rate set, both bounds fall on sample 0 and the range is empty.
 */
#include <Vendrall/Processors/PlayBoundsMasker.h>

#include <Vendrall/Processors/SaturatingArithmetic.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::Vendrall
{
namespace
{
// Short enough to sit at a block edge, long enough not to click.
constexpr std::int64_t kBoundsFadeSamples = 100;
constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
} // namespace

PlayBoundsMasker::PlayBoundsMasker() : AudioProcessorBase (stereoBuses()) {}

const juce::String PlayBoundsMasker::getName() const
{
    return "PlayBoundsMasker";
}

void PlayBoundsMasker::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void PlayBoundsMasker::setBounds (double start, double end)
{
    boundsStart = start;
    boundsEnd = end;
}

std::int64_t PlayBoundsMasker::toSamplePosition (double seconds, double rate)
{
    const double samples = seconds * rate;
    // NaN compares false with both limits below, so it has to be caught before it reaches the
    // cast, where it would be undefined behaviour.
    if (std::isnan (samples))
        return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    if (samples >= kLimit)
        return kHighest;
    // -2^63 itself fits in 64 bits, hence the strict comparison here and the inclusive one above.
    if (samples < -kLimit)
        return kLowest;
    return static_cast<std::int64_t> (samples);
}

void PlayBoundsMasker::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (!position.hasValue() || !position->getTimeInSamples().hasValue())
    {
        buffer.clear();
        return;
    }

    const std::int64_t s = toSamplePosition (boundsStart, sampleRate);
    // An end before the start is raised to the start, which makes the range empty instead of
    // reversed.
    const std::int64_t e = std::max (s, toSamplePosition (boundsEnd, sampleRate));
    const std::int64_t p = *position->getTimeInSamples();
    const std::int64_t q = saturatingAdd (p, n);

    const std::int64_t a = std::max (s, p);
    // The overlap of block and range is a to b; b is held at or above a, so a block without
    // overlap gives a == b.
    const std::int64_t b = std::max (a, std::min (q, e));
    if (a == b)
    {
        buffer.clear();
        return;
    }

    // Samples of the block before the range starts. For p = 440960 and s = 441000 that is 40, so
    // the ramp is 40 long; 221 would be cut to 100. As a < b <= q here, it stays shorter than the
    // block.
    const auto lead =
        static_cast<int> (std::clamp<std::int64_t> (saturatingSubtract (a, p), 0, kBoundsFadeSamples));
    if (lead > 0)
        buffer.applyGainRamp (0, lead, 0.0f, 1.0f);
    const auto tail =
        static_cast<int> (std::clamp<std::int64_t> (saturatingSubtract (q, b), 0, kBoundsFadeSamples));
    if (tail > 0)
        buffer.applyGainRamp (n - tail, tail, 1.0f, 0.0f);
}
} // namespace ostrel::Vendrall
