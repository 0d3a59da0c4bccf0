#include <dsp/harvik/CHarvik.h>
#include <dsp/harvik/HarmonyTestSongs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace HarmonyTestSongs;

namespace
{
struct EngineDeleter
{
    void operator() (HarvikIf* e) const { HarvikIf::destroyInstance (e); }
};
using EnginePtr = std::unique_ptr<HarvikIf, EngineDeleter>;

struct ResultDeleter
{
    void operator() (HarvikResultIf* r) const { HarvikResultIf::destroyInstance (r); }
};
using ResultPtr = std::unique_ptr<HarvikResultIf, ResultDeleter>;

constexpr double rate = 22050.0;

EnginePtr analyse (const std::vector<float>& signal)
{
    HarvikIf* engine = nullptr;
    EXPECT_EQ (HarvikIf::createInstance (engine, static_cast<float> (rate),
                                         std::max<int> (static_cast<int> (signal.size()), 1), 1),
               0);
    for (size_t start = 0; start < signal.size(); start += 16384)
    {
        const float* channel = signal.data() + start;
        EXPECT_EQ (
            engine->process (&channel, static_cast<int> (std::min<size_t> (16384, signal.size() - start))),
            0);
    }
    EXPECT_EQ (engine->finish(), 0);
    return EnginePtr (engine);
}

struct Entry
{
    float time;
    std::string chord;
    bool operator== (const Entry& o) const { return time == o.time && chord == o.chord; }
};

std::vector<Entry> readChords (HarvikIf& engine, const std::vector<float>* beats, bool merge = true)
{
    EXPECT_EQ (engine.decode (beats), 0);
    HarvikResultIf* raw = nullptr;
    EXPECT_TRUE (HarvikResultIf::createInstance (raw));
    ResultPtr result (raw);
    EXPECT_EQ (engine.getResult (result.get(), merge), 0);
    std::vector<Entry> entries;
    for (int i = 0; i < result->getNumChords(); ++i)
    {
        const auto entry = result->getChord (i);
        if (entry->isValid())
            entries.push_back ({entry->getTime(), entry->getChord().toString()});
    }
    return entries;
}

// C - Am - F - G, two seconds each, with beats every half second.
const std::vector<float>& padSong()
{
    static const std::vector<float> song = render (
        {triad (60, false, 2.0), triad (57, true, 2.0), triad (65, false, 2.0), triad (55, false, 2.0)},
        rate);
    return song;
}

std::vector<float> halfSecondBeats (double seconds)
{
    std::vector<float> beats;
    for (int i = 0; i * 0.5 < seconds; ++i)
        beats.push_back (static_cast<float> (i) * 0.5f);
    return beats;
}

std::uint32_t wordAt (const std::vector<std::uint8_t>& block, size_t offset)
{
    return (std::uint32_t (block[offset]) << 24) | (std::uint32_t (block[offset + 1]) << 16) |
           (std::uint32_t (block[offset + 2]) << 8) | std::uint32_t (block[offset + 3]);
}
/** A triad's name as the engine gives it: its root and whether its third is minor. */
std::string triadName (const ChordEvent& triad)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const auto& notes = triad.notes;
    return std::string (names[notes[0] % 12]) + (notes[1] - notes[0] == 3 ? ":min" : ":maj");
}

/** The chord named in the middle of the bar of that index ("none" before the first entry). */
std::string namedInBar (const std::vector<Entry>& entries, size_t barIndex, double barSeconds)
{
    const float middle = static_cast<float> ((static_cast<double> (barIndex) + 0.5) * barSeconds);
    std::string named = "none";
    for (const auto& entry : entries)
        if (entry.time <= middle)
            named = entry.chord;
    return named;
}
} // namespace

TEST (CHarvik, FactoryAndDefaults)
{
    for (const auto& [rateIn, length, channels] :
         std::vector<std::tuple<float, int, int>>{{0.0f, 10, 1}, {44100.0f, 0, 1}, {44100.0f, 10, 0}})
    {
        HarvikIf* sentinel = reinterpret_cast<HarvikIf*> (0x10);
        HarvikIf* engine = sentinel;
        EXPECT_EQ (HarvikIf::createInstance (engine, rateIn, length, channels), 2);
        EXPECT_EQ (engine, sentinel);
    }
    EXPECT_STREQ (HarvikIf::getVersion(), "1.4.2-Vendrall+84e25cd");
    EXPECT_STREQ (HarvikIf::getBuildDate(), "Oct 17 2023");

    HarvikIf* raw = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (raw, 44100.0f, 44100, 2), 0);
    EnginePtr engine (raw);
    auto& harvik = static_cast<CHarvik&> (*engine);
    EXPECT_EQ (engine->getMode(), 1);
    EXPECT_EQ (harvik.getTrebleWeight(), 0.65f);
    EXPECT_EQ (engine->setBassWeight (0.35f), 0);
    EXPECT_FLOAT_EQ (harvik.getTrebleWeight(), 0.65f);
    EXPECT_EQ (engine->setBassWeight (-0.1f), 2);
    EXPECT_EQ (engine->setMode (2), 2);
    EXPECT_EQ (engine->getMode(), 1);
    EXPECT_EQ (engine->setMode (0), 0);
    EXPECT_EQ (engine->setKey (HarvikGlobals::Key (0, 0), 1.5f), 2);
    EXPECT_EQ (engine->setKey (HarvikGlobals::Key (0, 0), 0.038f), 0);
    EXPECT_EQ (engine->setTuningFrequency (500.0f), 2);
    EXPECT_EQ (engine->setTuningFrequency (441.0f), 0);
    EXPECT_EQ (engine->getStateSize(), 0);
    EXPECT_TRUE (engine->saveState().empty());
}

TEST (CHarvik, StatusCodesFollowTheState)
{
    HarvikIf* raw = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (raw, 44100.0f, 44100, 1), 0);
    EnginePtr engine (raw);
    float tuning = 0.0f;
    EXPECT_EQ (engine->decode (nullptr), 5);
    EXPECT_EQ (engine->getTuningFrequency (tuning), 5);
    HarvikResultIf* result = nullptr;
    ASSERT_TRUE (HarvikResultIf::createInstance (result));
    EXPECT_EQ (engine->getResult (result, true), 6);
    std::vector<float> block (16385, 0.0f);
    const float* channel = block.data();
    EXPECT_EQ (engine->process (&channel, 16385), 2);
    EXPECT_EQ (engine->process (&channel, 16384), 0);
    EXPECT_EQ (engine->finish(), 0);
    EXPECT_EQ (engine->process (&channel, 100), 3);
    EXPECT_EQ (engine->finish(), 3);
    EXPECT_EQ (engine->getResult (result, true), 6);
    EXPECT_EQ (engine->getTuningFrequency (tuning), 0);
    EXPECT_NEAR (tuning, 440.0f, 0.01f);
    EXPECT_EQ (engine->decode (nullptr), 0);
    EXPECT_EQ (engine->getResult (result, true), 0);
    // Silence decodes as no chord.
    ASSERT_EQ (result->getNumChords(), 1);
    EXPECT_EQ (result->getChord (0)->getChord().toString(), "N");
    EXPECT_EQ (result->getChord (0)->getTime(), 0.0f);
    HarvikResultIf::destroyInstance (result);
    EXPECT_EQ (result, nullptr);
}

TEST (CHarvik, DecodesAPadOnTheBeats)
{
    auto engine = analyse (padSong());
    const auto beats = halfSecondBeats (8.0);
    for (const int mode : {0, 1})
    {
        ASSERT_EQ (engine->setMode (mode), 0);
        const auto chords = readChords (*engine, &beats);
        const std::vector<Entry> expected = {
            {0.0f, "C:maj"}, {2.0f, "A:min"}, {4.0f, "F:maj"}, {6.0f, "G:maj"}};
        EXPECT_EQ (chords, expected) << "mode " << mode;
    }
    // Without beats the changes fall on frames within a frame's length of the true changes.
    const auto free = readChords (*engine, nullptr);
    ASSERT_EQ (free.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (free[i].time, 2.0 * static_cast<double> (i), 4096.0 / 11025.0);
}

// Chords that sound only in chops on beats 2 and 4 (short or held) over a bass holding each chord's
// root, whose fifth partial sounds the root's major third two octaves up in every frame, a shaker on
// every eighth note: each bar is named after the triad of its chops, a minor chord as minor, a major
// one as major, in the program's vocabulary of triads, sixths and sevenths.
TEST (CHarvik, ThinChopsAreNamedAfterTheirOwnThird)
{
    constexpr double bar = 3.2; // 75 quarter notes per minute
    const std::vector<ChordEvent> progression = {triad (69, true, bar),  triad (62, true, bar),
                                                 triad (64, true, bar),  triad (69, true, bar),
                                                 triad (65, false, bar), triad (64, false, bar)};
    std::vector<ChordEvent> chords;
    for (int round = 0; round < 2; ++round)
        chords.insert (chords.end(), progression.begin(), progression.end());
    std::vector<float> beats;
    for (size_t i = 0; i < 4 * chords.size(); ++i)
        beats.push_back (static_cast<float> (static_cast<double> (i) * bar / 4.0));

    struct Case
    {
        const char* name;
        double chopSeconds;
    };
    for (const Case& c : {Case{"short chops", 0.2}, Case{"held chops", 0.6}})
    {
        Voice voice;
        voice.numPartials = 8; // a bass with the partials of a real one
        auto song = render (chopsOverBass (chords, bar, c.chopSeconds), rate, voice);
        // A shaker on every eighth note, so that no frame between the chops is silence.
        std::uint32_t noise = 99;
        for (size_t start = 0; start < song.size(); start += static_cast<size_t> (bar / 8.0 * rate))
            for (size_t i = 0; i < static_cast<size_t> (0.03 * rate) && start + i < song.size(); ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const double n = static_cast<double> (noise >> 8) / (1u << 24) * 2.0 - 1.0;
                song[start + i] +=
                    static_cast<float> (0.02 * n * std::exp (-static_cast<double> (i) / (0.006 * rate)));
            }
        auto engine = analyse (song);
        const auto entries = readChords (*engine, &beats);
        for (size_t b = 0; b < chords.size(); ++b)
            EXPECT_EQ (namedInBar (entries, b, bar), triadName (chords[b])) << c.name << ", bar " << b;
    }
}

// A song without a bass: pads of triads from B3 up, and drums on every beat whose bodies sound G1,
// C#2 and F2 at once, no one of them a bass note. Folded with the pads, their pitches named the B minor
// and G major bars G major seventh; each bar is named after its pad.
TEST (CHarvik, WithoutABassTheDrumsLowPitchesNameNoChord)
{
    constexpr double bar = 3.2;
    const std::vector<ChordEvent> progression = {triad (62, false, bar), triad (59, true, bar),
                                                 triad (67, false, bar), triad (69, false, bar)};
    std::vector<ChordEvent> pads;
    for (int round = 0; round < 3; ++round)
        for (auto chord : progression)
        {
            chord.bassNote = -1;
            pads.push_back (chord);
        }
    auto song = render (pads, rate);
    std::vector<float> beats;
    for (size_t i = 0; i < 4 * pads.size(); ++i)
    {
        const double beat = static_cast<double> (i) * bar / 4.0;
        beats.push_back (static_cast<float> (beat));
        const auto start = static_cast<size_t> (beat * rate);
        for (size_t k = 0; k < static_cast<size_t> (0.3 * rate) && start + k < song.size(); ++k)
        {
            const double t = static_cast<double> (k) / rate;
            double drums = 0.0;
            for (const double hz : {49.0, 69.3, 87.3})
                drums += std::sin (ostf::MathConstants<double>::twoPi * hz * t);
            song[start + k] += static_cast<float> (0.3 * std::exp (-t / 0.08) * drums);
        }
    }
    auto engine = analyse (song);
    const auto entries = readChords (*engine, &beats);
    for (size_t b = 0; b < pads.size(); ++b)
        EXPECT_EQ (namedInBar (entries, b, bar), triadName (pads[b])) << "bar " << b;
}

// Each step after the last block goes through the whole song (the tuning and chroma of finish, the
// emissions of prepareDecode, the decode), which took seconds on a long one. With the caller's stop
// request set each returns "stopped" and leaves no decode to read; once it is cleared, a decode gives the
// song's chords as before.
TEST (CHarvik, AStopRequestEndsEachStepAfterTheLastBlockWithoutADecode)
{
    const auto beats = halfSecondBeats (8.0);
    const std::vector<Entry> expected = {{0.0f, "C:maj"}, {2.0f, "A:min"}, {4.0f, "F:maj"}, {6.0f, "G:maj"}};
    const std::vector<std::pair<const char*, std::function<int (HarvikIf&)>>> steps{
        {"finish", [] (HarvikIf& e) { return e.finish(); }},
        {"prepareDecode", [] (HarvikIf& e) { return e.prepareDecode(); }},
        {"decode", [&] (HarvikIf& e) { return e.decode (&beats); }},
    };
    for (const auto& [name, step] : steps)
    {
        SCOPED_TRACE (name);
        std::atomic<bool> stop{false};
        HarvikIf* raw = nullptr;
        ASSERT_EQ (
            HarvikIf::createInstance (raw, static_cast<float> (rate), static_cast<int> (padSong().size()), 1),
            0);
        EnginePtr engine (raw);
        engine->setStopRequest (ostf::StopRequest (&stop));
        for (size_t start = 0; start < padSong().size(); start += 16384)
        {
            const float* channel = padSong().data() + start;
            ASSERT_EQ (engine->process (
                           &channel, static_cast<int> (std::min<size_t> (16384, padSong().size() - start))),
                       0);
        }
        if (std::string (name) != "finish")
            ASSERT_EQ (engine->finish(), 0);

        stop = true;
        EXPECT_EQ (step (*engine), HarvikIf::kStopped);
        HarvikResultIf* result = nullptr;
        ASSERT_TRUE (HarvikResultIf::createInstance (result));
        const ResultPtr owned (result);
        EXPECT_EQ (engine->getResult (result, true), HarvikIf::kNotDecoded);

        if (std::string (name) != "finish")
        {
            stop = false;
            EXPECT_EQ (readChords (*engine, &beats), expected);
        }
    }
}

TEST (CHarvik, KeyPriorAndDictionary)
{
    auto engine = analyse (padSong());
    const auto beats = halfSecondBeats (8.0);
    // A dictionary without A minor: the second chord must be named from what is left.
    HarvikDictionary dictionary;
    for (const auto& [root, type] : std::vector<std::pair<int, int>>{{0, 1}, {5, 1}, {7, 1}})
        dictionary.addChord (HarvikGlobals::Chord (root, type), 1.0f);
    ASSERT_EQ (engine->setDictionary (dictionary), 0);
    EXPECT_EQ (engine->getMode(), 2);
    const auto chords = readChords (*engine, &beats);
    for (const auto& c : chords)
        EXPECT_NE (c.chord, "A:min");
    EXPECT_EQ (static_cast<CHarvik&> (*engine).getNumStates(), 4); // three chords and the no chord

    // With a strong key prior the diatonic chords still win in their own key.
    ASSERT_EQ (engine->setMode (1), 0);
    ASSERT_EQ (engine->setKey (HarvikGlobals::Key (0, 0), 0.5f), 0);
    const auto inKey = readChords (*engine, &beats);
    ASSERT_EQ (inKey.size(), 4u);
    EXPECT_EQ (inKey[1].chord, "A:min");
}

TEST (CHarvik, StateBlockLayoutAndRoundTrip)
{
    const auto signal = render ({triad (60, false, 1.0), triad (67, false, 1.0)}, rate);
    auto engine = analyse (signal);
    ASSERT_EQ (engine->setTuningFrequency (440.0f), 0);
    const auto& frontEnd = static_cast<CHarvik&> (*engine).getFrontEnd();
    const std::int64_t a = frontEnd.getNumTrebleValues(), b = frontEnd.getNumBassValues(),
                       n = frontEnd.getNumFrames();
    ASSERT_EQ (engine->getStateSize(), 24 + 4 * (n * a + n * b + n + a + b));

    const std::vector<std::uint8_t> block = engine->saveState();
    std::vector<std::uint8_t> raw (static_cast<size_t> (engine->getStateSize()));
    engine->saveState (raw.data());
    EXPECT_EQ (block, raw);
    const std::vector<std::uint8_t> head = {0x00, 0x74, 0x73, 0x6F, 0x00, 0x00, 0x28, 0xA2};
    EXPECT_EQ (std::vector<std::uint8_t> (block.begin(), block.begin() + 8), head);
    EXPECT_EQ (wordAt (block, 8), 256u);
    EXPECT_EQ (wordAt (block, 12), 112u);
    EXPECT_EQ (wordAt (block, 16), static_cast<std::uint32_t> (n));
    EXPECT_EQ (wordAt (block, 20), 0x43DC0000u); // 440.0f
    // Frame 1's time, then the treble bin frequencies after the frame records: bin 147 is A4.
    float t1 = 0.0f, a4 = 0.0f;
    const std::uint32_t t1Bits = wordAt (block, 24 + 4 * static_cast<size_t> (1 + a + b));
    const std::uint32_t a4Bits = wordAt (block, 24 + 4 * static_cast<size_t> (n * (1 + a + b) + 147));
    std::memcpy (&t1, &t1Bits, 4);
    std::memcpy (&a4, &a4Bits, 4);
    EXPECT_EQ (t1, 512.0f / 11025.0f);
    EXPECT_NEAR (a4, 440.0f, 0.01f);

    // A fresh engine restored from the block decodes the same chords.
    const auto beats = halfSecondBeats (2.0);
    const auto original = readChords (*engine, &beats);
    HarvikIf* raw2 = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (raw2, 48000.0f, 1000, 2), 0);
    EnginePtr restored (raw2);
    ASSERT_EQ (restored->restoreState (block.data(), static_cast<std::uint32_t> (block.size())), 0);
    EXPECT_EQ (readChords (*restored, &beats), original);
    float tuning = 0.0f;
    EXPECT_EQ (restored->getTuningFrequency (tuning), 0);
    EXPECT_EQ (tuning, 440.0f);
    EXPECT_EQ (restored->saveState(), block);

    // Rejected blocks leave the engine as it was (decoded).
    auto& harvik = static_cast<CHarvik&> (*restored);
    EXPECT_EQ (harvik.getProcessingState(), 2);
    std::vector<std::uint8_t> longer (block);
    longer.push_back (0);
    std::vector<std::uint8_t> wrongMagic (block);
    wrongMagic[0] = 0x01;
    for (const auto* bad : {&longer, &wrongMagic})
        EXPECT_EQ (restored->restoreState (bad->data(), static_cast<std::uint32_t> (bad->size())), 7);
    EXPECT_EQ (restored->restoreState (block.data(), static_cast<std::uint32_t> (block.size() - 1)), 7);
    EXPECT_EQ (restored->restoreState (block.data(), 23), 7); // shorter than the header
    EXPECT_EQ (restored->restoreState (nullptr, 0), 7);
    EXPECT_EQ (harvik.getProcessingState(), 2);

    // An older version word is read the same; restoring a decoded engine makes it finished.
    std::vector<std::uint8_t> older (block);
    older[7] = 0xA1; // 10401
    EXPECT_EQ (restored->restoreState (older.data(), static_cast<std::uint32_t> (older.size())), 0);
    EXPECT_EQ (harvik.getProcessingState(), 1);
    HarvikResultIf* result = nullptr;
    ASSERT_TRUE (HarvikResultIf::createInstance (result));
    EXPECT_EQ (restored->getResult (result, true), 6);
    HarvikResultIf::destroyInstance (result);
}

TEST (CHarvik, EmptyStateBlockAndOutOfRangeTuning)
{
    // A = 2, B = 1, N = 0, a tuning of 500 Hz (refused: the previous tuning stays), then the
    // bin frequencies 100, 200 and 50.
    std::vector<std::uint8_t> block = {0x00, 0x74, 0x73, 0x6F, 0x00, 0x00, 0x28, 0xA2, 0,    0,    0, 2,
                                       0,    0,    0,    1,    0,    0,    0,    0,    0x43, 0xFA, 0, 0};
    for (const float f : {100.0f, 200.0f, 50.0f})
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &f, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            block.push_back (static_cast<std::uint8_t> (bits >> shift));
    }
    ASSERT_EQ (block.size(), 24u + 4u * 3u);
    HarvikIf* raw = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (raw, 44100.0f, 100, 1), 0);
    EnginePtr engine (raw);
    ASSERT_EQ (engine->setTuningFrequency (445.0f), 0);
    ASSERT_EQ (engine->restoreState (block.data(), static_cast<std::uint32_t> (block.size())), 0);
    float tuning = 0.0f;
    EXPECT_EQ (engine->getTuningFrequency (tuning), 0);
    EXPECT_EQ (tuning, 445.0f);
    EXPECT_EQ (static_cast<CHarvik&> (*engine).getFrontEnd().getNumFrames(), 0);
    // Saved again, the block carries the engine's own tuning, 445 Hz.
    std::vector<std::uint8_t> expected (block);
    expected[21] = 0xDE;
    expected[22] = 0x80;
    EXPECT_EQ (engine->saveState(), expected);
}

namespace
{
// Chord changes, a silence and a slightly sharp voice over about ten seconds: several batches of
// frames, a part-filled last batch and a tail.
const std::vector<float>& changingSong()
{
    static const std::vector<float> song =
        render ({triad (60, false, 2.0), silence (0.5), triad (57, true, 1.7), triad (65, false, 2.1),
                 triad (55, false, 2.3), triad (62, true, 1.3)},
                rate, Voice{6, 0.1, 14.0, 0.02});
    return song;
}

std::unique_ptr<CHarvik> makeEngine (int numExtractionThreads)
{
    auto engine =
        std::make_unique<CHarvik> (static_cast<float> (rate), static_cast<int> (changingSong().size()), 1);
    EXPECT_TRUE (engine->setExtractionThreads (numExtractionThreads));
    EXPECT_EQ (engine->getFrontEnd().getExtractionThreads(), numExtractionThreads);
    return engine;
}

void feedInBlocks (HarvikIf& engine, const std::vector<float>& signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
    {
        const float* channel = signal.data() + start;
        ASSERT_EQ (engine.process (&channel, static_cast<int> (std::min<size_t> (
                                                 static_cast<size_t> (blockSize), signal.size() - start))),
                   0);
    }
}
} // namespace

TEST (CHarvik, TwoExtractionThreadsGiveTheOneThreadAnalysisToTheBit)
{
    const auto& song = changingSong();
    const auto beats = halfSecondBeats (static_cast<double> (song.size()) / rate);
    // Block sizes of the application, odd ones, one of a single sample and one whose blocks end
    // in the middle of a frame; the state block carries the tuning and every pitch value.
    for (const int blockSize : {1024, 16384, 4097, 333, 1})
    {
        auto oneThread = makeEngine (1);
        auto twoThreads = makeEngine (2);
        feedInBlocks (*oneThread, song, blockSize);
        feedInBlocks (*twoThreads, song, blockSize);
        ASSERT_EQ (oneThread->finish(), 0);
        ASSERT_EQ (twoThreads->finish(), 0);

        ASSERT_GT (oneThread->getFrontEnd().getNumFrames(), 3 * HarvikFrontEnd::batchFrames);
        EXPECT_EQ (twoThreads->getFrontEnd().getNumFrames(), oneThread->getFrontEnd().getNumFrames());
        EXPECT_TRUE (twoThreads->saveState() == oneThread->saveState()) << "blocks of " << blockSize;
        const std::unique_ptr<CTimeSeries<float>> chromaOne (oneThread->getFrontEnd().createChromaSeries());
        const std::unique_ptr<CTimeSeries<float>> chromaTwo (twoThreads->getFrontEnd().createChromaSeries());
        for (int i = 0; i < chromaOne->getNumFrames(); ++i)
        {
            float a[HarvikFrontEnd::numChromaValues];
            float b[HarvikFrontEnd::numChromaValues];
            chromaOne->getValues (i, a);
            chromaTwo->getValues (i, b);
            ASSERT_EQ (std::memcmp (a, b, sizeof (a)), 0)
                << "chroma frame " << i << ", blocks of " << blockSize;
        }
        const auto chords = readChords (*oneThread, &beats);
        EXPECT_GE (chords.size(), 5u);
        EXPECT_EQ (readChords (*twoThreads, &beats), chords) << "blocks of " << blockSize;
        EXPECT_EQ (readChords (*twoThreads, nullptr, false), readChords (*oneThread, nullptr, false));
    }
}

TEST (CHarvik, SwitchingThreadsMidSongKeepsTheFramesAndAnEngineGoesMidSong)
{
    const auto& song = changingSong();
    // On a block boundary, so both engines see the same blocks.
    const size_t half = song.size() / 2 / 1024 * 1024;
    const std::vector<float> first (song.begin(), song.begin() + static_cast<std::ptrdiff_t> (half));
    const std::vector<float> second (song.begin() + static_cast<std::ptrdiff_t> (half), song.end());

    auto reference = makeEngine (1);
    feedInBlocks (*reference, song, 1024);
    ASSERT_EQ (reference->finish(), 0);

    // Frames waiting in the batch when the helper goes are extracted first.
    auto switched = makeEngine (2);
    feedInBlocks (*switched, first, 1024);
    EXPECT_FALSE (switched->setExtractionThreads (3));
    ASSERT_TRUE (switched->setExtractionThreads (1));
    feedInBlocks (*switched, second, 1024);
    ASSERT_EQ (switched->finish(), 0);
    EXPECT_TRUE (switched->saveState() == reference->saveState());

    // Destroyed with a batch handed to the helper, which may still be extracting it: the helper
    // finishes or skips it and is joined, not left.
    for (int i = 0; i < 4; ++i)
    {
        auto engine = makeEngine (2);
        feedInBlocks (*engine, first, 1024 + i);
    }
}

TEST (CHarvik, APreparedDecodeGivesWhatADecodeGives)
{
    // Every entry and alternative, bit for bit: time, chord and score.
    const auto everything = [] (HarvikIf& engine, const std::vector<float>& beats)
    {
        EXPECT_EQ (engine.decode (&beats), 0);
        HarvikResultIf* raw = nullptr;
        EXPECT_TRUE (HarvikResultIf::createInstance (raw));
        ResultPtr result (raw);
        EXPECT_EQ (engine.getResult (result.get(), true), 0);
        std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> entries;
        const auto add = [&entries] (const HarvikResult_ChordEntry& e)
        {
            std::uint32_t time = 0, score = 0;
            const float t = e.getTime(), s = e.getScore();
            std::memcpy (&time, &t, sizeof time);
            std::memcpy (&score, &s, sizeof score);
            entries.emplace_back (time, e.getChord().toString(), score);
        };
        for (int i = 0; i < result->getNumChords(); ++i)
        {
            add (*result->getChord (i));
            for (const auto& alternative : result->getAlternatives (i))
                add (*alternative);
        }
        return entries;
    };

    const auto beats = halfSecondBeats (8.0);
    auto direct = analyse (padSong());
    auto prepared = analyse (padSong());
    ASSERT_EQ (prepared->prepareDecode(), 0);
    EXPECT_EQ (everything (*prepared, beats), everything (*direct, beats));

    // A setting changed after the preparation is decoded with; the same setting again keeps it.
    const std::vector<std::function<int (HarvikIf&)>> changes = {
        [] (HarvikIf& e) { return e.setKey (HarvikGlobals::Key (9, 1), 0.2f); },
        [] (HarvikIf& e) { return e.setTuningFrequency (452.0f); },
        [] (HarvikIf& e) { return e.setBassWeight (0.6f); },
        [] (HarvikIf& e) { return e.setMode (0); },
    };
    auto before = everything (*prepared, beats);
    for (size_t c = 0; c < changes.size(); ++c)
    {
        SCOPED_TRACE ("change " + std::to_string (c));
        ASSERT_EQ (prepared->prepareDecode(), 0);
        ASSERT_EQ (changes[c](*prepared), 0);
        ASSERT_EQ (changes[c](*direct), 0);
        ASSERT_EQ (prepared->setMode (prepared->getMode()), 0);
        const auto after = everything (*prepared, beats);
        EXPECT_EQ (after, everything (*direct, beats));
        EXPECT_NE (after, before);
        before = after;
    }

    // The preparation drops the earlier decode; a fresh engine cannot prepare.
    ASSERT_EQ (prepared->prepareDecode(), 0);
    HarvikResultIf* raw = nullptr;
    ASSERT_TRUE (HarvikResultIf::createInstance (raw));
    ResultPtr result (raw);
    EXPECT_EQ (prepared->getResult (result.get(), true), HarvikIf::kNotDecoded);
    HarvikIf* fresh = nullptr;
    ASSERT_EQ (HarvikIf::createInstance (fresh, 22050.0f, 1000, 1), 0);
    const EnginePtr freshEngine (fresh);
    EXPECT_EQ (freshEngine->prepareDecode(), HarvikIf::kNotFinished);
}
