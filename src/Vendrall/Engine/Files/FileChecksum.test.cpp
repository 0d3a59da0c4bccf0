/*
 * Compares computeFileChecksum with the output of the md5sum program, run as a child process, and
 * checks where it must answer with an empty string. The fixture gives each test its own temporary
 * folder and deletes it afterwards.
 */
#include <Vendrall/Engine/Files/FileChecksum.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <unistd.h>

namespace
{
using ostrel::Vendrall::computeFileChecksum;

/** The digest GNU md5sum prints for the file. */
juce::String md5sumOf (const juce::File& file)
{
    juce::ChildProcess md5sum;
    // A separate argument for the path, so spaces in it need no quoting.
    juce::StringArray command;
    command.add ("md5sum");
    command.add (file.getFullPathName());
    if (!md5sum.start (command))
        return "md5sum did not start";
    // md5sum prints the digest, spaces and the path; the first space ends the digest.
    return md5sum.readAllProcessOutput().upToFirstOccurrenceOf (" ", false, false);
}

class FileChecksum : public ::testing::Test
{
protected:
    FileChecksum() { folder.createDirectory(); }
    ~FileChecksum() override { folder.deleteRecursively(); }

    // Only a free path so far: the constructor body makes the folder after this member is set.
    juce::File folder = juce::File::createTempFile ("checksum");
};

TEST_F (FileChecksum, EqualsMd5sumAndFollowsTheContentNotThePlace)
{
    std::mt19937 random (7);
    for (const int size : {1, 4096, 300001})
    {
        juce::MemoryBlock content (static_cast<size_t> (size));
        for (size_t i = 0; i < content.getSize(); ++i)
            content[i] = static_cast<char> (random());
        const auto file = folder.getChildFile ("one/song" + juce::String (size) + ".mp3");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (content.getData(), content.getSize());

        const auto checksum = computeFileChecksum (file);
        EXPECT_EQ (checksum, md5sumOf (file)) << size;

        const auto copy = folder.getChildFile ("two/song.mp3");
        copy.getParentDirectory().createDirectory();
        file.copyFileTo (copy);
        EXPECT_EQ (computeFileChecksum (copy), checksum);

        // One flipped bit in the middle, at the same length; for size 1 that is byte 0.
        content[content.getSize() / 2] = static_cast<char> (content[content.getSize() / 2] ^ 1);
        copy.replaceWithData (content.getData(), content.getSize());
        EXPECT_NE (computeFileChecksum (copy), checksum);
    }
}

TEST_F (FileChecksum, MissingAndUnreadableFilesHaveNone)
{
    EXPECT_EQ (computeFileChecksum (folder.getChildFile ("missing.wav")), "");
    EXPECT_EQ (computeFileChecksum (folder), ""); // a folder is no song file

    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    const auto locked = folder.getChildFile ("locked.wav");
    locked.replaceWithText ("audio");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    // existsAsFile still holds for a file without permissions, so the empty string has to come
    // from the factory's hash.
    EXPECT_EQ (computeFileChecksum (locked), "");
}
} // namespace
