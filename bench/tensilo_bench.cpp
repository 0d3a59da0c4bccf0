// Stretch engine cost. "Frame" benchmarks time one whole stereo frame (all five steps of both
// channels) at N = 4096 with the hops the cores choose; "Stretch10s" benchmarks push ten seconds
// of stereo 44.1 kHz music-like audio through at the given stretch and report the real-time
// factor (seconds of input per second of processing). With librubberband-dev installed the same
// signal goes through Rubber Band's R2 (faster) and R3 (finer) engines in real-time mode, fed in
// blocks of 512 frames. "Engine" benchmarks drive the whole engine as the file player does
// (512-frame output blocks, stereo, 44.1 kHz, factors set before every block) in modes 1 to 4 for
// stretch 0.5 to 2 and pitch -12 to +12 semitones, and report the real-time factor and the worst block time
// as a share of the block's duration; the same signal and blocks go through Rubber Band R2 and R3 (real-time
// mode) and SoundTouch.

#include "StretchPeers.h"
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/CPhaseVocoderV3.h>
#include <dsp/tensilo/CPhaseVocoderV3mobile.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace stretch_peers;

constexpr int kFrameSize = 4096;
constexpr int kSeconds = 10;

// A chord of decaying plucks with some noise: partials, onsets and a stereo image.
std::vector<std::vector<float>> makeSignal (size_t length)
{
    std::vector<std::vector<float>> s (kChannels, std::vector<float> (length, 0.0f));
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 0.01f);
    const double freqs[] = {110.0, 220.0, 277.2, 329.6, 440.0, 659.3};
    const size_t pluck = kSampleRate / 4;
    for (size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / kSampleRate;
        const double env = std::exp (-6.0 * static_cast<double> (i % pluck) / kSampleRate);
        double l = 0.0, r = 0.0;
        for (size_t k = 0; k < std::size (freqs); ++k)
        {
            const double v = env * 0.1 * std::sin (2.0 * ostf::MathConstants<double>::pi * freqs[k] * t);
            l += (k % 2 == 0 ? 1.0 : 0.6) * v;
            r += (k % 2 == 0 ? 0.6 : 1.0) * v;
        }
        s[0][i] = static_cast<float> (l) + noise (rng);
        s[1][i] = static_cast<float> (r) + noise (rng);
    }
    return s;
}

// Analysis hop of the cores for a ratio: the mobile core uses N/4 up to 1.5, the full core N/8.
int hopFor (bool full, double stretch)
{
    if (!full && stretch <= 1.5)
        return kFrameSize / 4;
    return stretch <= 2.2 ? kFrameSize / 8 : kFrameSize / 16;
}

std::unique_ptr<CPhaseVocoderV3mobile> makeVocoder (bool full, double stretch, int& ha, int& hs)
{
    std::unique_ptr<CPhaseVocoderV3mobile> v;
    if (full)
        v = std::make_unique<CPhaseVocoderV3>();
    else
        v = std::make_unique<CPhaseVocoderV3mobile>();
    ha = hopFor (full, stretch);
    hs = static_cast<int> (ha * stretch);
    v->init (kFrameSize, ha, hs, 1.0f, kChannels);
    v->reset();
    v->setParameters (kFrameSize, ha, hs, static_cast<float> (hs) / static_cast<float> (ha));
    return v;
}

void runFrame (CPhaseVocoderV3mobile& v, const float* const* in, float* const* out)
{
    for (int step = 0; step < 5 * kChannels; ++step)
        v.processStep (in, out, step);
}

void BM_VocoderFrame (benchmark::State& state)
{
    const bool full = state.range (0) != 0;
    const double stretch = static_cast<double> (state.range (1)) / 100.0;
    int ha = 0, hs = 0;
    auto v = makeVocoder (full, stretch, ha, hs);
    const auto signal = makeSignal (static_cast<size_t> (kSampleRate));
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (static_cast<size_t> (hs)));
    float* outPtr[kChannels] = {out[0].data(), out[1].data()};
    size_t pos = 0;
    for (auto _ : state)
    {
        if (pos + static_cast<size_t> (ha) > signal[0].size())
            pos = 0;
        const float* inPtr[kChannels] = {signal[0].data() + pos, signal[1].data() + pos};
        runFrame (*v, inPtr, outPtr);
        pos += static_cast<size_t> (ha);
        benchmark::DoNotOptimize (out[0].data());
    }
    state.SetLabel (full ? "full" : "mobile");
    state.counters["Ha"] = ha;
    state.counters["Hs"] = hs;
}

void BM_VocoderStretch10s (benchmark::State& state)
{
    const bool full = state.range (0) != 0;
    const double stretch = static_cast<double> (state.range (1)) / 100.0;
    const size_t length = static_cast<size_t> (kSampleRate) * kSeconds;
    const auto signal = makeSignal (length);
    int ha = 0, hs = 0;
    auto v = makeVocoder (full, stretch, ha, hs);
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (static_cast<size_t> (hs)));
    float* outPtr[kChannels] = {out[0].data(), out[1].data()};
    for (auto _ : state)
    {
        v->reset();
        v->setParameters (kFrameSize, ha, hs, static_cast<float> (hs) / static_cast<float> (ha));
        for (size_t pos = 0; pos + static_cast<size_t> (ha) <= length; pos += static_cast<size_t> (ha))
        {
            const float* inPtr[kChannels] = {signal[0].data() + pos, signal[1].data() + pos};
            runFrame (*v, inPtr, outPtr);
        }
        benchmark::DoNotOptimize (out[0].data());
    }
    state.SetLabel (full ? "full" : "mobile");
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

#if VENDRALL_HAVE_RUBBERBAND
void BM_RubberBandStretch10s (benchmark::State& state)
{
    const bool finer = state.range (0) != 0;
    const double stretch = static_cast<double> (state.range (1)) / 100.0;
    const size_t length = static_cast<size_t> (kSampleRate) * kSeconds;
    const auto signal = makeSignal (length);
    using RB = RubberBand::RubberBandStretcher;
    const RB::Options options =
        RB::OptionProcessRealTime | (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
    RB stretcher (kSampleRate, kChannels, options, stretch, 1.0);
    stretcher.setMaxProcessSize (kBlock);
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (8192));
    float* outPtr[kChannels] = {out[0].data(), out[1].data()};
    for (auto _ : state)
    {
        stretcher.reset();
        for (size_t pos = 0; pos + kBlock <= length; pos += kBlock)
        {
            const float* inPtr[kChannels] = {signal[0].data() + pos, signal[1].data() + pos};
            stretcher.process (inPtr, kBlock, false);
            int available = stretcher.available();
            while (available > 0)
            {
                stretcher.retrieve (outPtr, static_cast<size_t> (std::min (available, 8192)));
                available = stretcher.available();
            }
        }
        benchmark::DoNotOptimize (out[0].data());
    }
    state.SetLabel (finer ? "R3 finer" : "R2 faster");
    state.counters["realtime_x"] =
        benchmark::Counter (static_cast<double> (kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_RubberBandStretch10s)->ArgsProduct ({{0, 1}, {75, 125}})->Unit (benchmark::kMillisecond);
#endif

BENCHMARK (BM_VocoderFrame)->ArgsProduct ({{0, 1}, {75, 125}})->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_VocoderStretch10s)->ArgsProduct ({{0, 1}, {75, 125}})->Unit (benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Whole engine in player blocks, beside the peers
// ---------------------------------------------------------------------------------------------

const std::vector<std::vector<float>>& engineSignal()
{
    static const auto signal = makeSignal (static_cast<size_t> (kSampleRate) * (2 * kSeconds + 2));
    return signal;
}

// Output seconds per run: the input is long enough for every stretch.
constexpr double kOutputSeconds = kSeconds;

void BM_Engine (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const float stretch = static_cast<float> (state.range (1)) / 100.0f;
    const float semitones = static_cast<float> (state.range (2));
    const auto& signal = engineSignal();
    CTensiloProV3If* engine = nullptr;
    if (CTensiloProV3If::createInstance (engine, kBlock, kChannels, kSampleRate, mode, 0.1f) != 0)
    {
        state.SkipWithError ("createInstance failed");
        return;
    }
    std::vector<std::vector<float>> out (kChannels, std::vector<float> (kBlock));
    float* outPtr[kChannels] = {out[0].data(), out[1].data()};
    const long blocks = blocksFor (kOutputSeconds);
    BlockTimer timer;
    for (auto _ : state)
    {
        engine->reset();
        size_t pos = 0;
        for (long b = 0; b < blocks; ++b)
            timer.time ([&] { engineBlock (*engine, stretch, semitones, signal, pos, outPtr); });
        benchmark::DoNotOptimize (out[0].data());
    }
    CTensiloProV3If::destroyInstance (engine);
    state.SetLabel ("tensilo mode " + std::to_string (mode));
    reportBlocks (state, timer, kOutputSeconds);
}

#if VENDRALL_HAVE_RUBBERBAND
void BM_RubberBandBlocks (benchmark::State& state)
{
    reportBlocks (state, rubberBandBlocks (state, engineSignal(), kOutputSeconds), kOutputSeconds);
}
#endif

#if VENDRALL_HAVE_SOUNDTOUCH
void BM_SoundTouchBlocks (benchmark::State& state)
{
    reportBlocks (state, soundTouchBlocks (state, engineSignal(), kOutputSeconds), kOutputSeconds);
}
#endif

// Arguments: engine (mode, or 0 = R2 / 1 = R3 for Rubber Band), stretch in percent, semitones.
void engineArgs (benchmark::internal::Benchmark* b, const std::vector<int64_t>& engines)
{
    blockCases (b, engines, {50, 100, 200}, {-12, 0, 12});
}

// Mode 0 is timed in tensilo_hybrid_bench; the solo modes 3 and 4 here beside the vocoder modes.
BENCHMARK (BM_Engine)->Apply ([] (benchmark::internal::Benchmark* b) { engineArgs (b, {1, 2, 3, 4}); });
#if VENDRALL_HAVE_RUBBERBAND
BENCHMARK (BM_RubberBandBlocks)->Apply ([] (benchmark::internal::Benchmark* b) { engineArgs (b, {0, 1}); });
#endif
#if VENDRALL_HAVE_SOUNDTOUCH
BENCHMARK (BM_SoundTouchBlocks)->Apply ([] (benchmark::internal::Benchmark* b) { engineArgs (b, {0}); });
#endif
} // namespace
