#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <model/Optional.h>

namespace ostrel::Vendrall
{

/** What the start-up search for the AmpliTube plug-in found. */
struct AmplitubeScanResult
{
    enum Outcome
    {
        /** No plug-in file of the search path has a name starting with "amplitube". */
        notInstalled = 0,
        /** Such files were found, and at least one effect description was scanned from them. */
        installed = 1,
        /** Such files were found, but no effect could be scanned from them. */
        installationDefect = 2
    };

    int outcome = notInstalled;
    /** The description found, only when installed. */
    Optional<juce::PluginDescription> description;
};

/** The name pattern of the plug-in files the search takes, ignoring case. */
inline constexpr const char* amplitubeNamePattern = "amplitube*";

/**
    Whether a search that finds no AmpliTube file is reported (with the progress of its empty scan and
    the "not installed" overlay, whose offer to get the plug-in needs a build for this system). No build
    for this system exists, so here it is not; tests turn it on.
*/
bool isMissingAmplitubeReported();
void setMissingAmplitubeReported (bool reported);

} // namespace ostrel::Vendrall
