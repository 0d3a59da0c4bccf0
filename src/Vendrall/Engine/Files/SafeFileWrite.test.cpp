#include <Vendrall/Engine/Files/SafeFileWrite.h>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ostrel::Vendrall::copyFileSafely;
using ostrel::Vendrall::createFolderOnDisk;
using ostrel::Vendrall::FolderSyncFailure;
using ostrel::Vendrall::isLeftoverOfAWrite;
using ostrel::Vendrall::isLeftoverOfAWriteTo;
using ostrel::Vendrall::removeLeftoversOfWrites;
using ostrel::Vendrall::removeLeftoversOfWriteTo;
using ostrel::Vendrall::SafeFileWriter;
using ostrel::Vendrall::SafeWriteRecord;
using ostrel::Vendrall::syncFolder;
using ostrel::Vendrall::writeFileSafely;

class SafeFileWrite : public ::testing::Test
{
protected:
    SafeFileWrite() { folder.createDirectory(); }
    ~SafeFileWrite() override { folder.deleteRecursively(); }

    /** Every name in the folder, hidden ones included: a write must leave nothing of its own behind. */
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    static std::function<bool (juce::OutputStream&)> writing (const juce::String& text)
    {
        return [text] (juce::OutputStream& out) { return out.writeText (text, false, false, nullptr); };
    }

    juce::File folder = juce::File::createTempFile ("safewrite");
    juce::File target = folder.getChildFile ("project.ovt");
};

TEST_F (SafeFileWrite, ReplacesTheTargetOnlyWithACompleteNewContent)
{
    ASSERT_TRUE (writeFileSafely (target, writing ("first")));
    EXPECT_EQ (target.loadFileAsString(), "first");
    ASSERT_TRUE (writeFileSafely (target, writing ("second, longer")));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");

    // A writer that gives up half-way leaves the old content, and no half file beside it.
    EXPECT_FALSE (writeFileSafely (target,
                                   [] (juce::OutputStream& out)
                                   {
                                       out.writeText ("half of a", false, false, nullptr);
                                       return false;
                                   }));
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (namesInFolder(), juce::StringArray ("project.ovt"));

    // Neither a folder nor a target in a missing folder is written.
    EXPECT_FALSE (writeFileSafely (folder, writing ("x")));
    EXPECT_FALSE (writeFileSafely (folder.getChildFile ("missing/project.ovt"), writing ("x")));

    const auto copy = folder.getChildFile ("copy.ovt");
    ASSERT_TRUE (copyFileSafely (target, copy));
    EXPECT_EQ (copy.loadFileAsString(), "second, longer");
    EXPECT_FALSE (copyFileSafely (folder.getChildFile ("none"), copy));
    EXPECT_EQ (copy.loadFileAsString(), "second, longer");
}

TEST_F (SafeFileWrite, EveryWayThroughTheDoorEndsWithTheFolderOnTheDisk)
{
    const SafeWriteRecord record;
    ASSERT_TRUE (writeFileSafely (target, writing ("project")));
    const auto copy = folder.getChildFile ("audio.wav");
    ASSERT_TRUE (copyFileSafely (target, copy));

    // An owner that deletes its stream and goes back to fill in a header, as an audio writer does: the
    // content is judged by its furthest end, not by where the owner left the position.
    const auto rendered = folder.getChildFile ("loop.wav");
    {
        SafeFileWriter writer (rendered);
        {
            auto stream = writer.createForwardingStream();
            ASSERT_NE (stream, nullptr);
            ASSERT_TRUE (stream->writeText (juce::String::repeatedString ("x", 100), false, false, nullptr));
            ASSERT_TRUE (stream->setPosition (0));
            ASSERT_TRUE (stream->writeText ("HEAD", false, false, nullptr));
        }
        ASSERT_TRUE (writer.commit());
    }
    EXPECT_EQ (rendered.loadFileAsString(), "HEAD" + juce::String::repeatedString ("x", 96));

    // Given up, or never committed: nothing recorded, nothing left beside the targets.
    const auto abandoned = folder.getChildFile ("abandoned.mid");
    EXPECT_FALSE (writeFileSafely (abandoned, [] (juce::OutputStream&) { return false; }));
    {
        SafeFileWriter writer (abandoned);
        ASSERT_NE (writer.getStream(), nullptr);
        writer.getStream()->writeText ("half", false, false, nullptr);
    }
    EXPECT_EQ (record.getTargets(), (juce::Array<juce::File>{target, copy, rendered}));
    EXPECT_EQ (namesInFolder(), juce::StringArray ("audio.wav", "loop.wav", "project.ovt"));
}

TEST_F (SafeFileWrite, TellsWhatACutOffWriteLeftBehindFromEverythingElse)
{
    struct Case
    {
        const char* name;
        /** The target whose write leaves it; empty for a file no write leaves. */
        const char* target;
    };
    const std::vector<Case> cases{
        {".project_temp1a2b3c4d.ovt", "project.ovt"},     // a store's project, in a song folder or Temp/
        {".My Song_temp9f.Vendrall", "My Song.Vendrall"}, // a project export, in the user's folder
        {".audio_tempdeadbeef", "audio"},                 // an audio copy of a file without an extension
        {".Vendrall_temp00c0ffee.settings", "Vendrall.settings"},
        {".Vendrall.library_temp1a.damaged-2024", "Vendrall.library.damaged-2024"},
        {"project_temp1a2b.ovt", ""},       // not hidden: the user's, whatever its name
        {".project_temp.ovt", ""},          // no digits
        {".project_tempXYZ.ovt", ""},       // not hexadecimal
        {".project_temp123456789.ovt", ""}, // more digits than a 32-bit number has
        {"._temp1a.ovt", ""},               // no target's name
        {".notes.txt", ""},
        {".archive_temp1a.tar.gz", ""}, // no extension the program writes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const juce::String target (c.target);
        EXPECT_EQ (isLeftoverOfAWrite (file), target.isNotEmpty());
        EXPECT_EQ (isLeftoverOfAWriteTo (file, target.isNotEmpty() ? target : juce::String ("*")),
                   target.isNotEmpty());
        if (target.isNotEmpty())
        {
            EXPECT_FALSE (isLeftoverOfAWriteTo (file, "other" + target));
        }
    }
    EXPECT_TRUE (isLeftoverOfAWriteTo (folder.getChildFile (".audio_tempdeadbeef.FLAC"), "audio.*"));
    EXPECT_FALSE (isLeftoverOfAWriteTo (folder.getChildFile (".audiobook_tempdeadbeef.mp3"), "audio.*"));
}

TEST_F (SafeFileWrite, OnlyTheLeftoversOfTheNamedTargetsAreRemoved)
{
    // Hidden names of the door's form that other programs give their own files in the user's folder (one
    // of them may be writing it right now), beside the leftovers of what the program wrote there.
    const juce::StringArray others{
        ".notes_tempcafe.txt", ".mix_temp1a2b3c4d.wav",       ".take_tempdeadbeef.wav",
        ".Song_tempab.mid",    ".Other Song_temp9f.Vendrall", ".chart_temp5.cho",
        ".loop_temp00ff.wav",  ".project_temp1a.ovt",         ".Vendrall_temp77.settings"};
    const juce::StringArray ours{".loop_temp7f3a.aiff", ".My Loop*_temp5e1f.wav"};
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("another program's"));
    for (const auto& name : ours)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("half"));
    folder.getChildFile (".hidden_temp1a.aiff").createDirectory(); // a folder is never removed

    // An export removes only what an earlier write of its own file left, its name taken as it is.
    EXPECT_EQ (removeLeftoversOfWriteTo (folder.getChildFile ("loop.aiff")), 1);
    EXPECT_EQ (removeLeftoversOfWriteTo (folder.getChildFile ("My Loop1.wav")), 0);
    EXPECT_EQ (removeLeftoversOfWriteTo (folder.getChildFile ("My Loop*.wav")), 1);

    // A folder of the program's own: the leftovers of what it writes there, by name or pattern.
    EXPECT_EQ (removeLeftoversOfWrites (folder, {"audio", "audio.*", "Vendrall.library"}), 0);
    auto kept = others;
    kept.add (".hidden_temp1a.aiff");
    kept.sort (false);
    EXPECT_EQ (namesInFolder(), kept);
    EXPECT_EQ (removeLeftoversOfWrites (folder, {"project.ovt", "*.mid"}), 2);
    EXPECT_FALSE (folder.getChildFile (".project_temp1a.ovt").exists());
    EXPECT_FALSE (folder.getChildFile (".Song_tempab.mid").exists());
}

TEST_F (SafeFileWrite, AFolderThatCannotBeSyncedFailsTheWriteAndTheFoldersMade)
{
    ASSERT_TRUE (syncFolder (folder));
    const SafeWriteRecord record;
    {
        const FolderSyncFailure failure;
        EXPECT_FALSE (syncFolder (folder));
        // The new name may not outlive a power cut: the caller must not go on as if it were on the disk.
        EXPECT_FALSE (writeFileSafely (target, writing ("new")));
        EXPECT_FALSE (createFolderOnDisk (folder.getChildFile ("a/b")));
    }
    EXPECT_TRUE (record.getTargets().isEmpty());

    // Without the failure every missing folder is made, each one's name put on the disk.
    EXPECT_TRUE (createFolderOnDisk (folder.getChildFile ("a/b/c")));
    EXPECT_TRUE (folder.getChildFile ("a/b/c").isDirectory());
    EXPECT_TRUE (createFolderOnDisk (folder.getChildFile ("a/b/c")));
    ASSERT_TRUE (folder.getChildFile ("plain").replaceWithText ("x"));
    EXPECT_FALSE (createFolderOnDisk (folder.getChildFile ("plain/d")));
    EXPECT_TRUE (writeFileSafely (target, writing ("new")));
    EXPECT_TRUE (record.wasWrittenSafely (target));
}

/** The writing half of the test below: in a process of its own (started with the target in the
    environment), it writes a large new content and is killed half-way, as a crash or a kill -9 would. */
TEST (SafeFileWriteChild, WritesHalfAndIsKilled)
{
    const auto target = juce::SystemStats::getEnvironmentVariable ("VENDRALL_SAFE_WRITE_TARGET", {});
    if (target.isEmpty())
        GTEST_SKIP() << "only as the child of the test below";
    writeFileSafely (juce::File (target),
                     [] (juce::OutputStream& out)
                     {
                         const juce::String block = juce::String::repeatedString ("new ", 4096);
                         for (int i = 0; i < 64; ++i)
                             out.writeText (block, false, false, nullptr);
                         out.flush();
                         ::raise (SIGKILL);
                         return true;
                     });
}

TEST_F (SafeFileWrite, AProcessKilledInTheMiddleOfAWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE (writeFileSafely (target, writing ("the old project")));

    // A fresh process of this program, not a fork: a fork of a process whose other threads allocate may
    // stall in the allocator.
    const std::string self =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = "--gtest_filter=SafeFileWriteChild.WritesHalfAndIsKilled";
    std::string environment = "VENDRALL_SAFE_WRITE_TARGET=" + target.getFullPathName().toStdString();
    char* const arguments[] = {const_cast<char*> (self.c_str()), filter.data(), nullptr};
    char* const childEnvironment[] = {environment.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ (posix_spawn (&child, self.c_str(), nullptr, nullptr, arguments, childEnvironment), 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << status;
    EXPECT_EQ (target.loadFileAsString(), "the old project");
}

} // namespace
