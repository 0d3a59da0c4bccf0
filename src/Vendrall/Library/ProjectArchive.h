#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::ProjectArchive
{

/** The entries of a project archive ("*.Vendrall"), stored without folders. */
inline constexpr const char* projectEntryName = "project.ovt";
inline constexpr const char* checksumEntryName = "checksum.txt";

/** Whether the name is one the archive may hold: the project, the checksum, or "audio" with any extension
    or none (letter case ignored, as the library finds its audio copies). Names with a folder part, a
    drive or a dot folder are never among them. */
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
    Extracts the archive's entries that isArchiveEntryName accepts, in archive order, into the folder,
    replacing files of the same name; every other entry is skipped. Stops at the first accepted entry
    that cannot be extracted. False when the archive cannot be opened or an entry failed.
*/
bool extract (const juce::File& archive, const juce::File& folder);

/** The checksum file's text up to its zero byte, of at most 64 bytes (a checksum is 32 digits). */
juce::String readChecksum (const juce::File& checksumFile);

} // namespace ostrel::Vendrall::ProjectArchive
