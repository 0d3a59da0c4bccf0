// Sixty seconds of output of a generated song (chords, a melody and noise, stereo 44.1 kHz) in
// 512-frame blocks at stretch 0.5, 1 and 1.5 and -3 / +3 semitones, three ways in the same run:
//   player  - FilePlayerProcessor: the transport over an in-memory reader, the play bounds and
//             the stretch engine in pieces, as the engine graph plays a song;
//   direct  - the stretch engine alone, fed straight from the sample arrays;
//   rubberband R3 - Rubber Band's finer engine in real-time mode, fed from the same transport.
// Counters: realtime_x (output seconds per second of processing) and worst_share (the slowest
// block as a share of its duration). Targets: the player within 1.2x of the direct engine's time,
// its worst block under 0.25.

#include "StretchPeers.h"

#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <dsp/vector/MathConstants.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using namespace stretch_peers;
using ostrel::Vendrall::FilePlayerProcessor;

constexpr double kOutputSeconds = 60.0;
constexpr double kSongSeconds = 125.0; // stretch 0.5 reads 120 s of song in 60 s of output

// A chord change every two seconds, a melody on top, a little noise; left and right differ.
const Signal& song()
{
    static const Signal signal = []
    {
        constexpr double pi = ostf::MathConstants<double>::pi;
        const auto length = static_cast<std::size_t> (kSongSeconds * kSampleRate);
        Signal s (kChannels, std::vector<float> (length));
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.02f, 0.02f);
        const double roots[] = {110.0, 146.83, 130.81, 164.81};
        for (std::size_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / kSampleRate;
            const double root = roots[static_cast<std::size_t> (t / 2.0) % 4];
            double chord = 0.0;
            for (const double ratio : {1.0, 1.25, 1.5, 2.0})
                chord += 0.08 * std::sin (2.0 * pi * root * ratio * t);
            const double melody =
                0.15 * std::sin (2.0 * pi * (440.0 + 30.0 * std::sin (2.0 * pi * 0.5 * t)) * t);
            s[0][i] = static_cast<float> (chord + 0.7 * melody) + noise (rng);
            s[1][i] = static_cast<float> (chord + 0.3 * melody) + noise (rng);
        }
        return s;
    }();
    return signal;
}

juce::AudioBuffer<float> songBuffer()
{
    const auto& s = song();
    juce::AudioBuffer<float> b (kChannels, static_cast<int> (s[0].size()));
    for (int c = 0; c < kChannels; ++c)
        b.copyFrom (c, 0, s[static_cast<std::size_t> (c)].data(), b.getNumSamples());
    return b;
}

float pitchOf (std::int64_t semitones)
{
    return std::pow (2.0f, static_cast<float> (semitones) / 12.0f);
}

void player (benchmark::State& state)
{
    ostrel::Vendrall::testing::MemoryReaderFactory reader (songBuffer(), kSampleRate);
    FilePlayerProcessor p;
    p.prepareToPlay (kSampleRate, kBlock);
    p.setReaderFactory (&reader);
    p.getStretchParameter() = static_cast<float> (state.range (1)) / 100.0f;
    p.getPitchParameter() = pitchOf (state.range (2));
    p.setPlayBounds (0.0, kSongSeconds);
    juce::AudioBuffer<float> block (kChannels, kBlock);
    juce::MidiBuffer midi;
    BlockTimer timer;
    for (auto _ : state)
    {
        p.setPosition (0.0);
        p.setPlaying (true);
        for (long b = 0; b < blocksFor (kOutputSeconds); ++b)
            timer.time ([&] { p.processBlock (block, midi); });
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetLabel ("player");
    reportBlocks (state, timer, kOutputSeconds);
}

void direct (benchmark::State& state)
{
    CTensiloProV3If* engine = nullptr;
    CTensiloProV3If::createInstance (engine, kBlock, kChannels, kSampleRate, 0, 0.1f);
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    float* outRows[kChannels] = {out[0].data(), out[1].data()};
    const float stretch = static_cast<float> (state.range (1)) / 100.0f;
    BlockTimer timer;
    for (auto _ : state)
    {
        engine->reset();
        std::size_t pos = 0;
        for (long b = 0; b < blocksFor (kOutputSeconds); ++b)
            timer.time (
                [&] {
                    engineBlock (*engine, stretch, static_cast<float> (state.range (2)), song(), pos,
                                 outRows);
                });
        benchmark::DoNotOptimize (out[0].data());
    }
    CTensiloProV3If::destroyInstance (engine);
    state.SetLabel ("direct");
    reportBlocks (state, timer, kOutputSeconds);
}

#if VENDRALL_HAVE_RUBBERBAND
void rubberBand (benchmark::State& state)
{
    ostrel::Vendrall::testing::MemoryReaderFactory reader (songBuffer(), kSampleRate);
    juce::AudioFormatReaderSource source (reader.createPreparedReader().release(), true);
    juce::AudioTransportSource transport;
    transport.prepareToPlay (4096, kSampleRate);
    transport.setSource (&source, 0, nullptr, 0.0, kChannels);
    transport.start();

    using RB = RubberBand::RubberBandStretcher;
    RB stretcher (kSampleRate, kChannels, RB::OptionProcessRealTime | RB::OptionEngineFiner,
                  static_cast<double> (state.range (1)) / 100.0, pitchOf (state.range (2)));
    juce::AudioBuffer<float> input (kChannels, 4096);
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    float* outRows[kChannels] = {out[0].data(), out[1].data()};
    BlockTimer timer;
    for (auto _ : state)
    {
        stretcher.reset();
        transport.setNextReadPosition (0);
        for (long b = 0; b < blocksFor (kOutputSeconds); ++b)
            timer.time (
                [&]
                {
                    while (stretcher.available() < kBlock)
                    {
                        const auto n = static_cast<int> (
                            std::clamp<std::size_t> (stretcher.getSamplesRequired(), 1, 4096));
                        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&input, 0, n));
                        stretcher.process (input.getArrayOfReadPointers(), static_cast<std::size_t> (n),
                                           false);
                    }
                    stretcher.retrieve (outRows, kBlock);
                });
        benchmark::DoNotOptimize (out[0].data());
    }
    transport.setSource (nullptr);
    state.SetLabel ("rubberband R3");
    reportBlocks (state, timer, kOutputSeconds);
}
#endif

void cases (benchmark::internal::Benchmark* b)
{
    blockCases (b, {0}, {50, 100, 150}, {-3, 3});
}
} // namespace

BENCHMARK (player)->Apply (cases);
BENCHMARK (direct)->Apply (cases);
#if VENDRALL_HAVE_RUBBERBAND
BENCHMARK (rubberBand)->Apply (cases);
#endif
