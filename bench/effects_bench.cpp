// The effects pack against JUCE's own limiter and biquad, per 512-frame stereo block at 44.1 kHz.

#include <dsp/effects/DynamicsIf.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/effects/ParametricEqIf.h>

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using ostf::MathConstants;

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kChannels = 2;

// A loud two-tone signal so the limiter works on every block.
struct StereoSignal
{
    // The left channel can swing to 0.9 + 0.6 = 1.5 and the right to 1.2, both beyond full scale,
    // while a threshold of -0.5 dB is a gain of about 0.94.
    StereoSignal() : left (kBlock), right (kBlock)
    {
        for (int n = 0; n < kBlock; ++n)
        {
            const double t = n / kSampleRate;
            left[static_cast<size_t> (n)] =
                static_cast<float> (0.9 * std::sin (2 * MathConstants<double>::pi * 220 * t) +
                                    0.6 * std::sin (2 * MathConstants<double>::pi * 3100 * t));
            right[static_cast<size_t> (n)] =
                static_cast<float> (1.2 * std::sin (2 * MathConstants<double>::pi * 330 * t));
        }
    }
    std::vector<float> left, right;
};

// Creation and parameter setup stay outside the timed loop, so the result covers process() plus
// the two input copies. The JUCE case below copies its input inside its loop as well, which keeps
// the two comparable.
void BM_DynamicsEngineLimiter (benchmark::State& state)
{
    StereoSignal signal;
    std::vector<float> l (kBlock), r (kBlock);
    // These raw pointers stay valid although the loop assigns to l and r: the source vectors have
    // the same kBlock length, so the assignment reuses the existing storage. A longer source could
    // reallocate and leave io dangling.
    float* io[] = {l.data(), r.data()};
    CDynamicsIf* limiter = nullptr;
    CDynamicsIf::createInstance (limiter, static_cast<float> (kSampleRate), kChannels);
    limiter->setMode (CDynamicsIf::kLimiter);
    limiter->setStereoLink (true);
    limiter->setParameter (CDynamicsIf::kLookAhead, 0.01f);
    limiter->setParameter (CDynamicsIf::kAttackTime, 0.005f);
    limiter->setParameter (CDynamicsIf::kReleaseTime, 0.4f);
    limiter->setParameter (CDynamicsIf::kThreshold, -0.5f);
    limiter->setParameter (CDynamicsIf::kMakeUpGain, -3.0f);
    for (auto _ : state)
    {
        // Processing overwrites l and r, so the loud input is restored each time; otherwise the
        // limiter would soon be fed its own output.
        l = signal.left;
        r = signal.right;
        limiter->process (io, nullptr, io, kBlock);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    // Items are frames, not single samples: an iteration adds 512 although it handles two
    // channels.
    state.SetItemsProcessed (state.iterations() * kBlock);
    CDynamicsIf::destroyInstance (limiter);
}
BENCHMARK (BM_DynamicsEngineLimiter);

void BM_JuceDspLimiter (benchmark::State& state)
{
    StereoSignal signal;
    juce::AudioBuffer<float> buffer (kChannels, kBlock);
    juce::dsp::Limiter<float> limiter;
    limiter.prepare (
        {kSampleRate, static_cast<juce::uint32> (kBlock), static_cast<juce::uint32> (kChannels)});
    limiter.setThreshold (-0.5f);
    // JUCE takes the release in milliseconds, so 400 here stands beside the 0.4 given to
    // kReleaseTime above.
    limiter.setRelease (400.0f);
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, signal.left.data(), kBlock);
        buffer.copyFrom (1, 0, signal.right.data(), kBlock);
        // AudioBlock is a view that owns no samples, so the replacing context writes straight into
        // buffer, and buffer must be refilled before the next pass.
        juce::dsp::AudioBlock<float> block (buffer);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_JuceDspLimiter);

// Follows the same pattern as the limiter case: one instance for the whole run, input restored on
// each pass, processing in place through io.
void BM_ParametricEqPeak (benchmark::State& state)
{
    StereoSignal signal;
    std::vector<float> l (kBlock), r (kBlock);
    float* io[] = {l.data(), r.data()};
    CParametricEqIf* eq = nullptr;
    CParametricEqIf::createInstance (eq, static_cast<float> (kSampleRate), kChannels);
    eq->setFilterType (CParametricEqIf::Peak);
    eq->setParameter (CParametricEqIf::kFrequency, 1000.0f);
    eq->setParameter (CParametricEqIf::kQ, 2.0f);
    eq->setParameter (CParametricEqIf::kGain, 6.0f);
    for (auto _ : state)
    {
        l = signal.left;
        r = signal.right;
        eq->process (io, io, kBlock);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
    CParametricEqIf::destroyInstance (eq);
}
BENCHMARK (BM_ParametricEqPeak);

void BM_JuceIirFilterPeak (benchmark::State& state)
{
    StereoSignal signal;
    juce::AudioBuffer<float> buffer (kChannels, kBlock);
    // makePeakFilter expects a linear gain factor, hence the conversion: 6 dB becomes about 1.995.
    // Frequency and Q match the values given to the equaliser above.
    const auto coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
        kSampleRate, 1000.0f, 2.0f, juce::Decibels::decibelsToGain (6.0f));
    // juce::dsp::IIR::Filter handles one channel and keeps that channel's delay state, so each
    // channel needs its own filter. The coefficients are read-only here and can be shared.
    juce::dsp::IIR::Filter<float> filters[kChannels];
    for (auto& f : filters)
    {
        f.coefficients = coefficients;
        // The channel count in the spec is 1, not kChannels, because each filter sees a
        // single-channel block.
        f.prepare ({kSampleRate, static_cast<juce::uint32> (kBlock), 1});
    }
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, signal.left.data(), kBlock);
        buffer.copyFrom (1, 0, signal.right.data(), kBlock);
        juce::dsp::AudioBlock<float> block (buffer);
        for (int c = 0; c < kChannels; ++c)
        {
            // Narrows the stereo view to one channel without copying, so the filter's output lands
            // in buffer.
            auto channel = block.getSingleChannelBlock (static_cast<size_t> (c));
            filters[c].process (juce::dsp::ProcessContextReplacing<float> (channel));
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_JuceIirFilterPeak);
} // namespace
