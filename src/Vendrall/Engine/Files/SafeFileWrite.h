#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace ostrel::Vendrall
{

/**
    The one door through which the program writes every file that the user or the library relies on, so
    that a crash, a kill, a power loss or a full disk at any moment leaves either the old file or the new one
    whole, never a part of either: the content goes into a hidden file beside the target (same folder, so
    the rename cannot cross file systems), the file is put on the disk, renamed over the target, and the
    folder that now names it is put on the disk too.

    For content that arrives over time (a rendering): open one, write to getStream() or hand a stream from
    createForwardingStream() to an owner that deletes it, then commit(). Destroyed without a commit, the
    file beside the target goes and the target stays as it was. Any thread; one writer per target.
*/
class SafeFileWriter
{
public:
    explicit SafeFileWriter (const juce::File& target);
    ~SafeFileWriter();

    /** Where the new content goes; nullptr when the file beside the target could not be opened. */
    juce::OutputStream* getStream() noexcept { return stream.get(); }
    /** Why getStream() gives nothing: the system's words; ok while open. */
    const juce::Result& getOpenResult() const noexcept { return openResult; }

    /** A stream that writes through to getStream(), for an owner that deletes what it is handed (an audio
        format writer); this writer keeps the file and checks it at the commit. nullptr when not open. */
    std::unique_ptr<juce::OutputStream> createForwardingStream();

    /**
        Puts the new content in the target's place: true when the target holds it, whole and on the disk.
        A short write (a full disk) or a stream failure gives false and leaves the target as it was. The
        moment, when given, is where a test may hold the write (holdIfTestAsks): with the new content
        complete beside the target, before the rename.
    */
    bool commit (const char* testMoment = nullptr);

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> replacement;
    std::unique_ptr<juce::FileOutputStream> stream;
    juce::Result openResult = juce::Result::ok();
    /** The furthest a forwarding stream wrote: its owner may go back to fill in a header. */
    juce::int64 highestEnd = 0;

    JUCE_DECLARE_NON_COPYABLE (SafeFileWriter)
};

/**
    Writes a file through the door (SafeFileWriter) with what the writer puts in the stream. The writer
    returns false to give up; the target is then left as it was. True when the target holds the new
    content. Any thread. The moment, when given, is where a test may hold the write (holdIfTestAsks).
*/
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      const char* testMoment = nullptr);

/** Copies a file through the door: the target keeps its old content unless the whole copy arrived. */
bool copyFileSafely (const juce::File& source, const juce::File& target, const char* testMoment = nullptr);

/** Puts a folder's list of names on the disk: after a file or folder was created, renamed or removed in
    it. False when the system refused or the disk reported an error; a file system that keeps no separate
    list to put on the disk (some network disks) counts as done. */
bool syncFolder (const juce::File& folder);

/**
    Creates the folder and the folders above it that are missing, each one's name put on the disk in the
    folder that holds it, so that what is written into it later cannot outlive its folder after a power
    loss. False when a folder could not be made or its name not put on the disk.
*/
bool createFolderOnDisk (const juce::File& folder);

/**
    Whether a file is what a write through the door (or one of the program's writers before there was a
    door) leaves beside its target when it is cut off by a kill: a hidden ".<name>_temp<hex digits>" with
    the target's extension. Such a file is never the user's or the library's content.
*/
bool isLeftoverOfAWrite (const juce::File& file);

/**
    Whether a file is what a cut-off write left beside a target of this name: the target "<name>.<ext>"
    leaves ".<name>_temp<hex digits>.<ext>". The target's name may hold wildcards ("audio.*", "*.mid")
    for a folder whose every such file is the program's own.
*/
bool isLeftoverOfAWriteTo (const juce::File& file, const juce::String& targetNamePattern);

/**
    Removes from a folder (not its sub-folders) what cut-off writes of the named targets left there, and
    nothing else: a name another program gives its own files in the same way stays. Returns how many
    went. Only where no write of those targets is under way.
*/
int removeLeftoversOfWrites (const juce::File& folder, const juce::StringArray& targetNamePatterns);

/** The same for one target, its name taken as it is (an export into the user's folder): what an earlier
    write of that very file left. */
int removeLeftoversOfWriteTo (const juce::File& target);

/**
    For tests: while one lives, putting a folder on the disk fails, as on a disk that reports an error
    (syncFolder returns false), in every thread. Writes through the door then fail after their rename.
*/
class FolderSyncFailure
{
public:
    FolderSyncFailure();
    ~FolderSyncFailure();

    JUCE_DECLARE_NON_COPYABLE (FolderSyncFailure)
};

/**
    For tests: while one lives, every target that the door has written whole (file synced, renamed, its
    folder synced) is recorded, so that a test of any writer sees that its file came through the door.
*/
class SafeWriteRecord
{
public:
    SafeWriteRecord();
    ~SafeWriteRecord();

    /** Whether the door has put this target on the disk, its folder included, since the record began. */
    bool wasWrittenSafely (const juce::File& target) const;
    /** Every target so recorded, in order. */
    juce::Array<juce::File> getTargets() const;

    /** Called by the door. */
    static void noteWritten (const juce::File& target);

private:
    mutable std::mutex lock;
    juce::Array<juce::File> targets;

    JUCE_DECLARE_NON_COPYABLE (SafeWriteRecord)
};

/**
    A moment of storing a song at which a test of the built program stops the program, to kill it exactly
    there: when the environment variable "VENDRALL_TEST_HOLD_AT" names the moment, the thread that reaches
    it logs "Held at " and the moment, and waits until the process is killed. Only tests set the variable;
    without it this does nothing.
*/
void holdIfTestAsks (const char* moment);

} // namespace ostrel::Vendrall
