#include <plugins/PluginScanner.h>

#include <plugins/ScannerResultFile.h>

namespace ostrel
{

namespace
{
/**
    Ends the process unless it was seen to end, and reaps it - also when the wait is left by an
    exception. Once the process has been reaped its id is not asked about again: it may already belong
    to another scanner of a probe running beside this one.
*/
class ProcessReaper
{
public:
    explicit ProcessReaper (juce::ChildProcess& processToReap) : process (processToReap) {}
    ~ProcessReaper() { endAndReap(); }

    /** Waits up to the given time; true (and reaped) when the process has ended. */
    bool waitForEnd (int milliseconds)
    {
        reaped = reaped || process.waitForProcessToFinish (milliseconds);
        return reaped;
    }

    /** True when the process had ended by itself. */
    bool endAndReap()
    {
        if (reaped || waitForEnd (0))
            return true;

        process.kill();
        // A killed process ends at once; waiting for it is what reaps it.
        reaped = process.waitForProcessToFinish (-1);
        return false;
    }

private:
    juce::ChildProcess& process;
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

bool PluginScanner::runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                                       const juce::File& resultFile, const ShouldCancel& shouldCancel,
                                       const ScannerProcess& scanner)
{
    juce::ChildProcess process;

    // No output streams: the scanner writes to the null device. A pipe that nobody reads would fill
    // up and stall a talkative plug-in until the time-out blacklisted it.
    if (!process.start (makeScannerArguments (scanner.executable, formatName, fileOrIdentifier, resultFile),
                        0))
        return true;

    ProcessReaper reaper (process);

    for (int remaining = scanner.timeOutMs;;)
    {
        if (shouldCancel != nullptr && shouldCancel())
        {
            reaper.endAndReap();
            return false;
        }

        if (reaper.waitForEnd (ScannerProcess::sliceMs))
            return true;

        remaining -= ScannerProcess::sliceMs;
        if (remaining <= 0)
            break;
    }

    return reaper.endAndReap();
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
    // What is left when nothing usable is read: the file blacklisted.
    auto result = blacklisting (fileOrIdentifier);
    std::unique_ptr<juce::TemporaryFile> resultFile;

    try
    {
        resultFile = createResultFile();
        if (resultFile == nullptr)
            return result;

        const auto& file = resultFile->getFile();
        if (runScannerProcess (formatName, fileOrIdentifier, file, shouldCancel, scanner) &&
            file.getSize() > 0)
        {
            // Any non-empty result replaces the default, also one that holds no description.
            auto read = std::make_unique<juce::KnownPluginList>();
            if (const auto xml = juce::XmlDocument (file).getDocumentElement())
                read->recreateFromXml (*xml);
            result = std::move (read);
        }
    }
    catch (...)
    {
        result = blacklisting (fileOrIdentifier);
    }

    if (resultFile != nullptr)
        resultFile->deleteTemporaryFile();

    return result;
}

} // namespace ostrel
