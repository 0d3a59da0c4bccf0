/*
 * Exercises the block checks, processed state, extension lookup and heap use of Algorithm through
 * four small nodes. The nodes differ in where their requirements come from: prepare parameters,
 * fixed sizes, a channel layout, or the defaults. The tests build a node, usually prepare it, then
 * either ask canProcess for its message or run checkAndProcess and look at the output, the
 * exception or the aux output state.
 */
#include <dsp/framework/Algorithm.h>
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

using namespace ostrel;
namespace SP = ostrel::StandardParameters;

/** Frames hopSize new samples into blocks of blockSize (only the sizes matter here). */
class Hopping : public Algorithm<Vector<float>, Vector<float>>, public AlgorithmExtensions::IntroducesLatency
{
public:
    explicit Hopping (const std::string& name) : Algorithm ("Hopping", name)
    {
        declareParameter (SP::hoppingBlockSize);
        declareParameter (SP::hoppingHopSize);
    }

    // Both sizes are 0 until prepare delivers the parameters here. canProcess returns at its
    // prepared check before it asks for the requirements built from them.
    void onPrepare (const Parameters& parameters) override
    {
        blockSize = parameters.getValue (SP::hoppingBlockSize, this);
        hopSize = parameters.getValue (SP::hoppingHopSize, this);
    }

    NumElementsSpecification getInputRequirements() const override
    {
        return NumElementsSpecification (hopSize);
    }
    NumElementsSpecification getOutputRequirements() const override
    {
        return NumElementsSpecification (blockSize);
    }

    void process (const Vector<float>& input, Vector<float>& output) override
    {
        // Thrown before the output is written, so a test can make process fail on blocks that have
        // passed the checks.
        if (throwInProcess)
            throw std::runtime_error ("process failed");
        // Repeats the input to fill the longer output: with 4 samples in and 8 out, output[5] is
        // input[1]. The modulo needs at least one input sample, which the input check ensures for
        // a hop size above 0.
        for (int i = 0; i < output.getLength(); ++i)
            output[i] = input[i % input.getLength()];
    }

    int getLatency() const override { return blockSize - hopSize; }

    bool throwInProcess = false;

private:
    int blockSize = 0;
    int hopSize = 0;
};

using Buffer = MultiChannel<Vector<float>>;

/** Stereo in, stereo out, 16 samples; accepts every runtime request and offers one aux output. */
class StereoGain : public Algorithm<Buffer, Buffer>, public AlgorithmExtensions::AppliesAnalysisWindow
{
public:
    // The aux output is only declared. process writes no peak value, so queries for it test the
    // declaration and the processed state, not a result.
    StereoGain() : Algorithm ("StereoGain", "gain") { declareAuxOutput (peakOutput); }

    Specification<Buffer> getInputRequirements() const override { return requirements(); }
    Specification<Buffer> getOutputRequirements() const override { return requirements(); }

    void process (const Buffer& input, Buffer& output) override
    {
        // The loop bounds come from the input alone. Indexing the output with them relies on both
        // blocks meeting the same requirements, which checkAndProcess establishes first.
        for (int c = 0; c < input.getNumChannels(); ++c)
            for (int i = 0; i < input.getLength(); ++i)
                output.getElement (c, i) = 2.0f * input.getElement (c, i);
    }

    WindowFunction getAnalysisWindow() const override { return hannWindow; }

    static const Parameter<float> peakOutput;

private:
    // Shared by input and output so that the two cannot drift apart. setFixed makes 16 both the
    // minimum and the maximum, which a failed check prints as [16, 16].
    static Specification<Buffer> requirements()
    {
        Specification<Buffer> specification;
        specification.layout = &SurroundChannelLayout::Stereo;
        specification.elements.setFixed (16);
        return specification;
    }
};
// The constructor passes this object to declareAuxOutput, so it has to be initialised before a
// StereoGain is built. Building the nodes inside test bodies ensures that.
const Parameter<float> StereoGain::peakOutput ("peak");

// Overrides no requirements, so it shows what the base class defaults accept.
class PassThrough : public Algorithm<Vector<float>, Vector<float>>
{
public:
    PassThrough() : Algorithm ("PassThrough", "") {}
    void process (const Vector<float>&, Vector<float>&) override {}
};

namespace
{
Parameters hopping (int blockSize, int hopSize)
{
    Parameters parameters;
    parameters.set (SP::hoppingBlockSize, blockSize);
    parameters.set (SP::hoppingHopSize, hopSize);
    return parameters;
}

std::string cannotProcessText (const std::function<void()>& action)
{
    return frameworktest::textOf<AlgorithmExceptions::CannotProcess> (action);
}
} // namespace

TEST (Algorithm, CheckAndProcessRefusesBlocksOutsideTheRequirements)
{
    Hopping framer ("framer1");
    Vector<float> input (3);
    Vector<float> output (8);
    output[0] = 42.0f;

    // The input is also too short here, but canProcess returns before comparing sizes, so the
    // message names only the missing prepare. The prefix carries the type name, not the instance
    // name framer1.
    EXPECT_EQ (cannotProcessText ([&] { framer.checkAndProcess (input, output); }),
               "[Hopping] Instance cannot process: was not prepared");

    framer.prepare (hopping (8, 4));
    struct Case
    {
        int inputLength;
        int outputLength;
        const char* expected;
    };
    // Block size 8 and hop size 4 require exactly 4 samples in and 8 out. The rows break the
    // input, the output and then both; the last shows that a failed input check does not hide the
    // output failure.
    const Case cases[] = {
        {3, 8, "[Hopping] Instance cannot process: invalid input: actual size: 3; specified size: [4, 4]"},
        {4, 9, "[Hopping] Instance cannot process: invalid output: actual size: 9; specified size: [8, 8]"},
        {5, 7,
         "[Hopping] Instance cannot process: invalid input: actual size: 5; specified size: [4, 4]; "
         "invalid output: actual size: 7; specified size: [8, 8]"},
    };
    for (const auto& c : cases)
    {
        Vector<float> in (c.inputLength);
        Vector<float> out (c.outputLength);
        out[0] = 42.0f;
        EXPECT_EQ (cannotProcessText ([&] { framer.checkAndProcess (in, out); }), c.expected);
        EXPECT_EQ (out[0], 42.0f); // untouched
    }

    Vector<float> in (4);
    in.fillRamp (1.0f, 4.0f);
    framer.checkAndProcess (in, output);
    // The ramp is 1, 2, 3, 4 and index 5 wraps to 1, hence 2.
    EXPECT_EQ (output[5], 2.0f);
}

TEST (Algorithm, ExceptionsFromProcessPropagateAndLeaveTheNodeUnprocessed)
{
    Hopping framer ("framer1");
    static const Parameter<int> frames ("frames");
    framer.declareAuxOutput (frames);
    framer.prepare (hopping (8, 4));
    framer.throwInProcess = true;
    Vector<float> in (4), out (8);
    EXPECT_THROW (framer.checkAndProcess (in, out), std::runtime_error);
    // process was entered but threw, so checkAndProcess never reached setProcessed, and the query
    // answers as if no call had been made.
    EXPECT_EQ (framer.queryAuxOutput ("frames", &typeid (int)).getMessage(), "process() was not called yet");

    framer.throwInProcess = false;
    framer.checkAndProcess (in, out);
    EXPECT_TRUE (framer.queryAuxOutput ("frames", &typeid (int)).isOk());
    framer.reset();
    EXPECT_TRUE (framer.queryAuxOutput ("frames", &typeid (int)).isOk()); // reset keeps the processed state
}

TEST (Algorithm, DefaultRequirementsAcceptEveryBlock)
{
    PassThrough node;
    node.prepare (Parameters());
    for (int length : {0, 1, 4097})
    {
        // The output length deliberately never matches the input length: 0 goes with 3, while 1
        // and 4097 go with 0. The defaults therefore relate neither block to the other.
        Vector<float> in (length), out (length == 0 ? 3 : 0);
        EXPECT_TRUE (node.canProcess (in, out).isOk()) << length;
    }
    EXPECT_FALSE (node.getInputRequirements().getMaximum().hasValue());
    // getMaxOutputRequirements falls back to getOutputRequirements, so the default without limits
    // shows through it too.
    EXPECT_FALSE (node.getMaxOutputRequirements().getMinimum().hasValue());
}

TEST (Algorithm, ExtensionsAreFoundByTheirInterfaces)
{
    Hopping framer ("framer1");
    framer.prepare (hopping (8, 2));
    PassThrough plain;
    StereoGain gain;

    // Block size 8 less hop size 2 gives 6. A node without the interface and a null pointer both
    // report 0, so callers need no test of their own.
    EXPECT_EQ (AlgorithmExtensions::getLatency (&framer), 6);
    EXPECT_EQ (AlgorithmExtensions::getLatency (&plain), 0);
    EXPECT_EQ (AlgorithmExtensions::getLatency (nullptr), 0);
    // Compared by identity, while the fallback for a node without the interface is judged by its
    // effect: a window of ones, which leaves samples unscaled. Neither gain nor plain is prepared,
    // so these lookups do not depend on it.
    EXPECT_EQ (AlgorithmExtensions::getAnalysisWindow (&gain), &hannWindow);
    const WindowFunction fallback = AlgorithmExtensions::getAnalysisWindow (&plain);
    Vector<float> window (5);
    fallback (window);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (window[i], 1.0f);
}

TEST (Algorithm, MultichannelChecksReportChannelsAndLengths)
{
    StereoGain gain;
    gain.prepare (Parameters());
    const Buffer stereo (SurroundChannelLayout::Stereo, NumElementsSpecification (16));
    const Buffer generic (MultiChannelLayout::getGenericLayout (2), NumElementsSpecification (16));
    const Buffer shortStereo (SurroundChannelLayout::Stereo, NumElementsSpecification (15));

    EXPECT_TRUE (gain.canProcess (stereo, stereo).isOk());
    // A generic layout does not stand in for a named one.
    EXPECT_EQ (gain.canProcess (generic, stereo).getMessage(),
               "invalid input: actual channel layout: 2-channel; specified channel layout: Stereo");
    // canProcess merges the output result once, yet the prefix appears twice, so merge puts it
    // before each failure in the result. The two-channel block yields two identical length entries
    // that do not say which channel they mean.
    EXPECT_EQ (gain.canProcess (stereo, shortStereo).getMessage(),
               "invalid output: actual size: 15; specified size: [16, 16]; "
               "invalid output: actual size: 15; specified size: [16, 16]");
}

TEST (Algorithm, SuccessfulChecksAndProcessCallsDoNotTouchTheHeap)
{
    Hopping framer ("framer1");
    framer.prepare (hopping (8, 4));
    Vector<float> in (4), out (8);
    StereoGain gain;
    gain.prepare (Parameters());
    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (16));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (16));
    input.fill (0.25f);

    // The results are kept in flags and tested after the block, so that the work of the test
    // macros is not counted by the probe. The nodes and buffers are built beforehand for the same
    // reason.
    bool framerOk = false;
    bool gainOk = false;
    {
        const ostftest::AllocationProbe probe;
        framerOk = framer.canProcess (in, out).isOk();
        framer.checkAndProcess (in, out);
        gainOk = gain.canProcess (input, output).isOk();
        gain.checkAndProcess (input, output);
        probe.expectNone ("checks and process calls");
    }
    EXPECT_TRUE (framerOk);
    EXPECT_TRUE (gainOk);

    // The counter does see allocations, and so does a failing check, which builds its messages.
    const ostftest::AllocationProbe failure;
    Vector<float> tooShort (3);
    EXPECT_FALSE (framer.canProcess (tooShort, out).isOk());
    EXPECT_GT (failure.heapAllocations(), 0);
    // The last sample of the second channel, 2 x 0.25, shows that the whole block was processed
    // during the probed calls.
    EXPECT_EQ (output.getElement (1, 15), 0.5f);
    EXPECT_TRUE (gain.queryAuxOutput ("peak", &typeid (float)).isOk());
}

/** Only the block sizes matter: L samples in, L / 2 + 1 bins out. */
class SpectrumSizes : public Algorithm<Vector<float>, ComplexVector>
{
public:
    SpectrumSizes() : Algorithm ("SpectrumSizes", "s") {}
    NumElementsSpecification getInputRequirements() const override { return NumElementsSpecification (8); }
    NumElementsSpecification getOutputRequirements() const override { return NumElementsSpecification (5); }
    // Writing one real part is enough to show that process ran; the other bins are left alone.
    void process (const Vector<float>&, ComplexVector& output) override { *output.getElement (0).re = 1.0f; }
};

TEST (Algorithm, ComplexOutputsAreCheckedByTheirElementCount)
{
    SpectrumSizes node;
    node.prepare (Parameters());
    Vector<float> block (8);
    ComplexVector bins (5), tooFew (4);
    // The size counts complex bins, so tooFew reports 4 and not the 8 floats of its real and
    // imaginary parts.
    EXPECT_EQ (node.canProcess (block, tooFew).getMessage(),
               "invalid output: actual size: 4; specified size: [5, 5]");
    node.checkAndProcess (block, bins);
    EXPECT_EQ (*bins.getElement (0).re, 1.0f);
}
