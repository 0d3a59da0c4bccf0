/*
 * Plays the synth offline and judges it by the samples and voice states that come out. A rig
 * prepares one synth, feeds MIDI into the first of a run of blocks and appends the result to one
 * long recording, so a later render call carries on with the notes already sounding. Helper
 * functions reduce a stretch of that recording to a frequency or a peak, which the tests compare
 * with values worked out by hand. Tests of the steady tone skip the first 4096 samples, so that
 * the envelope has settled at its sustain level.
 */
#include <Vendrall/Processors/ProcessorTestSupport.h>
#include <Vendrall/Processors/Synth.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;

// Drives a prepared synth block by block and keeps channel 0 of everything it rendered.
struct SynthRig
{
    SynthRig() { synth.prepareToPlay (kRate, kBlock); }

    // Renders `blocks` blocks; `events` go into the first one at sample 0.
    void render (int blocks, std::vector<juce::MidiMessage> events = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, kBlock);
            // The voices add to the block and a new AudioBuffer holds undefined samples, so
            // without this the recording would start from garbage.
            block.clear();
            juce::MidiBuffer midi;
            if (b == 0)
                for (const auto& event : events)
                    midi.addEvent (event, 0);
            synth.processBlock (block, midi);
            for (int i = 0; i < kBlock; ++i)
            {
                left.push_back (block.getSample (0, i));
                // Both output channels must carry the same signal, which is why keeping channel 0
                // alone is enough.
                EXPECT_EQ (block.getSample (1, i), block.getSample (0, i));
            }
        }
    }

    int activeVoices()
    {
        int active = 0;
        // A voice in its tail still counts as active; it drops out once its note has been cleared.
        for (int v = 0; v < synth.getSynthesiser().getNumVoices(); ++v)
            active += synth.getSynthesiser().getVoice (v)->isVoiceActive() ? 1 : 0;
        return active;
    }

    Synth synth;
    std::vector<float> left;
};

// Frequency from the upward zero crossings (linearly interpolated) in [from, to).
double measuredFrequency (const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0, last = -1.0;
    // Starts at -1 because n crossings enclose n - 1 periods: the first crossing brings it to 0. A
    // range with fewer than two crossings therefore returns 0.0 instead of dividing by zero.
    int periods = -1;
    for (size_t n = from + 1; n < to; ++n)
        if (x[n - 1] < 0.0f && x[n] >= 0.0f)
        {
            // Places the crossing on the straight line between the two samples: from -0.1 to 0.3
            // the fraction is -0.1 / -0.4 = 0.25, a quarter of a sample after n - 1. The divisor
            // cannot be 0, since the first sample is below zero and the second is not.
            const double crossing =
                static_cast<double> (n - 1) + x[n - 1] / static_cast<double> (x[n - 1] - x[n]);
            if (first < 0.0)
                first = crossing;
            last = crossing;
            ++periods;
        }
    return periods > 0 ? periods * kRate / (last - first) : 0.0;
}

// An empty range yields 0.
float peakOf (const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t n = from; n < to; ++n)
        peak = std::max (peak, std::abs (x[n]));
    return peak;
}

TEST (SynthTest, NameParametersAndChannels)
{
    Synth synth;
    EXPECT_EQ (synth.getName(), "Synth");
    EXPECT_TRUE (synth.acceptsMidi());
    EXPECT_FALSE (synth.producesMidi());

    const auto& parameters = synth.getParameters();
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (parameters[0], &synth.getTuningParameter());
    EXPECT_EQ (parameters[1], &synth.getHarmonicsParameter());

    auto& tuning = synth.getTuningParameter();
    EXPECT_EQ (tuning.getParameterID(), "TuningFreq");
    EXPECT_EQ (tuning.getName (100), "TuningFrequency");
    EXPECT_EQ (tuning.range.start, 400.0f);
    EXPECT_EQ (tuning.range.end, 500.0f);
    EXPECT_EQ (tuning.get(), 440.0f);

    auto& harmonics = synth.getHarmonicsParameter();
    EXPECT_EQ (harmonics.getParameterID(), "Harmonics");
    EXPECT_EQ (harmonics.getName (100), "Harmonics");
    EXPECT_FLOAT_EQ (harmonics.range.start, 0.1f);
    EXPECT_EQ (harmonics.range.end, 1.0f);
    EXPECT_EQ (harmonics.get(), 0.5f);

    // Highest bit 15 together with sixteen set bits means exactly bits 0 to 15, so a new synth
    // answers all sixteen MIDI channels.
    EXPECT_EQ (synth.getMidiChannels().getHighestBit(), 15);
    EXPECT_EQ (synth.getMidiChannels().countNumberOfSetBits(), 16);
    EXPECT_EQ (synth.getSynthesiser().getNumVoices(), Synth::numVoices);
    EXPECT_EQ (synth.getSynthesiser().getNumSounds(), 1);
}

TEST (SynthTest, NoteSixtyNineSoundsAtTheTuningReference)
{
    struct Case
    {
        float requested, expected;
    };
    // The last two requests lie outside the parameter's range of 400 to 500 and must sound at the
    // nearer limit.
    const Case cases[] = {{440, 440},       {415, 415}, {400, 400}, {500, 500},
                          {432.5f, 432.5f}, {390, 400}, {510, 500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        SynthRig rig;
        rig.synth.getTuningParameter() = c.requested;
        rig.render (44, {juce::MidiMessage::noteOn (1, 69, 1.0f)}); // about half a second
        // Skip the attack and decay; average over the rest. Interpolated crossings are good to
        // well under a thousandth of a period, and ~180 periods are averaged.
        EXPECT_NEAR (measuredFrequency (rig.left, 4096, rig.left.size()), c.expected, 0.01);
    }
}

TEST (SynthTest, DriveFollowsHarmonicsAndPitch)
{
    // Velocity 1 gives level 0.15; in sustain the loudest sample is 0.7 · 0.15 · atan(drive) / 1.57.
    // The drives are typed in from hand: note 81 (880 Hz): x = 0.4256, w = 6.95, drive 3.476 at
    // harmonics 0.5; note 33 (55 Hz): x = 0.00256, w = 18.99, drive 9.494.
    struct Case
    {
        int note;
        float harmonics;
        double drive;
        double tolerance; // sampling misses the crest by up to half a sample of phase
    };
    const Case cases[] = {
        {81, 0.5f, 3.476, 1e-3}, {33, 0.5f, 9.494, 1e-4}, {81, 1.0f, 6.952, 1e-3},
        {33, 0.1f, 1.899, 1e-4}, {57, 0.5f, 7.047, 1e-3}, // 220 Hz: x = 0.0872, w = 14.09
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        SynthRig rig;
        rig.synth.getHarmonicsParameter() = c.harmonics;
        rig.render (20, {juce::MidiMessage::noteOn (1, c.note, 1.0f)});
        // The factors are the sustain level, the note's level at velocity 1 and the arctangent at
        // the crest of the sine. For note 57 that is 0.105 * atan(7.047) / 1.57, about 0.0956.
        const double expectedPeak = 0.7 * 0.15 * std::atan (c.drive) / 1.57;
        // Compares the ratio with 1, so the tolerance is relative and means the same for loud and
        // quiet cases.
        EXPECT_NEAR (peakOf (rig.left, 4096, rig.left.size()) / expectedPeak, 1.0, c.tolerance)
            << "peak " << peakOf (rig.left, 4096, rig.left.size()) << " expected " << expectedPeak;
    }
    EXPECT_NEAR (Voice::pitchWeight (20.0), 20.0, 1e-12);
    // Far above 1805 Hz the weight stays at its floor: (1 - 0.9487) * 20 is about 1.026. A
    // frequency of 0 is an exception to the flat 20 at the low end and gives no drive.
    EXPECT_NEAR (Voice::pitchWeight (5000.0), (1.0 - std::sqrt (0.9)) * 20.0, 1e-12);
    EXPECT_EQ (Voice::pitchWeight (0.0), 0.0);
}

TEST (SynthTest, AReleasedNoteTailsOffOverFiveHundredTwentyEightSamples)
{
    SynthRig rig;
    rig.render (20, {juce::MidiMessage::noteOn (1, 60, 1.0f)});
    ASSERT_EQ (rig.activeVoices(), 1);
    // The note-off goes in at sample 0 of the next block, so this index is the first sample of the
    // tail.
    const size_t releaseAt = rig.left.size();
    rig.render (2, {juce::MidiMessage::noteOff (1, 60)});
    EXPECT_EQ (rig.activeVoices(), 0);

    size_t lastSounding = 0;
    // Looks for the last nonzero sample rather than the first zero, because a sine may pass
    // through zero in the middle of the tail.
    for (size_t n = releaseAt; n < rig.left.size(); ++n)
        if (rig.left[n] != 0.0f)
            lastSounding = n;
    // 0.99^k first reaches 0.005 at k = 528: samples 0 ... 527 after the note-off sound.
    EXPECT_EQ (lastSounding - releaseAt + 1, 528u);
}

TEST (SynthTest, AFifthNoteStealsAVoiceThatContinuesFromItsEnvelope)
{
    SynthRig rig;
    const int held[] = {60, 64, 67, 71};
    std::vector<juce::MidiMessage> chord;
    for (int note : held)
        chord.push_back (juce::MidiMessage::noteOn (1, note, 0.8f));
    rig.render (10, chord); // past attack and decay: every envelope holds 0.7
    ASSERT_EQ (rig.activeVoices(), 4);

    auto& synthesiser = rig.synth.getSynthesiser();
    // A single sample is enough to hand over the note and advances the envelope by just one step,
    // so its value can be checked exactly below.
    juce::AudioBuffer<float> block (2, 1); // one sample
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 74, 0.8f), 0);
    rig.synth.processBlock (block, midi);

    EXPECT_EQ (rig.activeVoices(), 4);
    std::set<int> playing;
    const Voice* stolen = nullptr;
    for (int v = 0; v < synthesiser.getNumVoices(); ++v)
    {
        auto* voice = dynamic_cast<Voice*> (synthesiser.getVoice (v));
        ASSERT_NE (voice, nullptr);
        playing.insert (voice->getCurrentlyPlayingNote());
        if (voice->getCurrentlyPlayingNote() == 74)
            stolen = voice;
    }
    // Four different notes in four voices show that one held note gave way to 74 and no note plays
    // twice. Which of the four was dropped is left open.
    EXPECT_EQ (playing.size(), 4u);
    EXPECT_EQ (playing.count (74), 1u);
    ASSERT_NE (stolen, nullptr);
    // The envelope restarted its attack from the sustain level, not from 0.
    EXPECT_EQ (stolen->getEnvelope().stage, VoiceEnvelope::attack);
    // One attack step is (1 - 0) / 441, so the value goes from 0.7 to about 0.70227. A restart
    // from silence would show about 0.00227 here.
    EXPECT_NEAR (stolen->getEnvelope().value, 0.7f + 1.0f / 441.0f, 1e-6f);
}

TEST (SynthTest, AnswersOnlyTheChannelsOfItsMask)
{
    juce::BigInteger onlyChannelTwo;
    onlyChannelTwo.setBit (1);
    juce::BigInteger allButTwo;
    allButTwo.setRange (0, 16, true);
    allButTwo.clearBit (1);

    struct Case
    {
        const juce::BigInteger* mask;
        int channel;
        bool sounds;
    };
    // Bit n stands for channel n + 1, so the mask with only bit 1 set answers channel 2. Channels
    // 1 and 3 guard against being off by one in either direction, and channel 16 covers the top
    // bit.
    const Case cases[] = {
        {&onlyChannelTwo, 2, true}, {&onlyChannelTwo, 1, false}, {&onlyChannelTwo, 3, false},
        {&allButTwo, 1, true},      {&allButTwo, 2, false},      {&allButTwo, 16, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        SynthRig rig;
        rig.synth.setMidiChannels (*c.mask);
        EXPECT_EQ (rig.synth.getMidiChannels(), *c.mask);
        rig.render (2, {juce::MidiMessage::noteOn (c.channel, 60, 1.0f)});
        EXPECT_EQ (peakOf (rig.left, 0, rig.left.size()) > 0.0f, c.sounds);
    }
}

TEST (SynthTest, VoicesAddToTheBlock)
{
    Synth synth;
    synth.prepareToPlay (kRate, kBlock);
    auto silentSynth = testing::constantBlock (2, kBlock, 0.25f);
    juce::MidiBuffer midi;
    // With no note playing the block must come back untouched, neither cleared nor overwritten.
    synth.processBlock (silentSynth, midi);
    EXPECT_EQ (silentSynth.findMinMax (0, 0, kBlock), juce::Range<float> (0.25f, 0.25f));

    // The same note rendered into silence and into a constant block differs by that constant.
    Synth a, b;
    // Two separate synths are needed, because a second render on the same one would continue the
    // phase and envelope of the first.
    a.prepareToPlay (kRate, kBlock);
    b.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> alone (2, kBlock);
    alone.clear();
    auto onTop = testing::constantBlock (2, kBlock, 0.25f);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
    a.processBlock (alone, note);
    b.processBlock (onTop, note);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR (onTop.getSample (0, i) - 0.25f, alone.getSample (0, i), 1e-6f);
    // Without this, two silent synths would pass the comparison above.
    EXPECT_GT (alone.getMagnitude (0, kBlock), 0.0f);
}
} // namespace
} // namespace ostrel::Vendrall
