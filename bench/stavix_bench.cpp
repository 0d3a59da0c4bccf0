// The bar and section engine on a generated 10-minute song at 120 quarter notes per minute:
// sections of 8 bars (A: low chord and kick, B: bright chord over hiss, C: middle chord and
// clicks) in the order ABACABCA..., fed in 4096-frame blocks, finished, and analysed with the
// song's eighth-note pulses. Beside it, on the same audio, qm-dsp's downbeat finder (decimation 16,
// 512-sample steps, the song's beats) and its cluster-melt segmenter (constant-Q features,
// 10 clusters).
//
// Counters: peak_mib is the largest amount of heap memory (global operator new and the vector
// library's hooks) live at once during a run, above what was live before it (qm-dsp's downbeat
// finder keeps its decimated audio in malloc'd memory, which this count does not see); sections
// is the number of sections found (the song has 37.5 of 8 bars).

#include "PeakHeapCounter.h"

#include <dsp/batuvel/Batuvel.h>
#include <dsp/stavix/Stavix.h>

#include <benchmark/benchmark.h>
#if VENDRALL_HAVE_QMDSP
#include <dsp/segmentation/ClusterMeltSegmenter.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/vector/MathConstants.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr double kTwoPi = ostf::MathConstants<double>::twoPi;
constexpr double kBar = 2.0;      // seconds
constexpr double kSection = 16.0; // 8 bars
constexpr double kLength = 600.0; // 10 minutes
const std::string kOrder = "ABACABCA";

const std::vector<float>& song()
{
    static const std::vector<float> x = []
    {
        std::vector<float> s (static_cast<size_t> (kLength * kRate));
        std::uint32_t noise = 7;
        for (size_t i = 0; i < s.size(); ++i)
        {
            const double t = double (i) / kRate;
            const char kind = kOrder[static_cast<size_t> (t / kSection) % kOrder.size()];
            const double beat = std::fmod (t, 0.5);
            const double root = kind == 'A' ? 110.0 : (kind == 'B' ? 880.0 : 330.0);
            double v = 0.0;
            for (const double ratio : {1.0, 1.26, 1.5})
                v += 0.1 * std::sin (kTwoPi * root * ratio * t);
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double> (noise >> 8) / (1u << 24) - 0.5) * 0.1;
            if (kind == 'A')
                v += 0.6 * std::sin (kTwoPi * 55.0 * beat) * std::exp (-beat / 0.06);
            else if (kind == 'B')
                v += hiss;
            else
                v += 4.0 * hiss * std::exp (-beat / 0.01);
            s[i] = static_cast<float> (v);
        }
        return s;
    }();
    return x;
}

void reportMemory (benchmark::State& state, long long before)
{
    state.counters["peak_mib"] = static_cast<double> (peakBytes.load() - before) / (1024.0 * 1024.0);
}

long long startMeasuring()
{
    const long long live = liveBytes.load();
    peakBytes = live;
    return live;
}

void BM_StavixSections (benchmark::State& state)
{
    const auto& x = song();
    int sections = 0;
    long long before = 0;
    for (auto _ : state)
    {
        before = startMeasuring();
        StavixIf* engine = nullptr;
        StavixIf::createInstance (engine, static_cast<float> (kRate), 1);
        for (size_t start = 0; start < x.size(); start += 4096)
        {
            const float* channels[] = {x.data() + start};
            engine->process (channels, static_cast<int> (std::min<size_t> (4096, x.size() - start)));
        }
        engine->finishProcessing();
        CBatuvelResultIf* beats = nullptr;
        CBatuvelResultIf::createInstance (beats);
        const int n = static_cast<int> (kLength / 0.25);
        beats->setTempo (120.0f);
        beats->setBeatsPerBar (8);
        beats->allocateBeats (n);
        for (int i = 0; i < n; ++i)
            beats->setBeat (i, 0.25f * i, 120.0f, 0);
        StavixResultIf* result = nullptr;
        StavixResultIf::createInstance (result);
        if (engine->analyze (beats, false, 40) == 0 && engine->getResult (result) == 0)
            sections = result->getNumSections();
        StavixResultIf::destroyInstance (result);
        CBatuvelResultIf::destroyInstance (beats);
        StavixIf::destroyInstance (engine);
    }
    reportMemory (state, before);
    state.counters["sections"] = sections;
    state.counters["true_sections"] = kLength / kSection;
}
BENCHMARK (BM_StavixSections)->Unit (benchmark::kMillisecond)->Iterations (2);

#if VENDRALL_HAVE_QMDSP
void BM_QmDspDownBeat (benchmark::State& state)
{
    const auto& x = song();
    constexpr size_t kStep = 512;
    long long before = 0;
    size_t found = 0;
    for (auto _ : state)
    {
        before = startMeasuring();
        DownBeat downBeat (static_cast<float> (kRate), 16, kStep);
        downBeat.setBeatsPerBar (4);
        for (size_t start = 0; start + kStep <= x.size(); start += kStep)
            downBeat.pushAudioBlock (x.data() + start);
        std::vector<double> beats;
        for (double t = 0.0; t < kLength; t += 0.5)
            beats.push_back (t * kRate / kStep);
        size_t length = 0;
        const float* audio = downBeat.getBufferedAudio (length);
        std::vector<int> downbeats;
        downBeat.findDownBeats (audio, length, beats, downbeats);
        found = downbeats.size();
    }
    reportMemory (state, before);
    state.counters["downbeats"] = static_cast<double> (found);
}
BENCHMARK (BM_QmDspDownBeat)->Unit (benchmark::kMillisecond)->Iterations (2);

void BM_QmDspSegmenter (benchmark::State& state)
{
    const auto& x = song();
    long long before = 0;
    size_t sections = 0;
    for (auto _ : state)
    {
        before = startMeasuring();
        ClusterMeltSegmenterParams params;
        ClusterMeltSegmenter segmenter (params);
        segmenter.initialise (kRate);
        const int window = segmenter.getWindowsize();
        const int hop = segmenter.getHopsize();
        std::vector<double> frame (static_cast<size_t> (window));
        for (size_t start = 0; start + static_cast<size_t> (window) <= x.size();
             start += static_cast<size_t> (hop))
        {
            std::copy_n (x.data() + start, window, frame.begin());
            segmenter.extractFeatures (frame.data(), window);
        }
        segmenter.segment (4);
        sections = segmenter.getSegmentation().segments.size();
    }
    reportMemory (state, before);
    state.counters["sections"] = static_cast<double> (sections);
}
BENCHMARK (BM_QmDspSegmenter)->Unit (benchmark::kMillisecond)->Iterations (2);
#endif
} // namespace
