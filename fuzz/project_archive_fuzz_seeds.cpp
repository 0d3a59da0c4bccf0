// Writes the seed corpus of project_archive_fuzz into the folder given: archives as the export writes
// them, and hostile ones (many directory records over one deflated entry, sizes that lie, names that
// reach out of the folder).
// usage: project_archive_fuzz_seeds <folder>

#include <Vendrall/Library/ProjectArchive.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

namespace ProjectArchive = ostrel::Vendrall::ProjectArchive;

namespace
{
// Builds a ZIP in memory from name and content pairs. Names go in as they stand, so an entry may
// be called ../escaped.txt. Builder writes no archive comment, so the end record is exactly the
// last 22 bytes, which withRecords relies on.
juce::MemoryBlock archiveOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;
    // The fixed date keeps the seeds from changing with the time of the run; month 0 is January.
    // The builder takes ownership of the stream.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, juce::Time (2024, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** The archive with its single directory record repeated under each name; a size of -1 keeps the
    announced size. */
juce::MemoryBlock withRecords (const juce::MemoryBlock& single, const juce::StringArray& names,
                               juce::int64 size)
{
    const auto* bytes = static_cast<const juce::uint8*> (single.getData());
    // Start of the end record, valid only while the archive has no trailing comment. The
    // directory's offset is read from byte 16 of that record.
    const auto* end = bytes + single.getSize() - 22;
    const auto directoryOffset = juce::ByteOrder::littleEndianInt (end + 16);
    const auto* record = bytes + directoryOffset;
    const auto nameLength = juce::ByteOrder::littleEndianShort (record + 28);
    // Length of the extra field and comment, which follow the name in a directory record.
    const auto rest = (size_t)juce::ByteOrder::littleEndianShort (record + 30) +
                      juce::ByteOrder::littleEndianShort (record + 32);

    juce::MemoryOutputStream out;
    // Everything before the directory is copied once, so the single local entry and its deflated
    // data stay as they were and each new record points at them.
    out.write (bytes, directoryOffset);
    for (const auto& name : names)
    {
        // The fixed part of a directory record is 46 bytes and carries the name's length at 28,
        // low byte first; it must match the name written after it or the following records are
        // misread.
        juce::MemoryBlock header (record, 46);
        auto* fields = static_cast<juce::uint8*> (header.getData());
        const auto nameBytes = (juce::uint16)name.getNumBytesAsUTF8();
        fields[28] = (juce::uint8) (nameBytes & 0xff);
        fields[29] = (juce::uint8) (nameBytes >> 8);
        // Only the uncompressed size in the directory is replaced, low byte first: 20 becomes 20,
        // 0, 0, 0. The compressed size and the local header keep their true values.
        if (size >= 0)
            for (int i = 0; i < 4; ++i)
                fields[24 + i] = (juce::uint8) ((juce::uint64)size >> (8 * i));
        out.write (header.getData(), header.getSize());
        out.write (name.toRawUTF8(), nameBytes);
        out.write (record + 46 + nameLength, rest);
    }
    // Three records named project.ovt, checksum.txt and audio.wav take 3 * 46 + 11 + 12 + 9 = 170
    // bytes, plus rest for each.
    const auto directoryBytes = (int)(out.getPosition() - directoryOffset);
    // The first 8 bytes, signature and disk numbers, are kept; the two entry counts, directory
    // size and offset are written anew, and a zero comment length completes the 22 bytes.
    out.write (end, 8);
    out.writeShort ((short)names.size());
    out.writeShort ((short)names.size());
    out.writeInt (directoryBytes);
    out.writeInt ((int)directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock text (const char* t)
{
    return juce::MemoryBlock (t, std::strlen (t));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: project_archive_fuzz_seeds <folder>\n";
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    // 33 bytes: the 32 digits and the literal's closing null, unlike text(), which leaves the null
    // out.
    const auto checksum = juce::MemoryBlock ("0123456789abcdef0123456789abcdef", 33);
    const auto exported = archiveOf ({{ProjectArchive::projectEntryName, text ("<PROJECT version=\"1\"/>")},
                                      {ProjectArchive::checksumEntryName, checksum},
                                      {"audio.wav", text ("RIFF....WAVEfmt ")}});
    // A megabyte of silence deflates to about a kilobyte.
    const auto silence = archiveOf ({{"audio.wav", juce::MemoryBlock (1024 * 1024, true)}});
    // Eighteen distinct names, audio.w0 to audio.w17, over one entry: honouring every record would
    // inflate 18 MiB from about a kilobyte.
    juce::StringArray audioNames;
    for (int i = 0; i < 18; ++i)
        audioNames.add ("audio.w" + juce::String (i));

    // The first of each pair becomes the seed's file name. In sizes_that_lie the directory
    // announces 20 bytes for data that inflates to 1048576, and the last checksum ends in the
    // middle of a three-byte UTF-8 character.
    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        {"exported", exported},
        {"without_audio", archiveOf ({{ProjectArchive::projectEntryName, text ("<PROJECT/>")},
                                      {ProjectArchive::checksumEntryName, checksum}})},
        {"records_over_one_entry", withRecords (silence, audioNames, -1)},
        {"each_kind_over_one_entry", withRecords (silence, {"project.ovt", "checksum.txt", "audio.wav"}, -1)},
        {"sizes_that_lie", withRecords (silence, {"project.ovt", "checksum.txt", "audio.wav"}, 20)},
        {"hostile_names", archiveOf ({{"../escaped.txt", text ("x")},
                                      {"audio/../../escaped.wav", text ("x")},
                                      {"audio.x.wav", text ("x")},
                                      {ProjectArchive::projectEntryName, text ("p")},
                                      {ProjectArchive::checksumEntryName, text ("c\xe2\x82")}})},
    };
    for (const auto& [name, bytes] : seeds)
        folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
    std::cout << "wrote " << std::size (seeds) << " seeds\n";
    return 0;
}
