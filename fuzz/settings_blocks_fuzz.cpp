// The settings file's blocks (the key mappings and the known plug-ins) as outside bytes, read as the
// program reads them: a block that is not UTF-8 or not XML gives a result or nothing, never a read
// past its end; what is read is valid text.

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Plugins/KnownPlugins.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>

namespace
{
bool isValidText (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 30);
}

/** What a key-mapping set reads from each mapping, without the desktop it registers with. */
void readKeyMappings (const juce::XmlElement& xml)
{
    for (auto* mapping : xml.getChildWithTagNameIterator ("MAPPING"))
    {
        const auto key = mapping->getStringAttribute ("key");
        if (!isValidText (key))
            std::abort(); // text of the block reached the program unchecked
        const auto press = juce::KeyPress::createFromDescription (key);
        [[maybe_unused]] const auto command = mapping->getStringAttribute ("commandId").getHexValue32();
        if (!isValidText (press.getTextDescription()))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock block (data, size);
    if (const auto xml = ostrel::Vendrall::memoryBlockToXml (block))
    {
        if (!isValidText (xml->toString()))
            std::abort();
        readKeyMappings (*xml);
    }

    juce::KnownPluginList list;
    ostrel::Vendrall::restoreKnownPluginList (list, block);
    for (const auto& type : list.getTypes())
        if (!isValidText (type.name) || !isValidText (type.fileOrIdentifier) ||
            !isValidText (type.manufacturerName))
            std::abort();
    return 0;
}
