/*
 * Tests the limiter in two ways. The first two tests swap in a recording dynamics instance and
 * compare the logged calls, which pins down setup order, ownership and when blocks are skipped.
 * The last two run the default factory's real instance and measure delay and peak level in the
 * audio. The factory holds plain function pointers that cannot carry state, so the log and the
 * refusal switch are shared variables, reset by SetUp before each test.
 */
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <dsp/effects/DynamicsIf.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
// Records every call the limiter makes of its dynamics instance, in order.
std::vector<std::string> calls;
// Read by createRecording at each creation, so it must be set before prepareToPlay to have an
// effect.
bool refuseCreation = false;

// Six significant digits: enough to tell every value the limiter sets apart.
std::string number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (value));
    return text;
}

// Logs processing, mode, link and parameter calls. The getters, setBypass and reset return without
// logging, so a limiter that began to call them would not change the recorded list. process leaves
// the samples untouched.
class RecordingDynamics final : public CDynamicsIf
{
public:
    ~RecordingDynamics() = default;

    int process (const float* const* input, const float* const* sideChain, float* const* output,
                 int frames) override
    {
        // Compares the channel pointer arrays themselves: the limiter passes one array as both
        // input and output, which logs "in place".
        calls.push_back ("process " + std::to_string (frames) + (input == output ? " in place" : " apart") +
                         (sideChain == nullptr ? " no side chain" : " side chain"));
        return 0;
    }
    int getMeters (int, float&, float&) const override { return 0; }
    int setMode (int mode) override
    {
        calls.push_back ("mode " + std::to_string (mode));
        return 0;
    }
    int getMode() const override { return 0; }
    int setStereoLink (bool linked) override
    {
        calls.push_back (linked ? "linked" : "unlinked");
        return 0;
    }
    bool isStereoLinked() const override { return false; }
    int setParameter (int index, float value) override
    {
        calls.push_back ("parameter " + std::to_string (index) + " = " + number (value));
        return 0;
    }
    float getParameter (int) const override { return 0.0f; }
    int setBypass (bool) override { return 0; }
    bool isBypassed() const override { return false; }
    int reset() override { return 0; }
};

int createRecording (CDynamicsIf*& instance, float sampleRate, int channels)
{
    calls.push_back ("create " + number (sampleRate) + " Hz, " + std::to_string (channels));
    // A refusal gives both a null instance and a nonzero result; prepareToPlay gives up on either.
    instance = refuseCreation ? nullptr : new RecordingDynamics();
    return refuseCreation ? 1 : 0;
}

int destroyRecording (CDynamicsIf*& instance)
{
    calls.push_back ("destroy");
    // Deleting through the derived type avoids relying on the interface's destructor.
    delete static_cast<RecordingDynamics*> (instance);
    instance = nullptr;
    return 0;
}

const LimiterProcessor::DynamicsFactory recordingFactory{&createRecording, &destroyRecording};

class LimiterProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        refuseCreation = false;
    }
    juce::MidiBuffer midi;
};

TEST_F (LimiterProcessorTest, SetsUpALinkedLimiterInOrderAndReplacesItOnEveryPrepare)
{
    {
        LimiterProcessor limiter (recordingFactory);
        EXPECT_EQ (limiter.getName(), "Limiter");
        EXPECT_TRUE (limiter.getParameters().isEmpty());
        EXPECT_EQ (limiter.getLatencySamples(), 0);
        // Construction alone makes no instance; the sample rate that creation needs arrives with
        // prepareToPlay.
        EXPECT_TRUE (calls.empty());

        limiter.prepareToPlay (48000.0, 512);
        // Comparing the whole list checks the order and also that nothing else was logged. The
        // parameter numbers are the CDynamicsIf indices: 5 is kLookAhead, 2 kAttackTime, 3
        // kReleaseTime, 0 kThreshold and 4 kMakeUpGain.
        const std::vector<std::string> setUp = {
            "create 48000 Hz, 2",
            "mode 1",
            "linked",
            "parameter 5 = 0.01",
            "parameter 2 = 0.005",
            "parameter 3 = 0.4",
            "parameter 0 = -0.5",
            "parameter 4 = -3",
        };
        EXPECT_EQ (calls, setUp);

        calls.clear();
        auto block = testing::constantBlock (2, 64, 0.5f);
        block.clear(); // a silent block still goes through: the look-ahead releases delayed audio into it
        limiter.processBlock (block, midi);
        EXPECT_EQ (calls, std::vector<std::string>{"process 64 in place no side chain"});
        // The recorder writes no samples, so the flag can only have dropped because the limiter
        // took the write pointers.
        EXPECT_FALSE (block.hasBeenCleared());

        calls.clear();
        limiter.prepareToPlay (44100.0, 256);
        // Stops the test before the indexing below could run past a shorter log.
        ASSERT_GE (calls.size(), 2u);
        // The old instance goes before the new one is made, so one limiter never holds two.
        EXPECT_EQ (calls[0], "destroy");
        EXPECT_EQ (calls[1], "create 44100 Hz, 2");

        calls.clear();
        limiter.releaseResources();
        EXPECT_EQ (calls, std::vector<std::string>{"destroy"});
        limiter.processBlock (block, midi);
        // Gives the destructor an instance to release; clearing the log afterwards leaves only the
        // destructor's own call to compare.
        limiter.prepareToPlay (44100.0, 256);
        calls.clear();
    }
    EXPECT_EQ (calls, std::vector<std::string>{"destroy"}) << "the destructor releases the instance";
}

TEST_F (LimiterProcessorTest, PassesBlocksUnchangedWhenMonoUnpreparedOrRefused)
{
    auto expectUnchanged = [this] (LimiterProcessor& limiter, int channels)
    {
        auto block = testing::constantBlock (channels, 32, 0.75f);
        limiter.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (block.getSample (c, i), 0.75f);
    };

    LimiterProcessor unprepared (recordingFactory);
    expectUnchanged (unprepared, 2);

    LimiterProcessor prepared (recordingFactory);
    prepared.prepareToPlay (44100.0, 32);
    // Drops the setup calls, so whatever is logged from here on comes from processBlock.
    calls.clear();
    // Unchanged samples alone would prove little, as the recorder never alters audio; the empty
    // log below shows that the instance was not called.
    expectUnchanged (prepared, 1);
    expectUnchanged (prepared, 3);
    EXPECT_TRUE (calls.empty()) << "only stereo blocks reach the dynamics instance";

    refuseCreation = true;
    LimiterProcessor refused (recordingFactory);
    refused.prepareToPlay (44100.0, 32);
    EXPECT_FALSE (refused.isPrepared());
    expectUnchanged (refused, 2);
}

TEST_F (LimiterProcessorTest, ReportsItsLookAheadAsTheDelayOfItsOutput)
{
    // A quiet click comes out exactly the reported latency later, at each rate; a limiter that could
    // not be made delays nothing and reports no latency.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        // Uses the default factory, since only the real dynamics processor delays audio.
        LimiterProcessor limiter;
        limiter.prepareToPlay (rate, 256);
        ASSERT_TRUE (limiter.isPrepared());
        const int latency = limiter.getLatencySamples();
        // One frame of tolerance leaves room for float rounding and the truncating cast to int.
        EXPECT_NEAR (latency, 0.01 * rate, 1.0) << rate;
        // 1024 frames hold the longest delay: at 96000 Hz the click at frame 3 comes out near 963.
        // It also has to cross several block borders on the way.
        juce::AudioBuffer<float> block (2, 4 * 256);
        block.clear();
        // 0.25 is about -12 dB, well under the -0.5 dB threshold, so the click should be delayed
        // and scaled but not limited.
        block.setSample (0, 3, 0.25f);
        block.setSample (1, 3, 0.25f);
        for (int from = 0; from < block.getNumSamples(); from += 256)
        {
            // Refers to block's own memory instead of copying it, so the output lands in block for
            // the search below.
            juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, from, 256);
            limiter.processBlock (part, midi);
        }
        int loudest = 0;
        for (int i = 0; i < block.getNumSamples(); ++i)
            if (std::abs (block.getSample (0, i)) > std::abs (block.getSample (0, loudest)))
                loudest = i;
        EXPECT_EQ (loudest, 3 + latency) << rate;
    }
    refuseCreation = true;
    LimiterProcessor refused (recordingFactory);
    refused.prepareToPlay (44100.0, 32);
    EXPECT_EQ (refused.getLatencySamples(), 0);
}

TEST_F (LimiterProcessorTest, KeepsASineSixDecibelsOverFullScaleBelowFullScale)
{
    constexpr double kSampleRate = 44100.0;
    constexpr int kBlock = 512;
    constexpr int kBlocks = 86;        // about one second
    constexpr double kAmplitude = 2.0; // +6 dB over full scale

    LimiterProcessor limiter;
    limiter.prepareToPlay (kSampleRate, kBlock);
    ASSERT_TRUE (limiter.isPrepared());

    float peak = 0.0f;
    float lastSecondPeak = 0.0f;
    int n = 0;
    for (int b = 0; b < kBlocks; ++b)
    {
        juce::AudioBuffer<float> block (2, kBlock);
        // n runs on across blocks, so the sine has no phase jump at their borders that could
        // disturb the peaks.
        for (int i = 0; i < kBlock; ++i, ++n)
        {
            const auto x = static_cast<float> (
                ostftest::Tone().hz (440.0).rate (kSampleRate).gain (kAmplitude).valueAt (n));
            block.setSample (0, i, x);
            // The second channel is inverted and half as loud, so the two channels differ while
            // the linked limiter works on them.
            block.setSample (1, i, -0.5f * x);
        }
        limiter.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
        {
            // Both ends of the range are needed, because the largest magnitude may be a negative
            // sample.
            const auto range = block.findMinMax (c, 0, kBlock);
            peak = std::max ({peak, std::abs (range.getStart()), std::abs (range.getEnd())});
            // Covers the second half of the run, from block 43 or frame 22016, about half a second
            // in. That leaves out the limiter's initial response, which the overall peak still
            // includes.
            if (b >= kBlocks / 2)
                lastSecondPeak =
                    std::max ({lastSecondPeak, std::abs (range.getStart()), std::abs (range.getEnd())});
        }
    }
    EXPECT_LT (peak, 1.0f);
    // Settled: the threshold -0.5 dB and the output gain -3 dB put the peaks near -3.5 dB (0.668);
    // the limiter's smoothing lets them sit a little either side.
    EXPECT_NEAR (lastSecondPeak, std::pow (10.0, -3.5 / 20.0), 0.05);
}
} // namespace
} // namespace ostrel::Vendrall
