#include "OpenWithApplication.h"

#include <ui/testing/RecordedArguments.h>
#include <ui/testing/UiTestSupport.h>

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace ostrel;

/** A scratch folder, removed afterwards. */
struct TemporaryFolder
{
    juce::File folder = juce::File::createTempFile ("open-with");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};

/** Waits for a file to reach a number of zero-ended arguments (programs run on their own). */
juce::StringArray waitForArguments (const juce::File& file, int count)
{
    uitest::pumpUntil ([&] { return uitest::readRecordedArguments (file).size() >= count; });
    return uitest::readRecordedArguments (file);
}

struct OpenWith : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    TemporaryFolder scratch;
    juce::File record = scratch.folder.getChildFile ("arguments");
    // A program folder with a space, and a file whose name a shell would take apart.
    juce::File programFolder = scratch.folder.getChildFile ("Program Files");
    juce::File program = programFolder.getChildFile ("recorder");
    juce::File song = scratch.folder.getChildFile ("my \"best\" song $(touch pwned) 'x'.pdf");
    juce::String savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    void SetUp() override
    {
        programFolder.createDirectory();
        ASSERT_TRUE (juce::File (VENDRALL_ARGUMENT_RECORDER).copyFileTo (program));
        program.setExecutePermission (true);
        ASSERT_TRUE (song.replaceWithText ("pdf"));
        setenv ("VENDRALL_ARGUMENT_FILE", record.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        unsetenv ("VENDRALL_ARGUMENT_FILE");
        setenv ("PATH", savedPath.toRawUTF8(), 1);
    }

    /** Puts an "xdg-open" on the PATH that records its arguments and fails for files, not folders. */
    void installOpenerStub()
    {
        const auto bin = scratch.folder.getChildFile ("bin");
        bin.createDirectory();
        const auto stub = bin.getChildFile ("xdg-open");
        stub.replaceWithText ("#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$VENDRALL_ARGUMENT_FILE\"\n"
                              "[ -d \"$1\" ] && exit 0\nexit 3\n",
                              false, false, "\n");
        stub.setExecutePermission (true);
        setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }
};

TEST_F (OpenWith, TemplatesGiveTheProgramExactlyItsArguments)
{
    const auto exe = program.getFullPathName();
    const auto path = song.getFullPathName();
    struct Case
    {
        juce::String commandTemplate;
        juce::StringArray expected;
    };
    const Case cases[] = {
        // A program path alone, with a space in it: the file is its only argument.
        {exe, {path}},
        {"\"" + exe + "\"", {path}},
        // An unquoted placeholder among options: the options stay apart, the path stays whole.
        {"\"" + exe + "\" -a --mode fast %s -z", {"-a", "--mode", "fast", path, "-z"}},
        // A quoted placeholder: replaced once, the path arrives without quotes.
        {"\"" + exe + "\" \"%s\"", {path}},
        // A placeholder inside an option.
        {"\"" + exe + "\"\t--file=%s\n--again=\"%s\"", {"--file=" + path, "--again=" + path}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.commandTemplate);
        record.deleteFile();
        auto process = openFileWithApplication (c.commandTemplate, song);
        ASSERT_NE (process, nullptr);
        ASSERT_TRUE (process->waitForProcessToFinish (10000));
        EXPECT_EQ (uitest::readRecordedArguments (record), c.expected);
    }
    EXPECT_FALSE (scratch.folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (OpenWith, ADiscardedProcessKeepsRunning)
{
    openFileWithApplication ("\"" + program.getFullPathName() + "\" %s", song).reset();
    EXPECT_EQ (waitForArguments (record, 1), juce::StringArray (song.getFullPathName()));
}

TEST_F (OpenWith, WithoutAProgramTheFileOpensWithItsDefaultElseItsFolder)
{
    installOpenerStub();
    // The stub fails for the file, as xdg-open does without a handler: then the folder opens.
    for (const auto& commandTemplate : {juce::String(), juce::String ("/no/such/program %s")})
    {
        SCOPED_TRACE (commandTemplate);
        record.deleteFile();
        EXPECT_EQ (openFileWithApplication (commandTemplate, song), nullptr);
        EXPECT_EQ (waitForArguments (record, 2),
                   (juce::StringArray{song.getFullPathName(), scratch.folder.getFullPathName()}));
    }

    // A file that is not there: its folder at once.
    record.deleteFile();
    showOpenWithChooser (scratch.folder.getChildFile ("gone.mid").getFullPathName());
    EXPECT_EQ (waitForArguments (record, 1), juce::StringArray (scratch.folder.getFullPathName()));
}

} // namespace
