#include "XmlHelpers.h"

#include <Vendrall/Model/Utf8Text.h>
#include <model/ReadingDoor.h>

namespace ostrel::Vendrall
{

juce::MemoryBlock xmlToMemoryBlock (std::unique_ptr<juce::XmlElement> element)
{
    if (element == nullptr)
        return {};
    return xmlToMemoryBlock (*element);
}

juce::MemoryBlock xmlToMemoryBlock (const juce::XmlElement& element)
{
    constexpr size_t initialBufferBytes = 256;
    juce::MemoryOutputStream out (initialBufferBytes);
    element.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

std::unique_ptr<juce::XmlElement> memoryBlockToXml (const juce::MemoryBlock& block)
{
    // The block comes from the settings file: a damaged byte becomes a replacement character, as the
    // settings kept it so far, and the repaired text goes through the door's checks.
    return ReadingDoor::readXml (textFromUtf8 (block.getData(), block.getSize()));
}

juce::var memoryBlockToVar (const juce::MemoryBlock& block)
{
    return juce::var (block);
}

juce::MemoryBlock varToMemoryBlock (const juce::var& value)
{
    if (const auto* data = value.getBinaryData())
        return *data;
    return {};
}

} // namespace ostrel::Vendrall
