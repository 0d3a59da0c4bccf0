// The chord recogniser:
// - BM_DecodeTenMinutes/<mode>: the sequence decoder alone on a ten-minute chromagram (a chord
//   every two seconds, beats every half second); counter decoder_MB is what the decoder's
//   construction and decode take from the vector library.
// - BM_ChordRecognition/<mode>: the whole engine (front end, finish, decode) on 24 generated
//   songs; sec_per_audio_min is its time per minute of audio, wcsr the weighted chord symbol
//   recall on major/minor labels (the share of time whose decoded chord has the reference root
//   and third; sevenths and sixths count as their triads, any other label as wrong).
// - BM_QmDspChromagram: qm-dsp's constant-Q chromagram (36 bins per octave, C2 ... C7) on the
//   same songs rendered at 11025 Hz, the nearest work a Debian library does (it decodes no
//   chords).

#include "HarmonyBenchSongs.h"

#include <dsp/harvik/CHarvik.h>
#include <dsp/harvik/ChordSequenceMapper.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_QMDSP
#include <dsp/chromagram/Chromagram.h>
#endif

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float frameHop = 512.0f / 11025.0f;

std::unique_ptr<CTimeSeries<float>> tenMinuteChromagram()
{
    const int numFrames = static_cast<int> (600.0f / frameHop);
    auto series = std::make_unique<CTimeSeries<float>>();
    series->init (numFrames, 24);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (0.0f, 0.05f);
    std::uniform_int_distribution<int> root (0, 11);
    const int framesPerChord = static_cast<int> (2.0f / frameHop);
    int r = 0;
    bool minor = false;
    for (int i = 0; i < numFrames; ++i)
    {
        if (i % framesPerChord == 0)
        {
            r = root (rng);
            minor = !minor;
        }
        float values[24];
        for (float& v : values)
            v = noise (rng);
        for (const int t : {0, minor ? 3 : 4, 7})
            values[(r + t) % 12] += 0.3f;
        values[12 + r] += 0.8f;
        series->addFrame (values, static_cast<float> (i) * frameHop);
    }
    return series;
}

void BM_DecodeTenMinutes (benchmark::State& state)
{
    const auto chromagram = tenMinuteChromagram();
    std::vector<float> beats;
    for (float t = 0.0f; t < 600.0f; t += 0.5f)
        beats.push_back (t);
    std::int64_t bytes = 0;
    for (auto _ : state)
    {
        const std::int64_t before = ostfGetAllocatedBytes();
        Chromagram2ChordSequenceMapper mapper (chromagram->getNumFrames(), static_cast<int> (state.range (0)),
                                               nullptr);
        mapper.decode (*chromagram, 0, 12, 0.65f, &beats, {}, 0.0f);
        bytes = ostfGetAllocatedBytes() - before;
        benchmark::DoNotOptimize (mapper.getNumStates());
    }
    state.counters["decoder_MB"] = static_cast<double> (bytes) / (1024.0 * 1024.0);
    state.counters["frames"] = chromagram->getNumFrames();
}
BENCHMARK (BM_DecodeTenMinutes)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);

// Reference major/minor label of a decoded chord: (root, minor), or root -1 when it has none.
std::pair<int, bool> majMinOf (const HarvikGlobals::Chord& chord)
{
    const int type = chord.getChordTypeIndex();
    const int root = chord.getRootIndex();
    switch (type)
    {
    case 1:
    case 5:
    case 7:
    case 10:
        return {root, false}; // maj, maj7, 7, maj6
    case 2:
    case 6:
    case 11:
        return {root, true}; // min, min7, min6
    default:
        return {-1, false};
    }
}

// Share of the song's time labelled correctly.
double songRecall (const HarmonyBench::Song& song, const HarvikResultIf& result)
{
    struct Label
    {
        double start;
        std::pair<int, bool> chord;
    };
    std::vector<Label> labels;
    for (int i = 0; i < result.getNumChords(); ++i)
    {
        const auto entry = result.getChord (i);
        if (entry->isValid())
            labels.push_back ({entry->getTime(), majMinOf (entry->getChord())});
    }
    // Sampled every 10 ms.
    int correct = 0, total = 0;
    for (double t = 0.005; t < song.seconds; t += 0.01, ++total)
    {
        size_t ref = 0;
        while (ref + 1 < song.chordStarts.size() && song.chordStarts[ref + 1] <= t)
            ++ref;
        const Label* label = nullptr;
        for (const auto& l : labels)
            if (l.start <= t)
                label = &l;
        if (label != nullptr && label->chord.first == song.chords[ref].root &&
            label->chord.second == song.chords[ref].minor)
            ++correct;
    }
    return static_cast<double> (correct) / total;
}

double recognise (const HarmonyBench::Song& song, int mode, bool score)
{
    HarvikIf* engine = nullptr;
    if (HarvikIf::createInstance (engine, static_cast<float> (HarmonyBench::sampleRate),
                                  static_cast<int> (song.samples.size()), 1) != 0)
        return 0.0;
    for (size_t start = 0; start < song.samples.size(); start += 16384)
    {
        const float* channel = song.samples.data() + start;
        engine->process (&channel, static_cast<int> (std::min<size_t> (16384, song.samples.size() - start)));
    }
    engine->finish();
    engine->setMode (mode);
    std::vector<float> beats;
    for (double t = 0.0; t < song.seconds; t += 0.5)
        beats.push_back (static_cast<float> (t));
    engine->decode (&beats);
    double recall = 0.0;
    if (score)
    {
        HarvikResultIf* result = nullptr;
        HarvikResultIf::createInstance (result);
        engine->getResult (result, true);
        recall = songRecall (song, *result);
        HarvikResultIf::destroyInstance (result);
    }
    HarvikIf::destroyInstance (engine);
    return recall;
}

void BM_ChordRecognition (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    HarmonyBench::songs();
    for (auto _ : state)
        for (const auto& song : HarmonyBench::songs())
            benchmark::DoNotOptimize (recognise (song, mode, false));
    double recall = 0.0, seconds = 0.0;
    for (const auto& song : HarmonyBench::songs())
    {
        recall += recognise (song, mode, true) * song.seconds;
        seconds += song.seconds;
    }
    state.counters["wcsr"] = recall / seconds;
    state.counters["sec_per_audio_min"] =
        benchmark::Counter (HarmonyBench::totalMinutes(),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ChordRecognition)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (1);

#if VENDRALL_HAVE_QMDSP
void BM_QmDspChromagram (benchmark::State& state)
{
    constexpr double rate = 11025.0;
    std::vector<std::vector<double>> songs;
    for (const auto& song : HarmonyBench::songs())
    {
        std::vector<HarmonyTestSongs::ChordEvent> events;
        for (size_t i = 0; i < song.chords.size(); ++i)
        {
            const double end = i + 1 < song.chords.size() ? song.chordStarts[i + 1] : song.seconds;
            events.push_back (HarmonyTestSongs::triad (52 + (song.chords[i].root + 8) % 12,
                                                       song.chords[i].minor, end - song.chordStarts[i]));
        }
        const auto samples = HarmonyTestSongs::render (events, rate);
        songs.emplace_back (samples.begin(), samples.end());
    }
    ChromaConfig config;
    config.FS = static_cast<unsigned int> (rate);
    config.min = 65.406; // C2
    config.max = 2093.0; // C7
    config.BPO = 36;
    config.CQThresh = 0.0054;
    config.normalise = MathUtilities::NormaliseUnitMax;
    for (auto _ : state)
        for (const auto& samples : songs)
        {
            Chromagram chromagram (config);
            const size_t frame = chromagram.getFrameSize();
            const size_t hop = chromagram.getHopSize();
            for (size_t start = 0; start + frame <= samples.size(); start += hop)
                benchmark::DoNotOptimize (chromagram.process (samples.data() + start));
        }
    state.counters["sec_per_audio_min"] =
        benchmark::Counter (HarmonyBench::totalMinutes(),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_QmDspChromagram)->Unit (benchmark::kMillisecond)->Iterations (1);
#endif
} // namespace
