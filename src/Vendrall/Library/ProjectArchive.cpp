#include "ProjectArchive.h"

namespace ostrel::Vendrall::ProjectArchive
{

namespace
{
constexpr int compressionLevel = 9;
constexpr int writeBufferSize = 16 * 1024;
constexpr int maximumChecksumBytes = 64;
} // namespace

bool isArchiveEntryName (const juce::String& name)
{
    // Only flat names: nothing may reach outside the folder an archive is extracted into.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:") || name.containsChar (0))
        return false;

    return name == projectEntryName || name == checksumEntryName || name.equalsIgnoreCase ("audio") ||
           name.startsWithIgnoreCase ("audio.");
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

    juce::TemporaryFile replacement (target, juce::TemporaryFile::useHiddenFile);
    juce::int64 size = 0;
    {
        juce::FileOutputStream stream (replacement.getFile(), writeBufferSize);
        if (!stream.openedOk() || !builder.writeToStream (stream, nullptr))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
        size = stream.getPosition();
    }
    // A short write (a full disk) shows in the file's size, not in the stream's status.
    return size > 0 && replacement.getFile().getSize() == size &&
           replacement.overwriteTargetFileWithTemporary();
}

bool extract (const juce::File& archive, const juce::File& folder)
{
    juce::FileInputStream input (archive);
    if (!input.openedOk())
        return false;

    juce::ZipFile zip (input);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || !isArchiveEntryName (entry->filename))
            continue;

        const auto target = folder.getChildFile (entry->filename);
        std::unique_ptr<juce::InputStream> source (zip.createStreamForEntry (i));
        if (source == nullptr || !target.deleteFile())
            return false;

        juce::FileOutputStream output (target);
        if (!output.openedOk())
            return false;
        output.writeFromInputStream (*source, -1);
        output.flush();
        if (output.getStatus().failed() || !source->isExhausted())
            return false;
    }
    return true;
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

    size_t length = 0;
    while (length < static_cast<size_t> (read) && bytes[length] != 0)
        ++length;
    return juce::String::fromUTF8 (bytes, static_cast<int> (length));
}

} // namespace ostrel::Vendrall::ProjectArchive
