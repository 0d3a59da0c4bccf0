/*
 * Tests the focus processor from outside, through its parameters, its output and its display
 * entries. stereoTones builds the input, run sends it through block by block in one of three
 * modes, and differenceFromDelayed or rmsOf compares the output with the input. Tests that process
 * audio prepare with kBlock first, because the separation accepts only blocks of the prepared
 * size. The last test adds a second thread that holds the display lock.
 */
#include <Vendrall/Processors/FocusProcessor.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;

// Stereo tones: each with its own left and right gain.
struct StereoTone
{
    double frequency, left, right;
};

// Tones are summed onto a cleared buffer, so they may share a channel. A gain of 0 on one side
// places a tone hard on the other.
juce::AudioBuffer<float> stereoTones (std::initializer_list<StereoTone> tones, double rate, int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    b.clear();
    for (const auto& t : tones)
    {
        const auto x =
            ostftest::sine (ostftest::Tone().hz (t.frequency).rate (rate), static_cast<size_t> (frames));
        for (int i = 0; i < frames; ++i)
        {
            b.addSample (0, i, static_cast<float> (t.left) * x[static_cast<size_t> (i)]);
            b.addSample (1, i, static_cast<float> (t.right) * x[static_cast<size_t> (i)]);
        }
    }
    return b;
}

enum class Mode
{
    bypassed,
    displayOnly,
    active
};

// Runs the whole signal through in blocks; the output replaces the signal.
juce::AudioBuffer<float> run (FocusProcessor& focus, juce::AudioBuffer<float> signal, Mode mode)
{
    // Set on every run, so no mode carries over from an earlier one.
    focus.setDisplayOnly (mode == Mode::displayOnly);
    juce::MidiBuffer midi;
    // Only whole blocks are run and a shorter remainder would stay unprocessed, so callers pass
    // multiples of kBlock.
    for (int start = 0; start + kBlock <= signal.getNumSamples(); start += kBlock)
    {
        // Refers to the samples of signal without copying them, so processing in place changes
        // signal itself. The caller's buffer is untouched, as signal was passed by value.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, kBlock);
        if (mode == Mode::bypassed)
            focus.processBlockBypassed (block, midi);
        else
            focus.processBlock (block, midi);
    }
    return signal;
}

// Largest difference between the output and the input delayed by `delay` samples.
float differenceFromDelayed (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in,
                             int delay, int from)
{
    // Starting at the larger of from and delay keeps the input index from going negative: with a
    // delay of 2048 and from at 0, output sample 2048 is compared with input sample 0.
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = std::max (from, delay); i < out.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (out.getSample (c, i) - in.getSample (c, i - delay)));
    return worst;
}

double rmsOf (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return b.getRMSLevel (channel, from, b.getNumSamples() - from);
}

TEST (FocusProcessorTest, NameAndParameters)
{
    FocusProcessor focus;
    EXPECT_EQ (focus.getName(), "Focus");
    struct Expected
    {
        const char *id, *name;
        float low, high, initial;
    };
    const Expected expected[] = {{"FreqLow", "FrequenceRangeLow", 0.0f, 20000.0f, 0.0f},
                                 {"FreqHigh", "FrequenceRangeHigh", 0.0f, 20000.0f, 20000.0f},
                                 {"AzimuthLeft", "AzimuthRangeLeft", -1.0f, 1.0f, -1.0f},
                                 {"AzimuthRight", "AzimuthRangeRight", -1.0f, 1.0f, 1.0f}};
    // The list keeps the order in which the constructor added the parameters, so a reordering
    // there fails here; Invert comes last, at index 4.
    const auto& parameters = focus.getParameters();
    ASSERT_EQ (parameters.size(), 5);
    for (int i = 0; i < 4; ++i)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_FLOAT_EQ (p->range.start, expected[i].low);
        EXPECT_FLOAT_EQ (p->range.end, expected[i].high);
        EXPECT_FLOAT_EQ (p->get(), expected[i].initial);
    }
    auto* invert = dynamic_cast<juce::AudioParameterBool*> (parameters[4]);
    ASSERT_NE (invert, nullptr);
    EXPECT_EQ (invert->getParameterID(), "Invert");
    EXPECT_EQ (invert->getName (100), "InvertSelection");
    EXPECT_FALSE (invert->get());
}

TEST (FocusProcessorTest, BypassedAndDisplayOnlyDelayByExactlyTheReportedLatency)
{
    const double rate = 44100.0;
    const auto input = stereoTones ({{300.0, 0.5, 0.1}, {2500.0, 0.0, 0.4}}, rate, 40 * kBlock);
    for (const auto mode : {Mode::bypassed, Mode::displayOnly})
    {
        FocusProcessor focus;
        focus.updateLatency (rate, kBlock); // before preparing, as the graph asks
        const int announced = focus.getLatencySamples();
        focus.prepareToPlay (rate, kBlock);
        // The short preparation in updateLatency and the real one must agree, or the graph would
        // align the other chains to a wrong figure.
        EXPECT_EQ (focus.getLatencySamples(), announced);
        EXPECT_GE (announced, 2048);             // at least the separation's half frame
        focus.getAzimuthRightParameter() = 0.0f; // a selection that would change the sound
        const auto out = run (focus, input, mode);
        // Exactly zero and no tolerance, because both modes send out the plain delayed input.
        EXPECT_EQ (differenceFromDelayed (out, input, announced, 0), 0.0f) << static_cast<int> (mode);
        std::vector<FocusProcessor::DisplayEntry> entries;
        EXPECT_TRUE (focus.copyDisplayEntries (entries));
        // Bypassed blocks never publish, so the list stays as empty as prepareToPlay left it,
        // while display only runs the separation and fills it.
        EXPECT_EQ (entries.empty(), mode == Mode::bypassed);
    }
}

TEST (FocusProcessorTest, EqualEdgesSelectEverythingAndTheUpperEdgeIsHeldAtNyquist)
{
    struct Case
    {
        double rate;
        float low, high;
        bool invert;
    };
    // 500/500 inverted: everything, not inverted. 20 kHz at 32 kHz: held at 16 kHz.
    for (const auto& c : {Case{44100.0, 500.0f, 500.0f, true}, Case{44100.0, 500.0f, 500.0f, false},
                          Case{32000.0, 0.0f, 20000.0f, false}})
    {
        FocusProcessor focus;
        focus.prepareToPlay (c.rate, kBlock);
        focus.getFreqLowParameter() = c.low;
        focus.getFreqHighParameter() = c.high;
        focus.getInvertParameter() = c.invert;
        const auto input = stereoTones ({{440.0, 0.5, 0.2}, {3000.0, 0.1, 0.4}}, c.rate, 60 * kBlock);
        const auto out = run (focus, input, Mode::active);
        // The comparison below begins at twice this latency, which leaves the start of the signal
        // out of the check.
        const int latency = focus.getLatencySamples();
        // The overlap-add of the full selection rebuilds the input up to rounding.
        EXPECT_LT (differenceFromDelayed (out, input, latency, 2 * latency), 1e-3f) << c.rate;
        std::vector<FocusProcessor::DisplayEntry> entries;
        ASSERT_TRUE (focus.copyDisplayEntries (entries));
        ASSERT_FALSE (entries.empty());
        // Counts the entries below Nyquist; more than 1000 shows that a whole spectrum was
        // published and not just a few points.
        int below = 0;
        for (const auto& e : entries)
            if (e.frequency < c.rate / 2)
                ++below;
        EXPECT_GT (below, 1000);
        // The bins of both tones are inside the selection.
        for (const double tone : {440.0, 3000.0})
        {
            // Bins need not fall exactly on 440 or 3000 Hz, so the closest one stands for the
            // tone.
            const auto nearest =
                std::min_element (entries.begin(), entries.end(),
                                  [tone] (const auto& a, const auto& b)
                                  { return std::abs (a.frequency - tone) < std::abs (b.frequency - tone); });
            EXPECT_TRUE (nearest->flag) << tone;
            EXPECT_GT (nearest->value, 0.0f) << tone;
        }
    }
}

TEST (FocusProcessorTest, ARightHalfSelectionRemovesAHardLeftSource)
{
    const double rate = 44100.0;
    FocusProcessor focus;
    focus.prepareToPlay (rate, kBlock);
    // Only the left edge moves, from -1 to 0, which selects azimuths 0 to 1 at all frequencies.
    // The 440 Hz tone at -1 lies a full unit outside, beyond the 0.5 transition, and so gets the
    // whole attenuation; the 1000 Hz tone at +1 lies inside.
    focus.getAzimuthLeftParameter() = 0.0f;
    const auto input = stereoTones ({{440.0, 0.5, 0.0}, {1000.0, 0.0, 0.5}}, rate, 80 * kBlock);
    const auto out = run (focus, input, Mode::active);
    // Skips three latencies, so the silence before the delayed signal arrives does not lower the
    // measured levels.
    const int from = 3 * focus.getLatencySamples();
    const double leftBefore = rmsOf (input, 0, from);
    const double leftAfter = rmsOf (out, 0, from);
    // A cut of 20 dB leaves a tenth of the amplitude; the limit of -19.9 dB allows a ratio of
    // about 0.101.
    EXPECT_LE (ostftest::amplitudeToDb (leftAfter / leftBefore), -19.9);    // the 20 dB attenuation
    EXPECT_NEAR (rmsOf (out, 1, from) / rmsOf (input, 1, from), 1.0, 0.02); // the right source stays
}

TEST (FocusProcessorTest, CopyingTheDisplayEntriesNeverWaits)
{
    FocusProcessor focus;
    focus.prepareToPlay (44100.0, kBlock);
    // The output is not needed here; the run only fills the display entries.
    run (focus, stereoTones ({{440.0, 0.5, 0.5}}, 44100.0, 20 * kBlock), Mode::active);
    // One invented entry makes an untouched vector recognisable by its size of 1.
    std::vector<FocusProcessor::DisplayEntry> entries{{1.0, 0.0f, 0.0f, false}};
    std::atomic<bool> held{false}, release{false};
    // The lock has to be held by another thread: juce::CriticalSection is re-entrant, so tryEnter
    // would succeed on the thread that already owns it.
    std::thread holder (
        [&]
        {
            const juce::ScopedLock lock (focus.getDisplayLock());
            held = true;
            while (!release)
                std::this_thread::yield();
        });
    // Without this wait the copy could run before the holder has taken the lock and succeed.
    while (!held)
        std::this_thread::yield();
    EXPECT_FALSE (focus.copyDisplayEntries (entries));
    EXPECT_EQ (entries.size(), 1u);
    release = true;
    // Joining before the second copy ensures that the lock is free again.
    holder.join();
    EXPECT_TRUE (focus.copyDisplayEntries (entries));
    // More than one entry shows that the published points replaced the invented one.
    EXPECT_GT (entries.size(), 1u);
}
} // namespace
} // namespace ostrel::Vendrall
