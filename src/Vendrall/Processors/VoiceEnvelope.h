#pragma once

namespace ostrel::Vendrall
{
/** Linear five-stage loudness envelope of one synthesiser voice: one gain value per sample frame.

    A plain record of fourteen 32-bit values held by value in the voice: no allocation, no locks,
    no virtual calls; one thread at a time. Times are kept as per-sample phase increments so that
    `getNextSample` divides nothing. Set the sample rate first, then the times and the sustain
    level (the sample rate resets the times to +infinity), then `noteOn`.

    The note-on and note-off events leave the phase and value alone: a note-off during the attack
    releases only for the rest of the phase reached, a note-on during a release climbs from the
    current value for the rest of the release's phase. Each finished stage snaps the value to its
    target level.
*/
struct VoiceEnvelope
{
    enum Stage
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4,
    };
    static constexpr int numStages = 5;

    explicit VoiceEnvelope (float sampleRate);

    void setSampleRate (float newSampleRate);
    void setAttackTime (float seconds);
    void setDecayTime (float seconds);
    void setReleaseTime (float seconds);
    // Stage numbers outside 0 ... 4 are ignored.
    void setStageTime (int stageNumber, float seconds);
    void setSustainLevel (float level);

    void noteOn();
    void noteOff();

    // Advances one sample frame and returns the new value.
    float getNextSample();

    float sampleRate;
    float levels[numStages]; // the value each stage ends on
    float rates[numStages];  // phase increment per sample: 1 / (stage time × sample rate)
    float phase;             // progress through the stage; it ends when this exceeds 1
    int stage;
    float value;
};
} // namespace ostrel::Vendrall
