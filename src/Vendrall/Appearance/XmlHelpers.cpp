#include "XmlHelpers.h"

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
    const auto text = block.isEmpty() ? juce::String()
                                      : juce::String::fromUTF8 (static_cast<const char*> (block.getData()),
                                                                static_cast<int> (block.getSize()));
    return juce::parseXML (text);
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
