#include "SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr int writeBufferSize = 16 * 1024;

/** While above 0, folders are not put on the disk (FolderSyncFailure). */
std::atomic<int> failingFolderSyncs{0};

/** Asks the system to put the file's (or folder's) content on the disk before it returns: a rename that
    the disk holds before the data it names would leave an empty file after a power loss. */
bool syncToDisk (const juce::File& file, bool isFolder)
{
    if (isFolder && failingFolderSyncs.load() > 0)
        return false;
    const int descriptor =
        ::open (file.getFullPathName().toRawUTF8(), isFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync (descriptor) == 0;
    // A file system that has no list of names of its own to put on the disk (some network disks) says
    // so; any other refusal (an error of the disk) is a failed write.
    const bool nothingToSync = !synced && isFolder && (errno == EINVAL || errno == ENOTSUP);
    ::close (descriptor);
    return synced || nothingToSync;
}

/** Writes through to a stream that someone else keeps; the highest end written is told back, since an
    owner that goes back to fill in a header leaves the position short of the end. */
class ForwardingStream final : public juce::OutputStream
{
public:
    ForwardingStream (juce::OutputStream& to, juce::int64& highestEnd) : to (to), highestEnd (highestEnd) {}

    void flush() override { to.flush(); }
    bool setPosition (juce::int64 position) override { return to.setPosition (position); }
    juce::int64 getPosition() override { return to.getPosition(); }
    bool write (const void* data, size_t bytes) override
    {
        const bool written = to.write (data, bytes);
        highestEnd = std::max (highestEnd, to.getPosition());
        return written;
    }

private:
    juce::OutputStream& to;
    juce::int64& highestEnd;
};

std::mutex recordLock;
SafeWriteRecord* currentRecord = nullptr;

/** The hex digits a leftover's name carries after "_temp": those of a 32-bit number. */
constexpr int maxLeftoverDigits = 8;
} // namespace

SafeFileWriter::SafeFileWriter (const juce::File& targetToWrite) : target (targetToWrite)
{
    if (target == juce::File() || target.isDirectory())
    {
        openResult = juce::Result::fail ("A folder is never replaced by a file");
        return;
    }
    replacement = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    stream = std::make_unique<juce::FileOutputStream> (replacement->getFile(), writeBufferSize);
    if (!stream->openedOk())
    {
        openResult = stream->getStatus();
        stream.reset();
    }
}

// The temporary file deletes what is left beside the target when no commit renamed it.
SafeFileWriter::~SafeFileWriter() = default;

std::unique_ptr<juce::OutputStream> SafeFileWriter::createForwardingStream()
{
    if (stream == nullptr)
        return {};
    return std::make_unique<ForwardingStream> (*stream, highestEnd);
}

bool SafeFileWriter::commit (const char* testMoment)
{
    if (stream == nullptr)
        return false;
    stream->flush();
    const bool failed = stream->getStatus().failed();
    const auto size = std::max (highestEnd, stream->getPosition());
    stream.reset();

    // A short write (a full disk) shows in the file's size, not in the stream's status.
    const auto written = replacement->getFile();
    if (failed || written.getSize() != size || !syncToDisk (written, false))
        return false;

    if (testMoment != nullptr)
        holdIfTestAsks (testMoment);
    if (std::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    // Only the folder on the disk makes the new name survive a power loss: without it the write has not
    // reached the disk, whatever the file holds now.
    if (!syncFolder (target.getParentDirectory()))
        return false;
    SafeWriteRecord::noteWritten (target);
    return true;
}

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      const char* testMoment)
{
    SafeFileWriter writer (target);
    auto* stream = writer.getStream();
    return stream != nullptr && write (*stream) && writer.commit (testMoment);
}

bool copyFileSafely (const juce::File& source, const juce::File& target, const char* testMoment)
{
    juce::FileInputStream input (source);
    if (!input.openedOk())
        return false;
    const auto length = input.getTotalLength();
    return writeFileSafely (
        target,
        [&input, length] (juce::OutputStream& output)
        { return output.writeFromInputStream (input, -1) == length; },
        testMoment);
}

bool syncFolder (const juce::File& folder)
{
    return syncToDisk (folder, true);
}

bool createFolderOnDisk (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    const auto parent = folder.getParentDirectory();
    if (parent == folder || !createFolderOnDisk (parent))
        return false;
    return folder.createDirectory().wasOk() && syncFolder (parent);
}

namespace
{
/** The name of the target a leftover was written for ("<name>.<ext>" of ".<name>_temp<hex>.<ext>"); empty
    when the file is no leftover of a write. */
juce::String findTargetOfLeftover (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto marker = name.lastIndexOf ("_temp");
    // A hidden name, something before the marker, the hex digits, then the target's extension or nothing.
    if (!name.startsWithChar ('.') || marker <= 1)
        return {};
    const auto tail = name.substring (marker + juce::String ("_temp").length());
    const auto digits = tail.upToFirstOccurrenceOf (".", false, false);
    const auto extension = tail.fromFirstOccurrenceOf (".", true, false);
    if (digits.isEmpty() || digits.length() > maxLeftoverDigits ||
        !digits.containsOnly ("0123456789abcdef") || extension.substring (1).containsChar ('.'))
        return {};
    return name.substring (1, marker) + extension;
}

int removeLeftovers (const juce::File& folder, const std::function<bool (const juce::String&)>& isOwnTarget)
{
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        if (file.isSymbolicLink())
            continue;
        const auto target = findTargetOfLeftover (file);
        if (target.isNotEmpty() && isOwnTarget (target) && file.deleteFile())
            ++removed;
    }
    if (removed > 0)
        syncFolder (folder);
    return removed;
}
} // namespace

bool isLeftoverOfAWrite (const juce::File& file)
{
    return findTargetOfLeftover (file).isNotEmpty();
}

bool isLeftoverOfAWriteTo (const juce::File& file, const juce::String& targetNamePattern)
{
    const auto target = findTargetOfLeftover (file);
    return target.isNotEmpty() && target.matchesWildcard (targetNamePattern, false);
}

int removeLeftoversOfWrites (const juce::File& folder, const juce::StringArray& targetNamePatterns)
{
    return removeLeftovers (folder,
                            [&targetNamePatterns] (const juce::String& target)
                            {
                                for (const auto& pattern : targetNamePatterns)
                                    if (target.matchesWildcard (pattern, false))
                                        return true;
                                return false;
                            });
}

int removeLeftoversOfWriteTo (const juce::File& target)
{
    // The user's own name, wildcard characters and all, compared as it is.
    const auto name = target.getFileName();
    return removeLeftovers (target.getParentDirectory(),
                            [&name] (const juce::String& leftoverTarget) { return leftoverTarget == name; });
}

FolderSyncFailure::FolderSyncFailure()
{
    ++failingFolderSyncs;
}

FolderSyncFailure::~FolderSyncFailure()
{
    --failingFolderSyncs;
}

SafeWriteRecord::SafeWriteRecord()
{
    const std::lock_guard<std::mutex> guard (recordLock);
    currentRecord = this;
}

SafeWriteRecord::~SafeWriteRecord()
{
    const std::lock_guard<std::mutex> guard (recordLock);
    if (currentRecord == this)
        currentRecord = nullptr;
}

bool SafeWriteRecord::wasWrittenSafely (const juce::File& target) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return targets.contains (target);
}

juce::Array<juce::File> SafeWriteRecord::getTargets() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return targets;
}

void SafeWriteRecord::noteWritten (const juce::File& target)
{
    const std::lock_guard<std::mutex> guard (recordLock);
    if (currentRecord == nullptr)
        return;
    const std::lock_guard<std::mutex> inner (currentRecord->lock);
    currentRecord->targets.add (target);
}

void holdIfTestAsks (const char* moment)
{
    static const juce::String asked = juce::SystemStats::getEnvironmentVariable ("VENDRALL_TEST_HOLD_AT", {});
    if (asked.isEmpty() || asked != moment)
        return;

    juce::Logger::writeToLog (juce::String ("Held at ") + moment);
    // The test kills the process now; nothing may go on past this moment.
    constexpr int pauseMilliseconds = 1000;
    for (;;)
        juce::Thread::sleep (pauseMilliseconds);
}

} // namespace ostrel::Vendrall
