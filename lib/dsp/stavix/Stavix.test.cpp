#include <dsp/stavix/StavixEngine.h>
#include <dsp/stavix/StavixSummary.h>

#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/TestSongs.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace ostStavix;

namespace
{
constexpr int kRate = 44100;
constexpr double kTwoPi = ostf::MathConstants<double>::twoPi;

struct EngineDeleter
{
    void operator() (StavixIf* e) const { StavixIf::destroyInstance (e); }
};
using EnginePtr = std::unique_ptr<StavixIf, EngineDeleter>;

struct ResultDeleter
{
    void operator() (StavixResultIf* r) const { StavixResultIf::destroyInstance (r); }
};
using ResultPtr = std::unique_ptr<StavixResultIf, ResultDeleter>;

struct BeatsDeleter
{
    void operator() (CBatuvelResultIf* r) const { CBatuvelResultIf::destroyInstance (r); }
};
using BeatsPtr = std::unique_ptr<CBatuvelResultIf, BeatsDeleter>;

EnginePtr makeEngine (int channels = 2, int rate = kRate)
{
    StavixIf* e = nullptr;
    EXPECT_EQ (StavixIf::createInstance (e, static_cast<float> (rate), channels), kOk);
    return EnginePtr (e);
}

// Sections of 8 bars at 120 quarter notes per minute: A holds a low chord with a kick on every
// beat, B a bright chord over hiss with a click on every beat, in the given order.
std::vector<float> sectionSong (const std::string& order)
{
    const double bar = 2.0;
    const size_t sectionLength = static_cast<size_t> (8 * bar * kRate);
    std::vector<float> x (order.size() * sectionLength, 0.0f);
    std::uint32_t noise = 12345;
    for (size_t s = 0; s < order.size(); ++s)
    {
        const bool a = order[s] == 'A';
        const double notes[3] = {a ? 110.0 : 880.0, a ? 138.6 : 1108.7, a ? 164.8 : 1318.5};
        for (size_t i = 0; i < sectionLength; ++i)
        {
            const double t = double (i) / kRate;
            const double beatPhase = std::fmod (t, 0.5);
            double v = 0.0;
            for (const double f : notes)
                v += 0.1 * std::sin (kTwoPi * f * t);
            if (a)
                v += 0.6 * std::sin (kTwoPi * 55.0 * beatPhase) * std::exp (-beatPhase / 0.06);
            else
            {
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (static_cast<double> (noise >> 8) / (1u << 24) - 0.5) * 0.1;
                v += hiss + (beatPhase < 0.01 ? 0.4 * hiss * 10.0 * std::exp (-beatPhase / 0.002) : 0.0);
            }
            x[s * sectionLength + i] = static_cast<float> (v);
        }
    }
    return x;
}

// Eighth-note pulses with 8 to the bar, downbeat on pulse 0, as the beat tracker reports them.
BeatsPtr pulses (double seconds)
{
    CBatuvelResultIf* r = nullptr;
    EXPECT_TRUE (CBatuvelResultIf::createInstance (r));
    const int n = static_cast<int> (seconds / 0.25);
    r->setTempo (120.0f);
    r->setBeatsPerBar (8);
    r->setDownbeatIndex (0);
    r->allocateBeats (n);
    for (int i = 0; i < n; ++i)
        r->setBeat (i, 0.25f * i, 120.0f, 0);
    return BeatsPtr (r);
}

void feed (StavixIf& e, const std::vector<float>& mono, int block = 4096)
{
    for (size_t start = 0; start < mono.size(); start += static_cast<size_t> (block))
    {
        const float* channels[] = {mono.data() + start, mono.data() + start};
        ASSERT_EQ (e.process (channels, static_cast<int> (std::min<size_t> (block, mono.size() - start))),
                   kOk);
    }
}

// Eighth-note pulses over the song's beats (two per quarter-note beat), with the tracker's bar
// length in pulses and a downbeat index the engine is free to replace.
BeatsPtr pulsesOf (const ostBatuvelTest::Song& song, const ostBatuvelTest::SongSpec& spec, int downbeat)
{
    std::vector<float> times;
    for (const double t : song.beatTimes)
    {
        times.push_back (static_cast<float> (t));
        if (spec.beatUnit == 4)
            times.push_back (static_cast<float> (t + 30.0 / spec.tempo));
    }
    CBatuvelResultIf* r = nullptr;
    EXPECT_TRUE (CBatuvelResultIf::createInstance (r));
    r->setTempo (static_cast<float> (spec.tempo));
    r->setBeatsPerBar (spec.beatsPerBar * 8 / spec.beatUnit);
    r->setDownbeatIndex (downbeat);
    r->allocateBeats (static_cast<int> (times.size()));
    for (size_t i = 0; i < times.size(); ++i)
        r->setBeat (static_cast<int> (i), times[i], static_cast<float> (spec.tempo), 0);
    return BeatsPtr (r);
}

std::vector<StavixResultIf::Section> sectionsOf (const StavixResultIf& r)
{
    std::vector<StavixResultIf::Section> s;
    for (int i = 0; i < r.getNumSections(); ++i)
        s.push_back (r.getSection (i));
    return s;
}
} // namespace

TEST (StavixTest, FactoryAndOrderStatusCodes)
{
    StavixIf* e = nullptr;
    EXPECT_EQ (StavixIf::createInstance (e, 0.0f, 2), kBadArgument);
    ASSERT_NE (e, nullptr); // unusable, but handed out and released by the caller
    EXPECT_EQ (e->process (nullptr, 0), kNotInitialised);
    EXPECT_EQ (e->finishProcessing(), kNotInitialised);
    EXPECT_EQ (StavixIf::destroyInstance (e), kOk);
    EXPECT_EQ (e, nullptr);
    EXPECT_EQ (StavixIf::destroyInstance (e), kBadArgument);
    EXPECT_STREQ (StavixIf::getVersion(), "1.1.4+de22ed3");
    EXPECT_STREQ (StavixIf::getBuildDate(), "Oct 17 2023");

    auto engine = makeEngine();
    auto result = ResultPtr();
    StavixResultIf* r = nullptr;
    ASSERT_TRUE (StavixResultIf::createInstance (r));
    result.reset (r);
    // A maximum of 0 keeps the stored one; a positive one replaces it even when refused.
    EXPECT_EQ (engine->analyze (nullptr, false, 0), kFeaturesNotReady);
    EXPECT_EQ (static_cast<Stavix&> (*engine).getMaxSections(), 65536);
    EXPECT_EQ (engine->analyze (nullptr, false, 10), kFeaturesNotReady);
    EXPECT_EQ (static_cast<Stavix&> (*engine).getMaxSections(), 10);
    EXPECT_EQ (engine->getResult (result.get()), kNotInitialised);
    EXPECT_EQ (engine->getFirstDownbeatIndex(), -1);
    EXPECT_EQ (engine->getStateSize(), 0);
    EXPECT_TRUE (engine->saveState().empty());
}

TEST (StavixTest, FeatureFramesAndDownmix)
{
    const float left[] = {0.5f, -1.0f, 0.25f};
    const float* one[] = {left};
    float mono[3] = {};
    Stavix::downmix (one, 1, 3, mono);
    EXPECT_FLOAT_EQ (mono[0], 0.25f);
    EXPECT_FLOAT_EQ (mono[1], -0.5f);
    const float* two[] = {left, left};
    Stavix::downmix (two, 2, 3, mono);
    EXPECT_FLOAT_EQ (mono[1], -1.0f);

    auto engine = makeEngine();
    feed (*engine, sectionSong ("A"), 100000); // blocks larger than the engine takes at once
    ASSERT_EQ (engine->finishProcessing(), kOk);
    const auto& series = static_cast<Stavix&> (*engine).getFeatureSeries();
    EXPECT_EQ (series.getNumValues(), 28);
    ASSERT_GT (series.getNumFrames(), 300);
    EXPECT_FLOAT_EQ (series.getTime (0), 2048.0f / 11025.0f);
    EXPECT_FLOAT_EQ (series.getTime (1) - series.getTime (0), 512.0f / 11025.0f);
    // 16 s at 11025 Hz in hops of 512 after the first 4096 samples, plus the tail frame.
    EXPECT_NEAR (series.getNumFrames(), (16.0 * 11025 - 4096) / 512 + 2, 2);
}

TEST (StavixTest, StateBlockBytesAndRejections)
{
    auto engine = makeEngine();
    feed (*engine, sectionSong ("A"));
    ASSERT_EQ (engine->finishProcessing(), kOk);
    const int frames = static_cast<Stavix&> (*engine).getFeatureSeries().getNumFrames();
    const auto block = engine->saveState();
    ASSERT_EQ (static_cast<int> (block.size()), 12 + 4 * frames * 29);
    ASSERT_EQ (engine->getStateSize(), static_cast<int> (block.size()));
    const unsigned char header[] = {0x00, 0x74, 0x73, 0x6F, 0x00, 0x00, 0x27, 0x78};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (block[static_cast<size_t> (i)], header[i]) << i;
    EXPECT_EQ ((block[8] << 24) | (block[9] << 16) | (block[10] << 8) | block[11], frames);

    auto restored = makeEngine();
    ASSERT_EQ (restored->restoreState (block.data(), static_cast<unsigned> (block.size())), kOk);
    EXPECT_EQ (restored->saveState(), block);
    // Restoring again replaces the series instead of appending to it.
    ASSERT_EQ (restored->restoreState (block.data(), static_cast<unsigned> (block.size())), kOk);
    EXPECT_EQ (restored->saveState(), block);

    auto swapped = block;
    std::swap (swapped[0], swapped[3]);
    std::swap (swapped[1], swapped[2]);
    auto longer = block;
    longer.push_back (0);
    auto otherVersion = block;
    otherVersion[7] = 0x79;
    EXPECT_EQ (restored->restoreState (swapped.data(), static_cast<unsigned> (swapped.size())), kBadState);
    EXPECT_EQ (restored->getStateSize(), 0);
    EXPECT_EQ (restored->restoreState (block.data(), static_cast<unsigned> (block.size() - 1)), kBadState);
    EXPECT_EQ (restored->restoreState (longer.data(), static_cast<unsigned> (longer.size())), kBadState);
    EXPECT_EQ (restored->restoreState (block.data(), 0), kBadState);
    EXPECT_EQ (restored->analyze (nullptr, false, 10), kFeaturesNotReady);
    EXPECT_EQ (restored->restoreState (otherVersion.data(), static_cast<unsigned> (otherVersion.size())),
               kOk);
}

TEST (StavixTest, ShortSongIsUnsuitable)
{
    auto engine = makeEngine();
    feed (*engine, std::vector<float> (4 * kRate, 0.1f));
    engine->finishProcessing();
    const auto beats = pulses (4.0); // 16 pulses, fewer than 18
    EXPECT_EQ (engine->analyze (beats.get(), false, 10), kUnsuitable);
    EXPECT_EQ (engine->getFirstDownbeatIndex(), -1);
}

TEST (StavixTest, AlternatingSectionsAreLabelledOnBarBoundaries)
{
    const auto song = sectionSong ("ABAB");
    auto engine = makeEngine();
    feed (*engine, song);
    ASSERT_EQ (engine->finishProcessing(), kOk);
    const auto beats = pulses (song.size() / double (kRate));
    ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
    StavixResultIf* r = nullptr;
    ASSERT_TRUE (StavixResultIf::createInstance (r));
    ResultPtr result (r);
    ASSERT_EQ (engine->getResult (result.get()), kOk);
    const auto sections = sectionsOf (*result);
    ASSERT_EQ (sections.size(), 4u);
    const int expectedLabels[] = {1, 2, 1, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sections[i].label, expectedLabels[i]) << i;
        EXPECT_NEAR (sections[i].startTime, 16.0 * i, 0.01) << i; // on a bar line
    }
    EXPECT_EQ (engine->getFirstDownbeatIndex() % 2, 0);

    // Saved and restored, the same beats give the same sections.
    const auto block = engine->saveState();
    auto again = makeEngine();
    ASSERT_EQ (again->restoreState (block.data(), static_cast<unsigned> (block.size())), kOk);
    ASSERT_EQ (again->analyze (beats.get(), false, 10), kOk);
    StavixResultIf* r2 = nullptr;
    StavixResultIf::createInstance (r2);
    ResultPtr second (r2);
    ASSERT_EQ (again->getResult (second.get()), kOk);
    const auto restoredSections = sectionsOf (*second);
    ASSERT_EQ (restoredSections.size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i)
    {
        EXPECT_EQ (restoredSections[i].label, sections[i].label);
        EXPECT_EQ (restoredSections[i].startTime, sections[i].startTime);
    }
    EXPECT_EQ (again->getFirstDownbeatIndex(), engine->getFirstDownbeatIndex());

    // Keeping the tracker's downbeat.
    ASSERT_EQ (again->analyze (beats.get(), true, 0), kOk);
    EXPECT_EQ (again->getFirstDownbeatIndex(), 0);
    // After an analysis the input is closed.
    EXPECT_EQ (engine->finishProcessing(), kAlreadyAnalysed);
}

TEST (StavixTest, FirstDownbeatLandsOnTheAccentedBeatInEveryMetre)
{
    // Songs with an accented, kicked downbeat and a new chord every bar, long enough for the unit
    // novelty (48 bars), starting after an upbeat of some beats, at a slow and a quick tempo. Value
    // i of the beat novelty describes the beat 16 pulses later, a whole number of 4/4 bars but not of
    // 6, 10 or 7 pulses; and the frame of a downbeat is half old bar, half new, so the pulse after it
    // shows nearly the same change (at the slow tempi it sums higher in 6/8 and 7/8).
    //
    // The tracker's downbeat handed in is a whole beat off, which the engine corrects; or one pulse
    // off, the tracker's beats on the off-beats: in an even bar the engine moves the beats onto the
    // other pulses only because these carry the stronger onsets (the clicks and kicks), and so, where
    // its novelty is clear (the quick bars of quarter notes), corrects the tracker.
    struct Metre
    {
        const char* name;
        int beatsPerBar, beatUnit;
    };
    const Metre metres[] = {{"4/4", 4, 4}, {"3/4", 3, 4}, {"6/8", 6, 8}, {"5/4", 5, 4}, {"7/8", 7, 8}};
    for (const auto& metre : metres)
        for (const double tempo : {70.0, 130.0}) // quarter notes per minute
            for (const int pickup : {0, 1, 2})
            {
                ostBatuvelTest::SongSpec spec;
                spec.sampleRate = 11025; // the engine's own rate: nothing to resample
                spec.tempo = tempo;
                spec.beatsPerBar = metre.beatsPerBar;
                spec.beatUnit = metre.beatUnit;
                spec.pickupBeats = pickup;
                spec.bars = 48;
                spec.chords = true;
                const auto song = ostBatuvelTest::makeSong (spec);
                const int pulsesPerBeat = 8 / metre.beatUnit;
                const int bar = metre.beatsPerBar * pulsesPerBeat;
                const int expected = pickup * pulsesPerBeat % bar;

                auto engine = makeEngine (1, spec.sampleRate);
                const float* channels[] = {song.samples.data()};
                ASSERT_EQ (engine->process (channels, static_cast<int> (song.samples.size())), kOk);
                ASSERT_EQ (engine->finishProcessing(), kOk);
                for (const int trackerOffset : {2, 1})
                {
                    const int handedIn = (expected + trackerOffset) % bar;
                    const auto beats = pulsesOf (song, spec, handedIn);
                    ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
                    const int found = engine->getFirstDownbeatIndex();
                    const auto where = ::testing::Message()
                                       << metre.name << " at " << tempo << ", upbeat " << pickup
                                       << ", tracker " << trackerOffset << " pulses off";
                    if (trackerOffset == 2 || std::string (metre.name) == "7/8" ||
                        (tempo > 100.0 && metre.beatUnit == 4))
                        EXPECT_EQ (found, expected) << where;
                    else
                        EXPECT_TRUE (found == expected || (found - handedIn) % 2 == 0)
                            << where << ": " << found;
                }
            }
}

// A snare on beats 2 and 4 of every bar of four beats: 40 ms of decaying bright noise (a first
// difference, which leaves the low band to the kick) over the song's click.
void addBackbeat (ostBatuvelTest::Song& song, int pickupBeats)
{
    std::uint32_t noise = 777;
    double previous = 0.0;
    for (size_t b = 0; b < song.beatTimes.size(); ++b)
    {
        if ((static_cast<int> (b) - pickupBeats + 4) % 2 == 0)
            continue;
        const auto start = static_cast<size_t> (std::lround (song.beatTimes[b] * song.sampleRate));
        const auto length = static_cast<size_t> (0.04 * song.sampleRate);
        for (size_t i = 0; i < length && start + i < song.samples.size(); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const double n = static_cast<double> (noise >> 8) / (1u << 24) * 2.0 - 1.0;
            song.samples[start + i] += static_cast<float> (
                0.8 * (n - previous) * std::exp (-static_cast<double> (i) / (0.012 * song.sampleRate)));
            previous = n;
        }
    }
}

TEST (StavixTest, FirstDownbeatStaysWithTheKickWhenTheChordsChangeMidBar)
{
    // 4/4 with the kick on the downbeat alone, the snare on 2 and 4, and each bar's chord coming in
    // on beat 3 or on the "and" of 2: the chord changes lead the novelty half a bar away from the bar
    // line, and the kick brings the downbeat back, whichever half of the bar the tracker's downbeat
    // was on. (Without the snare on 2 and 4, a kick with the accent of its own beat and the chords
    // changing half a bar away is how a one-drop sounds, whose bar starts with the chords.)
    for (const double chordDelay : {2.0, 1.5}) // beats after the bar line
        for (const double tempo : {70.0, 130.0})
            for (const int pickup : {0, 1})
            {
                ostBatuvelTest::SongSpec spec;
                spec.sampleRate = 11025;
                spec.tempo = tempo;
                spec.pickupBeats = pickup;
                spec.bars = 48;
                spec.chords = true;
                spec.chordDelay = chordDelay;
                auto song = ostBatuvelTest::makeSong (spec);
                addBackbeat (song, pickup);
                const int expected = 2 * pickup;

                auto engine = makeEngine (1, spec.sampleRate);
                const float* channels[] = {song.samples.data()};
                ASSERT_EQ (engine->process (channels, static_cast<int> (song.samples.size())), kOk);
                ASSERT_EQ (engine->finishProcessing(), kOk);
                for (const int trackerOffset : {0, 4})
                {
                    const auto beats = pulsesOf (song, spec, (expected + trackerOffset) % 8);
                    ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
                    EXPECT_EQ (engine->getFirstDownbeatIndex(), expected)
                        << "chords " << chordDelay << " beats late at " << tempo << ", upbeat " << pickup
                        << ", tracker " << trackerOffset << " pulses off";
                }
            }
}

TEST (StavixTest, OnsetsOfTheWholeBandMoveTheBeatsOffTheTrackersOffBeats)
{
    // Clicks on the beats (no kick) and a low bass note on every "and", one chord per bar, and the
    // tracker's beats on the "and": below 1.08 kHz the bass notes carry the stronger onsets and the
    // low band is louder on the "and", while over the whole band the clicks carry far more. The
    // beats move onto the clicks, the downbeat onto the chord change.
    ostBatuvelTest::SongSpec spec;
    spec.sampleRate = 11025; // the engine's own rate: nothing to resample
    spec.tempo = 100.0;
    spec.bars = 48;
    spec.chords = true;
    spec.accentDownbeats = false;
    auto song = ostBatuvelTest::makeSong (spec);
    const double rate = spec.sampleRate;
    const auto note = ostftest::sine (ostftest::Tone().hz (65.0).rate (rate).gain (0.25),
                                      static_cast<size_t> (0.25 * rate));
    for (const double beat : song.beatTimes)
    {
        const auto start = static_cast<size_t> (std::lround ((beat + 30.0 / spec.tempo) * rate));
        for (size_t i = 0; i < note.size() && start + i < song.samples.size(); ++i)
            song.samples[start + i] += note[i] * static_cast<float> (std::exp (-(double (i) / rate) / 0.08));
    }

    auto engine = makeEngine (1, spec.sampleRate);
    const float* channels[] = {song.samples.data()};
    ASSERT_EQ (engine->process (channels, static_cast<int> (song.samples.size())), kOk);
    ASSERT_EQ (engine->finishProcessing(), kOk);
    for (const int handedIn : {1, 5})
    {
        const auto beats = pulsesOf (song, spec, handedIn);
        ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
        EXPECT_EQ (engine->getFirstDownbeatIndex(), 0) << "tracker's downbeat " << handedIn;
    }
}

// Drum hits on chosen eighth notes of every bar of four beats over a song of makeSong: a kick (a
// falling sine, with a beater's click where asked), a snare (bright noise), a rim click (short bright
// noise with a ring) and a shaker on every eighth note, as loud on the "and" as asked.
struct Groove
{
    const char* kick; // the bar's eight pulses, "x" where it plays
    const char* snare;
    const char* rim;
    double kickClick = 0.0;
    double shakerOnTheAnd = 0.05; // the shaker's level on the "and"s (0.05 on the beats)
};

void addGroove (ostBatuvelTest::Song& song, double tempo, int bars, const Groove& groove)
{
    const double rate = song.sampleRate;
    std::uint32_t noise = 4242;
    double previous = 0.0;
    auto bright = [&noise, &previous]
    {
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double> (noise >> 8) / (1u << 24) * 2.0 - 1.0;
        const double v = n - previous;
        previous = n;
        return v;
    };
    auto add = [&] (double at, double seconds, auto sample)
    {
        const auto start = static_cast<size_t> (std::lround (at * rate));
        for (size_t i = 0; i < static_cast<size_t> (seconds * rate) && start + i < song.samples.size(); ++i)
            song.samples[start + i] += static_cast<float> (sample (static_cast<double> (i) / rate));
    };
    const double pulse = 30.0 / tempo;
    for (int p = 0; p < 8 * bars; ++p)
    {
        const double at = song.beatTimes.front() + p * pulse;
        const int inBar = p % 8;
        const double shaker = inBar % 2 == 1 ? groove.shakerOnTheAnd : 0.05;
        add (at, 0.02, [&] (double t) { return shaker * bright() * std::exp (-t / 0.004); });
        if (groove.kick[inBar] == 'x')
        {
            double phase = 0.0;
            add (at, 0.25,
                 [&] (double t)
                 {
                     phase += kTwoPi * (45.0 + 90.0 * std::exp (-t / 0.03)) / rate;
                     return 0.7 * std::sin (phase) * std::exp (-t / 0.09) +
                            groove.kickClick * bright() * std::exp (-t / 0.004);
                 });
        }
        if (groove.snare[inBar] == 'x')
            add (at, 0.3, [&] (double t) { return 0.3 * bright() * std::exp (-t / 0.05); });
        if (groove.rim[inBar] == 'x')
            add (at, 0.08,
                 [&] (double t)
                 { return 0.2 * (bright() + 0.5 * std::sin (kTwoPi * 1700.0 * t)) * std::exp (-t / 0.012); });
    }
}

TEST (StavixTest, FirstDownbeatKeepsTheBeatsOfGroovesAgainstBusyOffBeatsAndOfDoubledTempi)
{
    // A bossa nova: the kick on 1 and on the "and" of 2 and 4, a clave's rim clicks, one on beat 1,
    // a shaker on every eighth, accented on the "and"; the tracker's beats are the song's. Its onsets
    // below 1.08 kHz favour the "and"s by a few percent while the beats win every other pulse pair, and the
    // chord changes show at the pulse after the downbeat almost as much as on it: the beats stay where they
    // are.
    //
    // A ballad at 60 shown at 120 and read at 240 pulses a minute: the kick with its beater's click
    // on 1 and 3, the snare on 2 and 4, so a shown bar of eight pulses (two of the song's beats) has
    // the kick on its first pulse and the snare on its fifth, with only the shaker between. The bar
    // lines belong on the song's beats 1 and 3 (a pulse that is a multiple of 8), never on its snare;
    // without chord changes the drums alone tell where.
    struct Case
    {
        const char* name;
        double tempo;      // the song's quarter notes per minute
        int pulsesPerBeat; // of the tracker's grid
        bool chords;       // a new chord every bar (else no chords: the drums alone tell the bar)
        Groove groove;     // over the tracker's bar of eight pulses
    };
    const Case cases[] = {
        {"bossa nova at 132", 132.0, 2, true, {"x..xx..x", "........", "x..x..x.", 0.0, 0.1}},
        {"ballad at 60 read at twice its tempo", 60.0, 4, false, {"x.......", "....x...", "........", 0.8}},
    };
    for (const auto& c : cases)
    {
        ostBatuvelTest::SongSpec spec;
        spec.sampleRate = 11025;
        spec.tempo = c.tempo;
        spec.bars = 48 * 2 / c.pulsesPerBeat;
        spec.chords = c.chords;
        spec.accentDownbeats = false;
        spec.clickLevel = 0.02;
        auto song = ostBatuvelTest::makeSong (spec);
        const int pulseBars = spec.bars * 4 * c.pulsesPerBeat / 8;
        addGroove (song, c.tempo * c.pulsesPerBeat / 2.0, pulseBars, c.groove);

        auto engine = makeEngine (1, spec.sampleRate);
        const float* channels[] = {song.samples.data()};
        ASSERT_EQ (engine->process (channels, static_cast<int> (song.samples.size())), kOk);
        ASSERT_EQ (engine->finishProcessing(), kOk);
        for (const int handedIn : {0, 4})
        {
            CBatuvelResultIf* raw = nullptr;
            ASSERT_TRUE (CBatuvelResultIf::createInstance (raw));
            BeatsPtr beats (raw);
            const double pulse = 60.0 / c.tempo / c.pulsesPerBeat;
            const int n = 8 * pulseBars;
            beats->setTempo (static_cast<float> (c.tempo * c.pulsesPerBeat / 2.0));
            beats->setBeatsPerBar (8);
            beats->setDownbeatIndex (handedIn);
            beats->allocateBeats (n);
            for (int i = 0; i < n; ++i)
                beats->setBeat (i, static_cast<float> (song.beatTimes.front() + i * pulse),
                                static_cast<float> (c.tempo * c.pulsesPerBeat / 2.0), 0);
            ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
            EXPECT_EQ (engine->getFirstDownbeatIndex() % 8, 0)
                << c.name << ", the tracker's downbeat " << handedIn << ": "
                << engine->getFirstDownbeatIndex();
        }
    }
}

TEST (StavixTest, LabellingLinksSectionsToTheirBestMatch)
{
    // Four sections of 4 units; units 0-3 resemble 8-11 and 4-7 resemble 12-15.
    const int units = 16;
    CTBuffer<float> similarity;
    similarity.init (units, units, true);
    for (int k = 0; k < units; ++k)
        for (int u = 0; u + k < units; ++u)
        {
            const int a = u / 4 % 2, b = (u + k) / 4 % 2;
            similarity[k][u] = a == b ? 0.9f - 0.001f * k : 0.1f;
        }
    const int starts[] = {0, 4, 8, 12};
    int bestMatch[units] = {};
    int labels[4] = {};
    EXPECT_EQ (StavixSummaryPost::labelSections (bestMatch, labels, starts, 4, similarity, units, true), 2);
    EXPECT_EQ (labels[0], 1);
    EXPECT_EQ (labels[1], 2);
    EXPECT_EQ (labels[2], 1);
    EXPECT_EQ (labels[3], 2);
    // One section: nothing outside, one label.
    const int one[] = {0};
    EXPECT_EQ (StavixSummaryPost::labelSections (bestMatch, labels, one, 1, similarity, units, true), 1);
    EXPECT_EQ (labels[0], 1);
}

TEST (StavixTest, SectionFinderSteps)
{
    // The centred moving average keeps a ramp: every window is symmetric about its position.
    std::vector<float> ramp (40), smoothed (40);
    for (int i = 0; i < 40; ++i)
        ramp[static_cast<size_t> (i)] = static_cast<float> (i);
    StavixSummaryPost::smoothMovingAverage (smoothed.data(), ramp.data(), 40, 32);
    for (int i = 0; i < 40; ++i)
        EXPECT_NEAR (smoothed[static_cast<size_t> (i)], i, 1e-4) << i;

    // Top peaks: 0.7 lies within 5 frames of 0.9 and goes; the peak at index 0 is overwritten by
    // the empty records that follow once the real peaks are used up.
    std::vector<float> peaks (40, 0.0f), top (40, -1.0f);
    peaks[0] = 0.5f;
    peaks[10] = 0.9f;
    peaks[12] = 0.7f;
    peaks[30] = 0.3f;
    StavixSummaryPost::selectTopPeaks (top.data(), peaks.data(), 40, 50, 5);
    for (int i = 0; i < 40; ++i)
        EXPECT_FLOAT_EQ (top[static_cast<size_t> (i)], i == 10 ? 0.9f : (i == 30 ? 0.3f : 0.0f)) << i;

    // Boundaries snap to the nearest line of a 4-unit grid (9.5 -> 8, 10.5 -> 12, 35.5 -> 36);
    // unit 0 always starts, with the threshold as strength; peaks in the last step are ignored.
    std::vector<float> values (40, 0.0f), times (40);
    for (int i = 0; i < 40; ++i)
        times[static_cast<size_t> (i)] = 0.5f * i;
    values[9] = 0.5f;
    values[10] = 0.2f;
    values[35] = 0.9f;
    values[37] = 0.8f;
    CTimeSeries<float> strengths;
    CTimeSeries<int> units;
    strengths.init (40, 40, 1);
    units.init (40, 40, 1);
    ASSERT_EQ (StavixSummaryPost::placeBoundaries (strengths, units, values.data(), times.data(), 40, 4,
                                                   0.001f, true),
               4);
    const int expectedUnits[] = {0, 8, 12, 36};
    const float expectedStrengths[] = {0.001f, 0.5f, 0.2f, 0.9f};
    for (int s = 0; s < 4; ++s)
    {
        int unit = -1;
        float strength = -1.0f;
        units.getValues (s, &unit);
        strengths.getValues (s, &strength);
        EXPECT_EQ (unit, expectedUnits[s]) << s;
        EXPECT_FLOAT_EQ (strength, expectedStrengths[s]) << s;
        EXPECT_FLOAT_EQ (strengths.getTime (s), 0.5f * expectedUnits[s]) << s;
    }
}

TEST (StavixTest, SummariesMatchTheSeriesSearchAndThePairwiseDistance)
{
    // The grid frames as the series' own search picks them, for rising times with repeats (ties of
    // equal distance on both sides of a time), for times that fall back, and for grid times outside,
    // between, on and beyond every frame.
    const std::vector<std::vector<float>> frameTimeLists = {
        {0.0f, 0.1f, 0.2f, 0.2f, 0.2f, 0.3f, 0.5f, 0.5f, 0.9f, 1.0f},
        {0.0f, 0.25f, 0.75f, 0.5f, 1.0f, 0.1f},
        {0.4f},
    };
    std::vector<float> gridTimes = {-5.0f,
                                    0.0f,
                                    0.05f,
                                    0.15f,
                                    0.2f,
                                    0.25f,
                                    0.4f,
                                    0.7f,
                                    0.95f,
                                    1.0f,
                                    7.0f,
                                    std::numeric_limits<float>::max(),
                                    -std::numeric_limits<float>::max()};
    for (int i = 0; i < 40; ++i)
        gridTimes.push_back (0.027f * static_cast<float> (i));
    for (const auto& frameTimes : frameTimeLists)
    {
        CTimeSeries<float> series;
        series.init (static_cast<int> (frameTimes.size()) + 1, 1);
        for (const float t : frameTimes)
            series.addFrame (0.0f, t);
        const auto frames = findNearestFrames (series, gridTimes.data(), static_cast<int> (gridTimes.size()));
        for (size_t t = 0; t < gridTimes.size(); ++t)
            EXPECT_EQ (frames[t], series.findNearestFrame (gridTimes[t])) << "grid time " << gridTimes[t];
    }

    // Every distance of a full summary is cosineDistance of its two grid frames, to the bit, including
    // a frame of zeros after centring (a song of one repeated frame) and grids of one to five frames.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    CTimeSeries<float> features;
    constexpr int numFeatures = 28, numFrames = 60;
    features.init (numFrames + 1, numFeatures);
    for (int i = 0; i < numFrames; ++i)
    {
        std::vector<float> frame (numFeatures);
        for (float& v : frame)
            v = i % 9 == 4 ? 0.5f : value (random);
        features.addFrame (frame.data(), 0.05f * static_cast<float> (i));
    }
    for (const int count : {1, 5, 37})
        for (const int mode : {StavixFeatSummary::kLimitedLags, StavixFeatSummary::kFullLags})
        {
            std::vector<float> grid;
            for (int t = 0; t < count; ++t)
                grid.push_back (0.05f * static_cast<float> ((t * 7) % numFrames));
            StavixFeatSummary summary (mode, 8, 2.5f);
            summary.feed (features, grid.data(), count, false);
            int rows = 0, columns = 0;
            summary.getMatrixSize (&rows, &columns);
            CTBuffer<float> matrix;
            matrix.init (rows, columns, true);
            summary.getMatrix (matrix);
            const auto& frames = summary.getGridFrames();
            const int band = mode == StavixFeatSummary::kLimitedLags ? 8 : 0;
            // getMatrix hands out row r (lag r) up to column rows - r.
            for (int i = 0; i + band < count; ++i)
                for (int k = 0; k < (band != 0 ? band : count - i) && i < rows - k; ++k)
                {
                    const float d = cosineDistance (frames[i], frames[i + k], numFeatures);
                    const float expected = mode == StavixFeatSummary::kFullLags ? 1.0f - d : d;
                    EXPECT_EQ (std::memcmp (&matrix[k][i], &expected, sizeof expected), 0)
                        << "count " << count << " mode " << mode << " frame " << i << " lag " << k;
                }
        }
}

// A quit or another song must not wait for the sections of a long song: with the caller's stop request
// set, analyze returns "stopped" (8) and leaves nothing to read; without it the same features give the
// sections again.
TEST (StavixTest, AStopRequestEndsTheAnalysisWithoutSections)
{
    const auto song = sectionSong ("ABAB");
    auto engine = makeEngine();
    feed (*engine, song);
    ASSERT_EQ (engine->finishProcessing(), kOk);
    const auto beats = pulses (song.size() / double (kRate));
    std::atomic<bool> stop{true};
    engine->setStopRequest (ostf::StopRequest (&stop));
    EXPECT_EQ (engine->analyze (beats.get(), false, 10), kStopped);
    StavixResultIf* r = nullptr;
    ASSERT_TRUE (StavixResultIf::createInstance (r));
    ResultPtr result (r);
    EXPECT_EQ (engine->getResult (result.get()), kNotInitialised);

    stop = false;
    ASSERT_EQ (engine->analyze (beats.get(), false, 10), kOk);
    ASSERT_EQ (engine->getResult (result.get()), kOk);
    EXPECT_EQ (result->getNumSections(), 4);
}
