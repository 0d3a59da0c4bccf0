// A process for the crash tests, run as: app_crash_child <mode> <crash folder> <data folder> <reporter>
// Modes: "start" starts reporting and ends normally; "traced" asks to be traced first and reports
// whether a handler got installed; a signal number sets the annotations, starts reporting and then
// crashes with that signal; "in-call-<signal>" crashes inside a marked call ("processing", inside a
// "loading" one) of a plug-in named "Amp & Co", "after-call-<signal>" after such a call has returned, both
// with the call record going to "PluginCrash.xml" in the data folder.

#include <app/CrashReporter.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <sys/ptrace.h>
#include <unistd.h>

namespace
{

/** A device whose figures are typed in, its name with spaces and quotes. */
struct FixedDevice : juce::AudioIODevice
{
    FixedDevice() : juce::AudioIODevice ("Studio \"Main\" Out 1+2", "ALSA") {}
    juce::StringArray getOutputChannelNames() override { return {"L", "R"}; }
    juce::StringArray getInputChannelNames() override { return {"In"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {256}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

void crashWith (int sig)
{
    switch (sig)
    {
    case SIGSEGV:
    {
        // A real fault on a page that allows nothing (a null store would be caught by the
        // undefined-behaviour sanitizer before it faults).
        auto* page =
            static_cast<volatile int*> (mmap (nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        *page = 1;
        break;
    }
    case SIGABRT:
        std::abort();
    default:
        raise (sig);
    }
}

} // namespace

int main (int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const juce::String mode (argv[1]);
    const juce::File crashFolder (argv[2]), dataFolder (argv[3]), reporter (argv[4]);
    namespace crash = ostrel::CrashReporter;

    if (mode == "traced")
    {
        ptrace (PTRACE_TRACEME, 0, nullptr, nullptr);
        // Compared with what was there before (the sanitizers install handlers of their own).
        using Action = struct sigaction;
        Action before{}, after{};
        sigaction (SIGSEGV, nullptr, &before);
        crash::startReporting (crashFolder, dataFolder);
        sigaction (SIGSEGV, nullptr, &after);
        return before.sa_sigaction == after.sa_sigaction ? 0 : 3;
    }

    crash::setReporterProgram (reporter);
    crash::setAnnotation ("prodId", "{8A1F2E3D-0000-4C6B-9D2A-53A1E2B3C4D5}");
    crash::setAnnotation ("prod", "Vendrall");
    crash::setAnnotation ("ver", "1.3.2+abc1234");
    crash::setAnnotation ("prodCommit", "abc1234");
    crash::startReporting (crashFolder, dataFolder);
    crash::setAudioDeviceAnnotations (nullptr);
    FixedDevice device;
    crash::setAudioDeviceAnnotations (&device);

    if (mode == "start")
        return 0;
    if (mode.startsWith ("in-call-") || mode.startsWith ("after-call-"))
    {
        crash::setCallRecordFile (dataFolder.getChildFile ("PluginCrash.xml"));
        const crash::CallSubject plugin ("<PLUGIN name=\"Amp &amp; Co\" uniqueId=\"b\"/>");
        const auto sig = mode.fromLastOccurrenceOf ("-", false, false).getIntValue();
        {
            const crash::ScopedCall loading (&plugin, "loading");
            {
                const crash::ScopedCall processing (&plugin, "processing");
                // A null subject marks nothing: the call around it still counts.
                const crash::ScopedCall unmarked (nullptr, "editor");
                if (mode.startsWith ("in-call-"))
                    crashWith (sig);
            }
            if (crash::ScopedCall::getInnermost() != &loading)
                return 5;
        }
        if (crash::ScopedCall::getInnermost() != nullptr)
            return 5;
        crashWith (sig);
        return 4;
    }
    crashWith (mode.getIntValue());
    return 4;
}
