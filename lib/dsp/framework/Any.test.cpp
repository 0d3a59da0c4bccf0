/*
 * Pins how the type-erased value compares, reads, copies and swaps, and how an empty optional
 * fails when read. Equality runs from a table whose rows are checked in both operand orders and
 * through both operators. The remaining tests walk a few objects through successive states, so the
 * order of statements inside them matters: later expectations depend on earlier assignments,
 * resets and swaps.
 */
#include <dsp/framework/Any.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/Optional.h>

#include <gtest/gtest.h>

#include <limits>

using ostrel::any;
using ostrel::any_cast;

namespace
{
void windowA (int&) {}
void windowB (int&) {}
using FakeWindow = void (*) (int&);
} // namespace

TEST (Any, EqualityNeedsTheSameHeldTypeAndEqualContents)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Same name and same channels on purpose: the two differ just in being separate objects, so a
    // comparison of references to them shows whether identity or contents decide.
    const ostrel::MultiChannelLayout layoutA ("same", {{"Left", "L"}});
    const ostrel::MultiChannelLayout layoutB ("same", {{"Left", "L"}});
    using Ref = ostrel::ChannelLayoutReference;

    struct Case
    {
        const char* name;
        any a;
        any b;
        bool equal;
    };
    // The held type is compared before the contents, so int 3 and float 3 differ although 3 ==
    // 3.0f. Within one type the type's own == decides: NaN differs from itself, and +0 equals -0.
    // An empty value equals another empty one but not a held false or 0.
    const Case cases[] = {
        {"both empty", any(), any(), true},
        {"empty vs false", any(), any (false), false},
        {"empty vs 0", any (0), any(), false},
        {"int 3 vs float 3", any (3), any (3.0f), false},
        {"int 3 vs int 3", any (3), any (3), true},
        {"int 3 vs int 4", any (3), any (4), false},
        {"NaN vs NaN", any (nan), any (nan), false},
        {"+0 vs -0", any (0.0f), any (-0.0f), true},
        {"true vs true", any (true), any (true), true},
        {"same function", any (&windowA), any (FakeWindow (&windowA)), true},
        {"other function", any (&windowA), any (&windowB), false},
        {"same layout", any (Ref (layoutA)), any (Ref (layoutA)), true},
        {"equal contents, other layout", any (Ref (layoutA)), any (Ref (layoutB)), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a == c.b, c.equal) << c.name;
        // Swapped operands must agree, since equality dispatches on the left holder and casts the
        // right one.
        EXPECT_EQ (c.b == c.a, c.equal) << c.name;
        EXPECT_EQ (c.a != c.b, !c.equal) << c.name;
    }

    // Copying clones the NaN into a new holder, and equality has no shortcut for copies, so a copy
    // can differ from its source.
    const any heldNan (nan);
    const any copyOfNan (heldNan);
    EXPECT_NE (heldNan, copyOfNan);
}

TEST (Any, ReadingAnotherTypeThrowsByReferenceAndGivesNullByPointer)
{
    const any three (3);
    EXPECT_EQ (any_cast<int> (three), 3);
    EXPECT_THROW (any_cast<float> (three), ostrel::bad_any_cast);
    // No numeric conversion takes place: an int is refused as double even though the value would
    // fit exactly.
    EXPECT_THROW (any_cast<double> (three), ostrel::bad_any_cast);
    EXPECT_EQ (any_cast<float> (&three), nullptr);
    ASSERT_NE (any_cast<int> (&three), nullptr);
    EXPECT_EQ (*any_cast<int> (&three), 3);

    const any empty;
    EXPECT_THROW (any_cast<int> (empty), ostrel::bad_any_cast);
    EXPECT_EQ (any_cast<int> (&empty), nullptr);
    EXPECT_EQ (any_cast<int> (static_cast<const any*> (nullptr)), nullptr);

    // Caught through the base class, so the text has to come from the virtual what().
    try
    {
        any_cast<bool> (empty);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ (e.what(), "Unknown exception");
    }
}

TEST (Any, TypeOfEmptyIsVoidAndValueOrOnlyAcceptsInt)
{
    any value;
    EXPECT_FALSE (value.hasValue());
    EXPECT_EQ (value.type(), typeid (void));
    EXPECT_EQ (ostrel::anyValueOr (value, 7), 7);

    // Each assignment of a plain value replaces the holder, so the reported type follows the last
    // value: void, then float, then int.
    value = 2.5f;
    EXPECT_EQ (value.type(), typeid (float));
    // 2.5f is not truncated to 2; a held float counts as no int at all and yields the fallback.
    EXPECT_EQ (ostrel::anyValueOr (value, 7), 7);

    value = 12;
    EXPECT_EQ (value.type(), typeid (int));
    EXPECT_EQ (ostrel::anyValueOr (value, 7), 12);
}

TEST (Any, CopiesAreDeepAndIndependent)
{
    any original (42);
    any copy (original);
    copy.reset();
    EXPECT_FALSE (copy.hasValue());
    ASSERT_TRUE (original.hasValue());
    EXPECT_EQ (any_cast<int> (original), 42);

    any assigned;
    assigned = original;
    EXPECT_NE (any_cast<int> (&assigned), any_cast<int> (&original)); // a holder of its own
    EXPECT_EQ (assigned, original);

    // Moving from an empty temporary drops the old holder and leaves nothing in its place.
    assigned = any();
    EXPECT_FALSE (assigned.hasValue());

    any other (true);
    original.swap (other);
    EXPECT_EQ (any_cast<bool> (original), true);
    EXPECT_EQ (any_cast<int> (other), 42);

    original = original; // self-assignment keeps the value
    EXPECT_EQ (any_cast<bool> (original), true);
}

TEST (Optional, ReadingEmptyThrowsItsOwnException)
{
    ostrel::optional<int> bound;
    EXPECT_FALSE (bound.hasValue());
    EXPECT_THROW (bound.value(), ostrel::bad_optional_access);

    bound = 5;
    ASSERT_TRUE (bound.hasValue());
    EXPECT_EQ (bound.value(), 5);

    bound.reset();
    EXPECT_THROW (bound.value(), ostrel::bad_optional_access);

    // A const object is used here, so reading must also be possible, and fail the same way,
    // without write access.
    try
    {
        const ostrel::optional<float> none;
        none.value();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ (e.what(), "Unknown exception");
    }
}
