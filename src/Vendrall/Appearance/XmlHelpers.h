#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    XML state of the framework (key mappings, device set-up, known plug-ins) kept as binary properties
    of the settings tree. The block holds the element's text in the framework's default format: the XML
    header line, lines wrapped at 60 characters, CR LF line ends, no terminating zero.
*/
juce::MemoryBlock xmlToMemoryBlock (std::unique_ptr<juce::XmlElement> element);
juce::MemoryBlock xmlToMemoryBlock (const juce::XmlElement& element);

/** The outermost element of the block's UTF-8 text, or null for an empty block or text that is not XML. */
std::unique_ptr<juce::XmlElement> memoryBlockToXml (const juce::MemoryBlock& block);

/** A var holding a copy of the block as binary data. */
juce::var memoryBlockToVar (const juce::MemoryBlock& block);
/** A copy of the var's binary data; an empty block when it holds none. */
juce::MemoryBlock varToMemoryBlock (const juce::var& value);

} // namespace ostrel::Vendrall
