#pragma once

#include <ui/async/JoiningThreadPool.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel
{

/**
    Finds plug-ins: a scan walks the folders of a search path (or takes a list of plug-in files), has
    every candidate examined in a scanner process of its own, up to four at a time, and gathers the
    descriptions into the caller's known-plug-in list. A scan runs as a job "Plugin scanning" on the
    scanner's own pool; every notification is posted to the message thread, and the last one,
    scanFinished, comes after the results are in the caller's list.

    A scanner is made for one scan: listeners are added before it starts and removed on the message
    thread. It stays alive until scanFinished has been delivered; a notification still posted when the
    scanner goes is dropped.

    The probe of one file finds out what it contains without loading it into this process: the scanner program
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

    /** Told on the message thread, last registered first. */
    class Listener
    {
    public:
        virtual void scanStarted() {}
        virtual void fileScanStarted (juce::String fileOrIdentifier)
        {
            juce::ignoreUnused (fileOrIdentifier);
        }
        /** With an empty description unless the status is found. */
        virtual void fileScanFinished (juce::String fileOrIdentifier, juce::PluginDescription description,
                                       int status)
        {
            juce::ignoreUnused (fileOrIdentifier, description, status);
        }
        virtual void scanFinished() {}

    protected:
        // Listeners are owned elsewhere and never deleted through this interface.
        ~Listener() = default;
    };

    enum FileStatus
    {
        failed = 0,
        cancelled = 1,
        found = 2,
        /** The scanner program could not be started: nothing is known of the file, which is not
            blacklisted. */
        scannerMissing = 3,
        // Why a file failed, where that is known; each is a failure as failed is.
        /** The scanner ended without a result: the plug-in crashed it. */
        crashed = 4,
        /** The scanner was still at work when the time was up: the plug-in hung. */
        hung = 5,
        /** The scanner found no plug-in in the file. */
        notAPlugin = 6
    };

    /** Whether the status is one of the failures (the file is blacklisted). */
    static bool isFailure (int status) noexcept
    {
        return status == failed || status == crashed || status == hung || status == notAPlugin;
    }

    /** How a probe's scanner process ended. */
    enum class ProbeEnd
    {
        /** It wrote a result that was read. */
        result,
        /** It ended without writing one (or wrote an empty one). */
        noResult,
        timedOut,
        cancelled,
        notStarted,
        /** The probe itself failed. */
        probeFailed
    };

    struct PluginFile
    {
        juce::String fileOrIdentifier;
        juce::AudioPluginFormat* format = nullptr;
    };
    /** In the order found. */
    using PluginFileList = std::vector<PluginFile>;

    /** At most this many files are probed at once. */
    static constexpr int maxParallelProbes = 4;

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

    /** The scanner process and the number of files probed at once (at most four, and no more than the
        machine has processors, unless told). */
    PluginScanner (ScannerProcess process, int parallelProbes);
    /** The scanner beside the running executable, the usual number of probes at once. */
    PluginScanner();
    /** Cancels a scan still running. */
    ~PluginScanner();

    /** Ignored when null or registered already. */
    void addListener (Listener* listener);
    /** Message thread; allowed during a notification. */
    void removeListener (Listener* listener);

    /** Starts a scan of the plug-ins in the search path whose file names match the pattern (empty: all);
        returns at once. The destination must outlive the scan. */
    void scanSearchPath (juce::KnownPluginList& destination, juce::AudioPluginFormatManager& formats,
                         const juce::FileSearchPath& searchPath, const juce::String& namePattern);
    /** Starts a scan of the listed files; returns at once. */
    void scanFiles (juce::KnownPluginList& destination, const PluginFileList& files);
    /** Stops the scan and returns when its job has returned: at most one wait slice and the end of each
        running scanner process, then the merge of what was found before. */
    void cancel();

    /** Whether the scanner program is there for this scanner to start. */
    bool isScannerAvailable() const;
    /** After the scan: whether the scanner program could not be started, so that the scan found out
        nothing (no file is blacklisted for it). */
    bool couldNotStartScanner() const noexcept { return scannerNotStarted; }
    /** After the scan: the status of every file that failed (crashed, hung, no plug-in, failed). */
    std::map<juce::String, int> getFailures() const;

    /** Every candidate of every format in the manager's order, those whose file names match; none from
        inside a VST3 bundle (its binary is no plug-in of another format), and each file once, also when
        two folders of the search path (one inside the other, or through a link) reach it. */
    static PluginFileList collectPluginFiles (const juce::FileSearchPath& searchPath,
                                              const juce::String& namePattern,
                                              juce::AudioPluginFormatManager& formats);
    /** Wildcards ("*", "?") ignoring case, on the file name of an absolute path; empty accepts all. */
    static bool matchesNamePattern (const juce::String& candidate, juce::AudioPluginFormat& format,
                                    const juce::String& pattern);
    /** Probes the files with the scanner's settings, notifying its listeners, and merges the results into
        the destination in the order the probes ended; returns when all have. */
    static void scanPluginFiles (juce::KnownPluginList& destination, const PluginFileList& files,
                                 const ShouldCancel& shouldCancel, PluginScanner& scanner);

    static int getDefaultParallelProbes();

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
    /** As above, telling how the scanner ended; when it could not be started the list is empty (nothing
        blacklisted). */
    static std::unique_ptr<juce::KnownPluginList>
    probePluginFile (const juce::String& formatName, const juce::String& fileOrIdentifier,
                     const ShouldCancel& shouldCancel, const ScannerProcess& scanner, ProbeEnd& end);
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

private:
    struct Notifier;
    class ScanJob;

    static void scanPluginFile (const juce::String& formatName, const juce::String& file,
                                const ShouldCancel& shouldCancel, PluginScanner& scanner,
                                juce::OwnedArray<juce::KnownPluginList>& results,
                                juce::CriticalSection& lock);

    ScannerProcess scannerProcess;
    int parallelProbes;
    std::atomic<bool> scannerNotStarted{false};
    juce::CriticalSection failuresLock;
    std::map<juce::String, int> failures;
    std::shared_ptr<Notifier> notifier;
    JoiningThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE (PluginScanner)
};

} // namespace ostrel
