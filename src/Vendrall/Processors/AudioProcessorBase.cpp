/*
 * Supplies the do-nothing answers that the playback processors inherit, and the factory for a
 * graph's input and output nodes. Answers that belong together agree with each other, so a
 * subclass that overrides one of a pair, such as hasEditor and createEditor, has to override the
 * other too.
 */
#include <Vendrall/Processors/AudioProcessorBase.h>

namespace ostrel::Vendrall
{
AudioProcessorBase::AudioProcessorBase() = default;

AudioProcessorBase::AudioProcessorBase (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

AudioProcessorBase::~AudioProcessorBase() = default;

juce::AudioProcessor::BusesProperties AudioProcessorBase::stereoBuses()
{
    // The last argument enables the bus from the start.
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String AudioProcessorBase::getName() const
{
    return {};
}

void AudioProcessorBase::prepareToPlay (double, int) {}

void AudioProcessorBase::releaseResources() {}

double AudioProcessorBase::getTailLengthSeconds() const
{
    return 0.0;
}

bool AudioProcessorBase::acceptsMidi() const
{
    return false;
}

bool AudioProcessorBase::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* AudioProcessorBase::createEditor()
{
    return nullptr;
}

bool AudioProcessorBase::hasEditor() const
{
    return false;
}

int AudioProcessorBase::getNumPrograms()
{
    return 0;
}

int AudioProcessorBase::getCurrentProgram()
{
    return 0;
}

// The index is ignored, so getCurrentProgram stays 0 whatever is set.
void AudioProcessorBase::setCurrentProgram (int) {}

const juce::String AudioProcessorBase::getProgramName (int)
{
    return {};
}

void AudioProcessorBase::changeProgramName (int, const juce::String&) {}

// Leaves the block untouched, so a processor with settings to keep must override this and
// setStateInformation.
void AudioProcessorBase::getStateInformation (juce::MemoryBlock&) {}

void AudioProcessorBase::setStateInformation (const void*, int) {}

std::unique_ptr<juce::AudioProcessor>
createIOProcessor (juce::AudioProcessorGraph::AudioGraphIOProcessor::IODeviceType type)
{
    return std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor> (type);
}
} // namespace ostrel::Vendrall
