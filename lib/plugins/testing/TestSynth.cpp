// The test synth: an instrument without inputs that plays a sine wave for every held MIDI note.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{

// Accepts every note on every channel, so which notes sound depends only on the voices.
struct AnyNote : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

class SineVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }

    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        phase = 0.0;
        // A quarter of full scale at most, so that the four voices together stay within 1.0.
        level = 0.25 * velocity;
        // The phase advance per sample in radians: note 69 is 440 Hz, which at 44100 Hz gives
        // about 0.063. The sample rate reaches the voice through prepareToPlay, which therefore
        // has to come before the first note.
        step = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) /
               getSampleRate();
    }

    // Ends the note at once, even where a tail is allowed, in line with the tail length of 0 that
    // the synth reports. clearCurrentNote marks the voice as free for the next note.
    void stopNote (float, bool) override
    {
        level = 0.0;
        clearCurrentNote();
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& output, int start, int count) override
    {
        // The synthesiser also calls voices that play nothing; a level of 0 marks those.
        if (level == 0.0)
            return;

        // The range may be just a part of the block, as the synthesiser splits blocks at MIDI
        // events. The phase carries over between calls, so the wave goes on without a jump.
        for (int i = start; i < start + count; ++i)
        {
            const auto sample = static_cast<float> (level * std::sin (phase));
            phase += step;
            // Adds instead of overwriting, so that the voices mix; each channel gets the same
            // sample.
            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                output.addSample (channel, i, sample);
        }
    }

private:
    double phase = 0.0, step = 0.0, level = 0.0;
};

class TestSynth : public juce::AudioProcessor
{
public:
    TestSynth()
        : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        synth.addSound (new AnyNote());
        // The synthesiser owns the sound and the voices. Four voices mean four notes at a time; by
        // default a further note takes over a voice that is in use.
        for (int i = 0; i < 4; ++i)
            synth.addVoice (new SineVoice());
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double sampleRate, int) override { synth.setCurrentPlaybackSampleRate (sampleRate); }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // Voices only add to the buffer, so whatever the host left in it would otherwise be heard
        // under the notes.
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::Synthesiser synth;
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestSynth();
}
