#include "OpenExternally.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

/** An opener of our own first on the PATH that writes down the arguments it gets, one per line. */
struct RecordingOpener : ::testing::Test
{
    RecordingOpener()
    {
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        // The first line of the record is the number of arguments and replaces what was there; the
        // arguments follow. A target passed whole gives "1" and then the target.
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" > \"" +
                                    record.getFullPathName() +
                                    "\"\n"
                                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                                    record.getFullPathName() +
                                    "\"; done\n"
                                    "exit 0\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~RecordingOpener() override
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::StringArray recorded() const
    {
        return juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    }

    // The record's path is made from the folder, so the folder has to be declared first.
    juce::File folder = juce::File::createTempFile ("opener");
    juce::File record = folder.getChildFile ("record.txt");
    juce::String savedPath;
};

TEST_F (RecordingOpener, TheTargetArrivesAsOneLiteralArgument)
{
    // A shell would split these at the spaces, semicolon, ampersand or pipe, and run the parts in
    // $( ) and backticks.
    const juce::String targets[]{"https://example.com/a b;echo owned $(id) `id`",
                                 "/tmp/a folder/with 'quotes' and \"more\".pdf",
                                 "http://example.com/?q=1&r=2|x"};
    for (const auto& target : targets)
    {
        // A record left by the previous target must not count for this one.
        record.deleteFile();
        ASSERT_TRUE (ostrel::openExternally (target)) << target;
        const auto args = recorded();
        ASSERT_EQ (args.size(), 2) << args.joinIntoString ("|");
        EXPECT_EQ (args[0], "1");
        EXPECT_EQ (args[1], target);
    }
}

TEST_F (RecordingOpener, AnythingButAnAbsolutePathOrAWebAddressIsRefusedUnopened)
{
    for (const juce::String target : {"", "relative/file.pdf", "-h", "--help", "ftp://example.com",
                                      "javascript:alert(1)", "file:///etc/passwd", "https://"})
    {
        record.deleteFile();
        EXPECT_FALSE (ostrel::openExternally (target)) << target;
        EXPECT_FALSE (record.exists()) << target;
    }
}

TEST_F (RecordingOpener, AFailingOpenerReportsFailure)
{
    auto script = folder.getChildFile ("xdg-open");
    // Replaces the fixture's script; any exit code but 0 counts as failure.
    script.replaceWithText ("#!/bin/sh\nexit 3\n", false, false, "\n");
    script.setExecutePermission (true);
    EXPECT_FALSE (ostrel::openExternally ("https://example.com"));
}

} // namespace
