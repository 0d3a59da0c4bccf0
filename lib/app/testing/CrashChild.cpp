// A process for the crash tests, run as: app_crash_child <mode> <crash folder> <data folder> <reporter>
// Modes: "start" starts reporting and ends normally; "traced" asks to be traced first and reports
// whether a handler got installed; a signal number sets the annotations, starts reporting and then
// crashes with that signal.

#include <app/CrashReporter.h>

#include <csignal>
#include <cstdlib>

#include <sys/ptrace.h>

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
        volatile int* nowhere = nullptr;
        *nowhere = 1;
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
        crash::startReporting (crashFolder, dataFolder);
        struct sigaction current
        {
        };
        sigaction (SIGSEGV, nullptr, &current);
        return current.sa_handler == SIG_DFL ? 0 : 3;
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
    crashWith (mode.getIntValue());
    return 4;
}
