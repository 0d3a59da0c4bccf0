// The stretch engine's analysis on one second of a 44.1 kHz sawtooth at 220 Hz with a little
// noise:
//  - the pitch tracker fed one hop at a time, as the pitch-mark analysis feeds it (both FFT
//    variants), beside aubio's yin pitch detector on the same sawtooth made at the tracker's own
//    rate of 11025 Hz (window 512, hop 128: the spans of 2048 and 512 at 44.1 kHz);
//  - the pitch-mark analysis in 512-frame stereo blocks, tracked (solo engine) and untracked
//    (pro core);
//  - the band split in 512-frame stereo blocks, with and without formant shifting.
//
// Counters: per_audio_second is the time per second of audio, per_block the time per 512-frame
// block.

#include <dsp/tensilo/CFFTSplitV3.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/tensilo/CPSOLAAnalysis.h>
#include <dsp/tensilo/CPitchTrack.h>

#include <benchmark/benchmark.h>
#if VENDRALL_HAVE_AUBIO
#include <aubio/aubio.h>
#endif

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kFrames = 44100; // one second
constexpr int kBlock = 512;

const std::vector<float>& signal()
{
    static const std::vector<float> x = []
    {
        std::vector<float> s (kFrames);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        for (int i = 0; i < kFrames; ++i)
        {
            double v = 0.0;
            for (int h = 1; h * 220.0 < 8000.0; ++h)
                v += std::sin (ostf::MathConstants<double>::twoPi * h * 220.0 * i / kRate) / h;
            s[static_cast<size_t> (i)] = static_cast<float> (0.3 * v) + noise (rng);
        }
        return s;
    }();
    return x;
}

void setCounters (benchmark::State& state, double blocks)
{
    state.counters["per_audio_second"] =
        benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_block"] = benchmark::Counter (blocks, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_PitchTrack (benchmark::State& state)
{
    const auto& x = signal();
    CPitchTrack* tracker = nullptr;
    if (CPitchTrack::createInstance (tracker, kRate, 1, static_cast<int> (state.range (0))) != 0)
    {
        state.SkipWithError ("tracker not created");
        return;
    }
    PitchTrackResult result;
    int calls = 0;
    for (auto _ : state)
    {
        tracker->reset();
        calls = 0;
        for (int pos = 0; pos < kFrames; ++calls)
        {
            const int h = std::min (tracker->getHopInInputSamples(), kFrames - pos);
            tracker->process (x.data() + pos, h, &result);
            pos += h;
        }
        benchmark::DoNotOptimize (result);
    }
    setCounters (state, calls);
    state.SetLabel (state.range (0) == 0 ? "FFT 4096, hop 256 @ 11025 Hz" : "FFT 8192, hop 128 @ 11025 Hz");
    CPitchTrack::destroyInstance (tracker);
}
BENCHMARK (BM_PitchTrack)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

#if VENDRALL_HAVE_AUBIO
// Our tracker works at 11025 Hz (it decimates the input by four), so yin gets the same sawtooth
// made at 11025 Hz, with the time spans it has at 44.1 kHz: a window of 46 ms (512 frames) and a
// hop of 11.6 ms (128 frames). The detector is created before the timed loop, as ours is.
constexpr float kTrackerRate = 11025.0f;

const std::vector<float>& signalAtTrackerRate()
{
    static const std::vector<float> x = []
    {
        const int frames = static_cast<int> (kTrackerRate); // one second
        std::vector<float> s (static_cast<size_t> (frames));
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        for (int i = 0; i < frames; ++i)
        {
            double v = 0.0;
            for (int h = 1; h * 220.0 < kTrackerRate / 2.0f; ++h)
                v += std::sin (ostf::MathConstants<double>::twoPi * h * 220.0 * i / kTrackerRate) / h;
            s[static_cast<size_t> (i)] = static_cast<float> (0.3 * v) + noise (rng);
        }
        return s;
    }();
    return x;
}

void BM_AubioYin (benchmark::State& state)
{
    const auto& x = signalAtTrackerRate();
    const int frames = static_cast<int> (x.size());
    constexpr uint_t kWindow = 512;
    const auto hop = static_cast<uint_t> (state.range (0));
    fvec_t* in = new_fvec (hop);
    fvec_t* out = new_fvec (1);
    aubio_pitch_t* pitch = new_aubio_pitch ("yin", kWindow, hop, static_cast<uint_t> (kTrackerRate));
    int calls = 0;
    for (auto _ : state)
    {
        calls = 0;
        for (int pos = 0; pos + static_cast<int> (hop) <= frames; pos += static_cast<int> (hop), ++calls)
        {
            std::copy (x.begin() + pos, x.begin() + pos + hop, in->data);
            aubio_pitch_do (pitch, in, out);
        }
        benchmark::DoNotOptimize (out->data[0]);
    }
    del_aubio_pitch (pitch);
    setCounters (state, calls);
    state.SetLabel ("aubio yin, window 512 @ 11025 Hz");
    del_fvec (in);
    del_fvec (out);
}
BENCHMARK (BM_AubioYin)->Arg (128)->Unit (benchmark::kMillisecond);
#endif

struct Stereo
{
    std::vector<float> left, right;
    Stereo() : left (signal()), right (signal())
    {
        for (auto& v : right)
            v *= 0.5f;
    }
};

void BM_PitchMarkAnalysis (benchmark::State& state)
{
    static const Stereo input;
    const bool tracking = state.range (0) != 0;
    CPitchMarksIf* marks = nullptr;
    CPitchMarksIf::createInstance (marks);
    marks->allocate (2048);
    CPSOLAAnalysisIf* analysis = nullptr;
    if (CPSOLAAnalysisIf::createInstance (analysis, marks, kRate, tracking ? 2048 : -1, 2, tracking, 1, 0) !=
        0)
    {
        state.SkipWithError ("analysis not created");
        CPitchMarksIf::destroyInstance (marks);
        return;
    }
    int blocks = 0;
    for (auto _ : state)
    {
        analysis->reset();
        blocks = 0;
        for (int pos = 0; pos < kFrames; pos += kBlock, ++blocks)
        {
            const int n = std::min (kBlock, kFrames - pos);
            const float* in[] = {input.left.data() + pos, input.right.data() + pos};
            analysis->process (in, n);
            // The synthesis trims the list as the engine does.
            if (marks->getNumMarks() > 256)
                marks->keepLast (128);
        }
        benchmark::DoNotOptimize (marks->getLastPosition());
    }
    setCounters (state, blocks);
    state.SetLabel (tracking ? "tracked, base 2048" : "untracked, pro core");
    CPSOLAAnalysisIf::destroyInstance (analysis);
    CPitchMarksIf::destroyInstance (marks);
}
BENCHMARK (BM_PitchMarkAnalysis)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

void BM_BandSplit (benchmark::State& state)
{
    static const Stereo input;
    const float formantFactor = static_cast<float> (state.range (0)) / 100.0f;
    CFFTSplitV3* split = nullptr;
    if (CFFTSplitV3::create (split, kRate, 2, 1500.0f, 1024, 0) != 0)
    {
        state.SkipWithError ("split not created");
        return;
    }
    std::vector<float> full[2], upper[2];
    for (int c = 0; c < 2; ++c)
    {
        full[c].resize (kBlock + 1024);
        upper[c].resize (kBlock + 1024);
    }
    int blocks = 0;
    for (auto _ : state)
    {
        split->reset();
        split->setFormantFactor (formantFactor);
        blocks = 0;
        for (int pos = 0; pos < kFrames; pos += kBlock, ++blocks)
        {
            const int n = std::min (kBlock, kFrames - pos);
            const float* in[] = {input.left.data() + pos, input.right.data() + pos};
            float* fullOut[] = {full[0].data(), full[1].data()};
            float* upperOut[] = {upper[0].data(), upper[1].data()};
            benchmark::DoNotOptimize (split->process (in, fullOut, upperOut, n, 0.0f));
        }
    }
    setCounters (state, blocks);
    state.SetLabel (formantFactor == 1.0f ? "N 1024, no formant shift" : "N 1024, formant factor 1.2");
    CFFTSplitV3::destroy (split);
}
BENCHMARK (BM_BandSplit)->Arg (100)->Arg (120)->Unit (benchmark::kMillisecond);
} // namespace
