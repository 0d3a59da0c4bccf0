// A project archive as outside bytes, through the extraction the import runs: whatever the archive's
// directory says, the extraction writes only the entries of an exported project, within its limits,
// and after a refusal leaves nothing in its folder.

#include <Vendrall/Library/ProjectArchive.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

namespace ProjectArchive = ostrel::Vendrall::ProjectArchive;

namespace
{
juce::int64 folderBytes (const juce::File& folder, int& numFiles)
{
    juce::int64 total = 0;
    numFiles = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
    {
        total += file.getSize();
        ++numFiles;
    }
    return total;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // In the folder the run starts in, which run-briefly removes afterwards.
    static const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (
        "project-archive-fuzz-" + juce::String (juce::Time::currentTimeMillis()));
    const auto archive = folder.getChildFile ("archive.Vendrall");
    const auto into = folder.getChildFile ("ImportedProject");
    into.deleteRecursively();
    if (into.createDirectory().failed() || !archive.replaceWithData (data, size))
        return 0;

    const auto extracted = ProjectArchive::extract (archive, into);
    int numFiles = 0;
    const auto written = folderBytes (into, numFiles);
    if (extracted.failed() && numFiles != 0)
        std::abort(); // a refused archive left files behind
    if (numFiles > 3 || written > ProjectArchive::maximumProjectBytes +
                                      ProjectArchive::maximumChecksumEntryBytes +
                                      ProjectArchive::maximumAudioBytes)
        std::abort(); // more than an exported project holds
    for (const auto& file : into.findChildFiles (juce::File::findFilesAndDirectories, true))
        if (file.getParentDirectory() != into || !ProjectArchive::isArchiveEntryName (file.getFileName()))
            std::abort(); // an entry an exported project does not hold

    const auto checksum = into.getChildFile (ProjectArchive::checksumEntryName);
    if (checksum.existsAsFile() &&
        !juce::CharPointer_UTF8::isValidString (ProjectArchive::readChecksum (checksum).toRawUTF8(), 1 << 20))
        std::abort();

    into.deleteRecursively();
    archive.deleteFile();
    return 0;
}
