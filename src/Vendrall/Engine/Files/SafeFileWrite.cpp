#include "SafeFileWrite.h"

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr int writeBufferSize = 16 * 1024;

/** Asks the system to put the file's (or folder's) content on the disk before it returns: a rename that
    the disk holds before the data it names would leave an empty file after a power loss. */
bool syncToDisk (const juce::File& file, bool isFolder)
{
    const int descriptor =
        ::open (file.getFullPathName().toRawUTF8(), isFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync (descriptor) == 0;
    ::close (descriptor);
    return synced;
}
} // namespace

bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      const char* testMoment)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile replacement (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 size = 0;
    {
        juce::FileOutputStream stream (replacement.getFile(), writeBufferSize);
        if (!stream.openedOk() || !write (stream))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
        size = stream.getPosition();
    }
    // A short write (a full disk) shows in the file's size, not in the stream's status.
    if (replacement.getFile().getSize() != size || !syncToDisk (replacement.getFile(), false))
        return false;

    if (testMoment != nullptr)
        holdIfTestAsks (testMoment);
    if (!replacement.overwriteTargetFileWithTemporary())
        return false;
    syncToDisk (target.getParentDirectory(), true);
    return true;
}

bool copyFileSafely (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream input (source);
    if (!input.openedOk())
        return false;
    const auto length = input.getTotalLength();
    return writeFileSafely (target, [&input, length] (juce::OutputStream& output)
                            { return output.writeFromInputStream (input, -1) == length; });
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
