// The engine's small processors per 512-frame stereo block at 44.1 kHz, beside JUCE's own gain
// and limiter doing the same work. Targets: fader and masker within 1.5x of juce::dsp::Gain; four
// sounding voices under 1 % of the block's duration (11.6 ms, so 116 us).

#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/Synth.h>
#include <dsp/vector/MathConstants.h>

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// The benchmarks time one processor at a time on stereo blocks held in memory. Apart from the
// synth's, they copy a prepared signal into the work block and let the processor overwrite it in
// place, so the copy counts towards the time on both sides of a comparison. A processor is
// prepared once before the loop and keeps its state from one iteration to the next. The synth
// instead gets its notes in one untimed call and then renders into a cleared block. Items are
// frames, so items per second divided by 44100 gives the multiple of real time.
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kChannels = 2;

// A loud two-tone signal, refreshed into the block before every run.
juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> signal (kChannels, kBlock);
    for (int n = 0; n < kBlock; ++n)
    {
        // The 512 frames hold about 2.55 cycles of the 220 Hz tone, so the signal jumps where one
        // run's block follows another.
        const double t = n / kSampleRate;
        signal.setSample (
            0, n,
            static_cast<float> (0.9 * std::sin (2 * ostf::MathConstants<double>::pi * 220 * t) +
                                0.6 * std::sin (2 * ostf::MathConstants<double>::pi * 3100 * t)));
        signal.setSample (
            1, n, static_cast<float> (1.2 * std::sin (2 * ostf::MathConstants<double>::pi * 330 * t)));
    }
    return signal;
}

// Restores the input that the last run overwrote. Without it a gain of 0.5 would halve its own
// output on each run, and after some 126 runs the samples would sink into the subnormal floats,
// which can take a different time to process.
void refresh (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& signal)
{
    for (int c = 0; c < kChannels; ++c)
        block.copyFrom (c, 0, signal, c, 0, kBlock);
}

class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // 529200 samples, 12 s at kSampleRate; the literal must change with that constant. The
        // position never advances, so every run meets the bounds at the same place.
        info.setTimeInSamples (44100 * 12);
        return info;
    }
};

// Alternating gains make both the fader and JUCE's gain ramp on every block.
void BM_FaderRamp (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> block (kChannels, kBlock);
    juce::MidiBuffer midi;
    ostrel::Vendrall::FaderProcessor fader;
    fader.prepareToPlay (kSampleRate, kBlock);
    bool high = false;
    for (auto _ : state)
    {
        refresh (block, signal);
        // The flag flips before it is tested, so the first block goes to 0.8, the second to 0.4,
        // and no two neighbouring blocks share a target.
        fader.getGainParameter() = (high = !high) ? 0.8f : 0.4f;
        fader.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_FaderRamp);

void BM_JuceDspGainRamp (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> buffer (kChannels, kBlock);
    juce::dsp::Gain<float> gain;
    gain.prepare ({kSampleRate, static_cast<juce::uint32> (kBlock), static_cast<juce::uint32> (kChannels)});
    // 512 / 44100 is 11.6 ms, one block, so a ramp is spread over the whole block before the next
    // target arrives.
    gain.setRampDurationSeconds (kBlock / kSampleRate);
    bool high = false;
    for (auto _ : state)
    {
        refresh (buffer, signal);
        gain.setGainLinear ((high = !high) ? 0.8f : 0.4f);
        juce::dsp::AudioBlock<float> block (buffer);
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_JuceDspGainRamp);

void BM_FaderSteady (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> block (kChannels, kBlock);
    juce::MidiBuffer midi;
    ostrel::Vendrall::FaderProcessor fader;
    fader.prepareToPlay (kSampleRate, kBlock);
    // Set once before the loop, so a ramp from the initial gain could touch only the earliest
    // runs.
    fader.getGainParameter() = 0.5f;
    for (auto _ : state)
    {
        refresh (block, signal);
        fader.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_FaderSteady);

void BM_JuceDspGainSteady (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> buffer (kChannels, kBlock);
    juce::dsp::Gain<float> gain;
    gain.prepare ({kSampleRate, static_cast<juce::uint32> (kBlock), static_cast<juce::uint32> (kChannels)});
    // No ramp duration is set here, and JUCE's default is zero, so the gain takes 0.5 at once and
    // no run contains a ramp.
    gain.setGainLinear (0.5f);
    for (auto _ : state)
    {
        refresh (buffer, signal);
        juce::dsp::AudioBlock<float> block (buffer);
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_JuceDspGainSteady);

// Arg 0: the block lies inside the bounds; 1: it starts 221 samples before them (fade in).
void BM_PlayBoundsMasker (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> block (kChannels, kBlock);
    juce::MidiBuffer midi;
    FixedPlayHead head;
    ostrel::Vendrall::PlayBoundsMasker masker;
    // The masker is given a bare pointer, so the play head is declared before it and is destroyed
    // after it.
    masker.setPlayHead (&head);
    masker.prepareToPlay (kSampleRate, kBlock);
    // The block spans 12.0 to about 12.0116 s. Arg 0 gives bounds of 10 to 20 s, which hold all of
    // it; arg 1 starts them at about 12.005 s, leaving 221 frames outside and 291 inside.
    masker.setBounds (state.range (0) == 0 ? 10.0 : 12.0 + 221.0 / kSampleRate, 20.0);
    for (auto _ : state)
    {
        refresh (block, signal);
        masker.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_PlayBoundsMasker)->Arg (0)->Arg (1);

void BM_Limiter (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> block (kChannels, kBlock);
    juce::MidiBuffer midi;
    ostrel::Vendrall::LimiterProcessor limiter;
    limiter.prepareToPlay (kSampleRate, kBlock);
    for (auto _ : state)
    {
        refresh (block, signal);
        limiter.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_Limiter);

void BM_JuceDspLimiter (benchmark::State& state)
{
    const auto signal = makeSignal();
    juce::AudioBuffer<float> buffer (kChannels, kBlock);
    juce::dsp::Limiter<float> limiter;
    limiter.prepare (
        {kSampleRate, static_cast<juce::uint32> (kBlock), static_cast<juce::uint32> (kChannels)});
    // The threshold is in decibels, about 0.944 linear, which both channels exceed. The release is
    // in milliseconds and lasts some 34 blocks, so the limiter's state carries over between runs.
    limiter.setThreshold (-0.5f);
    limiter.setRelease (400.0f);
    for (auto _ : state)
    {
        refresh (buffer, signal);
        juce::dsp::AudioBlock<float> block (buffer);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_JuceDspLimiter);

// Four held notes, all voices sounding, rendered into a cleared block.
void BM_SynthFourVoices (benchmark::State& state)
{
    juce::AudioBuffer<float> block (kChannels, kBlock);
    ostrel::Vendrall::Synth synth;
    synth.prepareToPlay (kSampleRate, kBlock);
    juce::MidiBuffer notes;
    for (int note : {48, 55, 64, 71})
        notes.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
    block.clear();
    // Starts the notes outside the timed loop. No note-off follows, and the loop passes an empty
    // MIDI buffer, so the notes stay held.
    synth.processBlock (block, notes);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        block.clear();
        synth.processBlock (block, none);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    // The share counter below holds a hundredth of the audio's seconds; as an inverted rate it
    // becomes processing time divided by that. For 1000 runs it holds 0.1161, so 0.058 s of work
    // shows as 0.5.
    state.SetItemsProcessed (state.iterations() * kBlock);
    // Processing time as a share of the audio's duration, in per cent.
    state.counters["blockShare%"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlock / kSampleRate / 100.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_SynthFourVoices);
} // namespace
