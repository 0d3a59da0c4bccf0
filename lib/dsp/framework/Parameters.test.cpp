/*
 * Checks how a set of type-erased parameters is looked up, read, compared and merged. Two stub
 * nodes supply the instance and type names that scoped keys are matched against, and one required
 * int parameter with a lower bound drives the scoped and validated reads. Each test builds its own
 * sets, so no test depends on the state another leaves. Failures are compared down to the exact
 * message text, so rewording a message in the framework breaks these tests.
 */
#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/Parameters.h>

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::frameworktest::textOf;

namespace ostrel
{
// Lookups match the type name passed to the base, here "Hopping", while the bracketed prefix in
// the expected error texts is the class name, "[TestFramer]". Renaming the class therefore changes
// messages but not lookups.
class TestFramer : public AlgorithmBase
{
public:
    explicit TestFramer (const std::string& name) : AlgorithmBase ("Hopping", name) {}
};
// Its type name matches no scoped key in these tests, so such a node falls through to the bare
// key.
class TestOther : public AlgorithmBase
{
public:
    explicit TestOther (const std::string& name) : AlgorithmBase ("Other", name) {}
};
} // namespace ostrel

namespace
{
// Has no default, so a read without an entry throws. The validator wants values above 0: 1 passes,
// and 0 is the nearest rejected value.
const Parameter<int> hopSize ("hopSize", std::make_unique<IsGreaterThan<int>> (0));
} // namespace

TEST (Parameters, ScopedLookupReturnsTheMostSpecificEntry)
{
    Parameters parameters;
    parameters["hopSize"] = 512;
    parameters["Hopping::hopSize"] = 256;
    parameters["framer1::hopSize"] = 128;

    const TestFramer framer1 ("framer1");
    const TestFramer framer2 ("framer2");
    const TestOther other ("framer3");

    struct Case
    {
        const AlgorithmBase* node;
        int expected;
    };
    // framer1 hits its instance key (128). framer2 has no instance entry and takes that of its
    // type (256). The third node matches neither prefix and the null node has no names at all, so
    // both end at the bare key (512).
    const Case cases[] = {{&framer1, 128}, {&framer2, 256}, {&other, 512}, {nullptr, 512}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (parameters.getValue (hopSize, c.node), c.expected);
        const auto entry = parameters.find ("hopSize", c.node);
        // Has to stop the test on failure, because the next line dereferences the iterator.
        ASSERT_NE (entry, parameters.end());
        EXPECT_EQ (any_cast<int> (entry->second), c.expected);
    }

    // A name that is only the bare key's prefix does not match.
    EXPECT_EQ (parameters.find ("hop", &framer1), parameters.end());
}

TEST (Parameters, TypedLookupPassesOverEntriesOfAnotherTypeWhileTheCheckReportsThem)
{
    Parameters parameters;
    parameters["framer1::hopSize"] = 128.0f;
    parameters["Hopping::hopSize"] = any(); // empty entries do not hide either
    parameters["hopSize"] = 512;
    const TestFramer framer1 ("framer1");

    // The instance entry holds a float and the type entry holds nothing, so the typed read goes on
    // to the bare key and finds the int 512.
    EXPECT_EQ (parameters.getValue (hopSize, &framer1), 512);
    EXPECT_EQ (parameters.findTyped<float> ("hopSize", &framer1)->first, "framer1::hopSize");
    EXPECT_EQ (parameters.findTyped<bool> ("hopSize", &framer1), parameters.end());

    // Without a type the search stops at the first scope that has an entry, here the float, and
    // the descriptor's own check then names both types.
    const auto untyped = parameters.find ("hopSize", &framer1);
    ASSERT_NE (untyped, parameters.end());
    const CheckResult check = hopSize.check (untyped->second);
    EXPECT_FALSE (check.isOk());
    EXPECT_EQ (check.getMessage(), "invalid type: float; expected: int");

    // Searches by type like getValue, so it sees the int 512 and passes where the untyped check
    // failed.
    const CheckResult typedCheck = parameters.checkValue (hopSize, &framer1);
    EXPECT_TRUE (typedCheck.isOk());
}

TEST (Parameters, TypedReadAppliesDefaultAndValidator)
{
    const TestFramer framer ("framer1");
    const OptionalParameter<int> zeroPadFactor ("zeroPadFactor", 1, std::make_unique<IsGreaterThan<int>> (0));
    // A default that breaks its own validator can still be constructed; it is tested when it is
    // read.
    const OptionalParameter<int> badDefault ("delayInSamples", -1,
                                             std::make_unique<IsGreaterThanOrEqual<int>> (0));
    const OptionalParameter<float> reduction ("partialReduction", 0.5f);

    Parameters empty;
    EXPECT_EQ (empty.getValue (zeroPadFactor, &framer), 1);
    EXPECT_EQ (empty.getValue (reduction, &framer), 0.5f);

    EXPECT_EQ (
        textOf<AlgorithmExceptions::MissingRequiredParameter> ([&] { empty.getValue (hopSize, &framer); }),
        "[TestFramer] Missing required parameter: hopSize");
    EXPECT_EQ (
        textOf<AlgorithmExceptions::MissingRequiredParameter> ([&] { empty.getValue (hopSize, nullptr); }),
        "Missing required parameter: hopSize");
    // The second round shows that a failed read leaves nothing behind: it throws the same text
    // again.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ (
            textOf<AlgorithmExceptions::InvalidParameterValue> ([&]
                                                                { empty.getValue (badDefault, &framer); }),
            "[TestFramer] Invalid parameter value: key: delayInSamples; value: -1; violated condition: >= 0");

    Parameters zero;
    // The 0 is stored unchecked; the validator sees it only in the reads below.
    zero.set (hopSize, 0);
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidParameterValue> ([&] { zero.getValue (hopSize, &framer); }),
               "[TestFramer] Invalid parameter value: key: hopSize; value: 0; violated condition: > 0");

    const CheckResult missing = empty.checkValue (hopSize, &framer);
    EXPECT_FALSE (missing.isOk());
    EXPECT_EQ (missing.getMessage(), "Missing required parameter: hopSize");
    // The non-throwing check returns the bare reason, with neither the node prefix nor the key
    // that the exception text carries.
    EXPECT_EQ (empty.checkValue (badDefault, &framer).getMessage(), "value: -1; violated condition: >= 0");
    EXPECT_EQ (zero.checkValue (hopSize, &framer).getMessage(), "value: 0; violated condition: > 0");

    // The template argument is spelled out because T cannot be deduced from nullptr. Without a
    // validator even 0 passes.
    EXPECT_NO_THROW (validateParameterValue<int> (&framer, "hopSize", 0, nullptr));
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidParameterValue> (
                   [&] { validateParameterValue (&framer, "hopSize", -2, hopSize.getValidator()); }),
               "[TestFramer] Invalid parameter value: key: hopSize; value: -2; violated condition: > 0");
}

TEST (Parameters, SetReplacesWithoutCheckingAndKeysAreOrderedBytewise)
{
    Parameters parameters;
    parameters.set (hopSize, 0);
    parameters.set (hopSize, 64);
    EXPECT_EQ (any_cast<int> (parameters.at ("hopSize")), 64);

    const Parameter<float> rate ("sampleRate");
    parameters.set (rate, 44100); // converted to the descriptor's type
    EXPECT_EQ (parameters.at ("sampleRate").type(), typeid (float));

    // Bytes compare as unsigned: "B" (0x42) comes before "_" (0x5F) and "a" (0x61), and a key
    // starting with 0xC3 sorts behind the ASCII ones.
    Parameters ordered;
    for (const char* key : {"\xC3\xA9t\xC3\xA9", "b", "B", "ab", "a", "_"})
        ordered[key] = 1;
    std::vector<std::string> keys;
    for (const auto& entry : ordered)
        keys.push_back (entry.first);
    EXPECT_EQ (keys, (std::vector<std::string>{"B", "_", "a", "ab", "b", "\xC3\xA9t\xC3\xA9"}));

    // The copy holds its own values, so setting 8 in the source leaves its 64 alone.
    const Parameters copy (parameters);
    parameters.set (hopSize, 8);
    EXPECT_EQ (any_cast<int> (copy.at ("hopSize")), 64);
}

TEST (Parameters, CompareParameterValues)
{
    struct Case
    {
        const char* name;
        any a;
        any b;
        // Empty when the two values are expected to compare as equal.
        const char* message;
    };
    // Types are compared before values, so int 1 and float 1.0f differ although the numbers match.
    const Case cases[] = {
        {"empty vs int", any(), any (1), "types don't match"},
        {"int vs float", any (1), any (1.0f), "types don't match"},
        {"unequal", any (1), any (2), "values are not equal"},
        {"equal", any (2), any (2), ""},
        {"both empty", any(), any(), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CheckResult result = compareParameterValues (c.a, c.b);
        EXPECT_EQ (result.isOk(), std::string (c.message).empty());
        EXPECT_EQ (result.getMessage(), c.message);
    }
}

TEST (Parameters, CompatibilityReportsEveryConflictingSharedKey)
{
    Parameters a;
    a["blockSize"] = 1024;
    a["hopSize"] = 256;
    a["onlyInA"] = true;
    a["sampleRate"] = 44100.0f;
    Parameters b;
    b["blockSize"] = 2048;
    b["hopSize"] = 256;
    b["onlyInB"] = 3;
    b["sampleRate"] = 44100;

    // Conflicts are gathered in key order and joined with "; ". hopSize agrees and the two onlyIn
    // keys have no partner, which leaves two. sampleRate conflicts because one side is a float and
    // the other an int.
    const CheckResult result = a.checkCompatibility (b);
    EXPECT_FALSE (result.isOk());
    EXPECT_EQ (result.getMessage(), "cannot merge parameter \"blockSize\": values are not equal; "
                                    "cannot merge parameter \"sampleRate\": types don't match");
    EXPECT_TRUE (a.checkCompatibility (a).isOk());

    EXPECT_TRUE (a.compareEntry (b, "onlyInA").isOk());
    EXPECT_TRUE (a.compareEntry (b, "hopSize").isOk());
    EXPECT_EQ (a.compareEntry (b, "blockSize").getMessage(), "values are not equal");
}

TEST (Parameters, MergeAddsEntriesAndThrowsOnTheFirstConflictWithoutRollback)
{
    Parameters a;
    a["b"] = 2;
    a["d"] = 4;
    Parameters b;
    b["a"] = 1;
    b["b"] = 2;
    b["c"] = 3;
    b["d"] = 5; // conflicts
    b["e"] = 6;

    const Parameters disjoint = Parameters::merged (Parameters{{"x", any (1)}}, Parameters{{"y", any (2)}});
    EXPECT_EQ (disjoint.size(), 2u);

    EXPECT_EQ (textOf<AlgorithmExceptions::Error> ([&] { Parameters::merged (a, b); }),
               "[Parameters] Cannot merge parameters: Found non-compatible entries.");
    EXPECT_EQ (a.size(), 2u); // merged works on a copy

    // Keys are taken in order: "a" is added, "b" agrees, "c" is added, and "d" throws before "e"
    // is reached. What was added stays, so four keys remain and "d" keeps its own value 4.
    EXPECT_THROW (a.merge (b), AlgorithmExceptions::Error);
    std::vector<std::string> keys;
    for (const auto& entry : a)
        keys.push_back (entry.first);
    EXPECT_EQ (keys, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ (any_cast<int> (a.at ("d")), 4);

    // A merge can be repeated once the conflict is gone: the entries taken over before now agree,
    // and only "e" is new, which makes five.
    b.erase ("d");
    a.merge (b);
    EXPECT_EQ (a.size(), 5u);
}
