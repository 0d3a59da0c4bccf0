#include <Vendrall/Processors/VoiceEnvelope.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel::Vendrall
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The voices' settings at 44.1 kHz: attack 10 ms, decay 50 ms, sustain 0.7, release 100 ms.
VoiceEnvelope voiceEnvelope()
{
    VoiceEnvelope envelope (1.0f);
    envelope.setSampleRate (44100.0f);
    envelope.setAttackTime (0.01f);
    envelope.setDecayTime (0.05f);
    envelope.setSustainLevel (0.7f);
    envelope.setReleaseTime (0.1f);
    return envelope;
}

// Steps until the stage changes; returns the number of calls, the last result in `last`.
int runStage (VoiceEnvelope& envelope, float& last)
{
    const int stage = envelope.stage;
    int calls = 0;
    do
    {
        last = envelope.getNextSample();
        ++calls;
    } while (envelope.stage == stage && calls < 1000000);
    return calls;
}

TEST (VoiceEnvelopeTest, ConstructionState)
{
    for (float sampleRate : {1.0f, 0.0f, 44100.0f})
    {
        const VoiceEnvelope envelope (sampleRate);
        EXPECT_EQ (envelope.sampleRate, sampleRate);
        const float levels[] = {0, 1, 1, 1, 0};
        const float rates[] = {0, kInfinity, kInfinity, 1, kInfinity};
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (envelope.levels[i], levels[i]) << i;
            EXPECT_EQ (envelope.rates[i], rates[i]) << i;
        }
        EXPECT_EQ (envelope.phase, 0.0f);
        EXPECT_EQ (envelope.stage, VoiceEnvelope::idle);
        EXPECT_EQ (envelope.value, 0.0f);
    }
    EXPECT_EQ (sizeof (VoiceEnvelope), 56u);
}

TEST (VoiceEnvelopeTest, SettersWriteRatesAndLevels)
{
    auto envelope = voiceEnvelope();
    EXPECT_FLOAT_EQ (envelope.rates[1], 1.0f / 441.0f);
    EXPECT_FLOAT_EQ (envelope.rates[2], 1.0f / 2205.0f);
    EXPECT_FLOAT_EQ (envelope.rates[4], 1.0f / 4410.0f);
    EXPECT_EQ (envelope.levels[2], 0.7f);
    EXPECT_EQ (envelope.levels[3], 0.7f);

    envelope.setStageTime (0, 0.5f);
    EXPECT_FLOAT_EQ (envelope.rates[0], 1.0f / 22050.0f);
    envelope.setStageTime (5, 0.5f); // outside the stages: ignored
    envelope.setStageTime (-1, 0.5f);
    EXPECT_FLOAT_EQ (envelope.rates[4], 1.0f / 4410.0f);

    // A new sample rate drops the times until they are set again.
    envelope.setSampleRate (48000.0f);
    EXPECT_EQ (envelope.rates[1], kInfinity);
    EXPECT_EQ (envelope.rates[2], kInfinity);
    EXPECT_EQ (envelope.rates[4], kInfinity);
    EXPECT_EQ (envelope.rates[3], 1.0f);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::idle);
}

TEST (VoiceEnvelopeTest, AttackDecaySustainReleaseAtTheVoiceSettings)
{
    auto envelope = voiceEnvelope();
    envelope.noteOn();
    EXPECT_EQ (envelope.stage, VoiceEnvelope::attack);
    EXPECT_FLOAT_EQ (envelope.getNextSample(), 1.0f / 441.0f) << "one attack step above idle at once";

    // The attack ends on the call at which the phase sum first exceeds 1 (about 441 + 1 calls),
    // with 1 plus the first decay step.
    float last = 0.0f;
    const int attackCalls = 1 + runStage (envelope, last);
    EXPECT_NEAR (attackCalls, 442, 1);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::decay);
    EXPECT_FLOAT_EQ (last, 1.0f + (0.7f - 1.0f) / 2205.0f);

    const int decayCalls = runStage (envelope, last);
    EXPECT_NEAR (decayCalls, 2206, 2);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::sustain);
    EXPECT_EQ (last, 0.7f) << "entering sustain adds nothing";

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (envelope.getNextSample(), 0.7f);
    EXPECT_EQ (envelope.phase, 0.0f);

    envelope.noteOff();
    const float first = envelope.getNextSample();
    EXPECT_NEAR (first, 0.7f - 0.7f / 4410.0f, 1e-6f);
    const int releaseCalls = 1 + runStage (envelope, last);
    EXPECT_NEAR (releaseCalls, 4411, 2) << "a release from sustain runs the whole release time";
    EXPECT_EQ (envelope.stage, VoiceEnvelope::idle);
    EXPECT_EQ (last, 0.0f);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (envelope.getNextSample(), 0.0f);
    EXPECT_EQ (envelope.phase, 0.0f);
}

TEST (VoiceEnvelopeTest, APhaseOfExactlyOneDoesNotEndTheStage)
{
    VoiceEnvelope envelope (4.0f);
    envelope.setAttackTime (0.5f); // rate 1/2: the phase sums 0.5, 1.0 (stays), 1.5 (ends)
    envelope.setDecayTime (1.0f);  // rate 1/4
    envelope.setSustainLevel (0.5f);
    envelope.noteOn();
    EXPECT_EQ (envelope.getNextSample(), 0.5f);
    EXPECT_EQ (envelope.getNextSample(), 1.0f);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::attack);
    EXPECT_EQ (envelope.phase, 1.0f);
    EXPECT_EQ (envelope.getNextSample(), 1.0f + (0.5f - 1.0f) * 0.25f);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::decay);
    EXPECT_EQ (envelope.phase, 0.0f) << "the overshoot is dropped";
}

TEST (VoiceEnvelopeTest, NoteEventsKeepPhaseAndValue)
{
    // A note-off after a quarter of the attack releases for the remaining three quarters of the
    // release time, stepping down by sustain / 4410 from the value reached, then jumps to 0.
    auto envelope = voiceEnvelope();
    envelope.noteOn();
    float value = 0.0f;
    for (int i = 0; i < 110; ++i)
        value = envelope.getNextSample();
    const float phaseAtRelease = envelope.phase;
    EXPECT_NEAR (phaseAtRelease, 110.0f / 441.0f, 1e-5f);
    EXPECT_NEAR (value, 110.0f / 441.0f, 1e-5f);

    envelope.noteOff();
    float last = 0.0f;
    const int releaseCalls = runStage (envelope, last);
    const double expectedCalls = (1.0 - phaseAtRelease) * 4410.0;
    EXPECT_NEAR (releaseCalls, expectedCalls, 2.0);
    EXPECT_EQ (last, 0.0f);
    EXPECT_EQ (envelope.stage, VoiceEnvelope::idle);

    // This release began early (value below sustain × (1 − phase)), so it dipped below 0 first.
    auto dip = voiceEnvelope();
    dip.noteOn();
    for (int i = 0; i < 110; ++i)
        dip.getNextSample();
    dip.noteOff();
    float lowest = 1.0f;
    while (dip.stage == VoiceEnvelope::release)
        lowest = std::min (lowest, dip.getNextSample());
    EXPECT_LT (lowest, 0.0f);

    // A note-on during the release climbs from the current value and snaps to 1 at the end of
    // the release's phase.
    auto retrigger = voiceEnvelope();
    retrigger.noteOn();
    float v = 0.0f;
    while (retrigger.stage != VoiceEnvelope::sustain)
        v = retrigger.getNextSample();
    retrigger.noteOff();
    for (int i = 0; i < 1000; ++i)
        v = retrigger.getNextSample();
    const float phaseAtRetrigger = retrigger.phase;
    retrigger.noteOn();
    const float next = retrigger.getNextSample();
    EXPECT_NEAR (next, v + 1.0f / 441.0f, 1e-6f);
    const int attackCalls = 1 + runStage (retrigger, last);
    EXPECT_NEAR (attackCalls, (1.0 - phaseAtRetrigger) * 441.0, 2.0);
    EXPECT_NEAR (last, 1.0f + (0.7f - 1.0f) / 2205.0f, 1e-6f);
}

TEST (VoiceEnvelopeTest, NoteOffWhileIdleRunsAWholeReleaseBelowZero)
{
    auto envelope = voiceEnvelope();
    envelope.noteOff();
    EXPECT_NEAR (envelope.getNextSample(), -0.7f / 4410.0f, 1e-9f);
    float last = 0.0f;
    const int calls = 1 + runStage (envelope, last);
    EXPECT_NEAR (calls, 4411, 2);
    EXPECT_EQ (last, 0.0f);
}
} // namespace
} // namespace ostrel::Vendrall
