#include <plugins/PluginScanner.h>

#include <model/ReadingDoor.h>
#include <plugins/ScannerResultFile.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel
{

namespace
{
/**
    The scanner process. It is started through posix_spawn, which runs nothing of this program between
    the fork and the exec: a plain fork's child copies the allocator's locks as other threads held
    them, and an instrumented allocator, whose locks are not reset in the child, left such a child
    stalled before its exec until the time-out blacklisted the plug-in.

    Ends the process unless it was seen to end, and reaps it - also when the wait is left by an
    exception. Once the process has been reaped its id is not asked about again: it may already belong
    to another scanner of a probe running beside this one.
*/
class ScannerChild
{
public:
    /** Output and input go to the null device: a pipe that nobody reads would fill up and stall a
        talkative plug-in until the time-out blacklisted it. */
    bool start (const juce::StringArray& arguments)
    {
        std::vector<std::string> texts;
        for (const auto& argument : arguments)
            texts.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back (text.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        if (posix_spawn_file_actions_init (&actions) != 0)
            return false;
        for (const auto [descriptor, flags] :
             {std::pair{STDIN_FILENO, O_RDONLY}, std::pair{STDOUT_FILENO, O_WRONLY},
              std::pair{STDERR_FILENO, O_WRONLY}})
            posix_spawn_file_actions_addopen (&actions, descriptor, "/dev/null", flags, 0);

        pid_t started = 0;
        const auto result = posix_spawnp (&started, argv.front(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (result != 0)
            return false;

        pid = started;
        return true;
    }

    ~ScannerChild() { endAndReap(); }

    /** Waits up to the given time; true (and reaped) when the process has ended. */
    bool waitForEnd (int milliseconds)
    {
        const auto deadline =
            juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax (0, milliseconds);
        for (;;)
        {
            if (reaped || reap (WNOHANG))
                return true;
            if (juce::Time::getMillisecondCounter() >= deadline)
                return false;
            juce::Thread::sleep (2);
        }
    }

    /** True when the process had ended by itself. */
    bool endAndReap()
    {
        if (pid <= 0 || reaped || waitForEnd (0))
            return true;

        ::kill (pid, SIGKILL);
        // A killed process ends at once; waiting for it is what reaps it.
        reap (0);
        return false;
    }

private:
    bool reap (int options)
    {
        int status = 0;
        for (;;)
        {
            const auto result = ::waitpid (pid, &status, options);
            if (result == pid || (result < 0 && errno != EINTR))
                return reaped = true;
            if (result == 0)
                return false;
        }
    }

    pid_t pid = 0;
    bool reaped = false;
};

/** A new, empty, private result file in the temporary folder: "temp_" and a random number. */
std::unique_ptr<juce::TemporaryFile> createResultFile()
{
    // Another process may take a name between the choice and the creation; a few tries settle it.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        auto file = std::make_unique<juce::TemporaryFile> (juce::String(), 0);
        if (createResultFileExclusively (file->getFile()))
            return file;
    }
    return nullptr;
}

std::unique_ptr<juce::KnownPluginList> blacklisting (const juce::String& fileOrIdentifier)
{
    auto list = std::make_unique<juce::KnownPluginList>();
    list->addToBlacklist (fileOrIdentifier);
    return list;
}
} // namespace

juce::File PluginScanner::getScannerExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("ScanPlugin");
}

juce::StringArray PluginScanner::makeScannerArguments (const juce::File& executable,
                                                       const juce::String& formatName,
                                                       const juce::String& fileOrIdentifier,
                                                       const juce::File& resultFile)
{
    return {executable.getFullPathName(), "--formatName=" + formatName,
            "--pluginFileOrIdentifier=" + fileOrIdentifier,
            "--resultXmlFile=" + resultFile.getFullPathName()};
}

namespace
{
/** How a run of the scanner ended. */
enum class ScannerRun
{
    ended,
    notStarted,
    cancelled,
    timedOut
};

ScannerRun runScanner (const juce::String& formatName, const juce::String& fileOrIdentifier,
                       const juce::File& resultFile, const PluginScanner::ShouldCancel& shouldCancel,
                       const PluginScanner::ScannerProcess& scanner)
{
    ScannerChild reaper;
    if (!reaper.start (PluginScanner::makeScannerArguments (scanner.executable, formatName, fileOrIdentifier,
                                                            resultFile)))
        return ScannerRun::notStarted;

    for (int remaining = scanner.timeOutMs;;)
    {
        if (shouldCancel != nullptr && shouldCancel())
        {
            reaper.endAndReap();
            return ScannerRun::cancelled;
        }

        if (reaper.waitForEnd (PluginScanner::ScannerProcess::sliceMs))
            return ScannerRun::ended;

        remaining -= PluginScanner::ScannerProcess::sliceMs;
        if (remaining <= 0)
            break;
    }

    return reaper.endAndReap() ? ScannerRun::ended : ScannerRun::timedOut;
}

/** posix_spawnp reports a program it cannot run only in the child's exit status; asked first, a missing
    or unusable scanner is told apart from a plug-in that ends the scanner. */
bool canRun (const juce::File& executable)
{
    return executable.existsAsFile() && ::access (executable.getFullPathName().toRawUTF8(), X_OK) == 0;
}
} // namespace

bool PluginScanner::isScannerAvailable() const
{
    return canRun (scannerProcess.executable);
}

bool PluginScanner::runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                       const juce::File& resultFile, const ShouldCancel& shouldCancel,
                                       const ScannerProcess& scanner)
{
    const auto run = runScanner (formatName, fileOrIdentifier, resultFile, shouldCancel, scanner);
    return run == ScannerRun::ended || run == ScannerRun::notStarted;
}

bool PluginScanner::runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                       const juce::File& resultFile, const ShouldCancel& shouldCancel)
{
    return runScannerProcess (formatName, fileOrIdentifier, resultFile, shouldCancel, ScannerProcess());
}

std::unique_ptr<juce::KnownPluginList> PluginScanner::probePluginFile (const juce::String& formatName,
                                                                       const juce::String& fileOrIdentifier,
                                                                       const ShouldCancel& shouldCancel)
{
    return probePluginFile (formatName, fileOrIdentifier, shouldCancel, ScannerProcess());
}

std::unique_ptr<juce::KnownPluginList> PluginScanner::probePluginFile (const juce::String& formatName,
                                                                       const juce::String& fileOrIdentifier,
                                                                       const ShouldCancel& shouldCancel,
                                                                       const ScannerProcess& scanner)
{
    ProbeEnd end = ProbeEnd::probeFailed;
    return probePluginFile (formatName, fileOrIdentifier, shouldCancel, scanner, end);
}

std::unique_ptr<juce::KnownPluginList> PluginScanner::probePluginFile (const juce::String& formatName,
                                                                       const juce::String& fileOrIdentifier,
                                                                       const ShouldCancel& shouldCancel,
                                                                       const ScannerProcess& scanner,
                                                                       ProbeEnd& end)
{
    // What is left when nothing usable is read: the file blacklisted.
    auto result = blacklisting (fileOrIdentifier);
    std::unique_ptr<juce::TemporaryFile> resultFile;
    end = ProbeEnd::probeFailed;

    try
    {
        resultFile = createResultFile();
        if (resultFile == nullptr)
            return result;

        const auto& file = resultFile->getFile();
        const auto run = runScanner (formatName, fileOrIdentifier, file, shouldCancel, scanner);
        end = run == ScannerRun::notStarted  ? ProbeEnd::notStarted
              : run == ScannerRun::cancelled ? ProbeEnd::cancelled
              : run == ScannerRun::timedOut  ? ProbeEnd::timedOut
                                             : ProbeEnd::noResult;
        if (run == ScannerRun::notStarted)
        {
            // Nothing is known of the file: it is not the plug-in's fault.
            result = std::make_unique<juce::KnownPluginList>();
        }
        else if (run == ScannerRun::ended && file.getSize() > 0)
        {
            end = ProbeEnd::result;
            // Any non-empty result replaces the default, also one that holds no description.
            auto read = std::make_unique<juce::KnownPluginList>();
            if (const auto xml = ReadingDoor::readXmlFile (file))
                read->recreateFromXml (*xml);
            result = std::move (read);
        }
    }
    catch (...)
    {
        result = blacklisting (fileOrIdentifier);
        end = ProbeEnd::probeFailed;
    }

    if (resultFile != nullptr)
        resultFile->deleteTemporaryFile();

    return result;
}

} // namespace ostrel
