// The key detector on 24 generated songs (every key, major and minor), beside qm-dsp's key
// detector (GetKeyMode, its defaults of ten chroma frames for averaging and for the median) on
// the same songs in the same run.
// Counters: sec_per_audio_min is the processing time per minute of audio; mirex is the mean
// key score with MIREX weighting (same 1, fifth 0.5, relative 0.3, parallel 0.2), 1 at best.

#include "HarmonyBenchSongs.h"

#include <dsp/clavora/ClavoraIf.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_QMDSP
#include <dsp/keydetection/GetKeyMode.h>
#endif

#include <algorithm>
#include <map>
#include <vector>

namespace
{
using HarmonyBench::Song;

struct KeyGuess
{
    int tonic = 0;
    bool minor = false;
};

KeyGuess detectWithClavora (const Song& song)
{
    ClavoraIf* engine = nullptr;
    if (ClavoraIf::createInstance (engine, static_cast<float> (HarmonyBench::sampleRate), 1) != 0)
        return {};
    const int block = engine->getBlockSize();
    for (size_t start = 0; start < song.samples.size(); start += static_cast<size_t> (block))
    {
        const float* channel = song.samples.data() + start;
        engine->process (
            &channel, static_cast<int> (std::min (song.samples.size() - start, static_cast<size_t> (block))));
    }
    ClavoraResultIf result;
    engine->getResult (result, 1);
    const auto best = result.getBestKey();
    ClavoraIf::destroyInstance (engine);
    return {best->getKeyIndex().getPitchClass(), best->getKeyIndex().isMinor()};
}

double scoreOf (KeyGuess (*detect) (const Song&))
{
    double total = 0.0;
    for (const auto& song : HarmonyBench::songs())
    {
        const KeyGuess guess = detect (song);
        total += HarmonyBench::mirexKeyScore (song.tonic, song.minor, guess.tonic, guess.minor);
    }
    return total / static_cast<double> (HarmonyBench::songs().size());
}

void runSongs (benchmark::State& state, KeyGuess (*detect) (const Song&))
{
    HarmonyBench::songs(); // rendered before timing
    for (auto _ : state)
        for (const auto& song : HarmonyBench::songs())
            benchmark::DoNotOptimize (detect (song));
    state.counters["sec_per_audio_min"] =
        benchmark::Counter (HarmonyBench::totalMinutes(),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["mirex"] = scoreOf (detect);
}

void BM_ClavoraKey (benchmark::State& state)
{
    runSongs (state, detectWithClavora);
}
BENCHMARK (BM_ClavoraKey)->Unit (benchmark::kMillisecond)->Iterations (1);

#if VENDRALL_HAVE_QMDSP
// The song's key is the key GetKeyMode reports for most hops. Its key numbers are 1 ... 12 for
// the major keys from C and 13 ... 24 for the minor keys from C.
KeyGuess detectWithQm (const Song& song)
{
    GetKeyMode keyMode (static_cast<int> (HarmonyBench::sampleRate), 440.0f, 10, 10);
    const size_t block = keyMode.getBlockSize();
    const size_t hop = keyMode.getHopSize();
    std::vector<double> frame (block);
    std::map<int, int> votes;
    for (size_t start = 0; start + block <= song.samples.size(); start += hop)
    {
        std::copy (song.samples.begin() + static_cast<long> (start),
                   song.samples.begin() + static_cast<long> (start + block), frame.begin());
        ++votes[keyMode.process (frame.data())];
    }
    const auto best = std::max_element (votes.begin(), votes.end(),
                                        [] (const auto& a, const auto& b) { return a.second < b.second; });
    if (best == votes.end() || best->first < 1)
        return {};
    const int key = best->first;
    return {(key - 1) % 12, key > 12};
}

void BM_QmDspKey (benchmark::State& state)
{
    runSongs (state, detectWithQm);
}
BENCHMARK (BM_QmDspKey)->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
} // namespace
