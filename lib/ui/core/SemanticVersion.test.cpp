/*
 * Checks version values through tables: text is parsed, and its fields, its printed form or its
 * comparisons are matched against the row. Further tests build pre-releases directly, without the
 * parser, to pin printing and ordering. The expected values also record how malformed text is
 * read, so a change in the parser that looks harmless can fail here.
 */
#include <ui/core/SemanticVersion.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ostrel::SemanticVersion;
using PreRelease = SemanticVersion::PreRelease;

// One input with the fields it must parse to and the text it must print. The printed text may
// differ from the input, as missing numbers become zeros and tags become lower case:
// "1.0.0-RC.2.1" prints "1.0.0-rc.2.1".
struct ParseCase
{
    std::string text;
    int major, minor, patch;
    int tag;
    int n1, n2, n3;
    std::vector<std::string> builds;
    std::string printed;
};

// In "x1.2" the very first read fails, so the later digits are not reached and all numbers stay 0.
// In "1_2_3" the underscores pass as separators.
TEST (SemanticVersion, ParsesAndPrints)
{
    const std::vector<ParseCase> cases = {
        {"1.2.3", 1, 2, 3, 0, 0, 0, 0, {}, "1.2.3"},
        {"1.2", 1, 2, 0, 0, 0, 0, 0, {}, "1.2.0"},
        {"7", 7, 0, 0, 0, 0, 0, 0, {}, "7.0.0"},
        {"x1.2", 0, 0, 0, 0, 0, 0, 0, {}, "0.0.0"},
        {"1_2_3", 1, 2, 3, 0, 0, 0, 0, {}, "1.2.3"},
        {"", 0, 0, 0, 0, 0, 0, 0, {}, "0.0.0"},
        {"abc", 0, 0, 0, 0, 0, 0, 0, {}, "0.0.0"},
        {"65535.0.1", 65535, 0, 1, 0, 0, 0, 0, {}, "65535.0.1"},
        {"1.3.2+abc", 1, 3, 2, 0, 0, 0, 0, {}, "1.3.2"}, // no "-": the "+" part is not read
        {"1.0.0-rc.5", 1, 0, 0, 1, 5, 0, 0, {}, "1.0.0-rc.5"},
        {"1.0.0-beta.7", 1, 0, 0, 2, 7, 0, 0, {}, "1.0.0-beta.7"},
        {"1.0.0-alpha", 1, 0, 0, 3, 0, 0, 0, {}, "1.0.0-alpha"},
        {"1.0.0-RC.2.1", 1, 0, 0, 1, 2, 1, 0, {}, "1.0.0-rc.2.1"},
        {"1.0.0-alpha.0.0.3", 1, 0, 0, 3, 0, 0, 3, {}, "1.0.0-alpha.0.0.3"},
        {"1.0.0-1.2", 1, 0, 0, 0, 1, 2, 0, {}, "1.0.0-1.2"},
        {"1.0.0-rc1", 1, 0, 0, 0, 0, 0, 0, {}, "1.0.0"}, // unknown tag without "." is empty
        {"2.0.0-beta+x.y", 2, 0, 0, 2, 0, 0, 0, {"x", "y"}, "2.0.0-beta+x.y"},
        {"2.0.0-beta+a..b", 2, 0, 0, 2, 0, 0, 0, {"a", "", "b"}, "2.0.0-beta+a..b"},
        {"2.0.0-beta+", 2, 0, 0, 2, 0, 0, 0, {""}, "2.0.0-beta+"},
        {"3.2.10-+4b88184", 3, 2, 10, 0, 0, 0, 0, {"4b88184"}, "3.2.10+4b88184"},
    };

    for (const auto& c : cases)
    {
        // Names the input text in a failure message, since all rows share the same expectations.
        SCOPED_TRACE (c.text);
        const auto v = SemanticVersion::fromString (c.text);
        EXPECT_EQ (v.major, c.major);
        EXPECT_EQ (v.minor, c.minor);
        EXPECT_EQ (v.patch, c.patch);
        EXPECT_EQ (v.preRelease.tag, c.tag);
        EXPECT_EQ (v.preRelease.numbers[0], c.n1);
        EXPECT_EQ (v.preRelease.numbers[1], c.n2);
        EXPECT_EQ (v.preRelease.numbers[2], c.n3);
        // An assertion rather than an expectation, because the loop below indexes c.builds by the
        // parsed size and would run past its end if the sizes differed.
        ASSERT_EQ (v.buildIdentifiers.size(), static_cast<int> (c.builds.size()));
        for (int i = 0; i < v.buildIdentifiers.size(); ++i)
            EXPECT_EQ (v.buildIdentifiers.get (i), c.builds[static_cast<size_t> (i)]);
        EXPECT_EQ (v.toString(), c.printed);
    }
}

// The arguments are the tag index and then the three numbers. Trailing zeros vanish, a leading
// zero stays when a number follows: 0, 6, 0 prints "0.6".
TEST (SemanticVersion, PreReleasePrintsNumbersOnlyAsFarAsNeeded)
{
    EXPECT_EQ (PreRelease (1, 1, 0, 0).toString(), "rc.1");
    EXPECT_EQ (PreRelease (2).toString(), "beta");
    EXPECT_EQ (PreRelease (3, 0, 0, 3).toString(), "alpha.0.0.3");
    EXPECT_EQ (PreRelease (0, 4, 5, 0).toString(), "4.5");
    EXPECT_EQ (PreRelease (0, 0, 6, 0).toString(), "0.6");
}

// The list holds two texts, so -1 and 2 are the nearest indices outside it on either side.
TEST (SemanticVersion, BuildIdentifierListAnswersOutOfRangeWithEmptyText)
{
    const auto v = SemanticVersion::fromString ("1.0.0-rc+a.b");
    EXPECT_EQ (v.buildIdentifiers.get (-1), "");
    EXPECT_EQ (v.buildIdentifiers.get (2), "");
    EXPECT_EQ (v.buildIdentifiers.get (1), "b");
}

// Two texts and the outcome of five operators. Each outcome is written out because they cannot be
// derived from one another here: with differing build identifiers, eq, lt and le are false while
// gt and ge are true.
struct OrderCase
{
    std::string a, b;
    bool eq, lt, le, gt, ge;
};

// The core decides before the pre-release does, so 1.1.0-beta.1 is above 1.0.3. "1.0.0-rc1" equals
// "1.0.0" because its unknown tag without a dot parses to an empty pre-release.
TEST (SemanticVersion, ComparesAsOrdered)
{
    // Each row is checked as given; the mirrored row (b against a) follows from the same expectations.
    const std::vector<OrderCase> cases = {
        {"1.0.0", "1.0.0-rc.5", false, false, false, true, true},
        {"1.0.0-rc.5", "1.0.0-beta.7", false, false, false, true, true},
        {"1.0.0-beta.7", "1.0.0-alpha", false, false, false, true, true},
        {"1.0.0-rc", "1.0.0-rc.1", false, true, true, false, false},
        {"1.1.0-beta.1", "1.0.3", false, false, false, true, true},
        {"1.0.0-1.2", "1.0.0", false, true, true, false, false},
        {"1.0.0-1.2", "1.0.0-rc.9", false, false, false, true, true},
        {"1.0.0-rc1", "1.0.0", true, false, true, false, true},
        {"1.3.2+abc", "1.3.2", true, false, true, false, true},
        {"0.10.0", "0.9.65535", false, false, false, true, true},
        {"2.0.0-alpha", "1.65535.65535", false, false, false, true, true},
        // Only the build identifiers differ: equal says no, less ignores them, so each is greater.
        {"1.0.0-rc+a", "1.0.0-rc+b", false, false, false, true, true},
        {"1.0.0-rc+b", "1.0.0-rc+a", false, false, false, true, true},
        {"1.0.0-rc+a", "1.0.0-rc+a", true, false, true, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a + " vs " + c.b);
        const auto a = SemanticVersion::fromString (c.a);
        const auto b = SemanticVersion::fromString (c.b);
        EXPECT_EQ (a == b, c.eq);
        // Inequality has no column of its own, as it must be the opposite of equality in every
        // row.
        EXPECT_EQ (a != b, !c.eq);
        EXPECT_EQ (a < b, c.lt);
        EXPECT_EQ (a <= b, c.le);
        EXPECT_EQ (a > b, c.gt);
        EXPECT_EQ (a >= b, c.ge);
    }
}

// Lists the values from lowest to highest, so the order of the indices is the expected order of
// the values. Six values give 36 pairs, which covers both directions and each value against
// itself.
TEST (SemanticVersion, PreReleaseOrderPutsReleaseLast)
{
    const PreRelease empty, rc (1), rc1 (1, 1, 0, 0), beta (2), alpha (3), numbersOnly (0, 1, 0, 0);
    // rc and rc1 share a tag and differ in the first number, 0 against 1; the other neighbours are
    // told apart by their tag or by being empty.
    const std::vector<PreRelease> ascending = {alpha, beta, rc, rc1, numbersOnly, empty};
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j)
        {
            SCOPED_TRACE (std::to_string (i) + " vs " + std::to_string (j));
            EXPECT_EQ (ascending[i] < ascending[j], i < j);
            EXPECT_EQ (ascending[i] <= ascending[j], i <= j);
            EXPECT_EQ (ascending[i] > ascending[j], i > j);
            EXPECT_EQ (ascending[i] >= ascending[j], i >= j);
            EXPECT_EQ (ascending[i] == ascending[j], i == j);
        }
}

TEST (SemanticVersion, ConstructorsAndCopies)
{
    EXPECT_EQ (SemanticVersion().toString(), "0.0.0");
    EXPECT_EQ (SemanticVersion (1, 2, 3).toString(), "1.2.3");
    EXPECT_EQ (SemanticVersion (1, 2, 3, PreRelease (2, 4, 0, 0)).toString(), "1.2.3-beta.4");

    auto original = SemanticVersion::fromString ("1.0.0-rc+a.b");
    const auto copy = original;
    // Changes the original after copying; the copy must keep its own list and still print two
    // identifiers.
    original.buildIdentifiers.add ("c");
    EXPECT_EQ (copy.toString(), "1.0.0-rc+a.b");
    EXPECT_EQ (original.toString(), "1.0.0-rc+a.b.c");
}
} // namespace
