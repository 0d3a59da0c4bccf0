/*
 * Pins down the exact texts and results that parameter descriptors and their validators produce.
 * The tests build on each other: first how single values are printed, then how validators embed
 * those texts in conditions and violation messages, and last how descriptors combine type check,
 * validator and default. Most cases sit in tables whose rows are run through one loop of
 * expectations.
 */
#include <dsp/framework/FftNormalizationMethod.h>
#include <dsp/framework/Parameter.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace ostrel;

namespace
{
// Needs no members, since it only serves to form a function pointer type for the pointer cases.
template <class T> class TestVector
{
};
using TestWindow = void (*) (TestVector<float>&);
// Supplies a non-null function address that the "!= null" validator must accept.
void someWindow (TestVector<float>&) {}

// Addresses differ from run to run, so expected texts with a real object's address are built here
// instead of being written as literals.
std::string addressText (const void* address)
{
    std::ostringstream text;
    writeAddress (text, address);
    return text.str();
}
} // namespace

TEST (ValueText, ValuesPrintAsADefaultStreamAndPointersInOneFixedForm)
{
    // The float texts follow the default stream precision of six significant digits, which
    // shortens 3.14159265 to 3.14159 and switches to an exponent for very small or large values.
    EXPECT_EQ (valueToText (0.5f), "0.5");
    EXPECT_EQ (valueToText (0.0000001f), "1e-07");
    EXPECT_EQ (valueToText (1000000.0f), "1e+06");
    EXPECT_EQ (valueToText (3.14159265f), "3.14159"); // known value: a number to format
    EXPECT_EQ (valueToText (true), "1");
    EXPECT_EQ (valueToText (false), "0");
    EXPECT_EQ (valueToText (-1), "-1");
    // An enumerator prints as its number, not as its name.
    EXPECT_EQ (valueToText (FftNormalizationMethod::WindowEnergy), "2");
    EXPECT_EQ (valueToText (static_cast<TestWindow> (nullptr)), "0000000000000000");
    // Pointers are padded to 16 upper-case hex digits without a prefix: the 11 digits of
    // ABCDEF01234 get five leading zeros.
    EXPECT_EQ (valueToText (reinterpret_cast<const int*> (0xABCDEF01234ull)), "00000ABCDEF01234");
    EXPECT_EQ (addressText (reinterpret_cast<const void*> (0xFEDCBA9876543210ull)), "FEDCBA9876543210");
    // A layout reference prints as the address of the layout it refers to, not of the wrapper.
    EXPECT_EQ (valueToText (ChannelLayoutReference (SurroundChannelLayout::Stereo)),
               addressText (&SurroundChannelLayout::Stereo));
}

TEST (Validators, ConditionTextsAndViolationMessages)
{
    struct Case
    {
        const char* name;
        // Both results are computed while the table is built; the loop below only inspects them.
        CheckResult passing;
        CheckResult failing;
        std::string condition;
        std::string violation;
    };
    const IsGreaterThan<int> greaterThanZero (0);
    const IsGreaterThanOrEqual<int> notNegative (0);
    const IsGreaterThan<float> aboveHalf (0.5f);
    const IsNotEqualTo<TestWindow> notNull (nullptr);
    const IsNotEqualTo<bool> notTrue (true);
    const IsNoEmptyChannelLayout notEmpty;
    const IsEqualTo<ChannelLayoutReference> onlyStereo (SurroundChannelLayout::Stereo);
    const ChannelLayoutReference empty (MultiChannelLayout::Empty);
    // Has two channels like Stereo, yet onlyStereo must reject it. The expected message calls
    // getGenericLayout (2) again, so the row needs both calls to return the same object.
    const ChannelLayoutReference copyOfStereoLayout (MultiChannelLayout::getGenericLayout (2));
    const std::string nullText = "0000000000000000";

    // The failing values sit on the edge of each condition where there is one: 0 for "> 0", -1 for
    // ">= 0", and 0.5, which a float holds exactly, for "> 0.5". The double space before "is no
    // empty" comes from the leading space in that condition's own text.
    const Case cases[] = {
        {"> 0", greaterThanZero.validate (1), greaterThanZero.validate (0), "> 0",
         "value: 0; violated condition: > 0"},
        {">= 0", notNegative.validate (0), notNegative.validate (-1), ">= 0",
         "value: -1; violated condition: >= 0"},
        {"> 0.5", aboveHalf.validate (0.6f), aboveHalf.validate (0.5f), "> 0.5",
         "value: 0.5; violated condition: > 0.5"},
        {"!= null", notNull.validate (&someWindow), notNull.validate (nullptr), "!= " + nullText,
         "value: " + nullText + "; violated condition: != " + nullText},
        {"bool", notTrue.validate (false), notTrue.validate (true), "!= 1",
         "value: 1; violated condition: != 1"},
        {"no empty layout", notEmpty.validate (SurroundChannelLayout::Mono), notEmpty.validate (empty),
         " is no empty channel layout",
         "value: " + addressText (&MultiChannelLayout::Empty) +
             "; violated condition:  is no empty channel layout"},
        {"== Stereo", onlyStereo.validate (SurroundChannelLayout::Stereo),
         onlyStereo.validate (copyOfStereoLayout), "== " + addressText (&SurroundChannelLayout::Stereo),
         "value: " + addressText (&MultiChannelLayout::getGenericLayout (2)) +
             "; violated condition: == " + addressText (&SurroundChannelLayout::Stereo)},
    };
    // The condition text is stored in the base class, so it must be readable without knowing the
    // concrete validator.
    const Validator<int>* asBase = &greaterThanZero;
    EXPECT_EQ (asBase->getCondition(), "> 0");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (c.passing.isOk());
        EXPECT_EQ (c.passing.getNumMessages(), 0);
        EXPECT_FALSE (c.failing.isOk());
        EXPECT_EQ (c.failing.getNumMessages(), 1);
        EXPECT_EQ (c.failing.getMessage(), c.violation);
    }
    EXPECT_EQ (greaterThanZero.getCondition(), "> 0");
    EXPECT_EQ (notNegative.getCondition(), ">= 0");
    EXPECT_EQ (aboveHalf.getCondition(), "> 0.5");
    EXPECT_EQ (notNull.getCondition(), "!= " + nullText);
    EXPECT_EQ (notEmpty.getCondition(), " is no empty channel layout");
}

TEST (ParameterDescriptors, RequiredOnlyWithoutDefaultAndConditionFromValidator)
{
    const Parameter<int> plain ("blockSize");
    // Takes only the key from the temporary parameter and adds the validator. No default is passed
    // on, so the result is still required.
    const Parameter<int> validated (Parameter<int> ("blockSize"), std::make_unique<IsGreaterThan<int>> (0));
    const OptionalParameter<int> withDefault ("zeroPadFactor", 1);
    const OptionalParameter<int> withDefaultAndValidator ("delayInSamples", 0,
                                                          std::make_unique<IsGreaterThanOrEqual<int>> (0));
    const OptionalParameter<bool> flag ("expectFixedBlockSize", false);

    struct Case
    {
        // Held by pointer because the base is abstract and the typed descriptors cannot be copied.
        const ParameterBase* descriptor;
        bool required;
        const char* condition;
        const std::type_info& type;
    };
    const Case cases[] = {
        {&plain, true, "", typeid (int)},        {&validated, true, "> 0", typeid (int)},
        {&withDefault, false, "", typeid (int)}, {&withDefaultAndValidator, false, ">= 0", typeid (int)},
        {&flag, false, "", typeid (bool)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.descriptor->getKey());
        EXPECT_EQ (c.descriptor->isRequired(), c.required);
        EXPECT_EQ (c.descriptor->getCondition(), c.condition);
        EXPECT_EQ (c.descriptor->getType(), c.type);

        // The info entry must give the same answers as the descriptor it wraps. A null owner is
        // enough here, as none of these calls reads it.
        const ParameterInfo info (*c.descriptor, nullptr);
        EXPECT_EQ (info.getKey(), c.descriptor->getKey());
        EXPECT_EQ (info.isRequired(), c.required);
        EXPECT_EQ (info.getCondition(), c.condition);
        // Compares addresses, which shows that the entry refers to the original descriptor and not
        // to a copy.
        EXPECT_EQ (&info.getTarget(), c.descriptor);
    }
    EXPECT_EQ (validated.getKey(), "blockSize");
    // ASSERT ends the test on a null default, so the next line cannot dereference it.
    ASSERT_NE (withDefault.getDefaultValue(), nullptr);
    EXPECT_EQ (*withDefault.getDefaultValue(), 1);
    EXPECT_EQ (plain.getDefaultValue(), nullptr);
}

TEST (ParameterDescriptors, CheckTestsTheTypeBeforeTheValidator)
{
    const Parameter<int> blockSize ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
    const Parameter<int> unvalidated ("count");
    const Parameter<ChannelLayoutReference> layout ("channelLayout",
                                                    std::make_unique<IsNoEmptyChannelLayout>());

    struct Case
    {
        const char* name;
        const ParameterBase& descriptor;
        any value;
        bool ok;
        const char* message;
    };
    // Types must match exactly, with no conversion: a bool is refused for an int even without a
    // validator. An empty value reports its type as void. Without a validator, -5 passes, while 0
    // has the right type and fails only on "> 0".
    const Case cases[] = {
        {"empty value", blockSize, any(), false, "invalid type: void; expected: int"},
        {"float against int", blockSize, any (0.0f), false, "invalid type: float; expected: int"},
        {"bool against int", unvalidated, any (true), false, "invalid type: bool; expected: int"},
        {"valid, no validator", unvalidated, any (-5), true, ""},
        {"valid", blockSize, any (4), true, ""},
        {"rejected", blockSize, any (0), false, "value: 0; violated condition: > 0"},
        {"int against layout", layout, any (2), false,
         "invalid type: int; expected: ostrel::ReferenceWrapper<ostrel::MultiChannelLayout const>"},
        {"layout", layout, any (ChannelLayoutReference (SurroundChannelLayout::Stereo)), true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CheckResult result = c.descriptor.check (c.value);
        EXPECT_EQ (result.isOk(), c.ok);
        // One message at most: a type mismatch returns before the validator runs, so 0.0f against
        // "> 0" reports just the type.
        EXPECT_EQ (result.getNumMessages(), c.ok ? 0 : 1);
        EXPECT_EQ (result.getMessage(), c.message);
    }
}
