/*
 * Runs the wrapper with a small gain algorithm that counts its preparations, calls and
 * destructions. The tests read these counters and the wrapper's child list to show that an
 * algorithm listed for several channels is attached, prepared and deleted once but processes once
 * per channel. Others cover ownership, the rejected empty list, the check of the layout against
 * the number of algorithms, and algorithms whose block lengths or latencies disagree. In the first
 * test, different gains show which algorithm handled which channel.
 */
#include <dsp/framework/MultiMonoAlgorithmWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
using Wrapper = MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
using Mono = Algorithm<Vector<float>, Vector<float>>;

/** Multiplies by a gain; optionally fixed to a block length and reporting a latency. */
class Gain : public Mono, public AlgorithmExtensions::IntroducesLatency
{
public:
    // A length of 0 leaves the block length open. The counter behind destructions is borrowed and
    // may be null.
    explicit Gain (float factor, int length = 0, int reportedLatency = 0, int* destructions = nullptr)
        : Algorithm ("Gain", ""), gain (factor), blockLength (length), latency (reportedLatency),
          destroyed (destructions)
    {
    }
    // Counts outside the object, since its own fields are gone afterwards.
    ~Gain() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    void onPrepare (const Parameters&) override { ++prepares; }
    void reset() override {}
    NumElementsSpecification getInputRequirements() const override
    {
        return blockLength > 0 ? NumElementsSpecification (blockLength) : NumElementsSpecification();
    }
    NumElementsSpecification getOutputRequirements() const override { return getInputRequirements(); }
    void process (const Vector<float>& input, Vector<float>& output) override
    {
        ++calls;
        for (int i = 0; i < input.getLength(); ++i)
            output[i] = gain * input[i];
    }
    int getLatency() const override { return latency; }

    float gain;
    int blockLength;
    int latency;
    int prepares = 0;
    int calls = 0;

private:
    int* destroyed;
};

// The value refers to the layout itself, so its identity reaches the wrapper.
Parameters layoutParameters (const MultiChannelLayout& layout)
{
    Parameters parameters;
    parameters.set (SP::channelLayout, layout);
    return parameters;
}

// Copies the children into a vector of const pointers that can be compared with an expected list,
// order included.
std::vector<const AlgorithmBase*> childrenOf (const AlgorithmBase& node)
{
    return std::vector<const AlgorithmBase*> (node.getChildren().begin(), node.getChildren().end());
}
} // namespace

TEST (MultiMonoWrapper, RepeatsServeSeveralChannelsAndAreChildrenOnce)
{
    Gain a (2.0f);
    Gain b (3.0f);
    Wrapper wrapper ("stage");
    wrapper.setAlgorithms ({&a, &a, &b}, false);
    EXPECT_EQ (wrapper.getAlgorithms(), (std::vector<Mono*>{&a, &a, &b}));
    EXPECT_EQ (wrapper.getDistinctAlgorithms(), (std::vector<Mono*>{&a, &b}));
    // Each child is inserted in front, which reverses the order of first use.
    EXPECT_EQ (childrenOf (wrapper), (std::vector<const AlgorithmBase*>{&b, &a}));

    // Not adjacent: still each algorithm once, so nothing is attached, prepared or deleted twice.
    wrapper.setAlgorithms ({&a, &b, &a}, false);
    EXPECT_EQ (wrapper.getDistinctAlgorithms(), (std::vector<Mono*>{&a, &b}));
    EXPECT_EQ (childrenOf (wrapper), (std::vector<const AlgorithmBase*>{&b, &a}));
    wrapper.prepare (layoutParameters (MultiChannelLayout::getGenericLayout (3)), true);
    // a serves channels 0 and 2 but is one child.
    EXPECT_EQ (a.prepares, 1);

    Buffer input (MultiChannelLayout::getGenericLayout (3), NumElementsSpecification (4));
    Buffer output (MultiChannelLayout::getGenericLayout (3), NumElementsSpecification (4));
    input.fill (1.0f);
    wrapper.checkAndProcess (input, output);
    // Input 1 times the gains 2, 3 and 2 confirms the order a, b, a; index 3 is the last element
    // of the block.
    EXPECT_EQ (output.getElement (0, 3), 2.0f);
    EXPECT_EQ (output.getElement (1, 3), 3.0f);
    EXPECT_EQ (output.getElement (2, 3), 2.0f);
}

TEST (MultiMonoWrapper, OwnedAlgorithmsAreDeletedOnceEach)
{
    int destroyed = 0;
    {
        auto* a = new Gain (1.0f, 0, 0, &destroyed);
        auto* b = new Gain (1.0f, 0, 0, &destroyed);
        Wrapper wrapper ("stage");
        wrapper.setAlgorithms ({a, b, a}, true);
        wrapper.setAlgorithms ({new Gain (1.0f, 0, 0, &destroyed)}, true);
        // The second call deletes a and b once each, though a was listed twice; the new Gain is
        // still alive.
        EXPECT_EQ (destroyed, 2);
        EXPECT_EQ (wrapper.getChildren().size(), 1u);
    }
    // The wrapper's destructor deleted the third.
    EXPECT_EQ (destroyed, 3);

    // Declared outside the inner scope, so it outlives the wrapper that borrows it.
    Gain kept (1.0f, 0, 0, &destroyed);
    {
        Wrapper wrapper ("stage");
        wrapper.setAlgorithm (&kept, 2, false);
        wrapper.clearAlgorithms();
        EXPECT_TRUE (wrapper.getChildren().empty());
    }
    EXPECT_EQ (destroyed, 3); // borrowed: only detached
}

TEST (MultiMonoWrapper, AnEmptyListChangesNothing)
{
    Gain a (1.0f);
    Wrapper wrapper ("stage");
    wrapper.setAlgorithm (&a, 2, false);
    // Passing true must not change the ownership either: a lives on the stack and the wrapper's
    // destructor must leave it alone.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { wrapper.setAlgorithms ({}, true); }),
               "[MultiMonoAlgorithmWrapper<Vector<float>,Vector<float>>] Invalid argument(s) given: You must "
               "set at least one algorithm!");
    EXPECT_EQ (wrapper.getAlgorithms().size(), 2u);
    EXPECT_EQ (wrapper.getChildren().size(), 1u);
}

TEST (MultiMonoWrapper, OneSharedAlgorithmIsPreparedOnceForStereo)
{
    Gain a (0.5f, 8);
    Wrapper wrapper ("stage");
    wrapper.setAlgorithm (&a, 2, false);
    wrapper.prepare (layoutParameters (SurroundChannelLayout::Stereo), true);
    EXPECT_EQ (a.prepares, 1);
    const auto requirement = wrapper.getInputRequirements();
    EXPECT_EQ (requirement.elements, NumElementsSpecification (8));
    // A named layout is passed on as the same object, not merely as a channel count.
    EXPECT_EQ (&requirement.getChannelLayout(), &SurroundChannelLayout::Stereo);

    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (8));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (8));
    input.fill (4.0f);
    wrapper.checkAndProcess (input, output);
    // Prepared once but called once for each of the two channels; 4 times 0.5 gives 2.
    EXPECT_EQ (a.calls, 2);
    EXPECT_EQ (output.getElement (1, 7), 2.0f);

    // Two channels as required, but not the Stereo object, so the buffer is rejected.
    Buffer generic (MultiChannelLayout::getGenericLayout (2), NumElementsSpecification (8));
    const std::string wrongLayout = wrapper.canProcess (generic, output).getMessage();
    // rfind with position 0 finds only a match at the start, which makes this a prefix test.
    EXPECT_EQ (wrongLayout.rfind ("invalid input buffer: ", 0), 0u) << wrongLayout;
    // Seven elements do not meet the fixed length of 8.
    Buffer shortBlock (SurroundChannelLayout::Stereo, NumElementsSpecification (7));
    EXPECT_EQ (wrapper.canProcess (input, shortBlock).getMessage().rfind ("invalid output buffer: ", 0), 0u);
}

TEST (MultiMonoWrapper, ChecksTheChannelCountAgainstTheAlgorithms)
{
    Gain a (1.0f);
    Gain b (1.0f);
    Wrapper wrapper ("stage");
    // The missing algorithms are reported before the layout is looked at.
    EXPECT_EQ (wrapper.checkParameters (layoutParameters (SurroundChannelLayout::Mono)).getMessage(),
               "no algorithm was set");
    wrapper.setAlgorithms ({&a, &b}, false);
    EXPECT_EQ (wrapper.checkParameters (layoutParameters (SurroundChannelLayout::Mono)).getMessage(),
               "invalid number of channels: 1; expected: 2");
    EXPECT_EQ (wrapper.checkParameters (Parameters()).getMessage(),
               "Missing required parameter: channelLayout");
    EXPECT_TRUE (wrapper.checkParameters (layoutParameters (SurroundChannelLayout::Stereo)).isOk());
    // In prepare() the same mismatch becomes an exception.
    EXPECT_THROW (wrapper.prepare (layoutParameters (SurroundChannelLayout::Mono)),
                  AlgorithmExceptions::CannotPrepare);
}

TEST (MultiMonoWrapper, AlgorithmsMustAgreeOnRequirementsAndLatency)
{
    Wrapper empty ("stage");
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { empty.getInputRequirements(); }),
               "[MultiMonoAlgorithmWrapper<Vector<float>,Vector<float>>] Instance is in an invalid state: no "
               "algorithms were set");
    EXPECT_THROW (empty.getLatency(), AlgorithmExceptions::InvalidState);

    // Block lengths 512 and 1024 and latencies 256 and 0 differ, so this one pair makes all the
    // queries below fail.
    Gain short512 (1.0f, 512, 256);
    Gain long1024 (1.0f, 1024, 0);
    Wrapper wrapper ("stage");
    wrapper.setAlgorithms ({&short512, &long1024}, false);
    const std::string prefix =
        "[MultiMonoAlgorithmWrapper<Vector<float>,Vector<float>>] Instance is in an invalid state: ";
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getInputRequirements(); }),
               prefix + "all algorithms must have compatible input specifications");
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getMaxInputRequirements(); }),
               prefix + "all algorithms must have compatible maximum input specifications");
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getOutputRequirements(); }),
               prefix + "all algorithms must have compatible output specifications");
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getLatency(); }),
               prefix + "all algorithms must have the same latency");

    // Despite its place first in the list, any does not loosen the result: the open length is
    // narrowed to the fixed 64.
    Gain any (1.0f, 0, 0);
    Gain fixed (1.0f, 64, 0);
    wrapper.setAlgorithms ({&any, &fixed}, false);
    EXPECT_EQ (wrapper.getInputRequirements().elements,
               NumElementsSpecification (64)); // narrowed by the second
    EXPECT_EQ (wrapper.getLatency(), 0);
}
