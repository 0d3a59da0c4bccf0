// The plug-in load record and the crash path's record of a plug-in's call (both read at every start) and a
// preset file (read whenever a plug-in is loaded) as outside bytes: refused or read, never a crash, a hang
// or memory without bound; every text read is valid UTF-8, the nested plug-in state's too, and a load
// record read is written back as one that reads the same. The first byte, modulo 3: 0 the load record, 1
// a preset, 2 the crash path's record.

#include "ReadingTime.h"

#include <Vendrall/Model/PluginState.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

using namespace ostrel::Vendrall::Model;

namespace
{
bool isValidText (const juce::String& text)
{
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), 1 << 30);
}

void checkDescription (const juce::PluginDescription& description)
{
    for (const auto* text : {&description.name, &description.descriptiveName, &description.fileOrIdentifier,
                             &description.manufacturerName, &description.pluginFormatName,
                             &description.category, &description.version})
        if (!isValidText (*text))
            std::abort(); // a text of the file reached the program unchecked
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const vendrallfuzz::ReadingTime reading;
    const int kind = data[0] % 3;
    if (kind == 0)
    {
        if (const auto record = pluginLoadRecordFromBytes (data + 1, size - 1))
        {
            reading.check ("plug-in load record");
            if (record->inUse.has_value())
                checkDescription (*record->inUse);
            for (const auto& left : record->leftOut)
            {
                checkDescription (left.plugin);
                if (!isValidText (left.call))
                    std::abort();
            }
            // What was read writes a record that reads back the same.
            const auto text = pluginLoadRecordToText (*record);
            const auto again = pluginLoadRecordFromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
            if (!again.has_value() || pluginLoadRecordToText (*again) != text)
                std::abort();
        }
        return 0;
    }
    if (kind == 2)
    {
        if (const auto crash = pluginCrashRecordFromBytes (data + 1, size - 1))
        {
            reading.check ("crash record of a plug-in's call");
            checkDescription (crash->plugin);
            if (!isValidText (crash->call))
                std::abort();
        }
        return 0;
    }

    if (const auto preset = pluginPresetFromBytes (data + 1, size - 1))
    {
        reading.check ("preset");
        if (!isValidText (preset->name) || !isValidText (preset->identifier) ||
            !isValidText (preset->pluginState.stateHash))
            std::abort();
        checkDescription (preset->pluginState.pluginDescription);
        // What was read writes a preset that reads back the same.
        juce::MemoryOutputStream written;
        pluginPresetToVar (*preset).writeToStream (written);
        const auto again = pluginPresetFromBytes (written.getData(), written.getDataSize());
        if (!again.has_value() || *again != *preset)
            std::abort();
    }
    return 0;
}
