// The plug-in scanner: examines one plug-in file in a process of its own, so that a plug-in that
// crashes or hangs while it is loaded takes only this process down, and writes what it found into the
// result file its caller created (the protocol is described with ostrel::PluginScanner).
//
//   ScanPlugin --formatName=VST3 --pluginFileOrIdentifier=<file> --resultXmlFile=<file>
//
// Every type the file holds for the named format is listed; a file without a usable plug-in is
// blacklisted. Exit codes: 0 written, 1 the result file could not be written, 2 bad arguments.

#include "CoreDumps.h"

#include <plugins/ScannerResultFile.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace
{

struct Arguments
{
    juce::String formatName;
    juce::String fileOrIdentifier;
    juce::File resultFile;
};

/** Each option is one whole argument, its value everything after the "=". */
std::optional<Arguments> parseArguments (int argc, char* argv[])
{
    std::optional<juce::String> formatName, fileOrIdentifier, resultFile;

    for (int i = 1; i < argc; ++i)
    {
        const auto argument = juce::String::fromUTF8 (argv[i]);
        for (auto [option, value] : {std::pair{"--formatName=", &formatName},
                                     std::pair{"--pluginFileOrIdentifier=", &fileOrIdentifier},
                                     std::pair{"--resultXmlFile=", &resultFile}})
            if (argument.startsWith (option))
                *value = argument.substring (juce::String (option).length());
    }

    if (!formatName || !fileOrIdentifier || !resultFile || !juce::File::isAbsolutePath (*resultFile))
        return std::nullopt;

    return Arguments{*formatName, *fileOrIdentifier, juce::File (*resultFile)};
}

} // namespace

int main (int argc, char* argv[])
{
    const auto arguments = parseArguments (argc, argv);
    if (!arguments)
        return 2;

    disableCoreDumps();

    // Plug-ins are created and asked on the message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::KnownPluginList found;
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != arguments->formatName)
            continue;

        juce::OwnedArray<juce::PluginDescription> types;
        found.scanAndAddFile (arguments->fileOrIdentifier, false, types, *format);
    }

    if (found.getNumTypes() == 0)
        found.addToBlacklist (arguments->fileOrIdentifier);

    const auto xml = found.createXml();
    return ostrel::writeExistingResultFile (arguments->resultFile, xml->toString()) ? 0 : 1;
}
