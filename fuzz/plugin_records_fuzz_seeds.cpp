// Writes the seed corpus of plugin_records_fuzz into the folder given: the load record as the program
// writes it and as its last release wrote it, a preset as the program writes it, the crash path's record
// (each after the byte that says which it is), and hostile ones: a processing instruction inside the
// record's description, entities, counts beyond the data.
// usage: plugin_records_fuzz_seeds <folder>

#include <Vendrall/Model/PluginState.h>

#include <iostream>
#include <string>

using namespace ostrel::Vendrall::Model;

namespace
{
juce::MemoryBlock withKind (char kind, const void* data, size_t size)
{
    juce::MemoryBlock seed (&kind, 1);
    seed.append (data, size);
    return seed;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: plugin_records_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    int count = 0;
    const auto write = [&] (const juce::MemoryBlock& seed) {
        folder.getChildFile ("seed-" + juce::String (++count))
            .replaceWithData (seed.getData(), seed.getSize());
    };

    juce::PluginDescription description;
    description.name = "Amp";
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/usr/lib/vst3/Amp.vst3";
    description.uniqueId = 11;
    description.manufacturerName = "Maker";

    juce::XmlElement earlier ("PLUGINBEINGLOADED");
    earlier.setAttribute ("state", "loading");
    earlier.addChildElement (description.createXml().release());
    const auto earlierText = earlier.toString();
    write (withKind (0, earlierText.toRawUTF8(), earlierText.getNumBytesAsUTF8()));
    PluginLoadRecord record;
    record.inUse = description;
    record.loading = true;
    record.leftOut.push_back ({description, PluginCall::processing, true, false});
    const auto recordText = pluginLoadRecordToText (record);
    write (withKind (0, recordText.toRawUTF8(), recordText.getNumBytesAsUTF8()));
    const auto crashText =
        "<CRASHEDIN call=\"processing\">" + pluginDescriptionToElementText (description) + "</CRASHEDIN>\n";
    write (withKind (2, crashText.toRawUTF8(), crashText.getNumBytesAsUTF8()));
    for (const std::string hostile :
         {"<PLUGINBEINGLOADED state=\"loading\"><PLUGIN name=\"A\"><?p?>b</PLUGIN></PLUGINBEINGLOADED>",
          "<!DOCTYPE P [<!ENTITY e \"&e;\">]><PLUGINBEINGLOADED state=\"&e;\"><PLUGIN "
          "name=\"A\"/></PLUGINBEINGLOADED>"})
        write (withKind (0, hostile.data(), hostile.size()));

    juce::MemoryOutputStream preset;
    pluginPresetToVar (PluginPreset ("Quarter", "id", PluginState (description, juce::MemoryBlock ("s", 1))))
        .writeToStream (preset);
    write (withKind (1, preset.getData(), preset.getDataSize()));
    const unsigned char hugeArray[] = {1, 16, 7, 4, 0xff, 0xff, 0xff, 0x7f};
    write (withKind (1, hugeArray, sizeof (hugeArray)));
    std::cout << count << " seeds\n";
    return 0;
}
