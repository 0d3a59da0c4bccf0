#include <Vendrall/Engine/Files/AudioFileBlockProvider.h>
#include <Vendrall/Processors/AnalysisEngineProcessors.h>
#include <Vendrall/Processors/GeneratedSongs.h>
#include <Vendrall/Processors/InitialAnalyzer.h>
#include <Vendrall/Processors/SongAnalysisTestSupport.h>

#include <dsp/batuvel/TestSongs.h>
#include <dsp/vector/testing/TestSignals.h>
#include <ui/async/JoiningThreadPool.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::songanalysistest;
namespace MT = ostrel::MusicTheory;
using Result = InitialAnalyzer::AnalysisResult;

/** A song held in memory as a WAV file; readers of it stand in for the decoded working copy. */
class MemoryReaderFactory : public AudioFormatReaderFactory
{
public:
    MemoryReaderFactory (const juce::AudioBuffer<float>& song, double sampleRate)
    {
        juce::WavAudioFormat wav;
        auto* stream = new juce::MemoryOutputStream (wavData, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream, sampleRate, static_cast<unsigned int> (std::max (1, song.getNumChannels())), 32, {}, 0));
        if (song.getNumSamples() > 0)
            writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
    }

    juce::URL getURL() const override { return juce::URL (juce::File ("/songs/test song.wav")); }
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
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::MemoryInputStream (wavData, false), true));
    }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return createPreparedReader(); }

private:
    juce::MemoryBlock wavData;
};

/** Counts its blocks and its finish call; may hold a block until released. */
struct RecordingProcessor : AudioBlockProcessor::Processor
{
    std::atomic<int>& blocks;
    std::atomic<int>& finishes;
    std::vector<int>* lengths = nullptr;
    juce::WaitableEvent* holdUntil = nullptr;
    std::atomic<bool>* holding = nullptr;

    RecordingProcessor (std::atomic<int>& b, std::atomic<int>& f) : blocks (b), finishes (f) {}
    void process (const juce::AudioBuffer<float>& block) override
    {
        if (lengths != nullptr)
            lengths->push_back (block.getNumSamples());
        ++blocks;
        if (holdUntil != nullptr)
        {
            *holding = true;
            holdUntil->wait (-1);
        }
    }
    void finish (AudioBlockProcessor&) override { ++finishes; }
};

class InitialAnalyzerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
            "language: English\n"
            "\"errorCouldNotOpenFile\" = \"Could not open file\"\n"
            "\"errorCouldNotCompleteOperation\" = \"Could not complete the operation.\"\n",
            false));
    }
    void TearDown() override { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    /** Runs the analyzer as a pool job; this (the message) thread serves its calls until the job ends. */
    void runJob (InitialAnalyzer& analyzer)
    {
        std::atomic<bool> done{false};
        pool.addJob (
            [&]
            {
                analyzer.run();
                done = true;
            });
        EXPECT_TRUE (dispatchUntil ([&] { return done.load(); }));
        pool.removeAllJobs (false, -1);
    }

    static juce::AudioBuffer<float> silence (int channels, int length)
    {
        juce::AudioBuffer<float> song (channels, length);
        song.clear();
        return song;
    }

    /** Analyses a generated 4/4 song and expects its tempo, 8 pulses per bar, each shown beat (every
        other pulse from the downbeat) within 35 ms of a quarter note and each downbeat of a bar line. */
    void expectFourFourAtItsTempoOnItsBars (const generatedsongs::SongSpec& spec)
    {
        const auto generated = generatedsongs::render (spec);
        juce::AudioBuffer<float> song (2, static_cast<int> (generated.left.size()));
        song.copyFrom (0, 0, generated.left.data(), song.getNumSamples());
        song.copyFrom (1, 0, generated.right.data(), song.getNumSamples());

        delivered.clear();
        MemoryReaderFactory factory (song, spec.sampleRate);
        InitialAnalyzer analyzer (factory, source.createToken(), collect);
        runJob (analyzer);
        ASSERT_EQ (delivered.size(), 1u) << spec.name;
        const auto& a = delivered[0].analysis;
        EXPECT_NEAR (a.tempo, spec.tempo, 1.0) << spec.name;
        ASSERT_EQ (a.numEighthNotesPerBar, 8) << spec.name;

        auto near = [] (double time, const std::vector<double>& truth)
        {
            for (const double t : truth)
                if (std::abs (t - time) <= 0.035)
                    return true;
            return false;
        };
        int beats = 0, onQuarters = 0, downbeats = 0, onBarLines = 0;
        for (const auto& [time, index] : a.beats)
        {
            if (time < generated.beats.front() - 0.035 || time > generated.beats.back() + 0.035)
                continue;
            if (index % 2 == 0)
            {
                ++beats;
                onQuarters += near (time, generated.beats) ? 1 : 0;
            }
            if (index == 0)
            {
                ++downbeats;
                onBarLines += near (time, generated.downbeats) ? 1 : 0;
            }
        }
        EXPECT_GE (beats, static_cast<int> (generated.beats.size()) - 4) << spec.name;
        EXPECT_EQ (onQuarters, beats) << spec.name;
        EXPECT_EQ (onBarLines, downbeats) << spec.name;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ostrel::JoiningThreadPool pool{2};
    ostrel::CancellationTokenSource source;
    std::vector<Result> delivered;
    InitialAnalyzer::ResultCallback collect = [this] (Result r) { delivered.push_back (std::move (r)); };
};

TEST_F (InitialAnalyzerTest, SongWithoutSamplesGivesTheOpenErrorAndBuildsNothing)
{
    MemoryReaderFactory factory (silence (2, 0), 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    int builds = 0;
    analyzer.setProcessorFactory (
        [&builds] (double, int, long long, Result&, juce::WaitableEvent&, const ostrel::CancellationToken&)
        {
            ++builds;
            return std::vector<std::unique_ptr<AudioBlockProcessor::Processor>>();
        });
    runJob (analyzer);

    EXPECT_EQ (builds, 0);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered[0].errorMessage, "Could not open file: '" + factory.getURL().toString (false) + "'");
    EXPECT_TRUE (delivered[0].analysis.beats.empty());
    EXPECT_EQ (delivered[0].initialKey.getTonic(), MT::PitchClass::none);
    EXPECT_EQ (delivered[0].intermediateResults.getType().toString(), "intermediateResults");
    source.waitForAllTokens(); // the job released its token
}

TEST_F (InitialAnalyzerTest, SongShorterThanOneBlockIsOneBlockAndEveryFinish)
{
    MemoryReaderFactory factory (silence (2, 500), 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    std::atomic<int> blocks{0}, finishes{0};
    std::vector<int> lengths;
    analyzer.setProcessorFactory (
        [&] (double rate, int channels, long long length, Result&, juce::WaitableEvent&,
             const ostrel::CancellationToken&)
        {
            EXPECT_EQ (rate, 44100.0);
            EXPECT_EQ (channels, 2);
            EXPECT_EQ (length, 500);
            std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
            for (int i = 0; i < 3; ++i)
                processors.push_back (std::make_unique<RecordingProcessor> (blocks, finishes));
            static_cast<RecordingProcessor&> (*processors[0]).lengths = &lengths;
            return processors;
        });
    runJob (analyzer);

    EXPECT_EQ (lengths, std::vector<int>{500});
    EXPECT_EQ (blocks.load(), 3);
    EXPECT_EQ (finishes.load(), 3);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_TRUE (delivered[0].errorMessage.isEmpty());
}

TEST_F (InitialAnalyzerTest, AllNineProcessorsOnAShortSongDeliverOneResult)
{
    // Half a second of a quiet A: too little for beats, enough for every processor to finish.
    juce::AudioBuffer<float> song (1, 22050);
    for (int i = 0; i < song.getNumSamples(); ++i)
        song.setSample (0, i,
                        0.3f * static_cast<float> (ostftest::Tone().hz (440.0).rate (44100.0).valueAt (i)));
    MemoryReaderFactory factory (song, 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    runJob (analyzer);

    ASSERT_EQ (delivered.size(), 1u);
    const auto& r = delivered[0];
    ASSERT_TRUE (r.errorMessage.isEmpty()) << r.errorMessage;
    EXPECT_NEAR (r.rmsLevel, 0.3 / std::sqrt (2.0), 0.01);
    EXPECT_NE (r.waveform, nullptr);
    EXPECT_FALSE (r.spectrogram.empty());
    EXPECT_NE (r.normalizationSpectrum, nullptr);
    EXPECT_TRUE (r.intermediateResults.getChildWithName ("ClavoraProcessor").isValid());
    EXPECT_TRUE (r.intermediateResults.getChildWithName ("BeatsPartsAndChordsProcessor").isValid());
}

TEST_F (InitialAnalyzerTest, AFailingProcessorGivesTheErrorResultNotAnEmptyAnalysis)
{
    struct Failing : AudioBlockProcessor::Processor
    {
        void process (const juce::AudioBuffer<float>&) override
        {
            throw std::runtime_error ("engine status");
        }
    };
    MemoryReaderFactory factory (silence (1, 5000), 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    analyzer.setProcessorFactory (
        [] (double, int, long long, Result& result, juce::WaitableEvent&, const ostrel::CancellationToken&)
        {
            result.rmsLevel = 0.5; // as far as a processor got before the failure
            std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
            processors.push_back (std::make_unique<Failing>());
            return processors;
        });
    runJob (analyzer);

    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered[0].errorMessage, "Could not complete the operation.");
    EXPECT_EQ (delivered[0].rmsLevel, 0.0);

    // An exception while building the pass ends the same way.
    delivered.clear();
    InitialAnalyzer throwing (factory, source.createToken(), collect);
    throwing.setProcessorFactory (
        [] (double, int, long long, Result&, juce::WaitableEvent&,
            const ostrel::CancellationToken&) -> std::vector<std::unique_ptr<AudioBlockProcessor::Processor>>
        { throw std::runtime_error ("no engine"); });
    runJob (throwing);
    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered[0].errorMessage, "Could not complete the operation.");
}

TEST_F (InitialAnalyzerTest, CancelDuringThePassDeliversNothingAndReleasesTheToken)
{
    MemoryReaderFactory factory (silence (1, 50000), 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    std::atomic<int> blocks{0}, finishes{0};
    std::atomic<bool> holding{false};
    juce::WaitableEvent release;
    analyzer.setProcessorFactory (
        [&] (double, int, long long, Result&, juce::WaitableEvent&, const ostrel::CancellationToken&)
        {
            auto p = std::make_unique<RecordingProcessor> (blocks, finishes);
            p->holdUntil = &release;
            p->holding = &holding;
            std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
            processors.push_back (std::move (p));
            return processors;
        });

    std::atomic<bool> done{false};
    pool.addJob (
        [&]
        {
            analyzer.run();
            done = true;
        });
    while (!holding)
        juce::Thread::sleep (1);
    source.cancel();
    release.signal();
    source.waitForAllTokens();
    EXPECT_TRUE (dispatchUntil ([&] { return done.load(); }));
    pool.removeAllJobs (false, -1);

    EXPECT_TRUE (delivered.empty());
    EXPECT_EQ (finishes.load(), 0);
    EXPECT_LT (blocks.load(), 49);
}

TEST_F (InitialAnalyzerTest, AThrowingCallbackStillEndsTheJob)
{
    MemoryReaderFactory factory (silence (1, 0), 44100.0);
    int calls = 0;
    InitialAnalyzer::start (pool, factory, source.createToken(),
                            [&calls] (Result)
                            {
                                ++calls;
                                throw std::runtime_error ("callback");
                            });
    EXPECT_TRUE (dispatchUntil ([&] { return calls == 1 && pool.getNumJobs() == 0; }));
    source.waitForAllTokens();

    // No job at all without a callback.
    InitialAnalyzer::start (pool, factory, source.createToken(), {});
    EXPECT_EQ (pool.getNumJobs(), 0);
}

TEST_F (InitialAnalyzerTest, CancelFromTheMessageThreadWhileAFinishStepWaitsThere)
{
    MemoryReaderFactory factory (silence (1, 8000), 44100.0);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    EventLog log;
    auto engines = std::make_shared<FakeEngines> (log);
    std::atomic<bool> inKeyFinish{false};
    analyzer.setProcessorFactory (
        [&] (double, int, long long, Result& result, juce::WaitableEvent& keyReady,
             const ostrel::CancellationToken& token)
        {
            auto* keyEngine = engines->makeKeyEngine();
            keyEngine->enteredFinish = &inKeyFinish;
            std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
            processors.push_back (std::make_unique<Processors::Clavora> (keyEngine, result.tuningFrequency,
                                                                         result.initialKey, keyReady,
                                                                         result.intermediateResults, token));
            processors.push_back (std::make_unique<Processors::BeatsSectionsAndChords> (
                engines->state, result.analysis, keyReady, result.intermediateResults, result.tuningFrequency,
                result.initialKey, token));
            for (auto& p : engines->state->splitIntoProcessors())
                processors.push_back (std::move (p));
            return processors;
        });

    std::atomic<bool> done{false};
    pool.addJob (
        [&]
        {
            analyzer.run();
            done = true;
        });

    // The key processor's finish now waits for this thread, which instead cancels and waits for the job.
    while (!inKeyFinish)
        juce::Thread::sleep (1);
    juce::Thread::sleep (30);
    source.cancel();
    source.waitForAllTokens();

    EXPECT_TRUE (dispatchUntil ([&] { return done.load(); }));
    pool.removeAllJobs (false, -1);
    EXPECT_TRUE (delivered.empty());
}

//==============================================================================
TEST_F (InitialAnalyzerTest, GeneratedSongGivesItsKeyTempoBeatsAndBothStoredTrees)
{
    ostBatuvelTest::SongSpec spec;
    spec.tempo = 120.0;
    spec.bars = 16;
    spec.chords = true; // C, Am, F, G, one per bar
    spec.beatKickLevel = 0.3;
    const auto generated = ostBatuvelTest::makeSong (spec);
    juce::AudioBuffer<float> song (2, static_cast<int> (generated.samples.size()));
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, generated.samples.data(), song.getNumSamples());

    MemoryReaderFactory factory (song, spec.sampleRate);
    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    runJob (analyzer);

    ASSERT_EQ (delivered.size(), 1u);
    const auto& r = delivered[0];
    ASSERT_TRUE (r.errorMessage.isEmpty()) << r.errorMessage;

    EXPECT_EQ (r.initialKey.getTonic().getName(), "C");
    EXPECT_TRUE (r.initialKey.getType() == MT::KeyType::major);
    EXPECT_EQ (
        r.intermediateResults.getChildWithName ("ClavoraProcessor").getProperty ("initialKey").toString(),
        "C|maj");
    EXPECT_NEAR (r.tuningFrequency.getHz(), 440.0, 3.0);

    EXPECT_NEAR (r.analysis.tempo, spec.tempo, 2.0);
    EXPECT_EQ (r.analysis.numEighthNotesPerBar, 8);
    // Every beat the tracker calls a quarter note (even index) lies on a click, within 35 ms.
    int onClicks = 0, quarters = 0;
    for (const auto& [time, index] : r.analysis.beats)
    {
        if (index % 2 != 0 || time < generated.beatTimes.front() - 0.035 ||
            time > generated.beatTimes.back() + 0.035)
            continue;
        ++quarters;
        for (double click : generated.beatTimes)
            if (std::abs (click - time) <= 0.035)
            {
                ++onClicks;
                break;
            }
    }
    EXPECT_GE (quarters, static_cast<int> (generated.beatTimes.size()) - 4);
    EXPECT_EQ (onClicks, quarters);
    EXPECT_FALSE (r.analysis.chords.empty());
    EXPECT_FALSE (r.analysis.sections.empty());

    const auto stored = r.intermediateResults.getChildWithName ("BeatsPartsAndChordsProcessor");
    ASSERT_TRUE (stored.isValid());
    for (const char* key :
         {"sampleRate", "numChannels", "fileSizeInSamples", "batuvelResult", "initialBatuvelResult",
          "batuvelPreAnalysisResult", "stavixDataChunk", "harvikDataChunk", "tuningFrequency"})
        EXPECT_TRUE (stored.hasProperty (key)) << key;
    EXPECT_EQ (static_cast<juce::int64> (stored.getProperty ("fileSizeInSamples")), song.getNumSamples());

    EXPECT_GT (r.rmsLevel, 0.0);
    EXPECT_NE (r.waveform, nullptr);
    EXPECT_FALSE (r.spectrogram.empty());
    EXPECT_NE (r.normalizationSpectrum, nullptr);
}

/**
    4/4 songs whose off-beat eighths carry the accents (open hi-hats on every "and"; with them the
    bass, or each bar's chord coming in on the last "and" of the bar before): the shown beats, every
    other pulse from the downbeat, stay on the quarter notes and the downbeats on the bar lines. Long
    enough for the bar engine to choose the downbeat; with the pushed chords it once chose the "and",
    an odd number of pulses from the tracker's downbeat, and every beat of the song moved there.
*/
TEST_F (InitialAnalyzerTest, AccentedOffBeatsKeepTheBeatsOnTheQuarterNotes)
{
    generatedsongs::SongSpec bass;
    bass.name = "bass";
    bass.tempo = 112.0;
    bass.offbeatHats = true;
    bass.offbeatBass = true;
    bass.tonic = 7;
    bass.verse = {{7, false}, {4, true}, {0, false}, {2, false}};
    bass.bars = 48;
    generatedsongs::SongSpec pushed;
    pushed.name = "pushed chords";
    pushed.tempo = 104.0;
    pushed.offbeatHats = true;
    pushed.pushedChords = true;
    pushed.tuningCents = 20.0;
    pushed.verse = {{0, false}, {9, true}, {5, false}, {7, false}};
    pushed.chorus = {{5, false}, {0, false}, {7, false, true}, {9, true}};
    pushed.bars = 69;
    pushed.seed = 9;
    for (const auto& spec : {bass, pushed})
        expectFourFourAtItsTempoOnItsBars (spec);
}

/**
    A 4/4 song whose chords come in on the last "and" of the bar before, so that the tracker's own
    downbeat and beats fall on the "and", over a bass on every eighth note (as loud on the "and" as
    on the beat) and quiet drums on the quarter notes. The pulses on the quarter notes carry more
    onset strength than the tracker's; the bar engine, which moved the beats by whole beats only
    unless the low band said otherwise, kept every beat on the "and".
*/
TEST_F (InitialAnalyzerTest, OnsetStrengthMovesBeatsOffTheTrackersOffBeats)
{
    generatedsongs::SongSpec spec;
    spec.name = "pushed chords, eighth-note bass";
    spec.tempo = 100.0;
    spec.pushedChords = true;
    spec.eighthBass = true;
    spec.drumLevel = 0.5;
    spec.verse = {{0, false}, {9, true}, {5, false}, {7, false}};
    spec.chorus = {{5, false}, {0, false}, {7, false, true}, {9, true}};
    spec.bars = 75;
    spec.seed = 24;
    expectFourFourAtItsTempoOnItsBars (spec);
}

/**
    Plain 4/4 songs whose eighth-note arpeggio is as strong as the drums, without hats: the bar
    comb between one and two bars is then nearly flat, and the teeth of three beats once won on a
    thousandth, reading the 124 bpm song at 93 with beats 1.5 times as dense as its quarter notes.
    They are read in 4/4 at their tempo, the downbeats on the bar lines.
*/
TEST_F (InitialAnalyzerTest, FlatBarCombsReadPlainSongsInFourFour)
{
    generatedsongs::SongSpec d124;
    d124.name = "124 D";
    d124.tempo = 124.0;
    d124.tonic = 2;
    d124.verse = {{2, false}, {7, false}, {11, true}, {9, false},
                  {2, false}, {7, false}, {9, false}, {2, false}};
    d124.sectionBars = 1 << 20;
    d124.hats = false;
    d124.arpeggioAcrossBars = true;
    d124.arpeggioVelocity = 0.9;
    d124.padVelocity = 0.55;
    d124.bassLength = 0.8;
    d124.bars = 93;
    generatedsongs::SongSpec g112;
    g112.name = "112 G";
    g112.tempo = 112.0;
    g112.tonic = 7;
    g112.verse = {{7, false}, {4, true}, {0, false}, {2, false}};
    g112.chorus = {{0, false}, {7, false}, {2, false, true}, {4, true}};
    g112.hats = false;
    g112.arpeggioAcrossBars = true;
    g112.arpeggioVelocity = 0.9;
    g112.padVelocity = 0.55;
    g112.bars = 84;
    g112.seed = 19;
    for (const auto& spec : {d124, g112})
        expectFourFourAtItsTempoOnItsBars (spec);
}

/**
    A plain 4/4 song at 140 with a loud eighth-note arpeggio across the bar lines and no hats: its
    similarity at two bars stands about as high as at one, and the bar was found at two bars, the song
    read at 70 with every other downbeat missing. It is read in 4/4 at its tempo on its bars.
*/
TEST_F (InitialAnalyzerTest, FlatBarCombsKeepTheBarAtOneBar)
{
    generatedsongs::SongSpec spec;
    spec.name = "140 F#m";
    spec.tempo = 140.0;
    spec.tonic = 6;
    spec.minorKey = true;
    spec.verse = {{6, true}, {2, false}, {9, false}, {1, false, true}};
    spec.chorus = {{11, true, true}, {6, true}, {4, false}, {1, false}};
    spec.hats = false;
    spec.arpeggioAcrossBars = true;
    spec.arpeggioVelocity = 0.9;
    spec.padVelocity = 0.55;
    spec.bassLength = 0.8;
    spec.bars = 87;
    spec.seed = 22;
    expectFourFourAtItsTempoOnItsBars (spec);
}

/**
    The analyzer lets its workers run up to a ring of blocks apart; every result, down to the engines'
    stored states, must be what the same nine processors give in lock step (one block in flight).
*/
TEST_F (InitialAnalyzerTest, ReadingAheadGivesTheSameResultsAsLockStep)
{
    ASSERT_GT (InitialAnalyzer::blocksInFlight, 1);
    ostBatuvelTest::SongSpec spec;
    spec.tempo = 100.0;
    spec.bars = 8;
    spec.chords = true;
    spec.beatKickLevel = 0.3;
    const auto generated = ostBatuvelTest::makeSong (spec);
    juce::AudioBuffer<float> song (2, static_cast<int> (generated.samples.size()));
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, generated.samples.data(), song.getNumSamples());
    song.applyGain (1, 0, song.getNumSamples(), 0.5f); // the channels differ
    MemoryReaderFactory factory (song, spec.sampleRate);

    InitialAnalyzer analyzer (factory, source.createToken(), collect);
    runJob (analyzer);
    ASSERT_EQ (delivered.size(), 1u);
    const auto& ahead = delivered[0];
    ASSERT_TRUE (ahead.errorMessage.isEmpty()) << ahead.errorMessage;

    Result lockStep;
    std::atomic<bool> done{false};
    bool completed = false;
    pool.addJob (
        [&]
        {
            auto reader = factory.createPreparedReader();
            const double rate = reader->sampleRate;
            const int channels = static_cast<int> (reader->numChannels);
            const long long length = reader->lengthInSamples;
            const ostrel::CancellationToken token;
            juce::WaitableEvent keyReady;
            AudioBlockProcessor pass (
                std::make_unique<AudioFileBlockProvider> (std::move (reader), InitialAnalyzer::blockSize), {},
                1);
            for (auto& p :
                 InitialAnalyzer::makeProcessors (rate, channels, length, lockStep, keyReady, token))
                pass.addProcessor (std::move (p));
            completed = pass.run (token);
            done = true;
        });
    ASSERT_TRUE (dispatchUntil ([&] { return done.load(); }));
    pool.removeAllJobs (false, -1);
    ASSERT_TRUE (completed);

    ASSERT_FALSE (lockStep.analysis.beats.empty());
    ASSERT_FALSE (lockStep.analysis.chords.empty());
    EXPECT_TRUE (ahead.intermediateResults.isEquivalentTo (lockStep.intermediateResults))
        << "engine states, key and tuning";
    EXPECT_EQ (ahead.analysis.tempo, lockStep.analysis.tempo);
    EXPECT_EQ (ahead.analysis.numEighthNotesPerBar, lockStep.analysis.numEighthNotesPerBar);
    EXPECT_TRUE (ahead.analysis.beats == lockStep.analysis.beats);
    EXPECT_TRUE (ahead.analysis.sections == lockStep.analysis.sections);
    EXPECT_TRUE (ahead.analysis.chords == lockStep.analysis.chords);
    EXPECT_EQ (ahead.tuningFrequency.getHz(), lockStep.tuningFrequency.getHz());
    EXPECT_EQ (ahead.rmsLevel, lockStep.rmsLevel);
    EXPECT_EQ (ahead.waveformGain, lockStep.waveformGain);

    ASSERT_EQ (ahead.spectrogram.size(), lockStep.spectrogram.size());
    int differentPeaks = 0;
    for (size_t i = 0; i < ahead.spectrogram.size(); ++i)
    {
        const auto &a = ahead.spectrogram[i], &b = lockStep.spectrogram[i];
        if (a.getTime() != b.getTime() || a.getNumPeaks() != b.getNumPeaks())
        {
            ++differentPeaks;
            continue;
        }
        for (int k = 0; k < a.getNumPeaks(); ++k)
            if (a.getFrequencies()[k] != b.getFrequencies()[k] ||
                a.getMagnitudes()[k] != b.getMagnitudes()[k])
                ++differentPeaks;
    }
    EXPECT_EQ (differentPeaks, 0);
}

} // namespace

/**
    One-drop songs at 75: the kick and the snare together on beat 3 alone, the chords changing on 1,
    the bass leaving beat 1 (or on 1 and 3). The low band stands highest on beat 3, and the bar
    engine once moved every downbeat there; the chords and the rest of the band keep it on 1.
*/
TEST_F (InitialAnalyzerTest, OneDropKeepsTheDownbeatOnTheChordChange)
{
    generatedsongs::SongSpec spec;
    spec.tempo = 75.0;
    spec.oneDrop = true;
    spec.tonic = 9;
    spec.minorKey = true;
    spec.verse = {{9, true}, {5, false}, {0, false}, {4, false, true}};
    spec.chorus = {{2, true, true}, {9, true}, {7, false}, {4, false}};
    spec.bars = 56;
    const std::pair<const char*, std::vector<int>> basses[] = {{"one-drop, bass off beat 1", {2, 4, 6}},
                                                               {"one-drop, bass on 1 and 3", {0, 4}}};
    for (const auto& [name, pulses] : basses)
    {
        spec.name = name;
        spec.bassPulses = pulses;
        expectFourFourAtItsTempoOnItsBars (spec);
    }
}

/**
    One-drops as they are played: the kick and a rim shot together on beat 3, a chop of the chord on
    beats 2 and 4, eighth hats, the bass leaving beat 1 (root, fifth, root on 2, 3 and 4), the chords
    changing on 1, at 68, 75 and 88. The chops give beat 3's upper band no more than about 1.2 to 1.7
    times the onsets of the beats beside it, so the bar engine took the kick on 3 for the bar line and
    put every downbeat two beats late; the chord changes and the backbeat of the chops keep it on 1.
*/
TEST_F (InitialAnalyzerTest, OneDropWithChopsOnTwoAndFourHasItsDownbeatsOnOne)
{
    generatedsongs::SongSpec spec;
    spec.oneDrop = true;
    spec.rimShot = true;
    spec.chops = true;
    spec.arpeggio = false;
    spec.bassPulses = {2, 4, 6};
    spec.bassFifths = {4};
    spec.minorKey = true;
    spec.bars = 48;
    const struct
    {
        double tempo;
        int tonic;
    } songs[] = {{68.0, 7}, {75.0, 9}, {88.0, 4}};
    for (const auto& song : songs)
    {
        spec.name = "one-drop with chops at " + std::to_string (static_cast<int> (song.tempo));
        spec.tempo = song.tempo;
        spec.tonic = song.tonic;
        const int t = song.tonic;
        spec.verse = {{t, true}, {(t + 8) % 12, false}, {(t + 3) % 12, false}, {(t + 7) % 12, false, true}};
        spec.chorus = {{(t + 5) % 12, true, true}, {t, true}, {(t + 10) % 12, false}, {(t + 7) % 12, false}};
        expectFourFourAtItsTempoOnItsBars (spec);
    }
}

/**
    4/4 songs whose low band and upper band sit on different eighths, without kick or snare: a bass
    line on the "and" under hats on the quarter notes, and a bass line on the quarter notes under
    hats on the "and". The beats stay on the quarter notes: the bar engine once moved them onto the
    "and" because the low band was louder there.
*/
TEST_F (InitialAnalyzerTest, LowBandAloneDoesNotMoveTheBeatsOffTheQuarterNotes)
{
    generatedsongs::SongSpec offBass;
    offBass.name = "bass on the and";
    offBass.tempo = 100.0;
    offBass.kickAndSnare = false;
    offBass.offbeatBass = true;
    offBass.hatsOnTheBeatOnly = true;
    offBass.tonic = 10;
    offBass.verse = {{10, false}, {7, true}, {3, false}, {5, false}};
    offBass.chorus = {{3, false}, {10, false}, {5, false, true}, {7, true}};
    offBass.bars = 70;
    generatedsongs::SongSpec offHats = offBass;
    offHats.name = "hats on the and";
    offHats.offbeatBass = false;
    offHats.hatsOnTheBeatOnly = false;
    offHats.hatsOnTheAndOnly = true;
    offHats.seed = 7;
    for (const auto& spec : {offBass, offHats})
        expectFourFourAtItsTempoOnItsBars (spec);
}
