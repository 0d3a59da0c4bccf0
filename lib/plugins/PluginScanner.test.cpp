/*
 * Runs the plug-in probe against small shell scripts that stand in for the scanner program, and
 * checks what comes back as a plug-in list. Each script is written into a scratch folder, started
 * as a child process with the name of a result file, and judged by what it leaves in that file.
 * Most tests go through the fixture's probe helper, which also checks that no result file and no
 * child process stay behind. Tests that need the raw outcome or a result file of their own call
 * PluginScanner directly and repeat those checks as needed.
 */
#include <plugins/PluginScanner.h>

#include <plugins/testing/ScannerTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace
{

using ostrel::PluginScanner;

// The fake scripts never open this path; it only has to come back unchanged as a blacklist entry.
const juce::String pluginFile = "/plugins/Reverb.vst3";

// The values are joined into the XML without escaping, so a name, id or file with a quote, an
// ampersand or an angle bracket would break the element. File and uniqueId together tell two
// descriptions apart in the framework's list.
juce::String pluginElement (const juce::String& name, const juce::String& uniqueId,
                            const juce::String& file = pluginFile)
{
    return "<PLUGIN name=\"" + name +
           "\" format=\"VST3\" category=\"Fx\" manufacturer=\"Maker\" version=\"1.0\" file=\"" + file +
           "\" uniqueId=\"" + uniqueId + "\" isInstrument=\"0\" numInputs=\"2\" numOutputs=\"2\"/>";
}

class PluginScannerTest : public ::testing::Test
{
protected:
    /** A fake scanner that copies the text into the result file, after the given commands. */
    juce::File replyingScanner (const juce::String& reply, const juce::String& before = {},
                                const juce::String& after = {})
    {
        // The text goes through a file rather than into the script, so quotes and dollar signs in
        // the XML never meet the shell. Each call overwrites the same file, so a scanner made
        // earlier would answer with the newest text. The explicit "\n" keeps the line ends from
        // becoming "\r\n".
        scratch.getFolder().getChildFile ("reply").replaceWithText (reply, false, false, "\n");
        return scratch.writeScanner ("replying", before + "\ncat \"$here/reply\" > \"$result\"\n" + after);
    }

    std::unique_ptr<juce::KnownPluginList> probe (
        const juce::File& scanner, int timeOutMs = 10000,
        const PluginScanner::ShouldCancel& shouldCancel = [] { return false; })
    {
        // Only the executable and the time-out are set; the other settings keep their defaults.
        PluginScanner::ScannerProcess process;
        process.executable = scanner;
        process.timeOutMs = timeOutMs;
        auto result = PluginScanner::probePluginFile ("VST3", pluginFile, shouldCancel, process);

        // After every probe: no result file left, no child left, not even a zombie.
        EXPECT_TRUE (scratch.getLeftovers().isEmpty()) << scratch.getLeftovers()[0].getFullPathName();
        // These are EXPECT checks because ASSERT needs a function that returns void. The message
        // after << is built only on failure, so element 0 is not read from an empty list.
        EXPECT_EQ (ostrel::scannertest::countChildProcesses(), 0);
        return result;
    }

    static void expectBlacklistedOnly (const juce::KnownPluginList& list)
    {
        EXPECT_EQ (list.getNumTypes(), 0);
        // The joined text must equal the one path, which rules out a second entry as well as a
        // missing one.
        EXPECT_EQ (list.getBlacklistedFiles().joinIntoString ("|"), pluginFile);
    }

    // A new fixture object is made for each test, so no test sees the scripts or recorded
    // arguments of another.
    ostrel::scannertest::ScratchTemporaryFolder scratch;
};

TEST_F (PluginScannerTest, ResultFileForms)
{
    struct Case
    {
        const char* what;
        juce::String reply;
        // The expected names may be given in any order, since both sides are sorted before the
        // comparison.
        juce::StringArray names;
        juce::StringArray blacklisted;
    };
    const auto root = [] (const juce::String& tag, const juce::String& children)
    { return "<?xml version=\"1.0\"?>\n<" + tag + ">" + children + "</" + tag + ">"; };
    // The two entries of the shell differ in uniqueId and both stay; "Old" and "New" share file
    // and uniqueId, so they count as one plug-in. Where both lists are expected empty, the scanner
    // did write something, and that alone keeps the probed file off the blacklist.
    const Case cases[] = {
        {"one description", root ("KNOWNPLUGINS", pluginElement ("Reverb", "11")), {"Reverb"}, {}},
        {"a root in lower case", root ("knownplugins", pluginElement ("Reverb", "11")), {"Reverb"}, {}},
        {"a shell: every description",
         root ("KNOWNPLUGINS", pluginElement ("Room", "11") + pluginElement ("Hall", "12")),
         {"Room", "Hall"},
         {}},
        {"the same plug-in twice: the later one stays",
         root ("KNOWNPLUGINS", pluginElement ("Old", "11") + pluginElement ("New", "11")),
         {"New"},
         {}},
        {"descriptions and a blacklisted identifier",
         root ("KNOWNPLUGINS", pluginElement ("Reverb", "11") + "<BLACKLISTED id=\"/plugins/Broken.vst3\"/>"),
         {"Reverb"},
         {"/plugins/Broken.vst3"}},
        {"unknown elements are passed over",
         root ("KNOWNPLUGINS", "<OTHER/>" + pluginElement ("Reverb", "11")),
         {"Reverb"},
         {}},
        {"another root: nothing, not even the blacklisting",
         root ("PLUGINS", pluginElement ("Reverb", "11")),
         {},
         {}},
        {"not XML: nothing, not even the blacklisting", "this is no XML <", {}, {}},
        {"an empty list", root ("KNOWNPLUGINS", ""), {}, {}},
        // The parser hung on the first and overflowed its stack on the second.
        {"a processing instruction before text: nothing",
         root ("KNOWNPLUGINS", "<PLUGIN name=\"x\"><?p?>b</PLUGIN>"),
         {},
         {}},
        {"an entity that names itself: nothing",
         "<!DOCTYPE KNOWNPLUGINS [<!ENTITY e \"&e;\">]><KNOWNPLUGINS>&e;</KNOWNPLUGINS>",
         {},
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = probe (replyingScanner (c.reply));
        // The framework's list puts each new description first; the order is not looked at here.
        juce::StringArray names, expected (c.names);
        for (const auto& type : list->getTypes())
            names.add (type.name);
        names.sort (false);
        expected.sort (false);
        EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));
        EXPECT_EQ (list->getBlacklistedFiles().joinIntoString ("|"), c.blacklisted.joinIntoString ("|"));
    }
}

TEST_F (PluginScannerTest, EverythingThatWritesNothingBlacklistsTheFile)
{
    struct Case
    {
        const char* what;
        juce::String body;
    };
    // The result file is already there and empty when a scanner starts, so not writing and writing
    // nothing look the same to the probe. In the crash case $$ is the shell's own process number,
    // so the script ends itself by a signal.
    const Case cases[] = {
        {"ends without writing", "exit 0"},
        {"writes an empty file", ": > \"$result\""},
        {"crashes before writing", "kill -SEGV $$"},
        {"fails before writing", "exit 3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectBlacklistedOnly (*probe (scratch.writeScanner ("fake", c.body)));
    }
}

TEST_F (PluginScannerTest, AScannerThatCannotBeStartedBlacklistsNothingAndSaysSo)
{
    // Nothing is known of the file then: it is not the plug-in's fault.
    const auto notExecutable = scratch.getFolder().getChildFile ("not-executable");
    // The file has valid script text but no execute permission, so it exists and still cannot be
    // started.
    notExecutable.replaceWithText ("#!/bin/sh\n");
    for (const auto& scanner : {scratch.getFolder().getChildFile ("missing"), notExecutable})
    {
        SCOPED_TRACE (scanner.getFileName());
        PluginScanner::ScannerProcess process;
        process.executable = scanner;
        // Starts from a different value than the one expected, so the check below passes only if
        // the call really sets it. The fixture's helper is not used because it does not hand out
        // this value.
        auto end = PluginScanner::ProbeEnd::result;
        const auto list = PluginScanner::probePluginFile (
            "VST3", pluginFile, [] { return false; }, process, end);
        EXPECT_EQ (end, PluginScanner::ProbeEnd::notStarted);
        EXPECT_EQ (list->getNumTypes(), 0);
        EXPECT_TRUE (list->getBlacklistedFiles().isEmpty());
        EXPECT_TRUE (scratch.getLeftovers().isEmpty());
        EXPECT_FALSE (PluginScanner (process, 1).isScannerAvailable());
    }
}

TEST_F (PluginScannerTest, OnlyTheResultFileCounts)
{
    const auto reply = "<KNOWNPLUGINS>" + pluginElement ("Reverb", "11") + "</KNOWNPLUGINS>";

    // A megabyte on each of its outputs before the result: nobody reads them, nothing blocks.
    const auto chatty = replyingScanner (reply, "head -c 1048576 /dev/zero\nhead -c 1048576 /dev/zero >&2");
    const auto list = probe (chatty);
    // ASSERT stops the test here, because the next line reads the first element.
    ASSERT_EQ (list->getNumTypes(), 1);
    EXPECT_EQ (list->getTypes()[0].name, "Reverb");

    // The exit code is never read: a scanner that fails after writing still found its plug-in.
    EXPECT_EQ (probe (replyingScanner (reply, {}, "kill -SEGV $$"))->getNumTypes(), 1);
}

TEST_F (PluginScannerTest, TheScannerGetsItsArgumentsWholeAndLiteral)
{
    const auto scanner = replyingScanner ("<KNOWNPLUGINS/>");
    // Each name would change if the command line were split at blanks, trimmed, or passed through
    // a shell: quotes would vanish, $HOME, the backticks and the star would be expanded, and the
    // semicolon would start a second command.
    const juce::String files[] = {
        "/plugins/Reverb.vst3",
        "/plug ins/My \"Best\" Reverb.vst3",
        "/plugins/$HOME `id` *.vst3; rm -rf \\ x",
        " leading and trailing blanks ",
        "/plugins/two\nlines.so",
        "'single' and \\\"escaped\\\"",
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file);
        const auto resultFile = scratch.getFolder().getChildFile ("result-of-recording");
        ASSERT_TRUE (resultFile.replaceWithText (""));
        PluginScanner::ScannerProcess process;
        process.executable = scanner;
        EXPECT_TRUE (PluginScanner::runScannerProcess ("VST", file, resultFile, nullptr, process));
        // Entry 0 is the scanner's own path, as in argv, followed by the three options; hence four
        // entries in all, with the result file at index 3.
        const juce::StringArray expected (scanner.getFullPathName(), "--formatName=VST",
                                          "--pluginFileOrIdentifier=" + file,
                                          "--resultXmlFile=" + resultFile.getFullPathName());
        EXPECT_EQ (scratch.getRecordedArguments().joinIntoString (" | "), expected.joinIntoString (" | "));
        EXPECT_EQ (scratch.getRecordedArguments().size(), 4);
        EXPECT_EQ (ostrel::scannertest::countChildProcesses(), 0);
    }

    // The probe's result file: in the temporary folder, named "temp_" and a hexadecimal number.
    probe (scanner);
    // Reads the arguments of the probe just made, not those of the loop above, so the probe must
    // come first.
    const auto resultArgument = scratch.getRecordedArguments()[3];
    // The two flags leave out the prefix itself and compare case-sensitively, so what remains is
    // the bare path.
    const juce::File resultFile (resultArgument.fromFirstOccurrenceOf ("--resultXmlFile=", false, false));
    EXPECT_EQ (resultFile.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (resultFile.getFileName().startsWith ("temp_"));
    EXPECT_TRUE (resultFile.getFileName().substring (5).containsOnly ("0123456789abcdef"));
    EXPECT_FALSE (resultFile.exists());
}

TEST_F (PluginScannerTest, TheResultFileExistsBeforeTheScannerStartsAndIsPrivate)
{
    // The fake reports the state of the file it was handed.
    const auto scanner = scratch.writeScanner (
        "inspecting",
        "if [ -f \"$result\" ] && [ ! -L \"$result\" ] && [ ! -s \"$result\" ]; then\n"
        "  stat -c '<KNOWNPLUGINS><BLACKLISTED id=\"%a\"/></KNOWNPLUGINS>' \"$result\" > \"$result\"\n"
        "fi");
    const auto list = probe (scanner);
    EXPECT_EQ (list->getBlacklistedFiles().joinIntoString ("|"), "600")
        << "an empty regular file, for the user only";
}

TEST_F (PluginScannerTest, AScannerThatHangsIsEndedAtTheTimeOut)
{
    // With exec, sleep takes over the shell's process, so ending the child ends the sleep too.
    // Without it, sleep would be a child of the shell and could outlive it.
    const auto hanging = scratch.writeScanner ("hanging", "exec sleep 600");
    PluginScanner::ScannerProcess process;
    process.executable = hanging;
    process.timeOutMs = 300;
    const auto resultFile = scratch.getFolder().getChildFile ("result-of-hang");
    // The direct call shows that a time-out is reported as false; the probe below shows what
    // becomes of it, an entry in the blacklist.
    EXPECT_FALSE (PluginScanner::runScannerProcess ("VST3", pluginFile, resultFile, nullptr, process));
    EXPECT_EQ (ostrel::scannertest::countChildProcesses(), 0);

    expectBlacklistedOnly (*probe (hanging, 300));

    // Writing the result does not help a scanner that never ends.
    expectBlacklistedOnly (
        *probe (replyingScanner ("<KNOWNPLUGINS>" + pluginElement ("Reverb", "11") + "</KNOWNPLUGINS>", {},
                                 "exec sleep 600"),
                300));
}

TEST_F (PluginScannerTest, ACancelRequestEndsTheScannerAtOnce)
{
    const auto hanging = scratch.writeScanner ("hanging", "exec sleep 600");
    // Both values cross threads: the helper thread sets cancel and reads asked, the callback does
    // the reverse. Hence the atomics.
    std::atomic<bool> cancel{false};
    std::atomic<int> asked{0};

    std::thread canceller (
        [&]
        {
            // Once the scanner runs (it has recorded its arguments), and the probe has looked once.
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while ((!scratch.getFolder().getChildFile ("arguments").exists() || asked < 1) &&
                   juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            cancel = true;
        });

    std::chrono::steady_clock::time_point cancelled;
    const auto list = probe (hanging, PluginScanner::ScannerProcess::defaultTimeOutMs,
                             [&]
                             {
                                 ++asked;
                                 if (!cancel)
                                     return false;
                                 // The clock starts when the probe is told to stop, so the time
                                 // spent starting the scanner is not measured.
                                 cancelled = std::chrono::steady_clock::now();
                                 return true;
                             });
    // Taken before join, so that waiting for the helper thread does not count.
    const auto took = std::chrono::steady_clock::now() - cancelled;
    // A std::thread destroyed while still joinable ends the whole program, so the join comes
    // before the checks.
    canceller.join();

    // A cancelled probe blacklists the file just as a time-out does.
    expectBlacklistedOnly (*list);
    EXPECT_TRUE (cancel);
    // The kill follows the look at the request at once; the bound is far above that and far below the
    // time-out, so only a probe that does not end the scanner reaches it.
    EXPECT_LT (took, std::chrono::seconds (5));
}

TEST_F (PluginScannerTest, TheProbeSurvivesAnException)
{
    // The cancel check throws while the scanner runs: the scanner is still ended and reaped, the result
    // file removed, and the file blacklisted.
    const auto hanging = scratch.writeScanner ("hanging", "exec sleep 600");
    int calls = 0;
    const auto list = probe (hanging, 10000,
                             [&]
                             {
                                 // The first look passes and the second throws. The count of 2
                                 // checked at the end shows that the callback is not asked again
                                 // after the exception.
                                 if (++calls > 1)
                                     throw std::runtime_error ("cancel check failed");
                                 return false;
                             });
    expectBlacklistedOnly (*list);
    EXPECT_EQ (calls, 2);
}

TEST_F (PluginScannerTest, TheScannerLiesBesideTheRunningProgram)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Only the path is compared; the test does not ask whether a file is there.
    EXPECT_EQ (PluginScanner::getScannerExecutable(), self.getSiblingFile ("ScanPlugin"));
}

} // namespace
