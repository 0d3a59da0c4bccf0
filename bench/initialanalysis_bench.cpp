// The initial analysis of a 4-minute generated stereo song (clicks with kicks at 120 quarter notes per
// minute, one held triad per bar) at 44.1 kHz:
// - BM_InitialAnalysis: the application's job, nine processors in one parallel pass over 1024-frame
//   blocks read from the song's WAV form, the result delivered on the message thread;
// - BM_NineProcessorsOneThread: the same nine processors, every block through each of them in turn
//   on one thread, then their finish steps (the engines' own helper threads still run beside it);
// - BM_NineProcessorsInOnePass/1 and /1024: the analyzer's pass without the job around it, in lock
//   step (one block in flight) and with the analyzer's ring of 1024 blocks;
// - BM_QmDspTempoBarsAndKey: qm-dsp's tempo tracker (complex spectral difference, TempoTrackV2), its
//   downbeat finder and its key detector (GetKeyMode) on the mono mix, one after another.
// Target: the initial analysis at most 0.5x the three qm-dsp trackers' wall time.
// Counter peak_mib: the most heap memory (global operator new and the vector library's hooks) live
// at once during a run, above what was live before it; qm-dsp's malloc'd buffers are not counted.
// Every benchmark runs once untimed first, so all of them, qm-dsp's included, are timed warm.
//
// Where the wall time goes (a throw-away trace of the pass: each worker's last block and CPU time,
// each finish step): the pass ends with its slowest worker, then the beats/sections/chords finish
// runs, which needs every block and the key. What keeps the slowest worker short: the driver reads up
// to 1024 blocks ahead (the beat tracker's 30 s windows came in bursts that held the other workers up
// in a ring of 64); the beat tracker analyses each window on a thread of its own and shares its onset
// spectra with a helper; the chord front end and the key detector share each batch of 64 frames' pitch
// extraction with a helper; all with results the same to the bit. The finish scores the chord
// recognizer's chroma frames while the beats are tracked and decodes the chords the moment the beats
// come (236 ms to 107 ms, median of five runs).
// Measured 2026-12-17 on the shared 8-core development machine (load about 2, another engineer's build
// on other cores), runs alternating with the build of 4e82bec: initial analysis 0.39-0.44 s against
// qm-dsp's 1.08-1.18 s (0.36x-0.40x; 4e82bec: 0.76-0.96 s, 0.72x-0.84x); with `taskset -c 4-7`
// 0.45-0.51 s against 1.10-1.11 s (0.41x-0.46x; 4e82bec 0.64x-0.74x). One thread with the helpers
// 0.71 s (4e82bec 1.33 s).
// 6ecdbd7 under other engineers' builds (load 19 to 23): 1.67-1.88 s against qm-dsp's 0.94 s on 8 cores,
// 1.75-1.78 s against 1.16-1.19 s with `taskset -c 6,7`; at such loads qm-dsp's one thread got a whole
// core in some runs and a quarter of one in others (docs/measurements.md).
//
// Long songs, the same song looped and made as it is read (so that the song takes no memory):
// - BM_InitialAnalysisOfALongSong/12 and /45: the job on 12 minutes and on the longest song the
//   program opens (maxSongSeconds); peak_mib_per_minute is the peak over the song's minutes, kept_mib
//   what the delivered result holds. Target: the longest song in at most 1 GB of the program.
// - BM_CancelTheAnalysisOfTheLongestSong/p: a cancel once p per cent of the song is read, and
//   BM_CancelTheFinishOfTheLongestSong/ms one that many milliseconds after its last block was read (the
//   finish's steps over the whole song); cancel_to_release_ms is the time until the job let go of its
//   token (what a quit waits for), ended_before 1 when the job had ended before the cancel came.
// Measured on the shared machine under a load of 8 to 12 (no taskset), one run: 12 minutes 164 MiB
// (13.7 per minute), 45 minutes 625 MiB (13.9 per minute), kept 33 and 124 MiB; the engines' stored
// state (about 4 MB a minute of the framework's blocks) is not counted here. The program itself
// peaked at 978 MB resident for a 45-minute WAV song (a two-hour song, now refused, took 2.9 GB).
// A cancel in the block pass was seen within 60-150 ms; in the engines' steps after the last block
// within 1.9 s on a quiet machine and 5.3 s under that load (one step of an engine over the whole
// song is not interrupted). 2026-12-17, load about 2, after the pass's rework: 12 minutes 170 MiB,
// 45 minutes 634 MiB (4e82bec in the same hour 626 MiB; the difference is the ring of 1024 blocks),
// the 45-minute job 5.7 s (4e82bec 12.1 s); a cancel at 25 / 50 / 75 / 90 % of the job released its
// token after 43 / 74 / 749 / 403 ms.

#include "PeakHeapCounter.h"

#include <Vendrall/Engine/Files/AudioFileBlockProvider.h>
#include <Vendrall/Engine/Files/AudioFileChecks.h>
#include <Vendrall/Processors/InitialAnalyzer.h>

#include <dsp/batuvel/TestSongs.h>
#include <dsp/vector/Vector.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_QMDSP
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#endif

#include <atomic>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include <sched.h>

namespace
{
using namespace ostrel::Vendrall;

constexpr int kRate = 44100;
constexpr int kBars = 120; // 2 s each: 4 minutes

const ostBatuvelTest::Song& monoSong()
{
    static const ostBatuvelTest::Song song = []
    {
        ostBatuvelTest::SongSpec spec;
        spec.sampleRate = kRate;
        spec.tempo = 120.0;
        spec.bars = kBars;
        spec.chords = true;
        spec.beatKickLevel = 0.3;
        return ostBatuvelTest::makeSong (spec);
    }();
    return song;
}

/** The song as the decoded working copy: a stereo WAV file in memory. */
const juce::MemoryBlock& wavSong()
{
    static const juce::MemoryBlock data = []
    {
        const auto& mono = monoSong().samples;
        juce::AudioBuffer<float> stereo (2, static_cast<int> (mono.size()));
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom (c, 0, mono.data(), stereo.getNumSamples());
        juce::MemoryBlock block;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (block, false), kRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (stereo, 0, stereo.getNumSamples());
        writer.reset();
        return block;
    }();
    return data;
}

std::unique_ptr<juce::AudioFormatReader> makeReader()
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (
        wav.createReaderFor (new juce::MemoryInputStream (wavSong(), false), true));
}

class MemoryReaderFactory : public AudioFormatReaderFactory
{
public:
    juce::URL getURL() const override { return juce::URL (juce::File ("/bench/song.wav")); }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override { return makeReader(); }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return makeReader(); }
};

/**
    A long song as the working copy's reader gives it: the 4-minute song again and again, stereo float,
    made as it is read so that the song itself takes no memory.
*/
class LoopedSongReader : public juce::AudioFormatReader
{
public:
    /** The frames read so far go to the counter when one is given. */
    explicit LoopedSongReader (juce::int64 frames, std::atomic<juce::int64>* readCounter = nullptr)
        : juce::AudioFormatReader (nullptr, "looped song"), framesRead (readCounter)
    {
        sampleRate = kRate;
        numChannels = 2;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = frames;
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const auto& mono = monoSong().samples;
        const auto period = static_cast<juce::int64> (mono.size());
        for (int c = 0; c < numDestChannels; ++c)
            if (destSamples[c] != nullptr)
            {
                auto* out = reinterpret_cast<float*> (destSamples[c]) + startOffsetInDestBuffer;
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto at = startSampleInFile + i;
                    out[i] = at < lengthInSamples ? mono[static_cast<size_t> (at % period)] : 0.0f;
                }
            }
        if (framesRead != nullptr)
            framesRead->store (std::max (framesRead->load(), startSampleInFile + numSamples));
        return true;
    }

private:
    std::atomic<juce::int64>* framesRead;
};

class LongSongReaderFactory : public AudioFormatReaderFactory
{
public:
    explicit LongSongReaderFactory (juce::int64 f) : frames (f) {}
    /** How far the last reader made has read, in frames. */
    juce::int64 getFramesRead() const { return framesRead.load(); }
    juce::int64 getLength() const { return frames; }
    juce::URL getURL() const override { return juce::URL (juce::File ("/bench/long.wav")); }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        framesRead = 0;
        return std::make_unique<LoopedSongReader> (frames, &framesRead);
    }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return createPreparedReader(); }

private:
    juce::int64 frames;
    std::atomic<juce::int64> framesRead{0};
};

long long startMeasuring()
{
    const long long live = liveBytes.load();
    peakBytes = live;
    return live;
}

void reportMemory (benchmark::State& state, long long before)
{
    state.counters["peak_mib"] = static_cast<double> (peakBytes.load() - before) / (1024.0 * 1024.0);
}

/** The processors the benchmark may run on: its affinity, which `taskset` narrows, not the machine's. */
double usableProcessors()
{
    cpu_set_t processors;
    CPU_ZERO (&processors);
    return sched_getaffinity (0, sizeof (processors), &processors) == 0 ? CPU_COUNT (&processors) : 0.0;
}

void reportAnalysis (benchmark::State& state, const InitialAnalyzer::AnalysisResult& result)
{
    state.counters["tempo"] = result.analysis.tempo;
    // The beat grid holds every eighth note (its bar has numEighthNotesPerBar of them), twice the quarter
    // notes that the tempo counts: 4 minutes at 120 a minute are 960 eighths and 480 beats.
    const auto eighths = static_cast<double> (result.analysis.beats.size());
    state.counters["eighths"] = eighths;
    state.counters["beats"] = eighths / 2.0;
    state.counters["chords"] = static_cast<double> (result.analysis.chords.size());
    state.counters["key_chroma"] = result.initialKey.getTonic() == ostrel::MusicTheory::PitchClass::none
                                       ? -1.0
                                       : result.initialKey.getTonic().getChromaIndex();
}

void BM_InitialAnalysis (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    wavSong();
    MemoryReaderFactory factory;
    InitialAnalyzer::AnalysisResult delivered;
    long long before = 0;
    const auto once = [&]
    {
        before = startMeasuring();
        ostrel::CancellationTokenSource source;
        std::atomic<bool> done{false};
        InitialAnalyzer analyzer (factory, source.createToken(),
                                  [&delivered] (InitialAnalyzer::AnalysisResult r)
                                  { delivered = std::move (r); });
        // This thread is the message thread that the finish steps and the delivery post to.
        std::thread job (
            [&]
            {
                analyzer.run();
                done = true;
            });
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        job.join();
    };
    once(); // warm-up
    for (auto _ : state)
        once();
    reportMemory (state, before);
    reportAnalysis (state, delivered);
    state.counters["cores"] = usableProcessors();
}
BENCHMARK (BM_InitialAnalysis)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

/** The application's job on a song of the given minutes: the peak heap and the peak per minute of song. */
void BM_InitialAnalysisOfALongSong (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto minutes = state.range (0);
    monoSong(); // made before the measurement: the bench's own
    LongSongReaderFactory factory (minutes * 60 * kRate);
    InitialAnalyzer::AnalysisResult delivered;
    long long before = 0;
    for (auto _ : state)
    {
        delivered = InitialAnalyzer::AnalysisResult();
        before = startMeasuring();
        ostrel::CancellationTokenSource source;
        std::atomic<bool> done{false};
        InitialAnalyzer analyzer (factory, source.createToken(),
                                  [&delivered] (InitialAnalyzer::AnalysisResult r)
                                  { delivered = std::move (r); });
        std::thread job (
            [&]
            {
                analyzer.run();
                done = true;
            });
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        job.join();
    }
    reportMemory (state, before);
    state.counters["peak_mib_per_minute"] = state.counters["peak_mib"] / static_cast<double> (minutes);
    state.counters["kept_mib"] = static_cast<double> (liveBytes.load() - before) / (1024.0 * 1024.0);
    state.counters["error"] = delivered.errorMessage.isNotEmpty() ? 1.0 : 0.0;
    reportAnalysis (state, delivered);
}
BENCHMARK (BM_InitialAnalysisOfALongSong)
    ->Arg (12)
    ->Arg (static_cast<int> (maxSongSeconds / 60.0))
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();

/**
    A quit while the job analyses a song of the longest length: the source is cancelled at a moment of the
    job, and the counter is the time from the cancel until the job has let go of its token, which is what
    the quit waits for. The moment is told by the song's reading, not by a share of an earlier run's time,
    which a loaded machine stretches or shrinks from run to run: BM_CancelTheAnalysisOfTheLongestSong/p at
    p per cent of the song read (the block pass), BM_CancelTheFinishOfTheLongestSong/ms that many
    milliseconds after its last block was read (the finish: the beats, bars, sections and chords over the
    whole song, some seconds). ended_before is 1 when the job had ended before the moment came.
*/
void cancelTheLongestSong (benchmark::State& state,
                           const std::function<bool (LongSongReaderFactory&, double)>& isDue)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LongSongReaderFactory factory (static_cast<juce::int64> (maxSongSeconds * kRate));
    double latency = 0.0;
    bool endedBefore = false;
    for (auto _ : state)
    {
        ostrel::CancellationTokenSource source;
        std::atomic<bool> done{false};
        InitialAnalyzer analyzer (factory, source.createToken(), [] (InitialAnalyzer::AnalysisResult) {});
        std::thread job (
            [&]
            {
                analyzer.run();
                done = true;
            });
        double cancelledAt = -1.0, lastBlockAt = -1.0;
        while (!source.areAllTokensReleased())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (lastBlockAt < 0.0 && factory.getFramesRead() >= factory.getLength())
                lastBlockAt = now;
            if (cancelledAt < 0.0 && isDue (factory, lastBlockAt < 0.0 ? -1.0 : now - lastBlockAt))
            {
                cancelledAt = now;
                source.cancel();
            }
        }
        const auto released = juce::Time::getMillisecondCounterHiRes();
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        job.join();
        endedBefore = cancelledAt < 0.0;
        latency = endedBefore ? 0.0 : released - cancelledAt;
    }
    state.counters["cancel_to_release_ms"] = latency;
    state.counters["ended_before"] = endedBefore ? 1.0 : 0.0;
}

void BM_CancelTheAnalysisOfTheLongestSong (benchmark::State& state)
{
    const auto share = static_cast<double> (state.range (0)) / 100.0;
    cancelTheLongestSong (state,
                          [share] (LongSongReaderFactory& factory, double)
                          {
                              return static_cast<double> (factory.getFramesRead()) >=
                                     share * static_cast<double> (factory.getLength());
                          });
}
BENCHMARK (BM_CancelTheAnalysisOfTheLongestSong)
    ->Arg (25)
    ->Arg (50)
    ->Arg (75)
    ->Arg (99)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();

void BM_CancelTheFinishOfTheLongestSong (benchmark::State& state)
{
    const auto after = static_cast<double> (state.range (0));
    cancelTheLongestSong (state, [after] (LongSongReaderFactory&, double sinceLastBlock)
                          { return sinceLastBlock >= after; });
}
BENCHMARK (BM_CancelTheFinishOfTheLongestSong)
    ->Arg (0)
    ->Arg (250)
    ->Arg (500)
    ->Arg (1000)
    ->Arg (1500)
    ->Arg (2000)
    ->Arg (3000)
    ->Arg (4000)
    ->Arg (6000)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();

void BM_NineProcessorsOneThread (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    wavSong();
    InitialAnalyzer::AnalysisResult result;
    std::vector<double> seconds (9, 0.0);
    long long before = 0;
    const auto once = [&]
    {
        before = startMeasuring();
        result = InitialAnalyzer::AnalysisResult();
        auto reader = makeReader();
        const double rate = reader->sampleRate;
        const int channels = static_cast<int> (reader->numChannels);
        const long long length = reader->lengthInSamples;
        const ostrel::CancellationToken token;
        juce::WaitableEvent keyReady;
        {
            auto processors =
                InitialAnalyzer::makeProcessors (rate, channels, length, result, keyReady, token);
            AudioFileBlockProvider provider (std::move (reader), InitialAnalyzer::blockSize);
            AudioBlockProcessor owner (nullptr, {});
            std::unique_ptr<juce::AudioBuffer<float>> block;
            std::fill (seconds.begin(), seconds.end(), 0.0);
            while (provider.getNextBlock (block))
                for (size_t i = 0; i < processors.size(); ++i)
                {
                    const auto start = juce::Time::getMillisecondCounterHiRes();
                    processors[i]->process (*block);
                    seconds[i] += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
                }
            // On the message thread, the finish steps' tree updates run inline.
            for (size_t i = 0; i < processors.size(); ++i)
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                processors[i]->finish (owner);
                seconds[i] += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            }
        }
    };
    once(); // warm-up
    for (auto _ : state)
        once();
    reportMemory (state, before);
    reportAnalysis (state, result);
    // Seconds of each processor (blocks and finish): 1 level, 2 key, 3 beats/sections/chords (its
    // finish), 4 beat tracker, 5 bars, 6 chords, 7 spectrogram, 8 normalisation spectrum, 9 waveform.
    for (size_t i = 0; i < seconds.size(); ++i)
        state.counters["s" + std::to_string (i + 1)] = seconds[i];
}
BENCHMARK (BM_NineProcessorsOneThread)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

/** The nine processors in one parallel pass with a given number of blocks in flight (1: lock step). */
void BM_NineProcessorsInOnePass (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    wavSong();
    const int blocksInFlight = static_cast<int> (state.range (0));
    InitialAnalyzer::AnalysisResult result;
    long long before = 0;
    const auto once = [&]
    {
        before = startMeasuring();
        result = InitialAnalyzer::AnalysisResult();
        std::atomic<bool> done{false};
        std::thread job (
            [&]
            {
                auto reader = makeReader();
                const double rate = reader->sampleRate;
                const int channels = static_cast<int> (reader->numChannels);
                const long long length = reader->lengthInSamples;
                const ostrel::CancellationToken token;
                juce::WaitableEvent keyReady;
                AudioBlockProcessor pass (
                    std::make_unique<AudioFileBlockProvider> (std::move (reader), InitialAnalyzer::blockSize),
                    {}, blocksInFlight);
                for (auto& p :
                     InitialAnalyzer::makeProcessors (rate, channels, length, result, keyReady, token))
                    pass.addProcessor (std::move (p));
                pass.run (token);
                done = true;
            });
        // The finish steps' calls to the message thread are served here.
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        job.join();
    };
    once(); // warm-up
    for (auto _ : state)
        once();
    reportMemory (state, before);
    reportAnalysis (state, result);
}
BENCHMARK (BM_NineProcessorsInOnePass)
    ->Arg (1)
    ->Arg (InitialAnalyzer::blocksInFlight)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3)
    ->UseRealTime();

#if VENDRALL_HAVE_QMDSP
void BM_QmDspTempoBarsAndKey (benchmark::State& state)
{
    const auto& song = monoSong();
    const auto& x = song.samples;
    long long before = 0;
    double tempo = 0.0;
    size_t downbeats = 0;
    int key = 0;
    const auto once = [&]
    {
        before = startMeasuring();

        // Tempo and beats.
        constexpr unsigned kStep = 512, kFrame = 1024;
        DFConfig config;
        config.stepSize = kStep;
        config.frameLength = kFrame;
        config.DFType = DF_COMPLEXSD;
        config.dbRise = 3.0;
        config.adaptiveWhitening = false;
        config.whiteningRelaxCoeff = -1.0;
        config.whiteningFloor = -1.0;
        DetectionFunction df (config);
        std::vector<double> frame (kFrame), values;
        for (size_t start = 0; start + kFrame <= x.size(); start += kStep)
        {
            std::copy_n (x.data() + start, kFrame, frame.begin());
            const double v = df.processTimeDomain (frame.data());
            values.push_back (std::isfinite (v) ? v : 0.0);
        }
        std::vector<double> function (values.begin() + std::min<size_t> (2, values.size()), values.end());
        TempoTrackV2 tracker (static_cast<float> (kRate), kStep);
        std::vector<double> periods (function.size(), 0.0), tempi, positions;
        tracker.calculateBeatPeriod (function, periods, tempi);
        tracker.calculateBeats (function, periods, positions);
        tempo = tempi.empty() ? 0.0 : tempi[tempi.size() / 2];

        // Bars and downbeats over those beats.
        DownBeat downBeat (static_cast<float> (kRate), 16, kStep);
        downBeat.setBeatsPerBar (4);
        for (size_t start = 0; start + kStep <= x.size(); start += kStep)
            downBeat.pushAudioBlock (x.data() + start);
        std::vector<double> beatFrames;
        for (const double p : positions)
            beatFrames.push_back (p + 2.0);
        size_t bufferedLength = 0;
        const float* buffered = downBeat.getBufferedAudio (bufferedLength);
        std::vector<int> found;
        downBeat.findDownBeats (buffered, bufferedLength, beatFrames, found);
        downbeats = found.size();

        // Key: the key reported for most hops.
        GetKeyMode keyMode (kRate, 440.0f, 10, 10);
        const size_t block = keyMode.getBlockSize(), hop = keyMode.getHopSize();
        std::vector<double> keyFrame (block);
        std::map<int, int> votes;
        for (size_t start = 0; start + block <= x.size(); start += hop)
        {
            std::copy_n (x.data() + start, block, keyFrame.begin());
            ++votes[keyMode.process (keyFrame.data())];
        }
        key = votes.empty()
                  ? 0
                  : std::max_element (votes.begin(), votes.end(),
                                      [] (const auto& a, const auto& b) { return a.second < b.second; })
                        ->first;
    };
    once(); // warm-up
    for (auto _ : state)
        once();
    reportMemory (state, before);
    state.counters["tempo"] = tempo;
    state.counters["downbeats"] = static_cast<double> (downbeats);
    state.counters["key_number"] = key; // 1 ... 12 major from C, 13 ... 24 minor
}
BENCHMARK (BM_QmDspTempoBarsAndKey)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
#endif
} // namespace
