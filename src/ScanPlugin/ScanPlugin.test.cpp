// The real scanner program on the project's own VST3 test plug-ins, through the probe that the
// application uses.

#include <plugins/PluginScanner.h>

#include <plugins/testing/ScannerTestSupport.h>

#include <gtest/gtest.h>

namespace
{

using ostrel::PluginScanner;

const juce::File testPlugins (VENDRALL_TEST_PLUGIN_DIR);

// Runs the built scanner through probe, which also checks after each run that nothing is left
// behind, so the tests themselves look only at the returned list.
class ScanPluginTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::KnownPluginList> probe (const juce::String& format,
                                                  const juce::String& fileOrIdentifier)
    {
        PluginScanner::ScannerProcess scanner;
        scanner.executable = juce::File (VENDRALL_SCAN_PLUGIN);
        auto list = PluginScanner::probePluginFile (
            format, fileOrIdentifier, [] { return false; }, scanner);

        // EXPECT records a failure and goes on, so the list is still returned. ASSERT would not
        // compile here, as it needs a function that returns void.
        EXPECT_TRUE (scratch.getLeftovers().isEmpty());
        EXPECT_EQ (ostrel::scannertest::countChildProcesses(), 0);
        return list;
    }

    static juce::String bundle (const juce::String& name)
    {
        return testPlugins.getChildFile (name + ".vst3").getFullPathName();
    }

    // GoogleTest builds a new fixture for each test, so each has a scratch object of its own.
    ostrel::scannertest::ScratchTemporaryFolder scratch;
};

TEST_F (ScanPluginTest, TheEffectGivesOneVst3Description)
{
    const auto file = bundle ("Vendrall Test Effect");
    // A VST3 bundle is a folder. A test plug-in that was not built stops the test here, with its
    // path, rather than as a puzzling scan result.
    ASSERT_TRUE (juce::File (file).isDirectory()) << file;

    const auto list = probe ("VST3", file);
    // Ends the test before a description is read from a list that has none.
    ASSERT_EQ (list->getNumTypes(), 1);
    EXPECT_TRUE (list->getBlacklistedFiles().isEmpty());
    const auto description = list->getTypes()[0];
    EXPECT_EQ (description.name, "Vendrall Test Effect");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.fileOrIdentifier, file);
    EXPECT_EQ (description.manufacturerName, "ostrel");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (ScanPluginTest, TheSynthIsAnInstrument)
{
    const auto list = probe ("VST3", bundle ("Vendrall Test Synth"));
    ASSERT_EQ (list->getNumTypes(), 1);
    EXPECT_TRUE (list->getTypes()[0].isInstrument);
    EXPECT_EQ (list->getTypes()[0].numInputChannels, 0);
    EXPECT_NE (list->getTypes()[0].uniqueId, 0);
}

TEST_F (ScanPluginTest, WhatCannotBeLoadedEndsBlacklisted)
{
    const auto text = scratch.getFolder().getChildFile ("Not A Plugin.vst3");
    // The file has a plug-in's extension, so only its content can give it away.
    ASSERT_TRUE (text.replaceWithText ("no plug-in in here"));
    const auto missing = scratch.getFolder().getChildFile ("Missing.vst3").getFullPathName();

    struct Case
    {
        const char* what;
        juce::String format, file;
    };
    // The last row pairs a working bundle with a format the scanner does not have: its loop skips
    // every format, no type is found and the file is blacklisted.
    const Case cases[] = {
        {"a plug-in that aborts when it is loaded: the scanner dies, this process goes on", "VST3",
         bundle ("Vendrall Test Abort")},
        {"a file that is no plug-in", "VST3", text.getFullPathName()},
        {"a file that is no plug-in, as VST", "VST", text.getFullPathName()},
        {"a file that does not exist", "VST3", missing},
        {"a format this build does not host", "AudioUnit", bundle ("Vendrall Test Effect")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto list = probe (c.format, c.file);
        EXPECT_EQ (list->getNumTypes(), 0);
        // Comparing the joined text checks the count too, as two entries would give "a|b" and not
        // the one path.
        EXPECT_EQ (list->getBlacklistedFiles().joinIntoString ("|"), c.file);
    }
}

} // namespace
