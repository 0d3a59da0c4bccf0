#include "XmlHelpers.h"

#include <Vendrall/Model/Utf8Text.h>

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
    // The block comes from the settings file: its bytes are checked before the parser sees them,
    // which read past the end of an invalid sequence.
    const auto text = textFromUtf8 (block.getData(), block.getSize());

    // The framework's parser loops for ever on a processing instruction inside an element followed by
    // text ("<a><?p?>b</a>"). This program writes none but the declaration at the start, so a block
    // with another one is not read.
    const auto body = text.trimStart();
    const auto afterDeclaration =
        body.startsWith ("<?xml") ? body.fromFirstOccurrenceOf ("?>", false, false) : body;
    if (afterDeclaration.contains ("<?"))
        return nullptr;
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
