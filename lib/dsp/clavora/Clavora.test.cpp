#include <dsp/clavora/Clavora.h>
#include <dsp/harvik/HarmonyTestSongs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace HarmonyTestSongs;

namespace
{
struct EngineDeleter
{
    void operator() (ClavoraIf* e) const { ClavoraIf::destroyInstance (e); }
};
using EnginePtr = std::unique_ptr<ClavoraIf, EngineDeleter>;

EnginePtr makeEngine (float sampleRate, int numChannels)
{
    ClavoraIf* engine = nullptr;
    EXPECT_EQ (ClavoraIf::createInstance (engine, sampleRate, numChannels), 0);
    return EnginePtr (engine);
}

void feed (ClavoraIf& engine, const std::vector<float>& signal, int numChannels)
{
    std::vector<const float*> channels (static_cast<size_t> (numChannels));
    const int block = engine.getBlockSize();
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (block))
    {
        const int n = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (block)));
        for (auto& c : channels)
            c = signal.data() + start;
        ASSERT_EQ (engine.process (channels.data(), n), 0);
    }
}

// I-IV-V-I in C major and i-iv-V-i in A minor, in two voicings each.
std::vector<ChordEvent> cadence (int tonic, bool minor)
{
    return {triad (tonic, minor, 1.0), triad (tonic + 5, minor, 1.0), triad (tonic + 7, false, 1.0),
            triad (tonic, minor, 1.0), triad (tonic + 5, minor, 1.0), triad (tonic + 7, false, 1.0),
            triad (tonic, minor, 2.0)};
}
} // namespace

TEST (Clavora, FactoryStatusCodes)
{
    struct Case
    {
        float rate;
        int channels;
        int status;
    };
    for (const Case& c : {Case{44100.0f, 0, 2}, Case{0.0f, 2, 2}, Case{-1.0f, 1, 2}, Case{44100.0f, 2, 0}})
    {
        ClavoraIf* sentinel = reinterpret_cast<ClavoraIf*> (0x10);
        ClavoraIf* engine = c.status == 0 ? nullptr : sentinel;
        EXPECT_EQ (ClavoraIf::createInstance (engine, c.rate, c.channels), c.status);
        if (c.status != 0)
            EXPECT_EQ (engine, sentinel); // untouched on failure
        else
            ClavoraIf::destroyInstance (engine);
        EXPECT_TRUE (c.status != 0 || engine == nullptr);
    }
    ClavoraIf* none = nullptr;
    ClavoraIf::destroyInstance (none);
    EXPECT_EQ (none, nullptr);
    EXPECT_STREQ (ClavoraIf::getVersion(), "3.1.0+614d3b6");
}

TEST (Clavora, BlockLimits)
{
    auto engine = makeEngine (44100.0f, 2);
    EXPECT_EQ (engine->getBlockSize(), 16384);
    std::vector<float> block (16385, 0.0f);
    const float* channels[] = {block.data(), block.data()};
    EXPECT_EQ (engine->process (channels, 16384), 0);
    EXPECT_EQ (engine->process (channels, 0), 0);
    EXPECT_EQ (engine->process (channels, 16385), 2);
    EXPECT_EQ (engine->process (channels, -1), 2);
}

TEST (Clavora, NothingOrSilenceRanksTheMinorKeysFirst)
{
    for (const double seconds : {0.0, 3.0, 0.1})
    {
        auto engine = makeEngine (44100.0f, 1);
        // Silence, or a tone too short for one frame (under 2048 samples at 11025 Hz).
        const auto signal = seconds == 0.1
                                ? render ({triad (60, false, seconds)}, 44100.0)
                                : std::vector<float> (static_cast<size_t> (seconds * 44100.0), 0.0f);
        feed (*engine, signal, 1);
        ClavoraResultIf result;
        engine->getResult (result, 1);
        EXPECT_NEAR (result.getTuningFrequency(), 440.0f, 0.01f);
        const auto candidates = result.getKeyCandidates();
        ASSERT_EQ (candidates.size(), 24u);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_NEAR (candidates[i]->getScore(), i < 12 ? 1.0f / 12.0f : 0.0f, 1e-5f) << seconds << " s";
        EXPECT_TRUE (result.getBestKey()->getKeyIndex().isMinor());
        EXPECT_EQ (static_cast<const ostClavora::Clavora&> (*engine).getAnalysis().getNumAnalysedFrames(), 0);
    }
}

TEST (Clavora, DetectsGeneratedCadences)
{
    struct Case
    {
        int tonic; // MIDI
        bool minor;
        const char* key;
        double cents;
    };
    for (const Case& c : {Case{60, false, "C:maj", 0.0}, Case{57, true, "A:min", 0.0},
                          Case{62, false, "D:maj", 15.0}, Case{64, true, "E:min", -10.0}})
    {
        Voice voice;
        voice.centsSharp = c.cents;
        const auto signal = render (cadence (c.tonic, c.minor), 44100.0, voice);
        auto engine = makeEngine (44100.0f, 1);
        feed (*engine, signal, 1);
        ClavoraResultIf result;
        engine->getResult (result, 1);
        EXPECT_EQ (result.getBestKey()->toString(), c.key);
        const double expectedTuning = 440.0 * std::pow (2.0, c.cents / 1200.0);
        // Within 6 cents: with only a dozen distinct notes, where each one falls between the bins
        // of the third-of-a-semitone grid pulls the phase estimate by a few cents either way.
        EXPECT_NEAR (result.getTuningFrequency(), expectedTuning, expectedTuning * 0.0035) << c.key;

        float sum = 0.0f;
        for (const auto& candidate : result.getKeyCandidates())
            sum += candidate->getScore();
        EXPECT_NEAR (sum, 1.0f, 1e-5f);

        // Asking again without more input gives the same answer.
        ClavoraResultIf again;
        engine->getResult (again, 1);
        EXPECT_EQ (again.getTuningFrequency(), result.getTuningFrequency());
        EXPECT_EQ (again.getBestKey()->getScore(), result.getBestKey()->getScore());
    }
}

// Minor keys whose chords sound only in short chops on beats 2 and 4 over a bass holding each
// chord's root: the bass's fifth partial sounds every root's major third, the parallel major key's
// thirds, in every frame, while the chops' minor thirds sound a quarter of the time. (In A and B
// minor, the bass a third higher, this signal still reads as the major key.)
TEST (Clavora, AThinChordPartOverTheBassKeepsItsMinorKey)
{
    struct Case
    {
        int tonic; // MIDI
        const char* key;
    };
    for (const Case& c : {Case{67, "G:min"}, Case{62, "D:min"}, Case{64, "E:min"}, Case{60, "C:min"}})
    {
        std::vector<ChordEvent> chords;
        for (int round = 0; round < 3; ++round)
            for (const int degree : {0, 5, 7, 0})
                chords.push_back (triad (c.tonic + degree, true, 3.2));
        Voice voice;
        voice.numPartials = 8; // a bass with the partials of a real one
        const auto signal = render (chopsOverBass (chords, 3.2, 0.2), 44100.0, voice);
        auto engine = makeEngine (44100.0f, 1);
        feed (*engine, signal, 1);
        ClavoraResultIf result;
        engine->getResult (result, 1);
        EXPECT_EQ (result.getBestKey()->toString(), c.key);
    }
}

TEST (Clavora, ChannelsAreAveraged)
{
    const auto signal = render (cadence (60, false), 22050.0);
    auto stereo = makeEngine (22050.0f, 2);
    auto mono = makeEngine (22050.0f, 1);
    feed (*stereo, signal, 2);
    feed (*mono, signal, 1);
    ClavoraResultIf a, b;
    stereo->getResult (a, 1);
    mono->getResult (b, 1);
    EXPECT_EQ (a.getTuningFrequency(), b.getTuningFrequency());
    const auto ca = a.getKeyCandidates();
    const auto cb = b.getKeyCandidates();
    for (size_t i = 0; i < ca.size(); ++i)
    {
        EXPECT_EQ (ca[i]->toString(), cb[i]->toString());
        EXPECT_FLOAT_EQ (ca[i]->getScore(), cb[i]->getScore());
    }
}

TEST (Clavora, NonFiniteInputIsSkipped)
{
    auto signal = render (cadence (57, true), 44100.0);
    for (size_t i = 88200; i < 88300; ++i)
        signal[i] = std::numeric_limits<float>::quiet_NaN();
    auto engine = makeEngine (44100.0f, 1);
    feed (*engine, signal, 1);
    ClavoraResultIf result;
    engine->getResult (result, 1);
    EXPECT_TRUE (std::isfinite (result.getTuningFrequency()));
    EXPECT_EQ (result.getBestKey()->toString(), "A:min");
}

TEST (Clavora, ResetForgetsTheSong)
{
    auto engine = makeEngine (44100.0f, 1);
    feed (*engine, render (cadence (60, false), 44100.0), 1);
    engine->reset();
    feed (*engine, render (cadence (57, true), 44100.0), 1);
    ClavoraResultIf result;
    engine->getResult (result, 1);
    EXPECT_EQ (result.getBestKey()->toString(), "A:min");
}

TEST (ClavoraResult, EmptyCopiedAndReassigned)
{
    const ClavoraResultIf empty;
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_EQ (empty.getTuningFrequency(), 440.0f);
    EXPECT_EQ (empty.getBestKey(), nullptr);
    EXPECT_TRUE (empty.getKeyCandidates().empty());

    auto engine = makeEngine (44100.0f, 1);
    feed (*engine, render (cadence (60, false), 44100.0), 1);
    ClavoraResultIf result;
    engine->getResult (result, 1);
    // A result filled again releases what it held (the leak checker of the sanitizer build
    // would report it otherwise).
    engine->getResult (result, 0);
    ClavoraResultIf copy (result);
    EXPECT_EQ (copy.getBestKey()->toString(), result.getBestKey()->toString());
    ClavoraResultIf assigned;
    engine->getResult (assigned, 1);
    assigned = empty;
    EXPECT_TRUE (assigned.isEmpty());
    assigned = result;
    EXPECT_EQ (assigned.getKeyCandidates().size(), 24u);
    EXPECT_EQ (assigned.getTuningFrequency(), result.getTuningFrequency());
}

namespace
{
// A cadence with a silence, a damaged stretch and a sharp voice: silent and non-finite frames
// fall inside batches, and the song ends in a part-filled batch.
std::vector<float> threadTestSong()
{
    Voice voice;
    voice.centsSharp = 9.0;
    auto events = cadence (62, false);
    events.insert (events.begin() + 2, silence (0.7));
    auto signal = render (events, 44100.0, voice);
    for (size_t i = 130000; i < 130050; ++i)
        signal[i] = std::numeric_limits<float>::infinity();
    return signal;
}

void feedMono (ostClavora::KeyAnalysis& analysis, const std::vector<float>& signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
        analysis.process (
            signal.data() + start,
            static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize))));
}

std::vector<std::pair<std::string, float>> ranking (ClavoraIf& engine, int selector)
{
    ClavoraResultIf result;
    engine.getResult (result, selector);
    std::vector<std::pair<std::string, float>> out;
    out.emplace_back ("tuning", result.getTuningFrequency());
    for (const auto& candidate : result.getKeyCandidates())
        out.emplace_back (candidate->toString(), candidate->getScore());
    return out;
}

bool sameBits (const Vector<float>& a, const Vector<float>& b)
{
    return a.getLength() == b.getLength() &&
           std::memcmp (a.getData(), b.getData(), sizeof (float) * static_cast<size_t> (a.getLength())) == 0;
}
} // namespace

TEST (Clavora, TwoExtractionThreadsGiveTheOneThreadAnalysisToTheBit)
{
    const auto song = threadTestSong();
    // Block sizes of the application, odd ones and one of a single sample; blocks end in the
    // middle of frames.
    for (const int blockSize : {1024, 16384, 4097, 333, 1})
    {
        ostClavora::KeyAnalysis one (44100.0f, 16384);
        ostClavora::KeyAnalysis two (44100.0f, 16384);
        ASSERT_TRUE (one.setExtractionThreads (1));
        EXPECT_EQ (two.getExtractionThreads(), 2);
        feedMono (one, song, blockSize);
        feedMono (two, song, blockSize);
        Vector<float> chromaOne (12), chromaTwo (12);
        const float tuningOne = one.finish (chromaOne);
        const float tuningTwo = two.finish (chromaTwo);
        ASSERT_GT (one.getNumAnalysedFrames(), 2 * ostClavora::KeyAnalysis::batchFrames);
        EXPECT_EQ (two.getNumAnalysedFrames(), one.getNumAnalysedFrames()) << "blocks of " << blockSize;
        EXPECT_EQ (std::memcmp (&tuningOne, &tuningTwo, sizeof (float)), 0) << "blocks of " << blockSize;
        EXPECT_TRUE (sameBits (chromaOne, chromaTwo)) << "blocks of " << blockSize;
    }

    // Through the engine: the ranking, with a result asked for in the middle of the song (the
    // frames in the batch count) and a reset (they are dropped with the rest).
    auto oneThread = makeEngine (44100.0f, 1);
    auto twoThreads = makeEngine (44100.0f, 1);
    ASSERT_TRUE (static_cast<ostClavora::Clavora&> (*oneThread).setExtractionThreads (1));
    // About a batch and a half: one batch is with the helper, the next one part filled.
    const std::vector<float> firstPart (song.begin(), song.begin() + 16384 * 12);
    const std::vector<float> secondPart (song.begin() + 16384 * 12, song.end());
    for (auto* engine : {oneThread.get(), twoThreads.get()})
        feed (*engine, firstPart, 1);
    EXPECT_EQ (ranking (*twoThreads, 1), ranking (*oneThread, 1)) << "in the middle of the song";
    for (auto* engine : {oneThread.get(), twoThreads.get()})
        feed (*engine, secondPart, 1);
    for (const int selector : {0, 1})
        EXPECT_EQ (ranking (*twoThreads, selector), ranking (*oneThread, selector))
            << "profiles " << selector;
    for (auto* engine : {oneThread.get(), twoThreads.get()})
    {
        feed (*engine, firstPart, 1);
        engine->reset();
        feed (*engine, secondPart, 1);
    }
    EXPECT_EQ (ranking (*twoThreads, 1), ranking (*oneThread, 1)) << "after a reset";
}

TEST (Clavora, AnEngineGoesMidSongAndSwitchesThreadsMidSong)
{
    const auto song = threadTestSong();
    // About a batch and a half: one batch is with the helper, the next one part filled.
    const std::vector<float> firstPart (song.begin(), song.begin() + 16384 * 12);
    const std::vector<float> secondPart (song.begin() + 16384 * 12, song.end());
    auto reference = makeEngine (44100.0f, 1);
    ASSERT_TRUE (static_cast<ostClavora::Clavora&> (*reference).setExtractionThreads (1));
    feed (*reference, song, 1);

    // Frames waiting in the batch when the helper goes are added first.
    auto switched = makeEngine (44100.0f, 1);
    feed (*switched, firstPart, 1);
    EXPECT_FALSE (static_cast<ostClavora::Clavora&> (*switched).setExtractionThreads (0));
    ASSERT_TRUE (static_cast<ostClavora::Clavora&> (*switched).setExtractionThreads (1));
    feed (*switched, secondPart, 1);
    EXPECT_EQ (ranking (*switched, 1), ranking (*reference, 1));

    // Destroyed with a batch handed to the helper, which may still be extracting it: the helper
    // finishes or skips it and is joined, not left.
    for (int i = 0; i < 4; ++i)
    {
        auto engine = makeEngine (44100.0f, 1);
        feed (*engine, firstPart, 1);
    }
}
