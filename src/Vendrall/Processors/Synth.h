#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>
#include <Vendrall/Processors/VoiceEnvelope.h>

namespace ostrel::Vendrall
{
/** The built-in four-voice synthesiser that sounds the metronome, the chords and the piano-roll
    notes. Each voice plays a sine bent through an arctangent; "Harmonics" sets how far, less so
    for high notes. The voices add to what the block already holds. The engine restricts each
    synth to a set of MIDI channels before any block is rendered. */
class Synth : public AudioProcessorBase
{
public:
    static constexpr int numVoices = 4;

    Synth();

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Bit n stands for MIDI channel n + 1.
    juce::BigInteger getMidiChannels() const;
    void setMidiChannels (const juce::BigInteger& channels);

    juce::AudioParameterFloat& getTuningParameter() const { return *tuning; }
    juce::AudioParameterFloat& getHarmonicsParameter() const { return *harmonics; }

    // The synthesiser with its sound and voices, for the engine's tests and diagnostics.
    juce::Synthesiser& getSynthesiser() { return synthesiser; }

private:
    juce::Synthesiser synthesiser;
    juce::AudioParameterFloat* tuning;    // owned by the processor's parameter list
    juce::AudioParameterFloat* harmonics; // owned by the processor's parameter list
    juce::BigInteger midiChannels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};

class Sound : public juce::SynthesiserSound
{
public:
    explicit Sound (Synth& owner);

    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;

private:
    Synth& owner;
};

class Voice : public juce::SynthesiserVoice
{
public:
    explicit Voice (Synth& owner);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    const VoiceEnvelope& getEnvelope() const { return envelope; }

    // How much a note of this frequency is driven into the arctangent, per unit of "Harmonics":
    // 20 at 50 Hz and below, falling to about 1.03 from 1805 Hz up.
    static double pitchWeight (double frequency);

private:
    Synth& owner;
    double phase = 0.0;          // radians
    double level = 0.0;          // amplitude of the note
    double tailOff = 0.0;        // 0 while held, then a decaying factor
    double frequency = 0.0;      // Hz
    double phaseIncrement = 0.0; // radians per sample; 0 means no note
    VoiceEnvelope envelope{1.0f};
};
} // namespace ostrel::Vendrall
