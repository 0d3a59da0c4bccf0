#include <Vendrall/Processors/Synth.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
constexpr int kMidiChannels = 16;
constexpr int kReferenceNote = 69; // A4, sounds at the tuning frequency
constexpr double kTwoPi = ostf::MathConstants<double>::twoPi;

constexpr float kAttackSeconds = 0.01f;
constexpr float kDecaySeconds = 0.05f;
constexpr float kSustainLevel = 0.7f;
constexpr float kReleaseSeconds = 0.1f;

constexpr double kVelocityToLevel = 0.15; // four full notes stay well below full scale
constexpr double kArctanScale = 1.57;     // about pi/2: a hard-driven note peaks near its level
constexpr double kTailOffFactor = 0.99;   // per sample: a released note ends after ~5 ms at 44.1 kHz
constexpr double kTailOffEnd = 0.005;

constexpr float kDefaultTuning = 440.0f;
constexpr float kDefaultHarmonics = 0.5f;
} // namespace

Synth::Synth() : AudioProcessorBase (stereoBuses())
{
    auto tuningParameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"TuningFreq", parameterVersion}, "TuningFrequency",
        juce::NormalisableRange<float> (400.0f, 500.0f), kDefaultTuning);
    auto harmonicsParameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"Harmonics", parameterVersion}, "Harmonics",
        juce::NormalisableRange<float> (0.1f, 1.0f), kDefaultHarmonics);
    tuning = tuningParameter.get();
    harmonics = harmonicsParameter.get();
    addParameter (tuningParameter.release());
    addParameter (harmonicsParameter.release());

    midiChannels.setRange (0, kMidiChannels, true);

    synthesiser.addSound (new Sound (*this));
    for (int i = 0; i < numVoices; ++i)
        synthesiser.addVoice (new Voice (*this));
}

const juce::String Synth::getName() const
{
    return "Synth";
}

bool Synth::acceptsMidi() const
{
    return true;
}

void Synth::prepareToPlay (double sampleRate, int)
{
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
}

void Synth::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    synthesiser.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
}

juce::BigInteger Synth::getMidiChannels() const
{
    return midiChannels;
}

void Synth::setMidiChannels (const juce::BigInteger& channels)
{
    midiChannels = channels;
}

Sound::Sound (Synth& ownerToUse) : owner (ownerToUse) {}

bool Sound::appliesToNote (int)
{
    return true;
}

bool Sound::appliesToChannel (int midiChannel)
{
    // A copy: the mask is only replaced while no block renders, but never read it in place.
    const juce::BigInteger mask = owner.getMidiChannels();
    return midiChannel >= 1 && mask[midiChannel - 1];
}

Voice::Voice (Synth& ownerToUse) : owner (ownerToUse) {}

bool Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

double Voice::pitchWeight (double noteFrequency)
{
    if (noteFrequency <= 0.0)
        return 0.0;
    constexpr double kLowest = 50.0; // Hz: notes at or below it get the full weight
    constexpr double kSpan = 1950.0; // Hz over which the weight falls
    constexpr double kCeiling = 0.9; // keeps the highest notes at a little drive
    constexpr double kFullWeight = 20.0;
    const double x = std::clamp ((noteFrequency - kLowest) / kSpan, 0.0, kCeiling);
    return (1.0 - std::sqrt (x)) * kFullWeight;
}

void Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    const double rate = getSampleRate();
    // The synth is prepared before it renders; a note that arrives earlier has no pitch to take.
    jassert (rate > 0.0);
    if (!(rate > 0.0))
    {
        clearCurrentNote();
        phaseIncrement = 0.0;
        return;
    }

    const double tuningFrequency = owner.getTuningParameter().get();
    envelope.setSampleRate (static_cast<float> (rate));
    envelope.setAttackTime (kAttackSeconds);
    envelope.setDecayTime (kDecaySeconds);
    envelope.setSustainLevel (kSustainLevel);
    envelope.setReleaseTime (kReleaseSeconds);
    envelope.noteOn(); // a stolen voice continues from its current envelope value

    phase = 0.0;
    tailOff = 0.0;
    level = velocity * kVelocityToLevel;
    frequency = tuningFrequency * std::pow (2.0, (midiNoteNumber - kReferenceNote) / 12.0);
    phaseIncrement = frequency / rate * kTwoPi;
}

void Voice::stopNote (float, bool allowTailOff)
{
    envelope.noteOff();
    if (allowTailOff)
    {
        if (tailOff == 0.0)
            tailOff = 1.0;
    }
    else
    {
        clearCurrentNote();
        phaseIncrement = 0.0;
    }
}

void Voice::pitchWheelMoved (int) {}

void Voice::controllerMoved (int, int) {}

void Voice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    const double amount = owner.getHarmonicsParameter().get();
    const double weight = pitchWeight (frequency);
    if (phaseIncrement == 0.0)
        return;
    const double drive = amount * weight;
    const int channels = output.getNumChannels();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const double shaped = std::atan (std::sin (phase) * drive) / kArctanScale * level;
        double sample = envelope.getNextSample() * shaped;
        if (tailOff > 0.0)
            sample *= tailOff;
        for (int channel = 0; channel < channels; ++channel)
            output.addSample (channel, i, static_cast<float> (sample));

        // Kept within one turn so that long notes keep their precision.
        phase += phaseIncrement;
        if (phase >= kTwoPi)
            phase -= kTwoPi;

        if (tailOff > 0.0)
        {
            tailOff *= kTailOffFactor;
            if (tailOff <= kTailOffEnd)
            {
                clearCurrentNote();
                phaseIncrement = 0.0;
                break;
            }
        }
    }
}
} // namespace ostrel::Vendrall
