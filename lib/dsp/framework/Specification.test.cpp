/*
 * Pins down how element counts and multichannel specifications are checked, intersected, printed
 * and turned into new blocks. Most tests compare exact message texts, so a change of wording or of
 * the order of checks shows up here as well as a change of behaviour. Tables of cases cover the
 * ranges, while separate statements cover exceptions, with textOf supplying the text to compare.
 * The last part repeats the essentials for complex vectors and settles the choice of specification
 * type at compile time.
 */
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/Specification.h>

#include <dsp/vector/ComplexVector.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace ostrel;
using ostrel::frameworktest::textOf;
using Spec = NumElementsSpecification;
using Buffer = MultiChannel<Vector<float>>;
using BufferSpec = Specification<Buffer>;

namespace
{
// Renders a specification through its stream operator as "[minimum, maximum]". An open end prints
// as the smallest or largest int, which is why such numbers appear in the expected texts.
std::string text (const Spec& specification)
{
    std::ostringstream out;
    out << specification;
    return out.str();
}

// Lets the case tables write {} for an open end, as in range (4, {}) for "at least 4".
Spec range (optional<int> minimum, optional<int> maximum)
{
    return Spec (minimum, maximum);
}
} // namespace

TEST (NumElementsSpecification, PrintsCompatibilityAndIntersection)
{
    struct Case
    {
        Spec a;
        Spec b;
        const char* compatibility; // empty when compatible
        const char* intersection;
    };
    // The disjoint rows show how intersection resolves a conflict: the larger minimum wins and the
    // maximum is raised to it. For [2, 4] and [6, 8] the minimum is 6 and the smaller maximum 4,
    // so the result is [6, 6].
    const Case cases[] = {
        {range (4, 8), range (6, 10), "", "[6, 8]"},
        {range (2, 4), range (6, 8), "size: [2, 4]; other size: [6, 8]", "[6, 6]"},
        {Spec (512), Spec(), "", "[512, 512]"},
        {Spec(), Spec(), "", "[-2147483648, 2147483647]"},
        {range (4, {}), range ({}, 4), "", "[4, 4]"},
        {range (5, {}), range ({}, 4), "size: [5, 2147483647]; other size: [-2147483648, 4]", "[5, 5]"},
        {Spec (512), Spec (513), "size: [512, 512]; other size: [513, 513]", "[513, 513]"},
        {range (1, {}), range (3, {}), "", "[3, 2147483647]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (text (c.a) + " & " + text (c.b));
        const CheckResult compatibility = c.a.checkCompatibility (c.b);
        EXPECT_EQ (compatibility.isOk(), std::string (c.compatibility).empty());
        EXPECT_EQ (compatibility.getMessage(), c.compatibility);
        EXPECT_EQ (text (c.a.intersection (c.b)), c.intersection);
        // intersected throws on incompatible operands, unlike intersection, so it is called only
        // for the compatible rows.
        if (compatibility.isOk())
        {
            EXPECT_EQ (text (c.a.intersected (c.b)), c.intersection);
        }
    }
    // The exception text ends with the same size description that checkCompatibility reports for
    // this pair.
    EXPECT_EQ (
        textOf<AlgorithmExceptions::InvalidArgument> ([] { range (2, 4).intersected (range (6, 8)); }),
        "[NumElementsSpecification] Invalid argument(s) given: these specifications are not compatible: "
        "size: [2, 4]; other size: [6, 8]");
}

TEST (NumElementsSpecification, FixedValueAndCheck)
{
    EXPECT_EQ (Spec (512).getFixedValue(), 512);
    EXPECT_TRUE (Spec (optional<int> (3)).isFixed());
    // An empty optional leaves both ends open instead of fixing the count at zero.
    EXPECT_FALSE (Spec (optional<int>()).isFixed());
    const std::string notFixed = "[NumElementsSpecification] Instance is in an invalid state: "
                                 "the number of elements is not set to a fixed value";
    // A range with both ends set is still not fixed when they differ, and it fails with the same
    // text as a fully open one.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([] { range (512, 1024).getFixedValue(); }),
               notFixed);
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([] { Spec().getFixedValue(); }), notFixed);
    Spec fixedLater;
    fixedLater.setFixed (7);
    EXPECT_TRUE (fixedLater.isFixed());
    EXPECT_FALSE (fixedLater.isNotFixed());

    struct Case
    {
        Spec specification;
        int count;
        const char* message;
    };
    // An open lower end has no hidden floor at zero, so -5 satisfies range ({}, 8). The message is
    // empty exactly when the check succeeds.
    const Case cases[] = {
        {Spec(), 0, ""},
        {Spec (512), 512, ""},
        {Spec (512), 513, "actual size: 513; specified size: [512, 512]"},
        {range (4, 8), 3, "actual size: 3; specified size: [4, 8]"},
        {range (4, {}), 1000000, ""},
        {range ({}, 8), -5, ""},
    };
    for (const auto& c : cases)
    {
        const CheckResult result = c.specification.check (c.count);
        EXPECT_EQ (result.isOk(), std::string (c.message).empty()) << c.count;
        EXPECT_EQ (result.getMessage(), c.message);
    }
    // A vector is checked by its length; 5 also shows that the lower bound is inclusive.
    const Vector<float> five (5);
    EXPECT_TRUE (range (5, 6).check (five).isOk());
}

TEST (NumElementsSpecification, CreatesAndInitialisesVectorsOfTheMaximumCount)
{
    // The maximum decides the length, so [2, 5] gives five elements, each set to zero.
    const auto made = Spec::createInstance<Vector<float>> (range (2, 5));
    ASSERT_EQ (made->getLength(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ ((*made)[i], 0.0f);
    EXPECT_TRUE (made->isOwner());

    const auto integers = Spec::createInstance<Vector<int>> (Spec (3));
    ASSERT_EQ (integers->getLength(), 3);
    EXPECT_EQ ((*integers)[2], 0);
    // A count of zero is valid and gives an empty vector, not an exception.
    EXPECT_EQ (Spec::createInstance<Vector<float>> (Spec (0))->getLength(), 0);

    // The 9 is written first so that the check for zero below proves that initialize clears old
    // content as well as resizing from 2 to 4.
    Vector<float> resized (2);
    resized[0] = 9.0f;
    Spec::initialize (Spec (4), resized);
    ASSERT_EQ (resized.getLength(), 4);
    EXPECT_EQ (resized[0], 0.0f);

    // A minimum of 4 does not help here: without a maximum there is no length to allocate.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> (
                   [] { Spec::createInstance<Vector<float>> (range (4, {})); }),
               "[NumElementsSpecification] Instance is in an invalid state: "
               "cannot create an instance with an unbounded number of elements");
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { Spec::initialize (Spec(), resized); }),
               "[NumElementsSpecification] Instance is in an invalid state: "
               "cannot initialize an instance with an unbounded number of elements");
}

TEST (MultiChannelSpecification, ChannelLayoutOfANewBlock)
{
    // Sets both a count and a layout to show the precedence: the new block gets the generic
    // two-channel layout, not Stereo.
    BufferSpec both;
    both.channels.setFixed (2);
    both.layout = &SurroundChannelLayout::Stereo;
    both.elements.setFixed (4);
    EXPECT_EQ (both.getChannelLayout(), MultiChannelLayout::getGenericLayout (2));

    // allocate takes its layout from getChannelLayout, so the same precedence must show in the
    // buffer.
    Buffer buffer;
    both.allocate (buffer);
    EXPECT_EQ (buffer.getLayout(), MultiChannelLayout::getGenericLayout (2));
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getLength(), 4);

    BufferSpec layoutOnly;
    layoutOnly.layout = &SurroundChannelLayout::LCR;
    EXPECT_EQ (layoutOnly.getChannelLayout(), SurroundChannelLayout::LCR);

    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([] { BufferSpec().getChannelLayout(); }),
               "[Specification<MultiChannel<Vector<float>>>] Instance is in an invalid state: "
               "either a channel layout or a fixed number of channels must be set");
}

TEST (MultiChannelSpecification, CheckReportsChannelsLayoutAndEveryChannelsLength)
{
    const Buffer stereo (SurroundChannelLayout::Stereo, Spec (8));
    struct Case
    {
        const char* name;
        optional<int> channels;
        const MultiChannelLayout* layout;
        optional<int> elements;
        const char* message;
    };
    // The row with three channels and LCR expects one error, since a failed count suppresses the
    // layout comparison. In the last row the length error appears twice because check tests the
    // length once for each of the two channels.
    const Case cases[] = {
        {"open", {}, nullptr, {}, ""},
        {"demands LCR",
         {},
         &SurroundChannelLayout::LCR,
         {},
         "actual channel layout: Stereo; specified channel layout: LCR"},
        {"three channels and LCR",
         3,
         &SurroundChannelLayout::LCR,
         {},
         "actual number of channels: 2; specified number of channels: [3, 3]"},
        {"two channels", 2, nullptr, {}, ""},
        {"generic layouts are not demanded", {}, &MultiChannelLayout::getGenericLayout (2), {}, ""},
        {"empty layouts are not demanded", {}, &MultiChannelLayout::Empty, {}, ""},
        {"length per channel",
         {},
         &SurroundChannelLayout::Stereo,
         4,
         "actual size: 8; specified size: [4, 4]; actual size: 8; specified size: [4, 4]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BufferSpec specification;
        specification.channels = Spec (c.channels);
        // A null pointer in the table leaves the optional unset, so the row demands no layout.
        if (c.layout != nullptr)
            specification.layout = c.layout;
        specification.elements = Spec (c.elements);
        const CheckResult result = specification.check (stereo);
        EXPECT_EQ (result.isOk(), std::string (c.message).empty());
        EXPECT_EQ (result.getMessage(), c.message);
    }
}

TEST (MultiChannelSpecification, IntersectWithNarrowsOrRefuses)
{
    BufferSpec open;
    open.elements = range (4, 16);
    BufferSpec stereo;
    stereo.layout = &SurroundChannelLayout::Stereo;
    stereo.elements = range (8, {});
    // The first specification says nothing about channels, so it takes over the other's layout
    // pointer; the lengths [4, 16] and [8, open] meet in [8, 16].
    open.intersectWith (stereo);
    EXPECT_EQ (text (open.elements), "[8, 16]");
    ASSERT_TRUE (open.layout.hasValue());
    EXPECT_EQ (open.layout.value(), &SurroundChannelLayout::Stereo);

    // A fixed count in the other narrows only the count of one without a layout.
    BufferSpec counted;
    counted.channels = range (1, 4);
    BufferSpec two;
    two.channels.setFixed (2);
    // The range [1, 4] is not a fixed count, so it does not count as specifying channels and is
    // replaced by the other's [2, 2].
    counted.intersectWith (two);
    EXPECT_EQ (text (counted.channels), "[2, 2]");

    BufferSpec lcr;
    lcr.layout = &SurroundChannelLayout::LCR;
    BufferSpec otherStereo;
    otherStereo.layout = &SurroundChannelLayout::Stereo;
    const std::string refused = "[Specification<MultiChannel<Vector<float>>>] Invalid argument(s) given: "
                                "these specifications are not compatible";
    // Both element counts and channel counts are open here, so the differing layouts alone cause
    // the refusal.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { lcr.intersectWith (otherStereo); }),
               refused);

    BufferSpec small;
    small.elements = Spec (4);
    BufferSpec large;
    large.elements = Spec (8);
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { small.intersectWith (large); }), refused);
    // Compatibility is tested before anything is narrowed, so a refused call leaves the
    // specification intact.
    EXPECT_EQ (text (small.elements), "[4, 4]"); // unchanged

    BufferSpec three;
    three.channels.setFixed (3);
    // Relies on the earlier intersection having fixed the count at 2, which cannot meet 3; the
    // original [1, 4] would have accepted it.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { counted.intersectWith (three); }),
               refused);
}

// Plain vectors, real or complex, are described by an element count alone, while a multichannel
// buffer needs the full Specification whatever its channel type.
static_assert (std::is_same_v<SpecificationOf<ComplexVector>, NumElementsSpecification>);
static_assert (std::is_same_v<SpecificationOf<Vector<float>>, NumElementsSpecification>);
static_assert (
    std::is_same_v<SpecificationOf<MultiChannel<ComplexVector>>, Specification<MultiChannel<ComplexVector>>>);

TEST (NumElementsSpecification, CreatesAndInitialisesComplexVectors)
{
    const auto made = Spec::createInstance<ComplexVector> (Spec (3));
    ASSERT_EQ (made->getLength(), 3);
    // An element gives access to its parts through pointers, hence the dereference; index 2 is the
    // last of the three.
    EXPECT_EQ (*made->getElement (2).im, 0.0f);
    EXPECT_TRUE (Spec (3).check (*made).isOk());
    EXPECT_EQ (Spec (4).check (*made).getMessage(), "actual size: 3; specified size: [4, 4]");

    ComplexVector resized (2);
    *resized.getElement (0).re = 5.0f;
    // The maximum of 6 sets the new length, and the 5 written before must be gone afterwards.
    Spec::initialize (range (1, 6), resized);
    ASSERT_EQ (resized.getLength(), 6);
    EXPECT_EQ (*resized.getElement (0).re, 0.0f);
}

TEST (MultiChannelSpecification, ComplexBuffersAreCheckedLikeFloatBuffers)
{
    // One channel of nine elements passes the channel count of 1, so the length mismatch is the
    // only error and is reported once.
    const MultiChannel<ComplexVector> spectrum (SurroundChannelLayout::Mono, Spec (9));
    Specification<MultiChannel<ComplexVector>> specification;
    specification.channels.setFixed (1);
    specification.elements.setFixed (8);
    EXPECT_EQ (specification.check (spectrum).getMessage(), "actual size: 9; specified size: [8, 8]");
}
