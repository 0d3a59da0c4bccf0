#pragma once

// What the stretch benchmarks share: the file player's block shape, a per-block timer and its
// counters, the engine's per-block calls, and the peers (Rubber Band R2 / R3 in real-time mode,
// SoundTouch) fed the same signal in the same blocks. The peers are compiled in only when the
// benchmark's target found their Debian packages.

#include <dsp/tensilo/CTensiloProV3If.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#if VENDRALL_HAVE_SOUNDTOUCH
#include <soundtouch/SoundTouch.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace stretch_peers
{
constexpr int kChannels = 2;
constexpr int kSampleRate = 44100;
constexpr int kBlock = 512;

// One row of samples per channel.
using Signal = std::vector<std::vector<float>>;

using Clock = std::chrono::steady_clock;

struct BlockTimer
{
    double worst = 0.0;
    double total = 0.0;
    long blocks = 0;
    template <typename F> void time (F&& f)
    {
        const auto t0 = Clock::now();
        f();
        const double s = std::chrono::duration<double> (Clock::now() - t0).count();
        worst = std::max (worst, s);
        total += s;
        ++blocks;
    }
};

// Whole output blocks in `outputSeconds`.
inline long blocksFor (double outputSeconds)
{
    return static_cast<long> (outputSeconds * kSampleRate / kBlock);
}

// Real-time factor (output seconds per second of processing) and the slowest block, also as a
// share of the block's own duration.
inline void reportBlocks (benchmark::State& state, const BlockTimer& t, double outputSeconds)
{
    const double blockSeconds = static_cast<double> (kBlock) / kSampleRate;
    state.counters["realtime_x"] = outputSeconds * static_cast<double> (state.iterations()) / t.total;
    state.counters["worst_block_ms"] = t.worst * 1000.0;
    state.counters["worst_share"] = t.worst / blockSeconds;
}

// One player block of the engine: factors set, then exactly the input it asks for.
inline void engineBlock (CTensiloProV3If& engine, float stretch, float semitones, const Signal& in,
                         std::size_t& pos, float** out)
{
    engine.setFreeze (false, false);
    float pitch = std::pow (2.0f, semitones / 12.0f);
    engine.setFactorsKeepStretch (stretch, &pitch, false);
    const int need = engine.getFramesNeeded (kBlock);
    const float* inRows[kChannels] = {in[0].data() + pos, in[1].data() + pos};
    engine.processData (inRows, need, out);
    pos += static_cast<std::size_t> (need);
}

// Arguments: engine, stretch in percent, semitones; one iteration each.
inline void blockCases (benchmark::internal::Benchmark* b, const std::vector<std::int64_t>& engines,
                        std::initializer_list<std::int64_t> stretches,
                        std::initializer_list<std::int64_t> semitoneSteps)
{
    for (std::int64_t e : engines)
        for (std::int64_t stretch : stretches)
            for (std::int64_t semitones : semitoneSteps)
                b->Args ({e, stretch, semitones});
    b->Unit (benchmark::kMillisecond)->Iterations (1);
}

#if VENDRALL_HAVE_RUBBERBAND
// Rubber Band in player blocks. Arguments: 0 = R2 (faster) / 1 = R3 (finer), stretch in percent,
// semitones. Labels the run and returns the block times.
inline BlockTimer rubberBandBlocks (benchmark::State& state, const Signal& in, double outputSeconds)
{
    const bool finer = state.range (0) != 0;
    const double stretch = static_cast<double> (state.range (1)) / 100.0;
    const double semitones = static_cast<double> (state.range (2));
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options = RB::OptionProcessRealTime | RB::OptionPitchHighConsistency |
                                (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    RB stretcher (kSampleRate, kChannels, options, stretch, std::pow (2.0, semitones / 12.0));
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    float* outRows[kChannels] = {out[0].data(), out[1].data()};
    const long blocks = blocksFor (outputSeconds);
    BlockTimer timer;
    for (auto _ : state)
    {
        stretcher.reset();
        std::size_t pos = 0;
        for (long b = 0; b < blocks; ++b)
        {
            timer.time (
                [&]
                {
                    while (stretcher.available() < kBlock)
                    {
                        const std::size_t n = std::max<std::size_t> (
                            std::min<std::size_t> (stretcher.getSamplesRequired(), kBlock), 1);
                        const float* inRows[kChannels] = {in[0].data() + pos, in[1].data() + pos};
                        stretcher.process (inRows, n, false);
                        pos += n;
                    }
                    stretcher.retrieve (outRows, kBlock);
                });
        }
        benchmark::DoNotOptimize (out[0].data());
    }
    state.SetLabel (finer ? "rubberband R3" : "rubberband R2");
    return timer;
}
#endif

#if VENDRALL_HAVE_SOUNDTOUCH
// SoundTouch in player blocks, fed whole interleaved blocks. Arguments: unused, stretch in
// percent, semitones. Labels the run and returns the block times.
inline BlockTimer soundTouchBlocks (benchmark::State& state, const Signal& in, double outputSeconds)
{
    const double stretch = static_cast<double> (state.range (1)) / 100.0;
    const double semitones = static_cast<double> (state.range (2));
    soundtouch::SoundTouch st;
    st.setSampleRate (kSampleRate);
    st.setChannels (kChannels);
    st.setTempo (1.0 / stretch);
    st.setPitchSemiTones (semitones);
    std::vector<float> interleaved (2 * kBlock), out (2 * kBlock);
    const long blocks = blocksFor (outputSeconds);
    BlockTimer timer;
    for (auto _ : state)
    {
        st.clear();
        std::size_t pos = 0;
        for (long b = 0; b < blocks; ++b)
        {
            timer.time (
                [&]
                {
                    while (st.numSamples() < static_cast<unsigned> (kBlock))
                    {
                        for (int i = 0; i < kBlock; ++i)
                        {
                            interleaved[static_cast<std::size_t> (2 * i)] =
                                in[0][pos + static_cast<std::size_t> (i)];
                            interleaved[static_cast<std::size_t> (2 * i + 1)] =
                                in[1][pos + static_cast<std::size_t> (i)];
                        }
                        st.putSamples (interleaved.data(), kBlock);
                        pos += kBlock;
                    }
                    st.receiveSamples (out.data(), kBlock);
                });
        }
        benchmark::DoNotOptimize (out.data());
    }
    state.SetLabel ("soundtouch");
    return timer;
}
#endif
} // namespace stretch_peers
