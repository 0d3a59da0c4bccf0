/*
 * Checks where settings files lie, how they are written, and how key mappings survive from one set
 * to the next. Each test works in a temporary configuration folder, named through XDG_CONFIG_HOME,
 * so the user's own settings are not touched. Persistence is shown by opening a second properties
 * object on the same file, which has to read from disk what the first one wrote.
 */
#include "ApplicationProperties.h"

#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace ostrel;

struct Properties : ::testing::Test
{
    // First member, so JUCE is up before the others are made and shut down after they are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File config = juce::File::createTempFile ("config");
    // Read before SetUp overwrites the variable.
    juce::String savedConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    void SetUp() override
    {
        // createTempFile only picks an unused name; the folder itself is made here.
        config.createDirectory();
        setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override
    {
        // An unset variable was read as empty, so it is removed again rather than set to nothing.
        // This also undoes the relative path one test puts there.
        if (savedConfig.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", savedConfig.toRawUTF8(), 1);
        config.deleteRecursively();
    }

    static juce::KeyPressMappingSet& mappingsOf (juce::ApplicationCommandManager& commands)
    {
        return *commands.getKeyMappings();
    }
};

/** Two commands with default keys, as an application registers them. */
struct Commands : juce::ApplicationCommandTarget
{
    juce::ApplicationCommandManager manager;
    // Registering asks this target for its command list and details, and the manager's mapping set
    // takes the default keys from them.
    Commands() { manager.registerAllCommandsForTarget (this); }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({1, 2}); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (id == 1 ? "Play" : "Stop", {}, "Transport", 0);
        // Command 1 gets the p key and command 2 the s key, both with the command modifier, which
        // is Ctrl on Linux.
        info.addDefaultKeypress (id == 1 ? 'p' : 's', juce::ModifierKeys::commandModifier);
    }
    bool perform (const InvocationInfo&) override { return true; }
};

TEST_F (Properties, TheFileLiesInTheMakersConfigurationFolder)
{
    auto plain = createApplicationProperties ("Tool", false);
    EXPECT_EQ (plain->getUserSettings()->getFile(), config.getChildFile ("ostrel/Tool.settings"));
    // With a folder per application the name appears twice, as folder and as file.
    auto own = createApplicationProperties ("Tool", true);
    EXPECT_EQ (own->getUserSettings()->getFile(), config.getChildFile ("ostrel/Tool/Tool.settings"));

    const auto options = makePropertiesFileOptions ("Tool", false);
    EXPECT_TRUE (options.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.millisecondsBeforeSaving, 0);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsCompressedBinary);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_EQ (options.processLock, nullptr);

    // Every change is on disk at once, and key names ignore case.
    plain->getUserSettings()->setValue ("Volume", 3);
    EXPECT_TRUE (config.getChildFile ("ostrel/Tool.settings").existsAsFile());
    // A separate object has no values in memory, so the 3 can only come from the file; it is asked
    // for in lower case on purpose.
    auto reread = createApplicationProperties ("Tool", false);
    EXPECT_EQ (reread->getUserSettings()->getIntValue ("volume"), 3);

    // A relative XDG_CONFIG_HOME is not a configuration folder.
    setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    // The relative path is skipped in favour of the default folder.
    EXPECT_EQ (getUserConfigurationFolder(), juce::File ("~/.config"));
}

TEST_F (Properties, KeyMappingsAreRestoredAndEveryChangeIsSavedAsDifferences)
{
    auto properties = createApplicationProperties ("Keys", false);
    Commands commands;
    auto& mappings = mappingsOf (commands.manager);
    const juce::KeyPress ctrlP ('p', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress ctrlR ('r', juce::ModifierKeys::commandModifier, 0);

    {
        // Nothing stored: the set stays as it is and no key is written.
        KeyMappingAutoSaver saver (mappings, *properties);
        // Only the default key is there, and creating the saver has not written the file's key.
        EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (1), juce::Array<juce::KeyPress> ({ctrlP}));
        EXPECT_FALSE (properties->getUserSettings()->containsKey ("KeyMapping"));

        // Replaces the default key by another: one addition and one removal compared with the
        // defaults.
        mappings.addKeyPress (1, ctrlR);
        mappings.removeKeyPress (ctrlP);
        ostrel::uitest::pump (50); // the set tells its listeners through a posted message
        // The lower-case name finds the value stored under "KeyMapping", since key names ignore
        // case.
        auto stored = properties->getUserSettings()->getXmlValue ("keymapping");
        ASSERT_NE (stored, nullptr);
        EXPECT_TRUE (stored->hasTagName ("KEYMAPPINGS"));
        EXPECT_TRUE (stored->getBoolAttribute ("basedOnDefaults"));
        EXPECT_EQ (stored->getNumChildElements(), 2); // one added, one removed
        // The added key is stored as MAPPING and the removed default as UNMAPPING.
        EXPECT_NE (stored->getChildByName ("MAPPING"), nullptr);
        EXPECT_NE (stored->getChildByName ("UNMAPPING"), nullptr);
    }

    // A fresh set with only the defaults is given the stored differences.
    Commands again;
    auto reread = createApplicationProperties ("Keys", false);
    auto& fresh = mappingsOf (again.manager);
    KeyMappingAutoSaver saver (fresh, *reread);
    // Only Ctrl+R is left: the removal was restored too, or the default Ctrl+P would be listed as
    // well.
    EXPECT_EQ (fresh.getKeyPressesAssignedToCommand (1), juce::Array<juce::KeyPress> ({ctrlR}));

    // Back at the defaults: an empty differences element.
    fresh.resetToDefaultMappings();
    ostrel::uitest::pump (50); // the set tells its listeners through a posted message
    auto stored = reread->getUserSettings()->getXmlValue ("KeyMapping");
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->getBoolAttribute ("basedOnDefaults"));
    EXPECT_EQ (stored->getNumChildElements(), 0);
}

TEST_F (Properties, AnUnreadableStoredValueLeavesTheMappingsAlone)
{
    auto properties = createApplicationProperties ("Broken", false);
    // Cut off in the middle of an attribute, so it does not parse and the saver gets no XML to
    // restore.
    properties->getUserSettings()->setValue ("KeyMapping", "<KEYMAPPINGS basedOnDefaults=");
    Commands commands;
    auto& mappings = mappingsOf (commands.manager);
    KeyMappingAutoSaver saver (mappings, *properties);
    // Command 2 still has its single default key.
    EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (2).size(), 1);
}

} // namespace
