#include <dsp/harvik/CHarvik.h>
#include <dsp/harvik/ChordSequenceMapper.h>
#include <dsp/harvik/HarmonyTestSongs.h>
#include <dsp/harvik/HarvikDictionary.h>
#include <dsp/harvik/HarvikResult.h>
#include <dsp/harvik/Viterbi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr float hop = 512.0f / 11025.0f;

// A chromagram of runs of chords: treble on the chord tones, bass on the root; "N" is silence.
struct ChordRun
{
    std::vector<int> tones; // pitch classes, root first; empty for silence
    int frames;
    std::vector<float> weights = {}; // treble value per tone; equal shares when empty
};

std::unique_ptr<CTimeSeries<float>> chromagram (const std::vector<ChordRun>& runs)
{
    auto series = std::make_unique<CTimeSeries<float>>();
    int total = 0;
    for (const ChordRun& r : runs)
        total += r.frames;
    series->init (std::max (total, 1), 16, 24);
    int frame = 0;
    for (const ChordRun& r : runs)
        for (int i = 0; i < r.frames; ++i, ++frame)
        {
            float values[24] = {};
            for (size_t t = 0; t < r.tones.size(); ++t)
                values[r.tones[t]] =
                    r.weights.empty() ? 1.0f / static_cast<float> (r.tones.size()) : r.weights[t];
            if (!r.tones.empty())
                values[12 + r.tones[0]] = 1.0f;
            series->addFrame (values, static_cast<float> (512 * frame) / 11025.0f);
        }
    return series;
}

const std::vector<int> cMajor = {0, 4, 7}, aMinor = {9, 0, 4}, gMajor = {7, 11, 2}, cMaj7 = {0, 4, 7, 11};

std::vector<std::string> chordNames (const HarvikResult& result)
{
    std::vector<std::string> names;
    for (int i = 0; i < result.getNumChords(); ++i)
        names.push_back (result.getChord (i)->getChord().toString());
    return names;
}

HarvikResult decode (const std::vector<ChordRun>& runs, int mode, const std::vector<float>* beats, bool merge,
                     HarvikGlobals::Key key = {}, float keyWeight = 0.0f)
{
    const auto series = chromagram (runs);
    Chromagram2ChordSequenceMapper mapper (series->getNumFrames(), mode, nullptr);
    mapper.decode (*series, 0, 12, 0.65f, beats, key, keyWeight);
    HarvikResult result;
    mapper.getResult (result, merge);
    return result;
}

// Toy models for the decoder.
struct TableEmission : Viterbi::Obs2Emission
{
    std::vector<std::vector<float>> table; // [frame][state]
    float getEmission (int state, int frame, const float*) override
    {
        return table[static_cast<size_t> (frame)][static_cast<size_t> (state)];
    }
};

struct TableTransition : Viterbi::StateTransition
{
    std::vector<std::vector<float>> table; // [from][to]
    float getTransition (int from, int to, int) override
    {
        return table[static_cast<size_t> (from)][static_cast<size_t> (to)];
    }
};
} // namespace

TEST (Viterbi, FindsTheBestPathOfASmallModel)
{
    // Three states over six frames, against every one of the 3^6 paths scored in double
    // precision (per-frame normalisation scales all paths alike, so the best one is the same).
    TableEmission emission;
    emission.table = {{0.6f, 0.3f, 0.1f}, {0.2f, 0.5f, 0.3f}, {0.1f, 0.2f, 0.7f},
                      {0.5f, 0.4f, 0.1f}, {0.3f, 0.3f, 0.4f}, {0.2f, 0.7f, 0.1f}};
    TableTransition transition;
    transition.table = {{0.7f, 0.2f, 0.1f}, {0.3f, 0.5f, 0.2f}, {0.25f, 0.25f, 0.5f}};
    CTimeSeries<float> observations;
    observations.init (6, 1);
    for (int i = 0; i < 6; ++i)
        observations.addFrame (0.0f, static_cast<float> (i));

    Viterbi viterbi (3, 6, 1, true);
    std::vector<int> path;
    EXPECT_FALSE (viterbi.getPath (path));
    EXPECT_TRUE (viterbi.getSegments().empty());
    ASSERT_TRUE (viterbi.decode (observations, emission, transition));
    ASSERT_TRUE (viterbi.getPath (path));

    double bestScore = -1.0;
    std::vector<int> best;
    for (int code = 0; code < 729; ++code)
    {
        std::vector<int> p (6);
        for (int i = 0, c = code; i < 6; ++i, c /= 3)
            p[static_cast<size_t> (i)] = c % 3;
        double score = emission.table[0][static_cast<size_t> (p[0])];
        for (size_t i = 1; i < 6; ++i)
            score *= transition.table[static_cast<size_t> (p[i - 1])][static_cast<size_t> (p[i])] *
                     emission.table[i][static_cast<size_t> (p[i])];
        if (score > bestScore)
        {
            bestScore = score;
            best = p;
        }
    }
    EXPECT_EQ (path, best);

    // Segments are the runs of the path; a segment's score is the geometric mean of its emissions.
    const auto segments = viterbi.getSegments();
    int covered = 0;
    for (const auto& s : segments)
    {
        EXPECT_EQ (s.startFrame, covered);
        double logSum = 0.0;
        for (int i = s.startFrame; i < s.startFrame + s.numFrames; ++i)
        {
            EXPECT_EQ (path[static_cast<size_t> (i)], s.state);
            logSum += std::log (emission.table[static_cast<size_t> (i)][static_cast<size_t> (s.state)]);
        }
        EXPECT_NEAR (viterbi.getSegmentScore (s), std::exp (logSum / s.numFrames), 1e-5);
        covered += s.numFrames;
    }
    EXPECT_EQ (covered, 6);
}

// A long song's emissions and forward pass each took seconds, and a quit or another song waited for them.
// A stop request set in the middle of either pass ends it (ostf::Stopped) within a stride of frames, and
// leaves no path to read.
TEST (Viterbi, AStopRequestEndsEachPassWithinAStrideOfFrames)
{
    constexpr int numFrames = 4 * Viterbi::stopStride;
    constexpr int raisedAt = Viterbi::stopStride + 10;
    std::atomic<bool> stop{false};

    /** Every frame alike; raises the request when it is asked for the given frame. */
    struct Raising : Viterbi::Obs2Emission, Viterbi::StateTransition
    {
        explicit Raising (std::atomic<bool>& flag) : request (flag) {}
        void reached (int frame)
        {
            if (frame == raiseAt)
                request = true;
            lastFrame = std::max (lastFrame, frame);
        }
        float getEmission (int, int frame, const float*) override
        {
            reached (frame);
            return 0.5f;
        }
        float getTransition (int, int, int frame) override
        {
            reached (frame);
            return 0.5f;
        }
        std::atomic<bool>& request;
        int raiseAt = -1, lastFrame = -1;
    } model (stop);

    CTimeSeries<float> observations;
    observations.init (numFrames, 1);
    for (int i = 0; i < numFrames; ++i)
        observations.addFrame (0.0f, static_cast<float> (i));
    Viterbi viterbi (2, numFrames, 1, true);
    viterbi.setStopRequest (ostf::StopRequest (&stop));

    model.raiseAt = raisedAt;
    EXPECT_THROW (viterbi.setEmissions (observations, model), ostf::Stopped);
    EXPECT_GE (model.lastFrame, raisedAt);
    EXPECT_LT (model.lastFrame, raisedAt + Viterbi::stopStride);

    stop = false;
    model.raiseAt = -1;
    viterbi.setEmissions (observations, model);
    EXPECT_EQ (model.lastFrame, numFrames - 1);

    model.raiseAt = raisedAt;
    model.lastFrame = -1;
    EXPECT_THROW (viterbi.decodeStoredEmissions (model), ostf::Stopped);
    EXPECT_GE (model.lastFrame, raisedAt);
    EXPECT_LT (model.lastFrame, raisedAt + Viterbi::stopStride);
    std::vector<int> path;
    EXPECT_FALSE (viterbi.getPath (path));
}

TEST (ChordSequenceMapper, FrameRulesDecodeAsAskingEveryPair)
{
    // The chord model's transitions handed to the decoder once per frame must give the same forward
    // values and path, bit for bit, as asking for every pair, including the frames where the beat
    // cursor lags (repeated beats, beats before the first frame) and emissions that are zero or whose
    // frame sums to zero.
    struct EveryPair : Viterbi::StateTransition
    {
        EveryPair (int numStates, const std::vector<int>& beats) : model (numStates, beats) {}
        float getTransition (int from, int to, int frame) override
        {
            return model.getTransition (from, to, frame);
        }
        Chromagram2ChordSequenceMapper::StateTransition model;
    };

    constexpr int numStates = 7, numFrames = 120;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> level (0.0f, 1.0f);
    TableEmission emission;
    for (int i = 0; i < numFrames; ++i)
    {
        std::vector<float> row (numStates);
        for (float& e : row)
            e = level (random) < 0.2f ? 0.0f : level (random);
        if (i % 37 == 5)
            std::fill (row.begin(), row.end(), 0.0f); // a frame that cannot be normalised
        emission.table.push_back (row);
    }
    CTimeSeries<float> observations;
    observations.init (numFrames, 1);
    for (int i = 0; i < numFrames; ++i)
        observations.addFrame (0.0f, static_cast<float> (i));

    const std::vector<std::vector<int>> beatLists = {
        {},
        {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99, 108, 117},
        {-4, -2, 3, 3, 3, 4, 10, 11, 40, 41, 42, 80, 200},
        {1, 1, 1, 1, 50},
        {500},
    };
    for (size_t b = 0; b < beatLists.size(); ++b)
    {
        SCOPED_TRACE ("beat list " + std::to_string (b));
        Viterbi byRule (numStates, numFrames, 1, true), byPair (numStates, numFrames, 1, true);
        Chromagram2ChordSequenceMapper::StateTransition rules (numStates, beatLists[b]);
        EveryPair pairs (numStates, beatLists[b]);
        byRule.decode (observations, emission, rules);
        byPair.decode (observations, emission, pairs);

        std::vector<std::vector<float>> ruleTable (numFrames, std::vector<float> (numStates));
        std::vector<std::vector<float>> pairTable (numFrames, std::vector<float> (numStates));
        std::vector<float*> ruleRows, pairRows;
        for (int i = 0; i < numFrames; ++i)
        {
            ruleRows.push_back (ruleTable[static_cast<size_t> (i)].data());
            pairRows.push_back (pairTable[static_cast<size_t> (i)].data());
        }
        byRule.getStateProbabilities (ruleRows.data());
        byPair.getStateProbabilities (pairRows.data());
        for (int i = 0; i < numFrames; ++i)
            for (int s = 0; s < numStates; ++s)
            {
                const float a = ruleTable[static_cast<size_t> (i)][static_cast<size_t> (s)];
                const float e = pairTable[static_cast<size_t> (i)][static_cast<size_t> (s)];
                ASSERT_TRUE (std::memcmp (&a, &e, sizeof a) == 0) << "frame " << i << ", state " << s;
            }
        std::vector<int> rulePath, pairPath;
        ASSERT_TRUE (byRule.getPath (rulePath));
        ASSERT_TRUE (byPair.getPath (pairPath));
        EXPECT_EQ (rulePath, pairPath);
        EXPECT_GT (byRule.getSegments().size(), 1u);
    }
}

TEST (ChordSequenceMapper, TransitionAndKeyPrior)
{
    const std::vector<int> noBeats;
    Chromagram2ChordSequenceMapper::StateTransition small (25, noBeats);
    EXPECT_NEAR (small.getTransition (3, 3, 1), 0.4925, 0.0001);
    EXPECT_NEAR (small.getTransition (3, 4, 1), 0.02115, 0.00001);
    Chromagram2ChordSequenceMapper::StateTransition large (133, noBeats);
    EXPECT_NEAR (large.getTransition (0, 0, 1), 0.1500, 0.0001);
    EXPECT_NEAR (large.getTransition (0, 1, 1), 0.00644, 0.00001);

    // C major at weight 0.038: the diatonic triads and sevenths keep 1, all else 0.962.
    const Harvik::ChordTemplateSet set (3, 0);
    const Chromagram2ChordSequenceMapper::Obs2Emission emission (set, 0, 12, 0.65f, HarvikGlobals::Key (0, 0),
                                                                 0.038f);
    const std::vector<std::string> inKey = {"C:maj",  "D:min", "E:min",  "F:maj",  "G:maj",
                                            "A:min",  "B:dim", "C:maj7", "D:min7", "E:min7",
                                            "F:maj7", "G:7",   "A:min7", "B:hdim7"};
    int numInKey = 0;
    for (int s = 0; s < set.getNumChords(); ++s)
    {
        const bool expected =
            std::find (inKey.begin(), inKey.end(), set.getChord (s).toString()) != inKey.end();
        numInKey += expected ? 1 : 0;
        EXPECT_FLOAT_EQ (emission.getKeyPrior (s), expected ? 1.0f : 0.962f) << set.getChord (s).toString();
    }
    EXPECT_EQ (numInKey, 14);
    const Chromagram2ChordSequenceMapper::Obs2Emission off (set, 0, 12, 0.65f, HarvikGlobals::Key (0, 0),
                                                            0.0f);
    for (int s = 0; s < set.getNumChords(); ++s)
        EXPECT_EQ (off.getKeyPrior (s), 1.0f);
}

TEST (ChordSequenceMapper, Emissions)
{
    const Harvik::ChordTemplateSet set (0, 0);
    Chromagram2ChordSequenceMapper::Obs2Emission emission (set, 0, 12, 0.65f, HarvikGlobals::Key(), 0.0f);
    float silent[24] = {};
    EXPECT_EQ (emission.getEmission (24, 0, silent), 1.0f);
    EXPECT_EQ (emission.getEmission (0, 0, silent), 0.0f);

    // Treble C E G at 1/3 each, bass on C: e = 0.65 (1/sqrt 3) / r + 0.35 (1/sqrt 3) / r with
    // r = sqrt(3 / 9) = 1/sqrt 3, so e = 1 for C major.
    float x[24] = {};
    x[0] = x[4] = x[7] = 1.0f / 3.0f;
    x[12] = 1.0f;
    EXPECT_NEAR (emission.getEmission (0, 0, x), 1.0, 1e-5);
    // No chord: 0.7 (0.65 (1/sqrt 12) / r + 0.35 (1/sqrt 12) / r) = 0.7 sqrt(3/12) = 0.35.
    EXPECT_NEAR (emission.getEmission (24, 0, x), 0.35, 1e-5);

    // Bass without treble: a finite score (no division by a zero norm).
    float bassOnly[24] = {};
    bassOnly[12] = 1.0f;
    const float e = emission.getEmission (0, 0, bassOnly);
    EXPECT_TRUE (std::isfinite (e));
    EXPECT_NEAR (e, 0.35f / std::sqrt (3.0f), 1e-5);

    // One buffer rewritten between questions, as the decoder does frame by frame: every answer is
    // that of a model that never saw the earlier values.
    float shared[24] = {};
    for (const float* values : {x, bassOnly, silent, x})
    {
        std::copy (values, values + 24, shared);
        Chromagram2ChordSequenceMapper::Obs2Emission fresh (set, 0, 12, 0.65f, HarvikGlobals::Key(), 0.0f);
        for (const int state : {0, 7, 24})
            EXPECT_EQ (emission.getEmission (state, 3, shared), fresh.getEmission (state, 3, values))
                << state;
    }
}

TEST (ChordSequenceMapper, SilenceAndSingleFrames)
{
    for (const bool merge : {false, true})
    {
        const HarvikResult silent = decode ({{{}, 40}}, 1, nullptr, merge);
        EXPECT_EQ (chordNames (silent), std::vector<std::string>{"N"});
    }
    const HarvikResult one = decode ({{aMinor, 1}}, 1, nullptr, false);
    EXPECT_EQ (chordNames (one), std::vector<std::string>{"A:min"});
    // A one-frame chromagram with beats falls back to the analysis hop.
    const std::vector<float> beats = {0.0f, hop};
    EXPECT_EQ (chordNames (decode ({{gMajor, 1}}, 1, &beats, true)), std::vector<std::string>{"G:maj"});
}

TEST (ChordSequenceMapper, TimesWithAndWithoutBeats)
{
    const std::vector<ChordRun> song = {{cMajor, 17}, {gMajor, 13}};
    const HarvikResult free = decode (song, 0, nullptr, false);
    ASSERT_EQ (chordNames (free), (std::vector<std::string>{"C:maj", "G:maj"}));
    EXPECT_EQ (free.getChord (1)->getTime(), static_cast<float> (512 * 17) / 11025.0f);

    // Beats on frames 0, 10 and 20 (times slightly off the frame grid): the change waits for
    // frame 20 (G starts at 17), the entry takes the beat's own time.
    const std::vector<float> beats = {0.001f, 10 * hop + 0.002f, 20 * hop - 0.003f};
    Chromagram2ChordSequenceMapper mapper (30, 0, nullptr);
    const auto series = chromagram (song);
    mapper.decode (*series, 0, 12, 0.65f, &beats, {}, 0.0f);
    HarvikResult result;
    mapper.getResult (result, false);
    ASSERT_EQ (chordNames (result), (std::vector<std::string>{"C:maj", "G:maj"}));
    EXPECT_EQ (result.getChord (0)->getTime(), 0.0f);
    EXPECT_EQ (result.getChord (1)->getTime(), beats[2]);
    EXPECT_EQ (mapper.getFrameBeats()[10], 1);

    // Without a beat on frame 0 the first entry still starts at 0.
    const std::vector<float> late = {5 * hop, 20 * hop};
    const HarvikResult lateResult = decode (song, 0, &late, false);
    ASSERT_GE (lateResult.getNumChords(), 1);
    EXPECT_EQ (lateResult.getChord (0)->getTime(), 0.0f);
    for (int i = 1; i < lateResult.getNumChords(); ++i)
        EXPECT_TRUE (lateResult.getChord (i)->getTime() == late[0] ||
                     lateResult.getChord (i)->getTime() == late[1]);
}

TEST (ChordSequenceMapper, Merging)
{
    // A seventh strong enough that the decoder leaves C major for C major seventh.
    const ChordRun seventh = {cMaj7, 30, {0.2f, 0.2f, 0.2f, 0.4f}};
    const HarvikResult apart = decode ({{cMajor, 40}, seventh}, 1, nullptr, false);
    ASSERT_EQ (chordNames (apart), (std::vector<std::string>{"C:maj", "C:maj7"}));
    const HarvikResult joined = decode ({{cMajor, 40}, seventh}, 1, nullptr, true);
    ASSERT_EQ (chordNames (joined), std::vector<std::string>{"C:maj"});
    EXPECT_EQ (joined.getChord (0)->getTime(), 0.0f);
    // The longest part names the run.
    const ChordRun longSeventh = {cMaj7, 50, {0.2f, 0.2f, 0.2f, 0.4f}};
    EXPECT_EQ (chordNames (decode ({{cMajor, 30}, longSeventh}, 1, nullptr, true)),
               std::vector<std::string>{"C:maj7"});
    EXPECT_EQ (chordNames (decode ({{cMajor, 20}, {aMinor, 20}, {cMajor, 20}}, 1, nullptr, true)),
               (std::vector<std::string>{"C:maj", "A:min", "C:maj"}));
    // A chord is never joined with a following no chord.
    EXPECT_EQ (chordNames (decode ({{cMajor, 20}, {{}, 20}}, 1, nullptr, true)),
               (std::vector<std::string>{"C:maj", "N"}));
}

TEST (ChordSequenceMapper, Alternatives)
{
    const HarvikResult result = decode ({{cMajor, 20}, {aMinor, 20}}, 1, nullptr, false);
    ASSERT_EQ (result.getNumChords(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto alternatives = result.getAlternatives (i);
        ASSERT_EQ (alternatives.size(), 132u);
        const auto own = result.getChord (i)->getChord();
        for (size_t r = 0; r < alternatives.size(); ++r)
        {
            EXPECT_NE (alternatives[r]->getChord(), own);
            EXPECT_EQ (alternatives[r]->getTime(), result.getChord (i)->getTime());
            if (r > 0)
            {
                EXPECT_LE (alternatives[r]->getScore(), alternatives[r - 1]->getScore());
            }
        }
    }
    EXPECT_TRUE (result.getAlternatives (2).empty());
    EXPECT_TRUE (result.getAlternatives (-1).empty());
    const auto invalid = result.getChord (2);
    EXPECT_FALSE (invalid->isValid());
    EXPECT_EQ (invalid->getTime(), -1.0f);
    EXPECT_EQ (invalid->getScore(), -1.0f);
    EXPECT_EQ (invalid->getChord(), HarvikGlobals::Chord());

    // A vocabulary of the no chord alone has no alternatives to offer.
    HarvikDictionary onlyNoChord;
    onlyNoChord.append (HarvikGlobals::Chord(), 0.5f);
    const auto series = chromagram ({{cMajor, 5}});
    Chromagram2ChordSequenceMapper mapper (5, 2, &onlyNoChord);
    mapper.decode (*series, 0, 12, 0.65f, nullptr, {}, 0.0f);
    HarvikResult single;
    mapper.getResult (single, true);
    ASSERT_EQ (single.getNumChords(), 1);
    EXPECT_TRUE (single.getAlternatives (0).empty());
}

namespace
{
// What the decoder gives for a model with its frame rules, against the same model asked for every
// pair (the decoder's general path): forward values, path and every state's segment score, bit for
// bit; the segment score against its formula over the model's own emissions.
void expectTheSameAsEveryPair (const CTimeSeries<float>& observations, Viterbi::Obs2Emission& emission,
                               int numStates, const std::vector<int>& beatFrames)
{
    struct EveryPair : Viterbi::StateTransition
    {
        EveryPair (int n, const std::vector<int>& beats) : model (n, beats) {}
        float getTransition (int from, int to, int frame) override
        {
            return model.getTransition (from, to, frame);
        }
        Chromagram2ChordSequenceMapper::StateTransition model;
    };

    const int numFrames = observations.getNumFrames();
    const int length = observations.getNumValues();
    Viterbi byRule (numStates, numFrames, length, true), byPair (numStates, numFrames, length, true);
    Chromagram2ChordSequenceMapper::StateTransition rules (numStates, beatFrames);
    EveryPair pairs (numStates, beatFrames);
    byRule.setEmissions (observations, emission);
    byRule.decodeStoredEmissions (rules);
    byPair.decode (observations, emission, pairs);

    std::vector<std::vector<float>> ruleTable (static_cast<size_t> (numFrames),
                                               std::vector<float> (numStates));
    auto pairTable = ruleTable;
    std::vector<float*> ruleRows, pairRows;
    for (size_t i = 0; i < ruleTable.size(); ++i)
    {
        ruleRows.push_back (ruleTable[i].data());
        pairRows.push_back (pairTable[i].data());
    }
    byRule.getStateProbabilities (ruleRows.data());
    byPair.getStateProbabilities (pairRows.data());
    for (size_t i = 0; i < ruleTable.size(); ++i)
        ASSERT_EQ (
            std::memcmp (ruleTable[i].data(), pairTable[i].data(), sizeof (float) * ruleTable[i].size()), 0)
            << "frame " << i;
    std::vector<int> rulePath, pairPath;
    ASSERT_TRUE (byRule.getPath (rulePath));
    ASSERT_TRUE (byPair.getPath (pairPath));
    ASSERT_EQ (rulePath, pairPath);

    // The emissions as the model gives them, frame by frame.
    std::vector<std::vector<float>> emissions;
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < numFrames; ++i)
    {
        observations.getValues (i, x.data());
        std::vector<float> row, all (static_cast<size_t> (numStates));
        for (int s = 0; s < numStates; ++s)
            row.push_back (emission.getEmission (s, i, x.data()));
        emission.getEmissions (i, x.data(), all.data(), numStates);
        ASSERT_EQ (std::memcmp (row.data(), all.data(), sizeof (float) * row.size()), 0) << "frame " << i;
        emissions.push_back (row);
    }
    std::vector<float> scores (static_cast<size_t> (numStates));
    for (const auto& segment : byRule.getSegments())
    {
        byRule.getSegmentScores (segment, scores.data());
        for (int s = 0; s < numStates; ++s)
        {
            float sum = 0.0f;
            for (int i = segment.startFrame; i < segment.startFrame + segment.numFrames; ++i)
                sum += std::log (emissions[static_cast<size_t> (i)][static_cast<size_t> (s)]);
            const float expected = std::exp (sum / static_cast<float> (segment.numFrames));
            const float score = byRule.getSegmentScore (segment, s);
            ASSERT_EQ (std::memcmp (&score, &expected, sizeof score), 0)
                << "segment at " << segment.startFrame << ", state " << s;
            ASSERT_EQ (std::memcmp (&scores[static_cast<size_t> (s)], &expected, sizeof score), 0)
                << "all scores, segment at " << segment.startFrame << ", state " << s;
        }
    }
}
} // namespace

TEST (Viterbi, TiedTransitionsDecodeAsAskingEveryPair)
{
    // Ties of many states, more than the few the decoder looks at first: a first frame that favours
    // two thirds of the states alike hands over to the other third, so the path's first state is the
    // last of the tied ones; then rows of equal emissions, zero emissions and a frame of zeros.
    struct TiedEmission : Viterbi::Obs2Emission
    {
        std::vector<std::vector<float>> table;
        float getEmission (int state, int frame, const float*) override
        {
            return table[static_cast<size_t> (frame)][static_cast<size_t> (state)];
        }
    };
    for (const int numStates : {1, 2, 9, 24})
    {
        SCOPED_TRACE ("states " + std::to_string (numStates));
        constexpr int numFrames = 90;
        const int numFavoured = 2 * numStates / 3;
        std::mt19937 random (static_cast<unsigned> (numStates));
        std::uniform_real_distribution<float> level (0.0f, 1.0f);
        TiedEmission emission;
        for (int i = 0; i < numFrames; ++i)
        {
            std::vector<float> row (static_cast<size_t> (numStates));
            for (int s = 0; s < numStates; ++s)
                row[static_cast<size_t> (s)] = (s < numFavoured) == (i == 0) ? 1.0f : 0.001f;
            if (i >= 12)
                for (float& e : row)
                    e = level (random) < 0.2f ? 0.0f : level (random);
            if (i >= 12 && i % 11 < 3)
                std::fill (row.begin(), row.end(), 0.25f);
            if (i % 29 == 7)
                std::fill (row.begin(), row.end(), 0.0f);
            emission.table.push_back (row);
        }
        CTimeSeries<float> observations;
        for (const int length : {12, numFrames})
        {
            observations.init (length, 1);
            for (int i = 0; i < length; ++i)
                observations.addFrame (0.0f, static_cast<float> (i));
            for (const auto& beats :
                 std::vector<std::vector<int>>{{}, {0, 1, 3, 4, 5, 20, 21, 40, 60, 61, 62, 89}})
                expectTheSameAsEveryPair (observations, emission, numStates, beats);
        }
    }
}

TEST (ChordSequenceMapper, AGeneratedSongDecodesAsAskingEveryPair)
{
    // The full vocabulary on the chroma frames of generated chord pads (with silence, whose frames
    // sum to zero), with and without a key prior, on beats and without them.
    using namespace HarmonyTestSongs;
    constexpr double rate = 22050.0;
    const auto song = render ({silence (0.5),
                               triad (60, false, 1.5),
                               triad (57, true, 1.0),
                               {{65, 69, 72, 76}, 53, 1.5},
                               silence (0.4),
                               triad (55, false, 1.6)},
                              rate);
    CHarvik engine (static_cast<float> (rate), static_cast<int> (song.size()), 1);
    for (size_t start = 0; start < song.size(); start += 16384)
    {
        const float* channel = song.data() + start;
        ASSERT_EQ (
            engine.process (&channel, static_cast<int> (std::min<size_t> (16384, song.size() - start))), 0);
    }
    ASSERT_EQ (engine.finish(), 0);
    const std::unique_ptr<CTimeSeries<float>> chroma (engine.getFrontEnd().createChromaSeries());
    ASSERT_GT (chroma->getNumFrames(), 100);

    const Harvik::ChordTemplateSet templates (3, 0);
    std::vector<int> beatFrames;
    for (float t = 0.1f; t < 8.0f; t += 0.41f)
        beatFrames.push_back (static_cast<int> (t / hop + 0.5f));
    for (const float keyWeight : {0.0f, 0.038f})
    {
        SCOPED_TRACE ("key weight " + std::to_string (keyWeight));
        for (const auto& beats : {std::vector<int>(), beatFrames})
        {
            Chromagram2ChordSequenceMapper::Obs2Emission emission (templates, 0, 12, 0.65f,
                                                                   HarvikGlobals::Key (9, 1), keyWeight);
            expectTheSameAsEveryPair (*chroma, emission, templates.getNumChords(), beats);
        }
    }
}

TEST (ChordSequenceMapper, AlternativesRankAsTheExchangeProcedure)
{
    // Every segment's alternatives against the exchange procedure run here on the decoder's own
    // segment scores: chords in rank order and scores to the bit. Silence scores every chord but the
    // no chord 0, and chords of the same tones score alike, so the ranks hold many ties.
    const std::vector<ChordRun> runs = {{{}, 6},     {cMajor, 12}, {{9, 0, 4, 7}, 9}, {{}, 4},
                                        {gMajor, 7}, {cMaj7, 10},  {{0, 4, 9}, 8}};
    const auto series = chromagram (runs);
    const int numFrames = series->getNumFrames();
    Chromagram2ChordSequenceMapper mapper (numFrames, 1, nullptr);
    mapper.decode (*series, 0, 12, 0.65f, nullptr, {}, 0.0f);
    HarvikResult result;
    mapper.getResult (result, false);

    const auto& templates = mapper.getTemplates();
    const int numStates = templates.getNumChords();
    Chromagram2ChordSequenceMapper::Obs2Emission emission (templates, 0, 12, 0.65f, {}, 0.0f);
    const std::vector<int> noBeats; // the model keeps a reference
    Chromagram2ChordSequenceMapper::StateTransition transition (numStates, noBeats);
    Viterbi viterbi (numStates, numFrames, 24, true);
    viterbi.decode (*series, emission, transition);
    const auto segments = viterbi.getSegments();
    ASSERT_EQ (static_cast<int> (segments.size()), result.getNumChords());
    ASSERT_GT (segments.size(), 4u);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        std::vector<float> scores;
        std::vector<int> states;
        for (int q = 0; q < numStates; ++q)
        {
            scores.push_back (viterbi.getSegmentScore (segments[i], q));
            states.push_back (q);
        }
        for (size_t a = 0; a + 1 < scores.size(); ++a)
            for (size_t b = a + 1; b < scores.size(); ++b)
                if (scores[a] < scores[b])
                {
                    std::swap (scores[a], scores[b]);
                    std::swap (states[a], states[b]);
                }
        const auto alternatives = result.getAlternatives (static_cast<int> (i));
        ASSERT_EQ (static_cast<int> (alternatives.size()), numStates - 1);
        const ostrel::MusicTheory::Chord& decoded = templates.getChord (segments[i].state);
        for (int r = 1; r < numStates; ++r)
        {
            const auto& ranked = templates.getChord (states[static_cast<size_t> (r)]);
            const ostrel::MusicTheory::Chord& expected =
                ranked == decoded ? templates.getChord (states[0]) : ranked;
            const auto& entry = *alternatives[static_cast<size_t> (r - 1)];
            EXPECT_EQ (entry.getChord().toString(), expected.toString()) << "segment " << i << ", rank " << r;
            const float score = entry.getScore();
            EXPECT_EQ (std::memcmp (&score, &scores[static_cast<size_t> (r)], sizeof score), 0)
                << "segment " << i << ", rank " << r;
        }
    }
}
