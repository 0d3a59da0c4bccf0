#include <Vendrall/Engine/Files/SafeFileWrite.h>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ostrel::Vendrall::copyFileSafely;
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
