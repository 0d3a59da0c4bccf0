/*
 * Checks the key dictionary from its stored profiles up to the finished ranking. The profiles are
 * compared with typed-in numbers first; the ranking tests then feed in chromas whose outcome can
 * be reasoned out: silence, a flat spectrum, a key's own profile and a bare triad. Small helpers
 * read profiles and scores out of the dictionary and the ranking.
 */
#include <dsp/clavora/KeyDictionary.h>

#include <gtest/gtest.h>

#include <array>
#include <numeric>

using namespace ostClavora;

namespace
{
using Profile = std::array<float, 12>;

Profile profileOf (const KeyDictionary& dictionary, int key, int selector)
{
    Profile p{};
    for (int k = 0; k < 12; ++k)
        p[static_cast<size_t> (k)] = dictionary.getKey (key).getProfile (selector)[k];
    return p;
}

// Ranking positions depend on the scores, so the key is searched for by tonic and mode.
// ADD_FAILURE does not stop the test; -1 is returned because no real score is negative.
float scoreOf (const KeyCandidateList& ranking, int pitchClass, bool minor)
{
    for (const auto& c : ranking)
        if (c->getKeyIndex().getPitchClass() == pitchClass && c->getKeyIndex().isMinor() == minor)
            return c->getScore();
    ADD_FAILURE() << "key missing from the ranking";
    return -1.0f;
}

float sumOfScores (const KeyCandidateList& ranking)
{
    float sum = 0.0f;
    for (const auto& c : ranking)
        sum += c->getScore();
    return sum;
}
} // namespace

TEST (KeyDictionary, EnrichedProfilesMatchThePublishedValues)
{
    struct Case
    {
        int key;
        int selector;
        Profile expected;
    };
    // Values typed in to four places: C major and C minor enriched Krumhansl-Kessler, C major masked.
    const Case cases[] = {
        {0,
         1,
         {0.1386f, 0.0564f, 0.0876f, 0.0567f, 0.1050f, 0.0890f, 0.0629f, 0.1242f, 0.0594f, 0.0876f, 0.0553f,
          0.0773f}},
        {12,
         1,
         {0.1300f, 0.0598f, 0.0829f, 0.1134f, 0.0636f, 0.0776f, 0.0604f, 0.1127f, 0.0834f, 0.0642f, 0.0806f,
          0.0714f}},
        {0,
         0,
         {0.1883f, 0.0071f, 0.1174f, 0.0056f, 0.1462f, 0.1086f, 0.0206f, 0.1684f, 0.0085f, 0.1218f, 0.0000f,
          0.1076f}},
    };
    const KeyDictionary dictionary;
    for (const Case& c : cases)
    {
        const Profile p = profileOf (dictionary, c.key, c.selector);
        // The tolerance is half a unit of the fourth decimal place, the rounding of the typed
        // values, plus a little for float arithmetic.
        for (size_t k = 0; k < 12; ++k)
            EXPECT_NEAR (p[k], c.expected[k], 0.00005f + 1e-6f)
                << "key " << c.key << " selector " << c.selector << " pc " << k;
    }
    // Other tonics are the same profiles rotated: D minor (14) is C minor moved up two.
    const Profile cMinor = profileOf (dictionary, 12, 1);
    const Profile dMinor = profileOf (dictionary, 14, 1);
    // The modulo wraps the top of the octave: k = 11, the B of C minor, is compared with index 1
    // of D minor.
    for (size_t k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ (dMinor[(k + 2) % 12], cMinor[k]);
}

TEST (KeyDictionary, OrderAndNames)
{
    const KeyDictionary dictionary;
    EXPECT_EQ (dictionary.getKey (14).toString(), "D:min");
    EXPECT_EQ (dictionary.getKey (6).toString(), "Gb:maj");

    // The scores do not matter here: even a silent chroma returns all 24 keys, so both names can
    // be looked up.
    const float chroma[12] = {};
    for (const auto& c : dictionary.rankKeys (chroma, 1))
    {
        const KeyIndex index = c->getKeyIndex();
        if (index.getPitchClass() == 2 && index.isMinor())
        {
            EXPECT_EQ (c->toString(), "D:min");
        }
        if (index.getPitchClass() == 6 && !index.isMinor())
        {
            EXPECT_EQ (c->toString(), "Gb:maj");
        }
    }
    // The copy has its own key index, so this checks that the constructor carries over both the
    // index and the score.
    const KeyCandidate eFlatMinor (KeyIndex (3, 1), 0.5f);
    const KeyCandidate copy (eFlatMinor);
    EXPECT_EQ (copy.toString(), "Eb:min");
    EXPECT_EQ (copy.getScore(), 0.5f);
}

// With no pitch class standing out, the triad term is the same for every key and only the shape of
// the profiles decides. The enriched minor profiles are flatter, so they lie closer to a flat
// chroma. Majors then share the lowest score, which is subtracted to about 0, and the 12 minors
// split the whole.
TEST (KeyDictionary, FlatChromaFavoursEveryMinorKeyEqually)
{
    // All zero (not normalised) and all equal give the same: every minor key 1/12, major keys 0.
    const float zeros[12] = {};
    float equal[12];
    std::fill (std::begin (equal), std::end (equal), 1.0f / 12.0f);
    const KeyDictionary dictionary;
    // The cast gives both list entries the type const float*; without it the element type could
    // not be deduced.
    for (const float* chroma : {zeros, static_cast<const float*> (equal)})
        for (const int selector : {0, 1})
        {
            const KeyCandidateList ranking = dictionary.rankKeys (chroma, selector);
            // ASSERT rather than EXPECT, as the loop below indexes 24 entries.
            ASSERT_EQ (ranking.size(), 24u);
            for (size_t i = 0; i < 24; ++i)
            {
                EXPECT_EQ (ranking[i]->getKeyIndex().isMinor(), i < 12);
                EXPECT_NEAR (ranking[i]->getScore(), i < 12 ? 1.0f / 12.0f : 0.0f, 1e-5f);
            }
        }
}

TEST (KeyDictionary, RanksTheKeyOfItsOwnProfileFirst)
{
    const KeyDictionary dictionary;
    float cMajorProfile[12];
    for (int k = 0; k < 12; ++k)
        cMajorProfile[k] = dictionary.getKey (0).getProfile (1)[k];
    // The chroma equals the profile of C major, so its distance term is about 1, and the triad
    // adds 0.75 x 0.1386 + 0.5 x 0.1050 + 0.5 x 0.1242 = 0.219.
    const KeyCandidateList ranking = dictionary.rankKeys (cMajorProfile, 1);
    EXPECT_EQ (ranking[0]->toString(), "C:maj");
    EXPECT_NEAR (ranking[0]->getScore(), 0.91f, 0.01f);
    EXPECT_EQ (ranking[1]->toString(), "A:min");
    EXPECT_NEAR (sumOfScores (ranking), 1.0f, 1e-5f);
    // Exact comparison is right here: the lowest score has itself subtracted, and 0 stays 0
    // through the powers and the division.
    EXPECT_EQ (ranking.back()->getScore(), 0.0f);

    // C, E and G at equal strength.
    const float triad[12] = {1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0};
    // The input sums to 3, so this also covers the scaling to unit sum inside the scoring.
    const KeyCandidateList triadRanking = dictionary.rankKeys (triad, 1);
    EXPECT_EQ (triadRanking[0]->toString(), "C:maj");
    EXPECT_NEAR (triadRanking[0]->getScore(), 0.84f, 0.01f);
    EXPECT_NEAR (sumOfScores (triadRanking), 1.0f, 1e-5f);
    EXPECT_EQ (triadRanking.back()->getScore(), 0.0f);
    // Descending order.
    for (size_t i = 1; i < triadRanking.size(); ++i)
        EXPECT_LE (triadRanking[i]->getScore(), triadRanking[i - 1]->getScore());
    // The loop above would accept ties; this requires the tonic key to beat its dominant outright.
    EXPECT_GT (scoreOf (triadRanking, 0, false), scoreOf (triadRanking, 7, false));
}
