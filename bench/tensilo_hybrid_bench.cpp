// The hybrid mode of the stretch engine (mode 0, what the application plays with) driven as the
// file player drives it: stereo 44.1 kHz, 512-frame output blocks, factors set before every
// block, ten seconds of output of a music-like signal (plucked chord with a melody and noise)
// at stretch 0.75 and 1.25 and pitch 0 and +3 semitones. Beside it, in the same run and on the
// same signal and blocks: Rubber Band R2 and R3 in real-time mode and SoundTouch.
//
// Counters: realtime_x (output seconds per second of processing), worst_block_ms and
// worst_share (the slowest block as a share of its own duration; the target for the hybrid
// mode is below 0.25), mem_kb (memory an instance obtained while it was created and run: the
// vector library's allocations plus every operator new of the program, which is where the
// peers allocate). The hybrid runs also write tensilo_hybrid_<stretch>_<semitones>.wav into the
// working directory for listening.

#include "StretchPeers.h"
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

using ostf::MathConstants;

namespace
{
std::atomic<std::int64_t> g_newBytes{0};
}

void* operator new (std::size_t size)
{
    g_newBytes.fetch_add (static_cast<std::int64_t> (size), std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    g_newBytes.fetch_add (static_cast<std::int64_t> (size), std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
using namespace stretch_peers;

constexpr double kOutputSeconds = 10.0;

// Plucked chords every half second, a sung-like melody with vibrato on top, a little noise.
std::vector<std::vector<float>> makeSignal (size_t length)
{
    std::vector<std::vector<float>> s (kChannels, std::vector<float> (length, 0.0f));
    std::mt19937 rng (11);
    std::normal_distribution<float> noise (0.0f, 0.005f);
    const double chord[] = {130.8, 164.8, 196.0, 261.6};
    const double melody[] = {392.0, 440.0, 493.9, 523.3, 493.9, 440.0, 392.0, 349.2};
    const size_t pluck = kSampleRate / 2;
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / kSampleRate;
        const double env = std::exp (-5.0 * static_cast<double> (i % pluck) / kSampleRate);
        double c = 0.0;
        for (double f : chord)
            for (int h = 1; h <= 4; ++h)
                c += env * 0.06 / h * std::sin (2.0 * MathConstants<double>::pi * f * h * t);
        const double note = melody[(i / pluck) % std::size (melody)];
        phase += 2.0 * MathConstants<double>::pi * note *
                 (1.0 + 0.004 * std::sin (2.0 * MathConstants<double>::pi * 5.5 * t)) / kSampleRate;
        double m = 0.0;
        for (int h = 1; h <= 6; ++h)
            m += 0.08 / (h * h) * std::sin (h * phase);
        s[0][i] = static_cast<float> (0.8 * c + 0.5 * m) + noise (rng);
        s[1][i] = static_cast<float> (0.5 * c + 0.8 * m) + noise (rng);
    }
    return s;
}

const std::vector<std::vector<float>>& signal()
{
    // Enough input for ten seconds of output at the smallest stretch, with room to spare.
    static const auto s = makeSignal (static_cast<size_t> (kSampleRate * 16));
    return s;
}

struct MemoryProbe
{
    std::int64_t library = ostfGetAllocatedBytes();
    std::int64_t heap = g_newBytes.load();
    double kilobytes() const
    {
        return static_cast<double> (ostfGetAllocatedBytes() - library + g_newBytes.load() - heap) / 1024.0;
    }
};

void report (benchmark::State& state, const BlockTimer& t, double kilobytes)
{
    reportBlocks (state, t, kOutputSeconds);
    state.counters["mem_kb"] = kilobytes;
}

void writeWav (const std::string& path, const std::vector<std::vector<float>>& audio)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return;
    const std::uint32_t frames = static_cast<std::uint32_t> (audio[0].size());
    const std::uint32_t dataBytes = frames * kChannels * 2;
    auto u32 = [f] (std::uint32_t v)
    {
        const unsigned char b[4] = {static_cast<unsigned char> (v), static_cast<unsigned char> (v >> 8),
                                    static_cast<unsigned char> (v >> 16),
                                    static_cast<unsigned char> (v >> 24)};
        std::fwrite (b, 1, 4, f);
    };
    auto u16 = [f] (std::uint16_t v)
    {
        const unsigned char b[2] = {static_cast<unsigned char> (v), static_cast<unsigned char> (v >> 8)};
        std::fwrite (b, 1, 2, f);
    };
    std::fwrite ("RIFF", 1, 4, f);
    u32 (36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    u32 (16);
    u16 (1); // PCM
    u16 (kChannels);
    u32 (kSampleRate);
    u32 (kSampleRate * kChannels * 2);
    u16 (kChannels * 2);
    u16 (16);
    std::fwrite ("data", 1, 4, f);
    u32 (dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c)
        {
            const float v = std::clamp (audio[static_cast<size_t> (c)][i], -1.0f, 1.0f);
            u16 (static_cast<std::uint16_t> (static_cast<std::int16_t> (std::lround (v * 32767.0f))));
        }
    std::fclose (f);
}

void BM_HybridBlocks (benchmark::State& state)
{
    const float stretch = static_cast<float> (state.range (1)) / 100.0f;
    const float semitones = static_cast<float> (state.range (2));
    const auto& in = signal();
    const long blocks = blocksFor (kOutputSeconds);
    std::vector<std::vector<float>> rendered (kChannels,
                                              std::vector<float> (static_cast<size_t> (blocks * kBlock)));

    const MemoryProbe memory;
    CTensiloProV3If* engine = nullptr;
    if (CTensiloProV3If::createInstance (engine, kBlock, kChannels, kSampleRate, 0, 0.1f) != 0)
    {
        state.SkipWithError ("createInstance failed");
        return;
    }
    BlockTimer timer;
    for (auto _ : state)
    {
        engine->reset();
        size_t pos = 0;
        for (long b = 0; b < blocks; ++b)
        {
            float* out[kChannels] = {rendered[0].data() + b * kBlock, rendered[1].data() + b * kBlock};
            timer.time (
                [&]
                {
                    engineBlock (*engine, stretch, semitones, in, pos, out);
                    (void)engine->getLatency();
                });
        }
        benchmark::DoNotOptimize (rendered[0].data());
    }
    const double kilobytes = memory.kilobytes();
    CTensiloProV3If::destroyInstance (engine);
    writeWav ("tensilo_hybrid_" + std::to_string (state.range (1)) + "_" + std::to_string (state.range (2)) +
                  ".wav",
              rendered);
    state.SetLabel ("tensilo mode 0");
    report (state, timer, kilobytes);
}

#if VENDRALL_HAVE_RUBBERBAND
void BM_RubberBandBlocks (benchmark::State& state)
{
    const auto& in = signal();
    const MemoryProbe memory;
    const BlockTimer timer = rubberBandBlocks (state, in, kOutputSeconds);
    report (state, timer, memory.kilobytes());
}
#endif

#if VENDRALL_HAVE_SOUNDTOUCH
void BM_SoundTouchBlocks (benchmark::State& state)
{
    const auto& in = signal();
    const MemoryProbe memory;
    const BlockTimer timer = soundTouchBlocks (state, in, kOutputSeconds);
    report (state, timer, memory.kilobytes());
}
#endif

// Arguments: engine (0 = R2 / 1 = R3 for Rubber Band), stretch in percent, semitones.
void cases (benchmark::internal::Benchmark* b, const std::vector<int64_t>& engines)
{
    blockCases (b, engines, {75, 125}, {0, 3});
}

BENCHMARK (BM_HybridBlocks)->Apply ([] (benchmark::internal::Benchmark* b) { cases (b, {0}); });
#if VENDRALL_HAVE_RUBBERBAND
BENCHMARK (BM_RubberBandBlocks)->Apply ([] (benchmark::internal::Benchmark* b) { cases (b, {0, 1}); });
#endif
#if VENDRALL_HAVE_SOUNDTOUCH
BENCHMARK (BM_SoundTouchBlocks)->Apply ([] (benchmark::internal::Benchmark* b) { cases (b, {0}); });
#endif
} // namespace
