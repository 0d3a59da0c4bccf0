/*
 * Holds the annotations, the crash folder and the reporter's path in one process-wide state and
 * builds from them the argument list of the program started on a crash. Setters may run before
 * startReporting; they then only change the state. Once startReporting has installed the handlers,
 * each setter also rebuilds the whole list and passes it to detail::publishArguments. The state
 * has no lock of its own, so its users must stay on one thread.
 */
#include "CrashReporter.h"

#include "CrashPath.h"

namespace ostrel::CrashReporter
{

namespace
{
struct State
{
    // The true makes keys match ignoring case; setAnnotation relies on it to update an entry
    // instead of adding a second one.
    juce::StringPairArray annotations{true};
    juce::File crashFolder;
    juce::File reporter =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("CrashReporter");
    bool started = false;
};

State& state()
{
    // Built on first use, so a setter called before startReporting finds it ready.
    static State s;
    return s;
}

void publishIfStarted()
{
    if (state().started)
        detail::publishArguments (getReporterArguments());
}

// isAChildOf goes by the names in the path, not by where it leads: /data/../other/Pending would
// still have /data among its parents, hence the separate tests for "..".
bool mayEmpty (const juce::File& pending, const juce::File& dataFolder)
{
    const auto path = pending.getFullPathName();
    return juce::File::isAbsolutePath (path) && juce::File::isAbsolutePath (dataFolder.getFullPathName()) &&
           !path.contains ("/../") && !path.endsWith ("/..") && pending.isAChildOf (dataFolder);
}
} // namespace

void setAnnotation (const juce::String& key, const juce::var& value)
{
    state().annotations.set (key, value.toString());
    publishIfStarted();
}

void setAudioDeviceAnnotations (juce::AudioIODevice* device)
{
    // get runs only with a device, so the lambdas below need no null check; without one each
    // annotation is still set, to an empty text.
    const auto text = [device] (auto get) { return device != nullptr ? get (*device) : juce::String(); };
    setAnnotation ("audioDeviceType", text ([] (juce::AudioIODevice& d) { return d.getTypeName(); }));
    setAnnotation ("audioDeviceName", text ([] (juce::AudioIODevice& d) { return d.getName(); }));
    setAnnotation ("audioDeviceBitDepth",
                   text ([] (juce::AudioIODevice& d) { return juce::String (d.getCurrentBitDepth()); }));
    setAnnotation (
        "audioDeviceBufferSize",
        text ([] (juce::AudioIODevice& d) { return juce::String (d.getCurrentBufferSizeSamples()); }));
    setAnnotation ("audioDeviceSampleRate",
                   text ([] (juce::AudioIODevice& d) { return formatNumber (d.getCurrentSampleRate()); }));
    setAnnotation ("audioDeviceNumInputChannels",
                   text ([] (juce::AudioIODevice& d)
                         { return juce::String (d.getActiveInputChannels().countNumberOfSetBits()); }));
    setAnnotation ("audioDeviceNumOutputChannels",
                   text ([] (juce::AudioIODevice& d)
                         { return juce::String (d.getActiveOutputChannels().countNumberOfSetBits()); }));
}

void startReporting (const juce::File& crashFolder, const juce::File& dataFolder)
{
    // Returns before started is set, so later setters keep changing the state but publish nothing.
    if (isDebuggerAttached())
    {
        juce::Logger::outputDebugString ("While debugging no CrashReporter is available.");
        return;
    }

    setAnnotation ("os", juce::SystemStats::getOperatingSystemName());
    setAnnotation ("cpu", juce::SystemStats::getCpuModel());
    setAnnotation ("memory", juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
    setAnnotation ("JUCE", juce::SystemStats::getJUCEVersion());
    setAnnotation ("is64Bit", sizeof (void*) == 8 ? "true" : "false");

    auto& s = state();
    s.crashFolder = crashFolder;

    // Reports of earlier runs are removed, but never outside the per-user data folder: a wrong
    // crash folder must not cost the user a folder of their own.
    const auto pending = crashFolder.getChildFile ("Pending");
    if (mayEmpty (pending, dataFolder) && pending.isDirectory())
        pending.deleteRecursively();
    pending.createDirectory();

    detail::installHandlers (pending);
    // Must precede publishIfStarted, which does nothing until then; that one call hands over
    // everything set so far.
    s.started = true;
    publishIfStarted();
}

void setReporterProgram (const juce::File& program)
{
    state().reporter = program;
    publishIfStarted();
}

juce::StringPairArray getAnnotations()
{
    return state().annotations;
}

juce::StringArray getReporterArguments()
{
    const auto& s = state();
    juce::StringArray arguments{s.reporter.getFullPathName(),
                                "--dir=\"" + s.crashFolder.getFullPathName() + "\""};
    const auto& keys = s.annotations.getAllKeys();
    const auto& values = s.annotations.getAllValues();
    // Quotes inside a value are not escaped: Studio "Main" becomes "Studio "Main"", so a reader
    // must take off just the outer pair.
    for (int i = 0; i < keys.size(); ++i)
        arguments.add ("--annotation=" + keys[i] + "=\"" + values[i] + "\"");
    return arguments;
}

bool isDebuggerAttached()
{
    // An unreadable file gives an empty text, whose integer value is 0, the same as for an
    // untraced process.
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    const auto tracer =
        status.fromFirstOccurrenceOf ("TracerPid:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return tracer.trim().getIntValue() != 0;
}

juce::String formatNumber (double value)
{
    char storage[64];
    detail::TextBuffer text (storage, sizeof (storage));
    text.appendNumber (value);
    return juce::String (text.text());
}

} // namespace ostrel::CrashReporter
