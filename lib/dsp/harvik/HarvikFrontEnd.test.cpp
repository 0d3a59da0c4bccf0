#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/harvik/HarvikFrontEnd.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/resample/ResampleCore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
using namespace HarmonyTestSongs;

// Feeds a mono signal in blocks of blockSize to every channel.
void feed (HarvikFrontEnd& frontEnd, const std::vector<float>& signal, int numChannels, int blockSize)
{
    std::vector<const float*> channels (static_cast<size_t> (numChannels));
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize)));
        for (auto& c : channels)
            c = signal.data() + start;
        ASSERT_TRUE (frontEnd.process (channels.data(), n));
    }
}

// The resampled length the front end sees, from a separate core fed the same blocks.
int resampledLength (const std::vector<float>& signal, float sampleRate, int blockSize)
{
    CResampleBase* core = nullptr;
    EXPECT_EQ (CResampleBase::createInstance (&core, 6, 16384, 1, 0, 1), 0);
    std::vector<float> out (70000);
    int total = 0;
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize)));
        total += CResampleBase::process (core, signal.data() + start, out.data(), sampleRate, 11025.0f, 1, n);
    }
    CResampleBase::destroyInstance (&core);
    return total;
}

std::vector<float> frameOf (const CTimeSeries<float>& series, int frame)
{
    std::vector<float> values (static_cast<size_t> (series.getNumValues()));
    series.getValues (frame, values.data());
    return values;
}

int argMax (const float* values, int n)
{
    return static_cast<int> (std::max_element (values, values + n) - values);
}
} // namespace

TEST (HarvikFrontEnd, RefusesBadArgumentsByName)
{
    struct Case
    {
        float rate;
        int length;
        int channels;
        const char* name;
    };
    for (const Case& c :
         {Case{0.0f, 100, 1, "fSampleRate"}, Case{-44100.0f, 0, 0, "fSampleRate"},
          Case{44100.0f, 0, 0, "iFileSizeInFrames"}, Case{44100.0f, 100, 0, "iNumOfChannels"}})
    {
        try
        {
            HarvikFrontEnd frontEnd (c.rate, c.length, c.channels);
            ADD_FAILURE() << "accepted " << c.name;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), c.name);
        }
    }
}

TEST (HarvikFrontEnd, GridAndBassBinCount)
{
    Harvik::PitchExtraction extraction;
    std::vector<float> frame (4096, 0.0f);
    Vector<float> frameVector (4096), treble (256), bass (112);
    EXPECT_FALSE (extraction.extract (frameVector, treble, bass)); // before init
    ASSERT_TRUE (extraction.init());
    EXPECT_EQ (extraction.getNumTrebleBins(), 256);
    // ceil(36 log2(220 / 25.956539)) + 1 taken in single precision: the logarithm lands on 111
    // exactly (in double it is 111.0000089, which would give 113).
    EXPECT_EQ (extraction.getNumBassBins(), 112);
    EXPECT_EQ (Harvik::PitchExtraction::computeNumBassBins(), 112);
    EXPECT_NEAR (extraction.getTrebleBinFrequency (0), 25.956539f, 1e-5f);
    // Bin 147 is 49 semitones up: A4.
    EXPECT_NEAR (extraction.getTrebleBinFrequency (147), 440.0f, 440.0f * 1e-5f);
    EXPECT_TRUE (extraction.extract (frameVector, treble, bass));
}

TEST (HarvikFrontEnd, FrameCountFollowsTheResampledLength)
{
    // (sample rate, samples, block size): rates that resample, blocks that split frames.
    struct Case
    {
        float rate;
        int samples;
        int block;
    };
    for (const Case& c : {Case{44100.0f, 44100, 4096}, Case{48000.0f, 30011, 16384},
                          Case{11025.0f, 5000, 777}, Case{22050.0f, 1, 1}})
    {
        const auto signal =
            render ({triad (60, false, static_cast<double> (c.samples) / c.rate + 0.01)}, c.rate);
        const std::vector<float> input (signal.begin(), signal.begin() + c.samples);
        HarvikFrontEnd frontEnd (c.rate, c.samples, 1);
        feed (frontEnd, input, 1, c.block);
        frontEnd.finish();
        const int m = resampledLength (input, c.rate, c.block);
        EXPECT_EQ (frontEnd.getNumFrames(), m / 512 + 1) << c.rate << " Hz, " << c.samples << " samples";
        EXPECT_EQ (frontEnd.getBassSeries().getNumFrames(), frontEnd.getNumFrames());
        // Frame i sits at 512 i / 11025 s.
        for (const int i : {0, frontEnd.getNumFrames() / 2, frontEnd.getNumFrames() - 1})
            EXPECT_FLOAT_EQ (frontEnd.getTrebleSeries().getTime (i), static_cast<float> (512 * i) / 11025.0f);
    }
}

TEST (HarvikFrontEnd, EmptyInputGivesOneSilentFrameAnd440Hz)
{
    HarvikFrontEnd frontEnd (44100.0f, 1000, 2);
    frontEnd.finish();
    ASSERT_EQ (frontEnd.getNumFrames(), 1);
    EXPECT_EQ (frontEnd.getNumTrebleValues(), 256);
    EXPECT_EQ (frontEnd.getNumBassValues(), 112);
    for (const float v : frameOf (frontEnd.getTrebleSeries(), 0))
        EXPECT_EQ (v, 0.0f);
    for (const float v : frameOf (frontEnd.getBassSeries(), 0))
        EXPECT_EQ (v, 0.0f);
    // The reference phase is -pi only up to single-precision rounding.
    EXPECT_NEAR (frontEnd.getTuningFrequency(), 440.0f, 0.01f);

    // A silent chroma frame keeps its zeros rather than being divided by its zero sum.
    std::unique_ptr<CTimeSeries<float>> chroma (frontEnd.createChromaSeries());
    ASSERT_EQ (chroma->getNumFrames(), 1);
    EXPECT_EQ (chroma->getNumValues(), 24);
    for (const float v : frameOf (*chroma, 0))
        EXPECT_EQ (v, 0.0f);
}

TEST (HarvikFrontEnd, BlockLimit)
{
    HarvikFrontEnd frontEnd (44100.0f, 40000, 1);
    std::vector<float> block (16385, 0.0f);
    const float* channels[] = {block.data()};
    EXPECT_TRUE (frontEnd.process (channels, 16384));
    EXPECT_FALSE (frontEnd.process (channels, 16385));
}

TEST (HarvikFrontEnd, TuningOfSharpAndFlatTones)
{
    // (cents sharp, expected A4): a whole cadence detuned by the same amount.
    for (const double cents : {20.0, 0.0, -30.0})
    {
        const std::vector<ChordEvent> song = {triad (60, false, 1.5), triad (65, false, 1.5),
                                              triad (67, false, 1.5), triad (60, false, 1.5)};
        Voice voice;
        voice.centsSharp = cents;
        const auto signal = render (song, 22050.0, voice);
        HarvikFrontEnd frontEnd (22050.0f, static_cast<int> (signal.size()), 1);
        feed (frontEnd, signal, 1, 8192);
        frontEnd.finish();
        const double expected = 440.0 * std::pow (2.0, cents / 1200.0);
        // Within 4 cents: the estimate reads the phase of salience peaks that sit between the
        // bins of a third-of-a-semitone grid, which overshoots a detuning by a few cents.
        EXPECT_NEAR (frontEnd.getTuningFrequency(), expected, expected * (std::pow (2.0, 4.0 / 1200.0) - 1.0))
            << cents << " cents";
    }
}

TEST (HarvikFrontEnd, SetTuningFrequencyBounds)
{
    HarvikFrontEnd frontEnd (44100.0f, 1000, 1);
    frontEnd.finish();
    const float before = frontEnd.getTuningFrequency();
    struct Case
    {
        float value;
        bool accepted;
    };
    // 440 x 2^(-1/24) = 427.474..., 440 x 2^(1/24) = 452.892...
    for (const Case& c : {Case{427.4f, false}, Case{427.48f, true}, Case{452.89f, true}, Case{452.9f, false},
                          Case{0.0f, false}, Case{std::nanf (""), false}})
    {
        HarvikFrontEnd f (44100.0f, 1000, 1);
        EXPECT_EQ (f.setTuningFrequency (c.value), c.accepted) << c.value;
        EXPECT_EQ (f.getTuningFrequency(), c.accepted ? c.value : 0.0f);
    }
    EXPECT_FALSE (frontEnd.setTuningFrequency (500.0f));
    EXPECT_EQ (frontEnd.getTuningFrequency(), before);
}

TEST (HarvikFrontEnd, ChromaOfAChordPad)
{
    // A minor over an A bass for two seconds.
    const auto signal = render ({triad (57, true, 2.0)}, 44100.0);
    HarvikFrontEnd frontEnd (44100.0f, static_cast<int> (signal.size()), 1);
    feed (frontEnd, signal, 1, 16384);
    frontEnd.finish();
    std::unique_ptr<CTimeSeries<float>> chroma (frontEnd.createChromaSeries());
    ASSERT_EQ (chroma->getNumFrames(), frontEnd.getNumFrames());
    const auto values = frameOf (*chroma, chroma->getNumFrames() / 2);
    double trebleSum = 0.0, bassSum = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        trebleSum += values[static_cast<size_t> (k)];
        bassSum += values[static_cast<size_t> (12 + k)];
    }
    EXPECT_NEAR (trebleSum, 1.0, 1e-5);
    EXPECT_NEAR (bassSum, 1.0, 1e-5);
    // The three chord tones A, C, E carry most of the treble fold; the bass fold peaks on A.
    const float chordShare = values[9] + values[0] + values[4];
    EXPECT_GT (chordShare, 0.6f);
    EXPECT_EQ (argMax (values.data() + 12, 12), 9);
    EXPECT_FLOAT_EQ (chroma->getTime (3), frontEnd.getTrebleSeries().getTime (3));
}

TEST (HarvikFrontEnd, ChannelsAreSummed)
{
    // Two identical channels are the mono signal at twice its level, frame by frame.
    const auto signal = render ({triad (62, false, 1.0)}, 44100.0);
    std::vector<float> doubled (signal);
    for (auto& x : doubled)
        x *= 2.0f;
    HarvikFrontEnd stereo (44100.0f, static_cast<int> (signal.size()), 2);
    HarvikFrontEnd mono (44100.0f, static_cast<int> (signal.size()), 1);
    feed (stereo, signal, 2, 4096);
    feed (mono, doubled, 1, 4096);
    stereo.finish();
    mono.finish();
    ASSERT_EQ (stereo.getNumFrames(), mono.getNumFrames());
    for (const int i : {3, 20, stereo.getNumFrames() - 1})
    {
        const auto a = frameOf (stereo.getTrebleSeries(), i);
        const auto b = frameOf (mono.getTrebleSeries(), i);
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_EQ (a[k], b[k]) << "frame " << i << " bin " << k;
    }
}

TEST (HarvikFrontEnd, SeriesCopiesRoundTrip)
{
    const auto signal = render ({triad (60, false, 0.5)}, 44100.0);
    HarvikFrontEnd source (44100.0f, static_cast<int> (signal.size()), 1);
    feed (source, signal, 1, 4096);
    source.finish();
    const int n = source.getNumFrames();

    CTimeSeries<float> treble, bass, wrong;
    treble.init (n, 256);
    bass.init (n, 112);
    wrong.init (n + 1, 256);
    EXPECT_FALSE (source.copyTrebleSeries (wrong)); // capacity differs
    EXPECT_FALSE (source.copyTrebleSeries (bass));  // values per frame differ
    ASSERT_TRUE (source.copyTrebleSeries (treble));
    ASSERT_TRUE (source.copyBassSeries (bass));
    EXPECT_FALSE (source.copyTrebleSeries (treble)); // no longer empty
    ASSERT_NE (dynamic_cast<PitchResultInfo*> (treble.getInfo()), nullptr);

    HarvikFrontEnd target (44100.0f, 1, 1);
    target.loadTrebleSeries (treble);
    target.loadBassSeries (bass);
    ASSERT_EQ (target.getNumFrames(), n);
    EXPECT_EQ (target.getNumBassValues(), 112);
    EXPECT_EQ (frameOf (target.getTrebleSeries(), n / 2), frameOf (source.getTrebleSeries(), n / 2));
    EXPECT_EQ (frameOf (target.getBassSeries(), n - 1), frameOf (source.getBassSeries(), n - 1));
    EXPECT_EQ (target.getTrebleSeries().getTime (n - 1), source.getTrebleSeries().getTime (n - 1));
    const auto& frequencies =
        dynamic_cast<PitchResultInfo*> (target.getTrebleSeries().getInfo())->getFrequencies();
    EXPECT_NEAR (frequencies[147], 440.0f, 0.01f);
}

// E2 held under what sounds above it: the bass's 5th partial is G#4, its major third two octaves up.
// Where the bass rules the frame it goes, so that a bass note alone is not read as the major chord on
// its root; where a chord on the bass's root and fifth two octaves up sounds around it (an arpeggio
// whose G# has faded against its E and B), the G# is the chord's own third and stays.
TEST (HarvikFrontEnd, TheBassesThirdGoesOnlyWhereNoChordSoundsAroundIt)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes; // MIDI, above the bass, at the bass's level
        double thirdLevel;      // G#4's level against theirs, 0 for none
        bool thirdKept;
    };
    constexpr int bassNote = 40; // E2
    for (const Case& c :
         {Case{"bass alone", {}, 0.0, false}, Case{"E and B over it, G# at half", {64, 71}, 0.5, true},
          Case{"E and B over it, G# at a third", {64, 71}, 0.3, true}})
    {
        Voice voice;
        voice.numPartials = 8;
        auto signal = render ({{c.notes, bassNote, 1.0}}, Harvik::PitchGrid::sampleRate, voice);
        if (c.thirdLevel > 0.0)
        {
            Voice third = voice;
            third.level *= c.thirdLevel;
            const auto gSharp = render ({{{68}, -1, 1.0}}, Harvik::PitchGrid::sampleRate, third);
            for (size_t i = 0; i < signal.size(); ++i)
                signal[i] += gSharp[i];
        }
        Harvik::PitchExtraction extraction;
        ASSERT_TRUE (extraction.init());
        Vector<float> frame (Harvik::PitchGrid::frameLength);
        std::copy (signal.begin() + 2048, signal.begin() + 2048 + frame.getLength(), frame.getData());
        Vector<float> treble (extraction.getNumTrebleBins());
        Vector<float> bass (extraction.getNumBassBins());
        ASSERT_TRUE (extraction.extract (frame, treble, bass));
        const int found = Harvik::findBassNote (bass.getData(), bass.getLength());
        ASSERT_EQ (found, (bassNote - 20) * Harvik::PitchGrid::binsPerSemitone) << c.name;
        const int gSharp4 = (68 - 20) * Harvik::PitchGrid::binsPerSemitone;
        const float before = treble[gSharp4];
        ASSERT_GT (before, 0.0f) << c.name;
        Harvik::removeBassThirds (found, treble);
        EXPECT_EQ (treble[gSharp4] == before, c.thirdKept) << c.name;
        EXPECT_TRUE (treble[gSharp4] == before || treble[gSharp4] == 0.0f) << c.name;
    }
}
