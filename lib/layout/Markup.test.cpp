/*
 * These tests drive the markup pipeline stage by stage and then as a whole. Text goes through
 * tokenizeMarkup, buildMarkupTree and resolveValues, and the later tests call Section::addMarkup
 * and inspect the sections that come out of it. Tables of cases pair an input with the expected
 * tokens or section paths and the exact problem messages, which a helper collects while a lambda
 * runs. Each section test builds its own receiving section, so no test depends on another. The
 * middle part checks that small constants which expand enormously stop at a bound.
 */
#include <layout/BasicArranger.h>
#include <layout/LayoutTestSupport.h>
#include <layout/Markup.h>
#include <layout/Section.h>

#include <gtest/gtest.h>

namespace
{

using namespace ostrel::Layout;
using ostrel::Layout::testing::inf;
using ostrel::Layout::testing::markupError;
using ostrel::Layout::testing::markupProblemsDuring;
using ostrel::Layout::testing::markupWarning;

/** Tokens written as "kind:text@line", origin appended after "#" when present. */
std::vector<std::string> describe (const std::vector<MarkupToken>& tokens)
{
    // The compact form lets a whole token list be compared in one assertion, with kind, text, line
    // and origin all taking part, so a failure prints both lists in readable form.
    std::vector<std::string> result;
    for (const auto& t : tokens)
        result.push_back (std::to_string (t.kind) + ":" + t.text + "@" + std::to_string (t.line) +
                          (t.origin.empty() ? "" : "#" + t.origin));
    return result;
}

using Lines = std::vector<std::string>;

// The leading numbers are the token kinds as tokenizeMarkup leaves them: 1 for a word, 4 for a
// comma, 16 for '=', 32 and 64 for square brackets, 128 and 256 for braces, 512 and 1024 for angle
// brackets. Names and values are alike here: in "A size=[16 16]" the section, the attribute and
// both numbers are kind 1, since telling them apart is left to buildMarkupTree.
TEST (Markup, Tokenizer)
{
    struct Case
    {
        const char* text;
        Lines tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"A", {"1:A@1"}},
        {"A size=[16 16]", {"1:A@1", "1:size@1", "16:=@1", "32:[@1", "1:16@1", "1:16@1", "64:]@1"}},
        {"A,B{C}", {"1:A@1", "4:,@1", "1:B@1", "128:{@1", "1:C@1", "256:}@1"}},
        // A word that ends a line is recorded with the next line's number.
        {"A\nB\n", {"1:A@2", "1:B@3"}},
        {"A \n B", {"1:A@1", "1:B@2"}},
        // Expressions keep their spaces and may span lines; whitespace before "<" is dropped.
        {"h=< a *\n 2 >", {"1:h@1", "16:=@1", "512:<@1", "1: a *\n 2 @2", "1024:>@2"}},
        {"h = < a>", {"1:h@1", "16:=@1", "512:<@1", "1:a@1", "1024:>@1"}},
        {"x=<a>b", {"1:x@1", "16:=@1", "512:<@1", "1:a@1", "1024:>@1", "1:b@1"}},
        {"\xc3\xa4\xc3\xb6", {"1:\xc3\xa4\xc3\xb6@1"}},
    };

    for (const auto& c : cases)
    {
        // The trace adds the input text to a failure message, as the assertions below share one
        // line for the whole table.
        SCOPED_TRACE (c.text);
        EXPECT_EQ (describe (tokenizeMarkup (c.text)), c.tokens);
    }
}

// Expected kinds show what the second stage changed: 2 marks a section name, 8 an attribute name
// and 2048 an expression, while plain values stay 1. In "A x=<2*3>" the three tokens '<', "2*3"
// and '>' become the single token 2048:2*3. A misplaced comma, '=' or bracket is reported yet kept
// in the output, so one mistake can yield two messages, as "A x=1]" does: the bracket is
// unexpected there and also has no partner.
TEST (Markup, TreeBuilderClassifiesAndChecksNesting)
{
    struct Case
    {
        const char* text;
        Lines tokens;
        Lines problems;
    };
    const Case cases[] = {
        {"A b=1 c=2, D",
         {"2:A@1", "8:b@1", "16:=@1", "1:1@1", "8:c@1", "16:=@1", "1:2@1", "4:,@1", "2:D@1"},
         {}},
        // An attribute without a value cannot be followed by a comma.
        {"A c, D", {"2:A@1", "8:c@1", "4:,@1", "2:D@1"}, {markupError (1, "unexpected ','")}},
        {"A { B, C }", {"2:A@1", "128:{@1", "2:B@1", "4:,@1", "2:C@1", "256:}@1"}, {}},
        {"A x=<2*3>", {"2:A@1", "8:x@1", "16:=@1", "2048:2*3@1"}, {}},
        {"A x=[1 <2*3>]", {"2:A@1", "8:x@1", "16:=@1", "32:[@1", "1:1@1", "2048:2*3@1", "64:]@1"}, {}},
        {"A B", {"2:A@1", "8:B@1"}, {}}, // two names: the second is an attribute
        {"A { B } C", {"2:A@1", "128:{@1", "2:B@1", "256:}@1", "1:C@1"}, {markupError (1, "unexpected ','")}},
        {", A", {"4:,@1", "2:A@1"}, {markupError (1, "unexpected ','")}},
        {"A = 1", {"2:A@1", "16:=@1", "1:1@1"}, {markupError (1, "unexpected '='")}},
        {"A x [1]", {"2:A@1", "8:x@1", "32:[@1", "1:1@1", "64:]@1"}, {markupError (1, "unexpected '['")}},
        {"A x=1]",
         {"2:A@1", "8:x@1", "16:=@1", "1:1@1", "64:]@1"},
         {markupError (1, "unexpected ']'"), markupError (1, "no opening '[' for ']'")}},
        {"A x={",
         {"2:A@1", "8:x@1", "16:=@1", "128:{@1"},
         {markupError (1, "unexpected '{'"), markupWarning (1, "missing closing '}'"),
          markupError (1, "one or more closing parentheses were missing")}},
        {"A }", {"2:A@1", "256:}@1"}, {markupError (1, "no opening '{' for '}'")}},
        {"A x=}",
         {"2:A@1", "8:x@1", "16:=@1", "256:}@1"},
         {markupError (1, "unexpected '}'"), markupError (1, "no opening '{' for '}'")}},
        {"A <1>", {"2:A@1", "2048:1@1"}, {markupError (1, "unexpected '<'")}},
        {"A x=1>", {"2:A@1", "8:x@1", "16:=@1", "1:1@1"}, {markupError (1, "unexpected '>'")}},
        {"A {\n B { C\n",
         {"2:A@1", "128:{@1", "2:B@2", "128:{@2", "2:C@3"},
         {markupWarning (3, "missing closing '}'"), markupWarning (3, "missing closing '}'"),
          markupError (3, "one or more closing parentheses were missing")}},
        {"A x=[1",
         {"2:A@1", "8:x@1", "16:=@1", "32:[@1", "1:1@1"},
         {markupWarning (1, "missing closing ']'"),
          markupError (1, "one or more closing parentheses were missing")}},
        {"A { B } }, C",
         {"2:A@1", "128:{@1", "2:B@1", "256:}@1", "256:}@1", "4:,@1", "2:C@1"},
         {markupError (1, "no opening '{' for '}'")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::vector<MarkupToken> tokens;
        // One run fills the tokens and collects the messages. The messages are compared as a list,
        // so their order is checked as well as their wording.
        const auto problems =
            markupProblemsDuring ([&] { tokens = buildMarkupTree (tokenizeMarkup (c.text), false); });
        EXPECT_EQ (describe (tokens), c.tokens);
        EXPECT_EQ (problems, c.problems);
    }
}

TEST (Markup, ResolveValuesSubstitutesConstantsAndEvaluatesExpressions)
{
    // The set covers each way a constant can be used: a plain number, a vector, a constant naming
    // another, an expression inside a constant, a vector that cannot take part in arithmetic, and
    // constants that lead back to themselves directly or by way of a second one.
    const Constants constants{
        {"spacing", "4"},        {"margins", "[3 1 2 1]"},     {"outer", "inner"}, {"inner", "7"},
        {"self", "self"},        {"loop", "loop + 1"},         {"ping", "pong"},   {"pong", "ping"},
        {"half", "<spacing/8>"}, {"notAnExpression", "[1 2]"},
    };

    struct Case
    {
        const char* value;
        Lines tokens;
        Lines problems;
    };
    // An evaluated number is written with up to six significant digits, so 1/3 becomes 0.333333
    // and 4*2 becomes 8. An expression that is refused leaves no token at all. Origins list the
    // constants passed through, outermost first: "outer" leads to "inner" and then 7, hence "outer
    // > inner". For "ping" the walk goes to "pong" and back, and the repeated name is then left as
    // a plain word.
    const Case cases[] = {
        {"12", {"1:12@1"}, {}},
        {"spacing", {"1:4@1#spacing"}, {}},
        {"<spacing*2>", {"1:8@1"}, {}},
        {"<40>", {"1:40@1"}, {}},
        {"<5/2>", {"1:2.5@1"}, {}},
        {"<1/3>", {"1:0.333333@1"}, {}},
        {"<max(2; 9)>", {}, {markupError (1, "unknown symbol 'max(2; 9)' in expression <max(2; 9)>!")}},
        {"<abs(0-16)>", {"1:16@1"}, {}},
        {"margins",
         {"32:[@1#margins", "1:3@1#margins", "1:1@1#margins", "1:2@1#margins", "1:1@1#margins",
          "64:]@1#margins"},
         {}},
        {"outer", {"1:7@1#outer > inner"}, {}},
        {"half", {"1:0.5@1#half"}, {}},
        {"<unknown*2>", {}, {markupError (1, "unknown symbol 'unknown' in expression <unknown*2>!")}},
        {"<notAnExpression+1>",
         {},
         {markupError (1, "unknown symbol 'notAnExpression' in expression <notAnExpression+1>!")}},
        {"<(2>", {}, {markupError (1, "unknown symbol '(2' in expression <(2>!")}},
        {"<nofunction(2)>", {"1:0@1"}, {}},
        // Constants that refer to themselves end instead of looping.
        {"self", {"1:self@1#self"}, {}},
        {"ping", {"1:ping@1#ping > pong"}, {}},
        {"<loop>", {"1:0@1"}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        std::vector<MarkupToken> resolved;
        // The texts are bare values with no section or attribute before them, so the tree builder
        // must start inside a value. Started outside one, it would take the first word for a
        // section name.
        const auto problems = markupProblemsDuring (
            [&] { resolved = resolveValues (buildMarkupTree (tokenizeMarkup (c.value), true), constants); });
        EXPECT_EQ (describe (resolved), c.tokens);
        EXPECT_EQ (problems, c.problems);
    }
}

// Constants that use each other twice per level: evaluated once each, an expression chain of 20
// levels is immediate (it once took tens of seconds), and a vector chain that would expand to
// 2^30 tokens stops at the bound with a diagnostic (it once exhausted memory).
TEST (Markup, NestedConstantsStayCheap)
{
    Constants expressions, vectors;
    // Each level is the sum of the next level taken twice, so e19 is 2, e18 is 4 and e0 is 2^20.
    // Evaluating without remembering finished constants would read e20 about a million times.
    for (int level = 0; level < 20; ++level)
        expressions["e" + std::to_string (level)] =
            "e" + std::to_string (level + 1) + "+e" + std::to_string (level + 1);
    expressions["e20"] = "1";
    // Here each level is a vector naming the next level twice, so c29 expands to two words, c28 to
    // four and c0 to 2^30. Remembering values does not help, because the tokens themselves have to
    // be produced.
    for (int level = 0; level < 30; ++level)
        vectors["c" + std::to_string (level)] =
            "[c" + std::to_string (level + 1) + " c" + std::to_string (level + 1) + "]";
    vectors["c30"] = "1";

    std::vector<MarkupToken> resolved;
    auto problems = markupProblemsDuring (
        [&] { resolved = resolveValues (buildMarkupTree (tokenizeMarkup ("<e0>"), true), expressions); });
    // The exact value is 1048576; six significant digits turn it into 1.04858e+06.
    EXPECT_EQ (describe (resolved), Lines{"1:1.04858e+06@1"}); // 2^20
    EXPECT_TRUE (problems.empty());

    problems = markupProblemsDuring (
        [&] { resolved = resolveValues (buildMarkupTree (tokenizeMarkup ("c0"), true), vectors); });
    EXPECT_TRUE (resolved.empty());
    EXPECT_EQ (problems, Lines{markupError (1, "constants expand to more than 100000 tokens!")});
}

// Work in proportion to what is produced: each substituted token was copied again at every enclosing
// level with its origin lengthened, and each expression evaluated a failing chain of constants anew,
// so a few small constants kept the resolver busy for many seconds. Both now end at the bound on the
// characters read and written, with the markup error; a chain of the same shape but smaller resolves.
TEST (Markup, LongOriginsAndRepeatedEvaluationsStayWithinTheBound)
{
    // Pads a numbered name with underscores to an exact length. The number comes before the
    // padding, so names of different levels stay distinct, as "n1___" and "n2___" do. The length
    // has to leave room for prefix and number, since resize would cut them off.
    const auto name = [] (const char* prefix, int level, size_t length)
    {
        auto text = prefix + std::to_string (level);
        text.resize (length, '_');
        return text;
    };
    // Makes levels + 1 constants: each of the first ones consists of the name of the next, and the
    // last is a vector of the given number of words. chain (2, 4, 3) gives n0__ = "n1__", n1__ =
    // "n2__" and n2__ = "[w w w ]".
    const auto chain = [&] (int levels, size_t nameLength, int innermostWords)
    {
        Constants constants;
        for (int level = 0; level < levels; ++level)
            constants[name ("n", level, nameLength)] = name ("n", level + 1, nameLength);
        std::string words = "[";
        for (int i = 0; i < innermostWords; ++i)
            words += "w ";
        constants[name ("n", levels, nameLength)] = words + "]";
        return constants;
    };

    // 64 constants of 1000-character names, the innermost a vector of 1500 words: 96 million origin
    // characters.
    std::vector<MarkupToken> resolved;
    // This bound counts characters, unlike the bound of 100000 tokens in the test before. With
    // 1500 words the token bound is far away, so it must be the long origins that end the work.
    const auto tooMuch = Lines{markupError (1, "constants expand to more than 32000000 characters!")};
    auto problems = markupProblemsDuring (
        [&]
        {
            resolved = resolveValues (buildMarkupTree (tokenizeMarkup (name ("n", 0, 1000)), true),
                                      chain (63, 1000, 1500));
        });
    EXPECT_TRUE (resolved.empty());
    EXPECT_EQ (problems, tooMuch);

    // The same at a tenth of the size: every token, once, with its whole origin and the outer line.
    problems = markupProblemsDuring (
        [&]
        {
            resolved = resolveValues (buildMarkupTree (tokenizeMarkup ("\n" + name ("n", 0, 100)), true),
                                      chain (6, 100, 150));
        });
    EXPECT_TRUE (problems.empty());
    // 150 words and the two brackets around them.
    ASSERT_EQ (resolved.size(), 152u);
    std::string origin;
    // Seven names of 100 characters joined by six separators, which makes 718 characters for the
    // origin of each token.
    for (int level = 0; level <= 6; ++level)
        origin += (level == 0 ? "" : " > ") + name ("n", level, 100);
    EXPECT_EQ (resolved.front().text, "[");
    EXPECT_EQ (resolved.back().text, "]");
    for (const auto& token : resolved)
    {
        // Comparing addresses picks out the first and last element, the brackets, so that only
        // those two may differ from "w".
        EXPECT_TRUE (token.text == "w" || &token == &resolved.front() || &token == &resolved.back());
        EXPECT_EQ (token.line, 2);
        EXPECT_EQ (token.origin, origin);
    }

    // An expression whose constants fail in a cycle of 64 long texts, reached 2^14 times.
    Constants expressions;
    // The spaces make each constant's text longer than 1000 characters without changing its
    // meaning. One full walk round the cycle reads over 64000 characters, and 2^14 walks would
    // read more than a billion, far past the bound of 32 million.
    const std::string padding (1000, ' ');
    for (int level = 0; level < 64; ++level)
        expressions["k" + std::to_string (level)] = "k" + std::to_string ((level + 1) % 64) + padding;
    for (int level = 0; level < 14; ++level)
        expressions["v" + std::to_string (level)] =
            "[v" + std::to_string (level + 1) + " v" + std::to_string (level + 1) + "]";
    // The doubling vectors end in an expression, so the same failing evaluation is asked for once
    // per innermost place.
    expressions["v14"] = "<k0>";
    problems = markupProblemsDuring (
        [&] { resolved = resolveValues (buildMarkupTree (tokenizeMarkup ("v0"), true), expressions); });
    EXPECT_TRUE (resolved.empty());
    EXPECT_EQ (problems, tooMuch);
}

// Numbers beyond what layout can sum are refused where they are read, with the reader's
// diagnostic, instead of overflowing later.
TEST (Markup, NumbersOutOfRangeAreRefusedWhenRead)
{
    struct Case
    {
        const char* value;
        Lines tokens;
        Lines problems;
    };
    // The first two numbers are larger than a double can hold, which ends near 1.8e308. The last
    // case shows that exponent notation as such is accepted, with 2e3 coming out as 2000.
    const Case cases[] = {
        {"<1e9999999999>", {}, {markupError (1, "number out of range in expression <1e9999999999>!")}},
        {"<2 * 1e999>", {}, {markupError (1, "number out of range in expression <2 * 1e999>!")}},
        {"<2e3>", {"1:2000@1"}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        std::vector<MarkupToken> resolved;
        const auto problems = markupProblemsDuring (
            [&] { resolved = resolveValues (buildMarkupTree (tokenizeMarkup (c.value), true), {}); });
        EXPECT_EQ (describe (resolved), c.tokens);
        EXPECT_EQ (problems, c.problems);
    }

    // The number is the largest int, so it would still parse as one; the layout's own smaller
    // limit refuses it. Each markup must give this message exactly once, whether the number stands
    // alone or beside a harmless element in a vector.
    const Lines refused = {
        markupError (1, "value '2147483647' is out of range (at most 9999990 either way)")};
    for (const char* markup : {"A margin=2147483647", "A padding=[0 2147483647]", "A size=[2147483647 1]"})
    {
        SCOPED_TRACE (markup);
        Section receiving ("receiving");
        const auto problems = markupProblemsDuring ([&] { receiving.addMarkup (markup, {}); });
        EXPECT_EQ (problems, refused);
    }
}

TEST (Markup, FirstToolkitExampleBuildsItsTree)
{
    Section receiving ("receiving");
    const auto problems = markupProblemsDuring (
        [&]
        {
            receiving.addMarkup (
                "Main arrange=horizontal { Label, DeleteButton size=[16 16] justification=centred "
                "visibility=collapsed }",
                {});
        });
    EXPECT_TRUE (problems.empty());

    // The assertion on null has to end the test here, because the lines below dereference the
    // pointer.
    auto* main = receiving.lookUpSection ("Main");
    ASSERT_NE (main, nullptr);
    // The cast also checks the arranger's type in effect: with another kind of arranger the
    // pointer would be null and the test could not go on.
    EXPECT_EQ (dynamic_cast<BasicArranger*> (main->getArranger())->getOrientation(), Orientation::horizontal);
    // The count is asserted before the children are indexed. It also shows that the comma inside
    // the braces made two siblings, not a nested section.
    ASSERT_EQ (main->getNumChildren(), 2);
    EXPECT_EQ (receiving.lookUpSection ("*/Label"), main->getChildren()[0]);

    auto* button = receiving.lookUpSection ("*/DeleteButton");
    ASSERT_EQ (button, main->getChildren()[1]);
    // A size fixes minimum and maximum of both dimensions. One value of each sort is sampled: the
    // minimum of the width and the maximum of the height.
    EXPECT_EQ (button->getOwnSizeLimits().minWidth, 16);
    EXPECT_EQ (button->getOwnSizeLimits().maxHeight, 16);
    EXPECT_EQ (button->getJustification(), juce::Justification::centred);
    EXPECT_EQ (button->getVisibility(), Visibility::collapsed);
}

TEST (Markup, SecondToolkitExampleUsesAConstant)
{
    Section receiving ("receiving");
    const auto problems = markupProblemsDuring (
        [&]
        {
            receiving.addMarkup (
                "Items margin=[3 1 2 1], Actions height=buttonHeight arrange=horizontal { Add, Delete }",
                {{"buttonHeight", "21"}});
        });
    EXPECT_TRUE (problems.empty());

    auto* items = receiving.lookUpSection ("Items");
    ASSERT_NE (items, nullptr);
    // The four elements are read in the order top, left, bottom, right, which is also the argument
    // order of juce::BorderSize.
    EXPECT_EQ (items->getMargin(), juce::BorderSize<int> (3, 1, 2, 1));

    auto* actions = receiving.lookUpSection ("Actions");
    ASSERT_NE (actions, nullptr);
    // A height given as one number fixes both its minimum and its maximum, 21 here through the
    // constant, and leaves the width free from 0 to unbounded.
    const auto& limits = actions->getOwnSizeLimits();
    EXPECT_EQ (limits.minHeight, 21);
    EXPECT_EQ (limits.maxHeight, 21);
    EXPECT_EQ (limits.minWidth, 0);
    EXPECT_EQ (limits.maxWidth, inf);
    EXPECT_NE (receiving.lookUpSection ("Actions/Add"), nullptr);
    EXPECT_NE (receiving.lookUpSection ("Actions/Delete"), nullptr);

    // The receiving section was laid out once at its current size: the children's stacked sizes.
    EXPECT_EQ (actions->getBounds().getHeight(), 21);
}

TEST (Markup, MistakesAreReportedAndTheRestIsApplied)
{
    struct Case
    {
        const char* markup;
        Lines sections; // paths below the receiving section, depth-first
        Lines problems;
    };
    const Case cases[] = {
        {"A B", {"A"}, {markupWarning (1, "unknown attribute 'B'")}},
        {"A { B }\nC", {"A", "A/B"}, {markupError (2, "unexpected ','")}},
        {"A size",
         {"A"},
         {markupError (0, "no value tokens for vector"),
          markupError (1, "invalid element count for 'size'")}},
        {"A { B",
         {"A", "A/B"},
         {markupWarning (1, "missing closing '}'"),
          markupError (1, "one or more closing parentheses were missing")}},
        {"A } } B, C",
         {"A", "C"},
         {markupError (1, "no opening '{' for '}'"), markupError (1, "no opening '{' for '}'"),
          markupError (1, "unexpected ','")}},
        {"", {}, {}},
        {"A height=<spacing*2>",
         {"A"},
         {markupError (1, "unknown symbol 'spacing' in expression <spacing*2>!"),
          markupError (0, "no value tokens for vector"),
          markupError (1, "invalid element count for 'height'")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markup);
        Section receiving ("receiving");
        const auto problems = markupProblemsDuring ([&] { receiving.addMarkup (c.markup, {}); });
        EXPECT_EQ (problems, c.problems);

        Lines sections;
        // The lambda calls itself, so it needs a named std::function that it can capture by
        // reference. A path is recorded before its children are visited, which gives the order
        // used in the table.
        std::function<void (Section&)> walk = [&] (Section& s)
        {
            for (auto* child : s.getChildren())
            {
                sections.push_back (child->getPath().toStdString());
                walk (*child);
            }
        };
        walk (receiving);
        EXPECT_EQ (sections, c.sections);
    }
}

TEST (Markup, UnclosedBracesLayOutTheSectionThatIsCurrentAtTheEnd)
{
    Section receiving ("receiving");
    // The receiving section needs an area before the markup is added, since only a section with
    // positive width and height lays itself out again when it gains a child.
    receiving.setBounds ({0, 0, 300, 200});
    int receivingPasses = 0;
    // The callback runs at the end of every setBounds of this section, so the counter equals its
    // layout passes.
    receiving.addLayoutCallback ([&] (Section&) { ++receivingPasses; });

    markupProblemsDuring ([&] { receiving.addMarkup ("A { B size=[40 30]", {}); });

    // Adding A laid the receiving section out once; the final pass ran on A, which placed B at its new size.
    EXPECT_EQ (receivingPasses, 1);
    EXPECT_EQ (receiving.lookUpSection ("A")->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    // B is 40 wide in an area of 300, and centring it gives x = (300 - 40) / 2 = 130. Vertically
    // it starts at the top.
    EXPECT_EQ (receiving.lookUpSection ("A/B")->getBounds(), juce::Rectangle<int> (130, 0, 40, 30));
}

TEST (Markup, AnEmptyMarkupLaysNothingOut)
{
    Section receiving ("receiving");
    int passes = 0;
    receiving.addLayoutCallback ([&] (Section&) { ++passes; });
    receiving.addMarkup ("", {});
    EXPECT_EQ (passes, 0);
    // The receiving section still has an empty area, so adding A does not lay it out. The single
    // pass counted is the one parseMarkup makes at its end.
    receiving.addMarkup ("A", {});
    EXPECT_EQ (passes, 1);
}

TEST (Markup, ExpressionsAndConstantsReachTheAttributes)
{
    Section receiving ("receiving");
    const auto problems = markupProblemsDuring (
        [&]
        {
            // Three routes to an attribute are covered: an expression using a constant (4 * 2 =
            // 8), a constant holding a whole vector, and an expression with a line break inside it
            // (4 * 10 = 40).
            receiving.addMarkup ("A height=<spacing*2>, B margin=box, C width=<spacing * \n 10>",
                                 {{"spacing", "4"}, {"box", "[3 1 2 1]"}});
        });
    EXPECT_TRUE (problems.empty());
    EXPECT_EQ (receiving.lookUpSection ("A")->getOwnSizeLimits().minHeight, 8);
    EXPECT_EQ (receiving.lookUpSection ("B")->getMargin(), juce::BorderSize<int> (3, 1, 2, 1));
    EXPECT_EQ (receiving.lookUpSection ("C")->getOwnSizeLimits().maxWidth, 40);

    // Problems in a value that came from a constant name the constant and use the attribute's line.
    const auto wrong = markupProblemsDuring ([&] { receiving.addMarkup ("\nD width=w", {{"w", "abc"}}); });
    EXPECT_EQ (wrong, (Lines{markupError (2, "value 'abc' (constant 'w') could not be parsed as int")}));
}

} // namespace
