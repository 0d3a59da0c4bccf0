/*
 * Checks where the per-user data paths point, which calls touch the disk, and how preset names
 * become folder and file names. Each test first builds a guard that points XDG_CONFIG_HOME at a
 * temporary folder, and the expected paths are built from that guard's root. The environment
 * belongs to the whole process, so these tests must not run on parallel threads of one process.
 */
#include <Vendrall/Model/DataFolders.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
/** Points the per-user configuration folder at a fresh temporary folder for one test. */
struct TemporaryConfigHome
{
    TemporaryConfigHome()
    {
        root = juce::File::createTempFile ("config");
        root.createDirectory();
        // The value is copied into a juce::String because the setenv below may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryConfigHome()
    {
        if (previous.isEmpty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File root;
    juce::String previous;
};

TEST (DataFolders, FollowHomeWhenNoConfigurationFolderIsSet)
{
    TemporaryConfigHome config;
    // The guard is built first so that its destructor puts back the variable removed here.
    unsetenv ("XDG_CONFIG_HOME");
    const juce::String previousHome (std::getenv ("HOME"));
    setenv ("HOME", config.root.getFullPathName().toRawUTF8(), 1);

    EXPECT_EQ (ostrel::Vendrall::getApplicationDataDirectory(),
               config.root.getChildFile (".config").getChildFile ("ostrel").getChildFile ("Vendrall"));

    // The guard does not cover HOME. EXPECT_EQ carries on after a mismatch, so this line still
    // runs when the check fails.
    setenv ("HOME", previousHome.toRawUTF8(), 1);
}

TEST (DataFolders, LiveBelowTheUserConfigurationFolder)
{
    TemporaryConfigHome home;
    const auto data = home.root.getChildFile ("ostrel").getChildFile ("Vendrall");

    EXPECT_EQ (ostrel::Vendrall::getApplicationDataDirectory(), data);
    EXPECT_FALSE (data.exists()); // asking creates nothing

    EXPECT_EQ (ostrel::Vendrall::getDefaultLibraryDirectory(), data.getChildFile ("Library"));
    EXPECT_EQ (ostrel::Vendrall::getPluginPresetsDirectory(), data.getChildFile ("PluginPresets"));
    EXPECT_EQ (ostrel::Vendrall::getTemporaryDirectory(), data.getChildFile ("Temp"));
    EXPECT_EQ (ostrel::Vendrall::getSettingsFile(), data.getChildFile ("Vendrall.settings"));
    EXPECT_FALSE (data.exists());

    EXPECT_EQ (ostrel::Vendrall::createApplicationDataDirectory(), data);
    EXPECT_TRUE (data.isDirectory());
    EXPECT_FALSE (data.getChildFile ("Library").exists());
}

TEST (DataFolders, PresetFilesStayInsideTheirFolders)
{
    TemporaryConfigHome home;
    const auto presets = home.root.getChildFile ("ostrel/Vendrall/PluginPresets");

    struct Case
    {
        const char* descriptiveName;
        const char* folderName;
    };
    // Separators are dropped, so "../../etc" becomes the single name "....etc". A bare ".." would
    // mean the parent folder and an empty name the presets folder itself, so these two become
    // "_.." and "_".
    for (const auto& c : std::vector<Case>{
             {"Amp Sim", "Amp Sim"}, {"../../etc", "....etc"}, {"..", "_.."}, {"", "_"}, {"a/b", "ab"}})
    {
        juce::PluginDescription d;
        d.descriptiveName = c.descriptiveName;
        const auto folder = ostrel::Vendrall::getUserPresetFolder (d);
        EXPECT_EQ (folder.getParentDirectory(), presets) << c.descriptiveName;
        EXPECT_EQ (folder.getFileName(), c.folderName) << c.descriptiveName;
        // Only the name is compared, since the parent depends on where the test executable lies.
        EXPECT_EQ (ostrel::Vendrall::getFactoryPresetFolder (d).getFileName(), c.folderName);
    }

    const auto folder = presets.getChildFile ("Amp");
    const juce::String id ("0b1c3a52-7e9d-4f3e-8a55-2d5f1c9e0a11");
    EXPECT_EQ (ostrel::Vendrall::getPluginPresetFile (folder, id), folder.getChildFile (id));
    EXPECT_EQ (ostrel::Vendrall::getPluginPresetFile (folder, "../x").getParentDirectory(), folder);
}

} // namespace
