/*
 * Steps a voice's gain one sample frame at a time by adding a fixed increment per stage. The
 * setters turn times into phase increments and the note events only switch the stage. The sample
 * call sums the phase, moves to the next stage once the sum passes 1, and wraps from release back
 * to idle.
 */
#include <Vendrall/Processors/VoiceEnvelope.h>

#include <cstdint>

namespace ostrel::Vendrall
{
static_assert (sizeof (VoiceEnvelope) == 14 * sizeof (std::int32_t),
               "the envelope is fourteen 32-bit values");

namespace
{
float rateFor (float seconds, float sampleRate)
{
    // A zero product gives +infinity, the value of a stage time that was never set.
    return 1.0f / (seconds * sampleRate);
}
} // namespace

VoiceEnvelope::VoiceEnvelope (float sampleRateToUse)
    : sampleRate (sampleRateToUse), levels{0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
      rates{0.0f, rateFor (0.0f, sampleRateToUse), rateFor (0.0f, sampleRateToUse), 1.0f,
            rateFor (0.0f, sampleRateToUse)},
      phase (0.0f), stage (idle), value (0.0f)
{
}

void VoiceEnvelope::setSampleRate (float newSampleRate)
{
    sampleRate = newSampleRate;
    rates[attack] = rateFor (0.0f, sampleRate);
    rates[decay] = rateFor (0.0f, sampleRate);
    rates[release] = rateFor (0.0f, sampleRate);
}

void VoiceEnvelope::setAttackTime (float seconds)
{
    rates[attack] = rateFor (seconds, sampleRate);
}

void VoiceEnvelope::setDecayTime (float seconds)
{
    rates[decay] = rateFor (seconds, sampleRate);
}

void VoiceEnvelope::setReleaseTime (float seconds)
{
    rates[release] = rateFor (seconds, sampleRate);
}

void VoiceEnvelope::setStageTime (int stageNumber, float seconds)
{
    if (stageNumber >= 0 && stageNumber < numStages)
        rates[stageNumber] = rateFor (seconds, sampleRate);
}

void VoiceEnvelope::setSustainLevel (float level)
{
    // Decay heads for its own entry while release measures its step from the sustain entry, so
    // both must hold the same level.
    levels[decay] = level;
    levels[sustain] = level;
}

void VoiceEnvelope::noteOn()
{
    stage = attack;
}

void VoiceEnvelope::noteOff()
{
    stage = release;
}

float VoiceEnvelope::getNextSample()
{
    if (stage == sustain)
        return value;
    phase += rates[stage];
    if (phase > 1.0f)
    {
        value = levels[stage];
        phase = 0.0f;
        stage = (stage + 1) % numStages;
    }
    // The step is the gap between this stage's level and the preceding one's, times the rate: with
    // sustain at 0.7, release moves by (0 - 0.7) * rate. Idle is paired with itself and so adds 0.
    const int previous = stage - 1 < 1 ? 0 : stage - 1;
    value = (levels[stage] - levels[previous]) * rates[stage] + value;
    return value;
}
} // namespace ostrel::Vendrall
