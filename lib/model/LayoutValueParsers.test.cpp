/*
 * Feeds hand-built markup tokens to the layout value parsers and checks both outcomes: the value
 * returned and the exact problem lines written meanwhile. Each call runs in a lambda under
 * debugLinesDuring, which returns the lines the lambda caused, so parsed values leave through
 * captured variables. The texts are compared literally, so rewording a report breaks these tests.
 * The last test changes the shared attribute registry and has to take its entry out again.
 */
#include <model/LayoutValueParsers.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using ostrel::Layout::MarkupToken;
using ostrel::Layout::MarkupTokenKind;
using Tokens = std::vector<MarkupToken>;
using ostrel::modeltest::debugLinesDuring;

// The line given here reappears in reports about this token's text, and a non-empty origin adds
// the name of the constant the text came from.
MarkupToken wordToken (const std::string& text, int line = 1, const std::string& origin = {})
{
    return {ostrel::Layout::word, text, line, origin};
}

MarkupToken open (int line = 1)
{
    return {ostrel::Layout::openBracket, "[", line, {}};
}

MarkupToken close (int line = 1)
{
    return {ostrel::Layout::closeBracket, "]", line, {}};
}

TEST (LayoutValueParsers, ProblemReportsHaveTheirFixedForm)
{
    EXPECT_EQ (debugLinesDuring ([] { ostrel::Layout::reportMarkupProblem ("bad thing", 12, true); }),
               (std::vector<std::string>{"Section markup (12): error: bad thing"}));
    EXPECT_EQ (debugLinesDuring ([] { ostrel::Layout::reportMarkupProblem ("odd thing", 0, false); }),
               (std::vector<std::string>{"Section markup (0): warning: odd thing"}));
}

TEST (LayoutValueParsers, IntScalars)
{
    struct Case
    {
        const char* text;
        int value;
        const char* problem; // empty when silent
    };
    // A warning stands in just those rows where a number was read but does not print back as the
    // same text: "12px", "+5" and "007" give 12, 5 and 7. "-3" prints back unchanged and stays
    // silent.
    const Case cases[] = {
        {"12", 12, ""},
        {"-3", -3, ""},
        {"12px", 12, "Section markup (4): warning: value '12px' may be parsed incorrectly to (int)12"},
        {"12.7", 12, "Section markup (4): warning: value '12.7' may be parsed incorrectly to (int)12"},
        {"+5", 5, "Section markup (4): warning: value '+5' may be parsed incorrectly to (int)5"},
        {"007", 7, "Section markup (4): warning: value '007' may be parsed incorrectly to (int)7"},
        {"abc", 0, "Section markup (4): error: value 'abc' could not be parsed as int"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Starts at a value no row expects, so the 0 for "abc" has to come from the parser.
        int value = -1;
        const auto problems =
            debugLinesDuring ([&] { value = ostrel::Layout::parseIntToken (wordToken (c.text, 4)); });
        EXPECT_EQ (value, c.value);
        // An empty problem string starts with its terminator, which selects the empty list, so
        // silence is checked too.
        EXPECT_EQ (problems, *c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{});
    }
}

TEST (LayoutValueParsers, FloatScalars)
{
    struct Case
    {
        const char* text;
        float value;
        const char* problem;
    };
    // The same rule makes correct spellings of a float warn: "1.0" prints back as "1", and
    // "1000000" as "1e+06".
    const Case cases[] = {
        {"0.5", 0.5f, ""},
        {"1.0", 1.0f, "Section markup (2): warning: value '1.0' may be parsed incorrectly to (float)1"},
        {".5", 0.5f, "Section markup (2): warning: value '.5' may be parsed incorrectly to (float)0.5"},
        {"0.50", 0.5f, "Section markup (2): warning: value '0.50' may be parsed incorrectly to (float)0.5"},
        {"1000000", 1.0e6f,
         "Section markup (2): warning: value '1000000' may be parsed incorrectly to (float)1e+06"},
        {"x", 0.0f, "Section markup (2): error: value 'x' could not be parsed as float"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        float value = -1;
        const auto problems =
            debugLinesDuring ([&] { value = ostrel::Layout::parseFloatToken (wordToken (c.text, 2)); });
        // Exact comparison works because 0, 0.5, 1 and 1000000 have exact binary float forms.
        EXPECT_EQ (value, c.value);
        EXPECT_EQ (problems, *c.problem ? std::vector<std::string>{c.problem} : std::vector<std::string>{});
    }
}

TEST (LayoutValueParsers, TokensFromAConstantNameIt)
{
    const auto problems =
        debugLinesDuring ([] { ostrel::Layout::parseScalar<int> (wordToken ("abc", 1, "W")); });
    EXPECT_EQ (problems,
               (std::vector<std::string>{
                   "Section markup (1): error: value 'abc' (constant 'W') could not be parsed as int"}));

    // A nested origin comes out as it went in, as one string inside a single pair of quotes.
    const auto chained = debugLinesDuring (
        [] { ostrel::Layout::parseScalar<float> (wordToken ("2.50", 3, "outer > inner")); });
    EXPECT_EQ (chained,
               (std::vector<std::string>{"Section markup (3): warning: value '2.50' (constant 'outer > "
                                         "inner') may be parsed incorrectly to (float)2.5"}));
}

TEST (LayoutValueParsers, Vectors)
{
    struct Case
    {
        const char* name;
        Tokens tokens;
        std::vector<int> values;
        std::vector<std::string> problems;
    };
    // The number in a report shows where it came from: 9 is the line passed for the whole value, 6
    // the line of the bracket token, and 0 appears when there are no tokens, although 9 was
    // passed. A lone bracket is taken as a scalar: its kind is refused, then its text "[" fails to
    // parse, which still yields one element, 0.
    const Case cases[] = {
        {"one word", {wordToken ("5")}, {5}, {}},
        {"bracketed", {open(), wordToken ("1"), wordToken ("2"), wordToken ("3"), close()}, {1, 2, 3}, {}},
        {"empty brackets", {open(), close()}, {}, {}},
        {"two words",
         {wordToken ("1"), wordToken ("2")},
         {},
         {"Section markup (9): error: expected square brackets"}},
        {"a comma ends the value",
         {open(), wordToken ("1")},
         {},
         {"Section markup (9): error: expected square brackets"}},
        {"no tokens", {}, {}, {"Section markup (0): error: no value tokens for vector"}},
        {"a lone bracket",
         {open (6)},
         {0},
         {"Section markup (9): error: expected scalar",
          "Section markup (6): error: value '[' could not be parsed as int"}},
        {"kinds inside brackets are not checked",
         {open(), {ostrel::Layout::expression, "7", 1, {}}, close()},
         {7},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> values;
        const auto problems =
            debugLinesDuring ([&] { values = ostrel::Layout::parseIntVector (c.tokens, 9); });
        EXPECT_EQ (values, c.values);
        EXPECT_EQ (problems, c.problems);
    }

    std::vector<float> floats;
    debugLinesDuring (
        [&] {
            floats =
                ostrel::Layout::parseFloatVector ({open(), wordToken ("0.5"), wordToken ("2"), close()}, 1);
        });
    EXPECT_EQ (floats, (std::vector<float>{0.5f, 2.0f}));
}

TEST (LayoutValueParsers, PairsAndSingleValues)
{
    const Tokens one{wordToken ("100")};
    const Tokens two{open(), wordToken ("100"), wordToken ("50"), close()};
    const Tokens three{open(), wordToken ("1"), wordToken ("2"), wordToken ("3"), close()};
    const Tokens none{open(), close()};

    std::pair<int, int> pair;
    EXPECT_TRUE (debugLinesDuring ([&] { pair = ostrel::Layout::parseIntPair (one, 3, "size"); }).empty());
    EXPECT_EQ (pair, std::make_pair (100, 100));
    EXPECT_TRUE (debugLinesDuring ([&] { pair = ostrel::Layout::parseIntPair (two, 3, "size"); }).empty());
    EXPECT_EQ (pair, std::make_pair (100, 50));
    // The pair still holds (100, 50) from the call before, so the (0, 0) below shows that a wrong
    // count overwrites both halves.
    EXPECT_EQ (debugLinesDuring ([&] { pair = ostrel::Layout::parseIntPair (three, 3, "size"); }),
               (std::vector<std::string>{"Section markup (3): error: invalid element count for 'size'"}));
    EXPECT_EQ (pair, std::make_pair (0, 0));

    std::pair<float, float> floats;
    debugLinesDuring ([&] { floats = ostrel::Layout::parseFloatPair (none, 3, "relativeSize"); });
    EXPECT_EQ (floats, std::make_pair (0.0f, 0.0f));

    float single = -1;
    // Unlike a pair, a single value survives a surplus: the count is reported, yet the first
    // element, 0.5, is returned.
    EXPECT_EQ (
        debugLinesDuring (
            [&]
            {
                single = ostrel::Layout::parseFloat ({open(), wordToken ("0.5"), wordToken ("0.7"), close()},
                                                     5, "relativeWidth");
            }),
        (std::vector<std::string>{"Section markup (5): error: invalid element count for 'relativeWidth'"}));
    EXPECT_EQ (single, 0.5f);

    int width = -1;
    EXPECT_TRUE (debugLinesDuring ([&] { width = ostrel::Layout::parseInt (one, 5, "width"); }).empty());
    EXPECT_EQ (width, 100);

    // No element at all: the error is reported and the value is 0.
    for (const Tokens& empty : {none, Tokens{}, Tokens{wordToken ("1"), wordToken ("2")}})
    {
        // Reset in each round, or the 0 of the round before would satisfy the check.
        width = -1;
        const auto problems =
            debugLinesDuring ([&] { width = ostrel::Layout::parseInt (empty, 5, "width"); });
        EXPECT_EQ (width, 0);
        // Only the last line is compared: as the vector test shows, two bare words or an empty
        // token list have a report of their own, which may come first.
        EXPECT_EQ (problems.back(), "Section markup (5): error: invalid element count for 'width'");
    }
}

// Counts its own destruction through a pointer, so the counter must outlive the handler.
struct CountingAttribute : ostrel::Layout::Attribute
{
    explicit CountingAttribute (int* deletions) : deleted (deletions) {}
    ~CountingAttribute() override { ++*deleted; }
    void apply (ostrel::Layout::Section&, const MarkupToken&, const Tokens&) override {}
    int* deleted;
};

TEST (LayoutValueParsers, RegisteringUnderATakenNameDestroysTheOldHandler)
{
    int firstDeleted = 0, secondDeleted = 0;
    // Kept for the identity check only: the registry owns the handler once it is registered, so
    // the test must not delete it.
    auto* second = new CountingAttribute (&secondDeleted);
    ostrel::Layout::registerAttribute ("testOnlyAttribute", new CountingAttribute (&firstDeleted));
    ostrel::Layout::registerAttribute ("testOnlyAttribute", second);

    EXPECT_EQ (firstDeleted, 1);
    EXPECT_EQ (secondDeleted, 0);
    EXPECT_EQ (ostrel::Layout::getAttributeRegistryStorage().at ("testOnlyAttribute").get(), second);

    // The handler points at a local counter, so it has to be destroyed before the test returns.
    // The count of 1 then shows that the storage owned it.
    ostrel::Layout::getAttributeRegistryStorage().erase ("testOnlyAttribute");
    EXPECT_EQ (secondDeleted, 1);
}

} // namespace
