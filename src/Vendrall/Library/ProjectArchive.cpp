#include "ProjectArchive.h"

#include <Vendrall/Engine/Files/SafeFileWrite.h>
#include <Vendrall/Model/Utf8Text.h>
#include <model/ReadingDoor.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::ProjectArchive
{

namespace
{
constexpr int compressionLevel = 9;
constexpr int maximumChecksumBytes = 64;
} // namespace

namespace
{
enum class EntryKind
{
    project,
    checksum,
    audio,
    none
};

EntryKind getEntryKind (const juce::String& name)
{
    // Only flat names: nothing may reach outside the folder an archive is extracted into.
    if (name.isEmpty() || name.containsAnyOf ("/\\:") || name.containsChar (0))
        return EntryKind::none;
    if (name == projectEntryName)
        return EntryKind::project;
    if (name == checksumEntryName)
        return EntryKind::checksum;

    constexpr int maximumExtensionLength = 8;
    const auto extension = name.fromFirstOccurrenceOf (".", false, false);
    if (name.equalsIgnoreCase ("audio") ||
        (name.startsWithIgnoreCase ("audio.") && extension.isNotEmpty() &&
         extension.length() <= maximumExtensionLength &&
         extension.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")))
        return EntryKind::audio;
    return EntryKind::none;
}

juce::int64 getMaximumBytes (EntryKind kind)
{
    switch (kind)
    {
    case EntryKind::project:
        return maximumProjectBytes;
    case EntryKind::checksum:
        return maximumChecksumEntryBytes;
    case EntryKind::audio:
        return maximumAudioBytes;
    case EntryKind::none:
        break;
    }
    return 0;
}

juce::String describeBytes (juce::int64 bytes)
{
    return juce::File::descriptionOfSizeInBytes (bytes);
}

/** Copies exactly the announced number of bytes; fails when the source has more or fewer. The import
    folder is the program's own, but the copy still goes through the one door: what a kill cuts off is a
    hidden leftover there, never a short file under the entry's name. */
juce::Result copyEntry (juce::InputStream& source, juce::int64 announced, const juce::File& target)
{
    SafeFileWriter writer (target);
    if (writer.getStream() == nullptr)
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " +
                                   writer.getOpenResult().getErrorMessage());
    auto& output = *writer.getStream();

    constexpr int chunkBytes = 64 * 1024;
    juce::HeapBlock<char> buffer (chunkBytes);
    juce::int64 copied = 0;
    // One byte more than announced is asked for, to see an entry that would go on.
    while (copied <= announced)
    {
        const auto wanted = static_cast<int> (std::min<juce::int64> (chunkBytes, announced + 1 - copied));
        const auto read = source.read (buffer, wanted);
        if (read <= 0)
            break;
        copied += read;
        if (copied > announced)
            return juce::Result::fail (target.getFileName() + " holds more than the archive announces");
        if (!output.write (buffer, static_cast<size_t> (read)))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
    }
    if (copied != announced)
        return juce::Result::fail (target.getFileName() + " is damaged");
    if (!writer.commit())
        return juce::Result::fail ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}
} // namespace

bool isArchiveEntryName (const juce::String& name)
{
    return getEntryKind (name) != EntryKind::none;
}

bool write (const juce::File& projectFile, const juce::String& checksum, const juce::File& audioCopy,
            const juce::File& target)
{
    const bool withAudio = audioCopy != juce::File();
    if (!projectFile.existsAsFile() || (withAudio && !audioCopy.existsAsFile()))
        return false;

    juce::ZipFile::Builder builder;
    builder.addFile (projectFile, compressionLevel, projectFile.getFileName());
    juce::MemoryBlock checksumBytes (checksum.toRawUTF8(), checksum.getNumBytesAsUTF8());
    checksumBytes.append ("", 1);
    builder.addEntry (new juce::MemoryInputStream (checksumBytes, true), compressionLevel, checksumEntryName,
                      juce::Time::getCurrentTime());
    if (withAudio)
        builder.addFile (audioCopy, compressionLevel, audioCopy.getFileName());

    // What an earlier export of this same file cut off by a kill left in the user's folder goes first.
    removeLeftoversOfWriteTo (target);
    return writeFileSafely (target, [&builder] (juce::OutputStream& stream)
                            { return builder.writeToStream (stream, nullptr) && stream.getPosition() > 0; });
}

juce::Result extract (const juce::File& archive, const juce::File& folder)
{
    juce::FileInputStream input (archive);
    if (!input.openedOk())
        return juce::Result::fail ("cannot be read: " + input.getStatus().getErrorMessage());

    // What is written is decided from the directory first: its records may all point at one entry
    // that expands to far more than the archive's own size.
    struct Accepted
    {
        int index;
        juce::String name;
        juce::int64 bytes;
    };
    std::vector<Accepted> accepted;
    juce::int64 total = 0;
    if (!ReadingDoor::zipEntryNamesAreText (input) || !input.setPosition (0))
        return juce::Result::fail ("its entry names are not UTF-8 text");
    juce::ZipFile zip (input);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto kind = entry != nullptr ? getEntryKind (entry->filename) : EntryKind::none;
        if (kind == EntryKind::none)
            continue;

        for (const auto& earlier : accepted)
            if (getEntryKind (earlier.name) == kind)
                return juce::Result::fail ("holds more than one entry like " + entry->filename +
                                           ", which an exported project does not");
        if (entry->uncompressedSize < 0 || entry->uncompressedSize > getMaximumBytes (kind))
            return juce::Result::fail ("its entry " + entry->filename + " would be larger than " +
                                       describeBytes (getMaximumBytes (kind)));
        accepted.push_back ({i, entry->filename, entry->uncompressedSize});
        total += entry->uncompressedSize;
    }

    if (total + freeSpaceReserveBytes > folder.getBytesFreeOnVolume())
        return juce::Result::fail ("it would take " + describeBytes (total) +
                                   ", more than the free space in " + folder.getFullPathName());

    std::vector<juce::File> written;
    const auto fail = [&written] (const juce::String& why)
    {
        for (const auto& file : written)
            file.deleteFile();
        return juce::Result::fail (why);
    };
    for (const auto& entry : accepted)
    {
        const auto target = folder.getChildFile (entry.name);
        if (!target.deleteFile())
            return fail ("cannot replace " + target.getFullPathName());
        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (entry.index));
        if (source == nullptr)
            return fail ("its entry " + entry.name + " cannot be read");

        written.push_back (target);
        if (const auto copied = copyEntry (*source, entry.bytes, target); copied.failed())
            return fail (copied.getErrorMessage());
    }
    return juce::Result::ok();
}

juce::String readChecksum (const juce::File& checksumFile)
{
    juce::FileInputStream stream (checksumFile);
    if (!stream.openedOk())
        return {};

    char bytes[maximumChecksumBytes] = {};
    const auto read = stream.read (bytes, maximumChecksumBytes);
    if (read <= 0)
        return {};

    // The text ends at its zero byte; whatever the archive holds, the text is valid UTF-8.
    return textFromUtf8 (bytes, static_cast<size_t> (read));
}

} // namespace ostrel::Vendrall::ProjectArchive
