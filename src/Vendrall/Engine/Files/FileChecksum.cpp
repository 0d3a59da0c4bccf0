#include "FileChecksum.h"

#include "AudioFormatReaderFactory.h"

namespace ostrel::Vendrall
{

juce::String computeFileChecksum (const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    // Hashing needs no formats and no working copy.
    juce::AudioFormatManager noFormats;
    const auto factory = LocalAudioFormatReaderFactory::create (noFormats, juce::URL (file), juce::File());
    return factory != nullptr ? factory->getContentHash() : juce::String();
}

} // namespace ostrel::Vendrall
