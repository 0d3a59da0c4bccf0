/*
 * Checks how Optional builds, destroys, copies, reads and compares its value. Where lifetimes
 * matter, the tests hold a probe type that writes its constructions, destructions and assignments
 * to one shared log, which they compare with the exact sequence expected. The fixture empties that
 * log before each test. Tests that read the log clear it again after their own setup, so it holds
 * just the steps being checked.
 */
#include <model/Optional.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

/** Records every construction and destruction, so the order of the two can be checked. */
struct Counted
{
    static std::vector<std::string>& log()
    {
        static std::vector<std::string> events;
        return events;
    }

    explicit Counted (int v) : value (v) { log().push_back ("make " + std::to_string (value)); }
    Counted (const Counted& other) : value (other.value)
    {
        log().push_back ("copy " + std::to_string (value));
    }
    ~Counted() { log().push_back ("drop " + std::to_string (value)); }

    // Leaves the value alone on purpose: an Optional that assigned in place would show up both as
    // an "assign" line and as a stale value.
    Counted& operator= (const Counted&)
    {
        log().push_back ("assign");
        return *this;
    }

    bool operator== (const Counted& other) const { return value == other.value; }

    int value;
};

class OptionalTest : public ::testing::Test
{
protected:
    void SetUp() override { Counted::log().clear(); }
};

} // namespace

TEST_F (OptionalTest, AssigningAValueDestroysTheOldOneBeforeConstructingTheNew)
{
    const Counted one (1);
    const Counted two (2);
    ostrel::Optional<Counted> opt (one);
    Counted::log().clear();

    opt = two;

    // Both source objects are still alive here, so the one "drop" comes from the copy that the
    // optional held.
    EXPECT_EQ (Counted::log(), (std::vector<std::string>{"drop 1", "copy 2"}));
    EXPECT_EQ (opt.value().value, 2);
}

TEST_F (OptionalTest, AssigningAnotherOptionalResetsFirstAndNeverUsesAssignment)
{
    const Counted one (1);
    const Counted two (2);
    ostrel::Optional<Counted> target (one);
    const ostrel::Optional<Counted> full (two);
    const ostrel::Optional<Counted> empty;
    Counted::log().clear();

    target = full;
    EXPECT_EQ (Counted::log(), (std::vector<std::string>{"drop 1", "copy 2"}));

    Counted::log().clear();
    target = empty;
    EXPECT_EQ (Counted::log(), (std::vector<std::string>{"drop 2"}));
    EXPECT_FALSE (target.hasValue());
}

TEST_F (OptionalTest, SelfAssignmentKeepsTheValue)
{
    ostrel::Optional<Counted> opt (Counted (7));
    opt = opt;
    // Passes a reference into the optional's own storage, so this takes the overload for T, whose
    // address check must return before reset() destroys the source.
    opt = opt.value();
    ASSERT_TRUE (opt.hasValue());
    EXPECT_EQ (opt.value().value, 7);
}

TEST_F (OptionalTest, ResetDestroysOnceAndDestructorDoesNothingMore)
{
    {
        ostrel::Optional<Counted> opt (Counted (3));
        // Also discards the "drop 3" of the temporary, which died at the end of the line above.
        Counted::log().clear();
        opt.reset();
        opt.reset();
        EXPECT_FALSE (opt.hasValue());
    }
    // Read after the scope closes, so the destructor has run too.
    EXPECT_EQ (Counted::log(), (std::vector<std::string>{"drop 3"}));
}

TEST_F (OptionalTest, CopiesAreIndependent)
{
    ostrel::Optional<std::string> a (std::string ("left"));
    ostrel::Optional<std::string> b (a);
    a = std::string ("right");
    EXPECT_EQ (b.value(), "left");
    EXPECT_EQ (a.value(), "right");

    const ostrel::Optional<std::string> empty;
    const ostrel::Optional<std::string> copyOfEmpty (empty);
    EXPECT_FALSE (copyOfEmpty.hasValue());
}

TEST_F (OptionalTest, ReadingAnEmptyOptionalThrowsWithTheDefaultText)
{
    ostrel::Optional<int> opt;
    const auto& constOpt = opt;
    EXPECT_THROW (opt.value(), ostrel::BadOptionalAccess);
    EXPECT_THROW (constOpt.value(), ostrel::BadOptionalAccess);

    try
    {
        opt.value();
        FAIL() << "no exception";
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ (e.what(), std::exception().what());
    }
}

TEST_F (OptionalTest, AnOuterOptionalHoldingAnEmptyInnerOneHasAValue)
{
    const ostrel::Optional<int> emptyInner;
    // The argument is the outer optional's T, so it is stored as a value: the outer flag is set
    // while the inner one stays false.
    const ostrel::Optional<ostrel::Optional<int>> outer (emptyInner);
    const ostrel::Optional<ostrel::Optional<int>> emptyOuter;

    EXPECT_TRUE (outer.hasValue());
    EXPECT_FALSE (outer.value().hasValue());
    EXPECT_FALSE (emptyOuter.hasValue());
    EXPECT_FALSE (outer == emptyOuter);
}

TEST_F (OptionalTest, Equality)
{
    using Opt = ostrel::Optional<double>;
    struct Case
    {
        Opt a, b;
        bool equal;
    };
    // In the last row both sides are full, so double's own equality decides, and NaN never equals
    // NaN.
    const Case cases[] = {
        {Opt(), Opt(), true},          {Opt(), Opt (1.0), false},
        {Opt (1.0), Opt(), false},     {Opt (1.0), Opt (1.0), true},
        {Opt (1.0), Opt (2.0), false}, {Opt (std::nan ("")), Opt (std::nan ("")), false},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.a == c.b, c.equal);
        EXPECT_EQ (c.a != c.b, !c.equal);
    }
}
