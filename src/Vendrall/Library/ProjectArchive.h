#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::ProjectArchive
{

/** The entries of a project archive ("*.Vendrall"), stored without folders. */
inline constexpr const char* projectEntryName = "project.ovt";
inline constexpr const char* checksumEntryName = "checksum.txt";

/** The most an entry of each kind may hold when extracted: an archive whose entries announce more is
    refused before anything is written. An audio copy is the song as the user gave it (the longest
    recording of uncompressed audio fits), a project is text and analysis of one song. */
inline constexpr juce::int64 maximumProjectBytes = juce::int64 (256) << 20;
inline constexpr juce::int64 maximumChecksumEntryBytes = 4096;
inline constexpr juce::int64 maximumAudioBytes = juce::int64 (4) << 30;
/** What an extraction leaves free on the folder's volume at least: an import never fills the disk. */
inline constexpr juce::int64 freeSpaceReserveBytes = juce::int64 (256) << 20;

/** Whether the name is one the archive may hold: the project, the checksum, or "audio" with no
    extension or an extension of one to eight letters and digits (letter case ignored, as the library
    finds its audio copies). Names with a folder part, a drive or a dot folder are never among them. */
bool isArchiveEntryName (const juce::String& name);

/**
    Writes the archive: the project file under its own name, the checksum as UTF-8 text followed by one
    zero byte, and the audio copy under its own name unless the file is empty (juce::File()); every entry
    deflated at level 9. The archive is written beside the target and renamed over it only when complete,
    so a failure leaves an earlier target as it was and no partial file. False when a file cannot be read
    or the archive cannot be written.
*/
bool write (const juce::File& projectFile, const juce::String& checksum, const juce::File& audioCopy,
            const juce::File& target);

/**
    Extracts the archive's entries that isArchiveEntryName accepts into the folder, replacing files of
    the same name; every other entry is skipped. An exported project holds the project, the checksum and
    at most one audio copy: an archive with two entries of one kind (names compared without regard to
    letter case) is refused, as is one whose entries announce more than their kind's maximum or more than
    the folder's volume has free (less freeSpaceReserveBytes). An entry that turns out longer or shorter
    than it announced, or cannot be read or written, ends the extraction.

    A failure's message says why; after it the folder holds none of the files this call wrote.
*/
juce::Result extract (const juce::File& archive, const juce::File& folder);

/** The checksum file's text up to its zero byte, of at most 64 bytes (a checksum is 32 digits). */
juce::String readChecksum (const juce::File& checksumFile);

} // namespace ostrel::Vendrall::ProjectArchive
