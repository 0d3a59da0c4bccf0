#include <plugins/PluginScanner.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>

namespace ostrel
{

/** The listeners, shared with the posted notifications: one still queued when the scanner goes finds
    them gone and calls nobody. */
struct PluginScanner::Notifier
{
    juce::ListenerList<Listener> listeners;

    static void post (const std::shared_ptr<Notifier>& notifier, std::function<void (Listener&)> call)
    {
        juce::MessageManager::callAsync (
            [weak = std::weak_ptr<Notifier> (notifier), call = std::move (call)]
            {
                if (const auto alive = weak.lock())
                    alive->listeners.call (call);
            });
    }
};

/** One scan, of a search path or of a list of files. */
class PluginScanner::ScanJob final : public juce::ThreadPoolJob
{
public:
    ScanJob (PluginScanner& scannerToUse, juce::KnownPluginList& destinationToUse, PluginFileList filesToScan,
             juce::AudioPluginFormatManager* formatsToSearch, juce::FileSearchPath path, juce::String pattern)
        : juce::ThreadPoolJob ("Plugin scanning"), scanner (scannerToUse), notifier (scanner.notifier),
          destination (destinationToUse), files (std::move (filesToScan)), formatManager (formatsToSearch),
          searchPath (std::move (path)), namePattern (std::move (pattern))
    {
    }

    // A scan cancelled while still queued never runs: it is still heard to start and end, so that no
    // listener waits for the end of a scan that was dropped.
    ~ScanJob() override
    {
        if (ran)
            return;
        Notifier::post (notifier, [] (Listener& l) { l.scanStarted(); });
        Notifier::post (notifier, [] (Listener& l) { l.scanFinished(); });
    }

    JobStatus runJob() override
    {
        ran = true;
        Notifier::post (notifier, [] (Listener& l) { l.scanStarted(); });
        const auto finish =
            juce::ScopeGuard{[this] { Notifier::post (notifier, [] (Listener& l) { l.scanFinished(); }); }};

        if (formatManager != nullptr)
            files = collectPluginFiles (searchPath, namePattern, *formatManager);
        // Without the scanner program nothing can be found out, and no file is to blame: the scan is
        // told so once instead of once per file.
        if (!files.empty() && !scanner.isScannerAvailable())
        {
            scanner.scannerNotStarted = true;
            return jobHasFinished;
        }
        scanPluginFiles (
            destination, files, [this] { return shouldExit(); }, scanner);
        return jobHasFinished;
    }

private:
    PluginScanner& scanner;
    const std::shared_ptr<Notifier> notifier;
    juce::KnownPluginList& destination;
    PluginFileList files;
    juce::AudioPluginFormatManager* formatManager;
    juce::FileSearchPath searchPath;
    juce::String namePattern;
    std::atomic<bool> ran{false};
};

PluginScanner::PluginScanner (ScannerProcess process, int probes)
    : scannerProcess (std::move (process)), parallelProbes (std::max (1, probes)),
      notifier (std::make_shared<Notifier>()), pool (1)
{
}

PluginScanner::PluginScanner() : PluginScanner (ScannerProcess(), getDefaultParallelProbes()) {}

PluginScanner::~PluginScanner()
{
    cancel();
}

int PluginScanner::getDefaultParallelProbes()
{
    return std::min (juce::SystemStats::getNumCpus(), maxParallelProbes);
}

void PluginScanner::addListener (Listener* listener)
{
    if (listener != nullptr)
        notifier->listeners.add (listener);
}

void PluginScanner::removeListener (Listener* listener)
{
    notifier->listeners.remove (listener);
}

void PluginScanner::scanSearchPath (juce::KnownPluginList& destination,
                                    juce::AudioPluginFormatManager& formats,
                                    const juce::FileSearchPath& searchPath, const juce::String& namePattern)
{
    pool.addJob (new ScanJob (*this, destination, {}, &formats, searchPath, namePattern), true);
}

void PluginScanner::scanFiles (juce::KnownPluginList& destination, const PluginFileList& files)
{
    pool.addJob (new ScanJob (*this, destination, files, nullptr, {}, {}), true);
}

std::map<juce::String, int> PluginScanner::getFailures() const
{
    const juce::ScopedLock locked (failuresLock);
    return failures;
}

void PluginScanner::cancel()
{
    // Without a time-out: a running probe stops its scanner process at its next look, but a scan still
    // walking the search path's folders ends only once the walk is done.
    pool.removeAllJobs (true, -1);
}

bool PluginScanner::matchesNamePattern (const juce::String& candidate, juce::AudioPluginFormat& format,
                                        const juce::String& pattern)
{
    if (pattern.isEmpty())
        return true;

    auto name = format.getNameOfPluginFromIdentifier (candidate);
    if (juce::File::isAbsolutePath (name))
        name = juce::File (name).getFileName();
    return name.matchesWildcard (pattern, true);
}

namespace
{
/** Whether a folder above the file is a VST3 bundle. On Linux a bundle's binary is a ".so" file, which the
    VST format takes for a plug-in of its own when it enters the bundle: probed as one, it fails, and every
    working VST3 plug-in of the folder would be listed a second time as failed. */
/** The file's path with every link and "." or ".." resolved; the path as given when it cannot be. */
std::string canonicalPath (const juce::String& candidate)
{
    char resolved[PATH_MAX];
    if (::realpath (candidate.toRawUTF8(), resolved) != nullptr)
        return resolved;
    return candidate.toStdString();
}

bool liesInsideVst3Bundle (const juce::String& candidate)
{
    for (auto folder = juce::File (candidate).getParentDirectory(); folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        if (folder.hasFileExtension (".vst3"))
            return true;
    return false;
}
} // namespace

PluginScanner::PluginFileList PluginScanner::collectPluginFiles (const juce::FileSearchPath& searchPath,
                                                                 const juce::String& namePattern,
                                                                 juce::AudioPluginFormatManager& formats)
{
    PluginFileList files;
    // A folder of the search path inside another one, or reached through a link, hands the same file
    // over again: it is probed once, under the name it was found by first.
    std::set<std::string> seen;
    for (auto* format : formats.getFormats())
        for (const auto& candidate : format->searchPathsForPlugins (searchPath, true, true))
            if (!liesInsideVst3Bundle (candidate) && matchesNamePattern (candidate, *format, namePattern) &&
                seen.insert (format->getName().toStdString() + ":" + canonicalPath (candidate)).second)
                files.push_back ({candidate, format});
    return files;
}

void PluginScanner::scanPluginFiles (juce::KnownPluginList& destination, const PluginFileList& files,
                                     const ShouldCancel& shouldCancel, PluginScanner& scanner)
{
    juce::OwnedArray<juce::KnownPluginList> results;
    juce::CriticalSection resultsLock;
    std::atomic<int> pending{static_cast<int> (files.size())};
    // The job thread sleeps until the last probe has ended instead of polling.
    juce::WaitableEvent allDone;
    if (pending.load() == 0)
        allDone.signal();

    {
        JoiningThreadPool probes (
            std::min (scanner.parallelProbes, std::max (1, static_cast<int> (files.size()))));
        for (const auto& entry : files)
        {
            const auto formatName = entry.format != nullptr ? entry.format->getName() : juce::String();
            const auto file = entry.fileOrIdentifier;
            probes.addJob (
                [formatName, file, &shouldCancel, &scanner, &results, &resultsLock, &pending, &allDone]
                {
                    scanPluginFile (formatName, file, shouldCancel, scanner, results, resultsLock);
                    if (--pending == 0)
                        allDone.signal();
                });
        }
        allDone.wait (-1);
        probes.removeAllJobs (false, -1);
    }

    // In the order the probes ended; what finished before a cancellation is kept.
    for (auto* list : results)
    {
        for (const auto& type : list->getTypes())
            destination.addType (type);
        for (const auto& blacklisted : list->getBlacklistedFiles())
            destination.addToBlacklist (blacklisted);
    }
}

void PluginScanner::scanPluginFile (const juce::String& formatName, const juce::String& file,
                                    const ShouldCancel& shouldCancel, PluginScanner& scanner,
                                    juce::OwnedArray<juce::KnownPluginList>& results,
                                    juce::CriticalSection& lock)
{
    const auto notifier = scanner.notifier;
    const auto cancelRequested = [&shouldCancel] { return shouldCancel != nullptr && shouldCancel(); };

    // A file whose turn comes after a cancellation is not reported at all.
    if (cancelRequested())
        return;

    Notifier::post (notifier, [file] (Listener& l) { l.fileScanStarted (file); });
    auto end = ProbeEnd::probeFailed;
    auto result = probePluginFile (formatName, file, shouldCancel, scanner.scannerProcess, end);

    if (cancelRequested())
    {
        Notifier::post (notifier, [file] (Listener& l) { l.fileScanFinished (file, {}, cancelled); });
        return;
    }

    if (end == ProbeEnd::notStarted)
    {
        scanner.scannerNotStarted = true;
        Notifier::post (notifier, [file] (Listener& l) { l.fileScanFinished (file, {}, scannerMissing); });
        return;
    }

    if (result == nullptr)
    {
        result = std::make_unique<juce::KnownPluginList>();
        result->addToBlacklist (file);
    }

    const auto types = result->getTypes();
    const bool wasFound = !types.isEmpty() && result->getBlacklistedFiles().isEmpty();
    // The list was read with addType, which puts each description in front of those before it: the
    // scanner's first description is the list's last.
    const auto description = wasFound ? types.getLast() : juce::PluginDescription();
    // Why it failed, where the scanner's end tells: it crashed, it hung, or it found no plug-in.
    auto status = found;
    if (!wasFound)
        status = end == ProbeEnd::noResult                    ? crashed
                 : end == ProbeEnd::timedOut                  ? hung
                 : end == ProbeEnd::result && types.isEmpty() ? notAPlugin
                                                              : failed;
    Notifier::post (notifier, [file, description, status] (Listener& l)
                    { l.fileScanFinished (file, description, status); });
    if (isFailure (status))
    {
        const juce::ScopedLock failuresLocked (scanner.failuresLock);
        scanner.failures[file] = status;
    }

    const juce::ScopedLock locked (lock);
    results.add (result.release());
}

} // namespace ostrel
