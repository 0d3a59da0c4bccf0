// 20000 notes over 16 channels and ten minutes, rendered in 512-sample blocks at 44.1 kHz: an ordinary
// block while playing, and the block after a seek that catches up every note before the window. A
// block lasts 11.6 ms; targets: an ordinary block under 1% of that (116 us), a catch-up block under
// 10% (1.16 ms). No Debian library renders a sequence this way, so there is no peer to time beside it.

#include <Vendrall/Processors/SequenceRenderer.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr double kSongSeconds = 600.0;

juce::MidiMessageSequence makeSequence()
{
    std::mt19937 random (5);
    juce::MidiMessageSequence sequence;
    for (int i = 0; i < 20000; ++i)
    {
        const double start = std::uniform_real_distribution<double> (0.0, kSongSeconds) (random);
        const int channel = 1 + static_cast<int> (random() % 16),
                  note = 24 + static_cast<int> (random() % 80);
        sequence.addEvent (
            juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (1 + random() % 127))
                .withTimeStamp (start));
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note)
                               .withTimeStamp (start + 0.1 + (random() % 2000) / 1000.0));
    }
    return sequence;
}

struct Fixture
{
    Fixture()
    {
        renderer.setSampleRate (kRate);
        renderer.setSequence (makeSequence());
        buffer.ensureSize (1 << 20);
    }
    ostrel::Vendrall::SequenceRenderer renderer;
    juce::MidiBuffer buffer;
};

void BM_OrdinaryBlock (benchmark::State& state)
{
    Fixture f;
    double position = 0.0;
    for (auto _ : state)
    {
        position += kBlock / kRate;
        if (position > kSongSeconds)
        {
            state.PauseTiming();
            f.renderer.setPlayPosition (0.0);
            position = kBlock / kRate;
            state.ResumeTiming();
        }
        f.buffer.clear();
        benchmark::DoNotOptimize (f.renderer.renderBlock (f.buffer, position, kBlock));
    }
}

void BM_CatchUpBlockAfterASeek (benchmark::State& state)
{
    Fixture f;
    std::mt19937 random (9);
    for (auto _ : state)
    {
        state.PauseTiming();
        const double target = std::uniform_real_distribution<double> (300.0, kSongSeconds) (random);
        f.renderer.setPlayPosition (target);
        f.buffer.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize (f.renderer.renderBlock (f.buffer, target + kBlock / kRate, kBlock));
    }
}
} // namespace

BENCHMARK (BM_OrdinaryBlock)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_CatchUpBlockAfterASeek)->Unit (benchmark::kMicrosecond);
