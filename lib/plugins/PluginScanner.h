#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace ostrel
{

/**
    Finds out what a plug-in file contains without loading it into this process: the scanner program
    ("ScanPlugin", beside the running executable) examines one file per process, so that a plug-in
    that crashes, hangs or misbehaves while it is loaded can only take that process down.

    The scanner's command line, in this order, each a whole argument (no shell, no quoting):
    its own path, "--formatName=" + "VST" or "VST3", "--pluginFileOrIdentifier=" + the file or
    identifier, "--resultXmlFile=" + the result file. It writes the framework's known-plug-in list
    ("KNOWNPLUGINS" with "PLUGIN" and "BLACKLISTED" elements) into the result file and ends; only the
    result file and the time it runs count, its output goes to the null device.
*/
class PluginScanner
{
public:
    using ShouldCancel = std::function<bool()>;

    /** How the scanner process is run; tests shorten the time-out and put fakes in its place. */
    struct ScannerProcess
    {
        static constexpr int defaultTimeOutMs = 30000;
        /** The process is watched in slices of this length, with a look at the cancel request
            before each. */
        static constexpr int sliceMs = 100;

        juce::File executable = getScannerExecutable();
        int timeOutMs = defaultTimeOutMs;
    };

    /**
        Probes one file or identifier with the named format in a scanner process. Always returns a list:
        the descriptions and blacklisted identifiers the scanner wrote; an empty list when what it wrote
        is not a known-plug-in list; and the file blacklisted when it wrote nothing (it crashed, could not
        be started, or wrote an empty file), when it was ended for the time-out or a cancel request, or
        when the probe failed. The result file is gone when this returns.
    */
    static std::unique_ptr<juce::KnownPluginList> probePluginFile (const juce::String& formatName,
                                                                   const juce::String& fileOrIdentifier,
                                                                   const ShouldCancel& shouldCancel,
                                                                   const ScannerProcess& scanner);
    /** With the scanner beside the running executable and the usual time-out. */
    static std::unique_ptr<juce::KnownPluginList> probePluginFile (const juce::String& formatName,
                                                                   const juce::String& fileOrIdentifier,
                                                                   const ShouldCancel& shouldCancel);

    /**
        Runs the scanner on one file and waits for it. True when the process ended by itself, and also
        when it could not be started; false when it was ended because of a cancel request or the
        time-out. An ended process is always reaped: no child is left behind, not even a zombie.
    */
    static bool runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                   const juce::File& resultFile, const ShouldCancel& shouldCancel,
                                   const ScannerProcess& scanner);
    static bool runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                   const juce::File& resultFile, const ShouldCancel& shouldCancel);

    /** "ScanPlugin" in the folder of the running executable. */
    static juce::File getScannerExecutable();

    /** The scanner's command line, the program first. */
    static juce::StringArray makeScannerArguments (const juce::File& executable,
                                                   const juce::String& formatName,
                                                   const juce::String& fileOrIdentifier,
                                                   const juce::File& resultFile);
};

} // namespace ostrel
