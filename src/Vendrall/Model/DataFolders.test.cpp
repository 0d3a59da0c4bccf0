#include <Vendrall/Model/DataFolders.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** Points the per-user configuration folder at a fresh temporary folder for one test. */
struct TemporaryConfigHome
{
    TemporaryConfigHome()
    {
        root = juce::File::createTempFile ("config");
        root.createDirectory();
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
    unsetenv ("XDG_CONFIG_HOME");
    const juce::String previousHome (std::getenv ("HOME"));
    setenv ("HOME", config.root.getFullPathName().toRawUTF8(), 1);

    EXPECT_EQ (ostrel::Vendrall::getApplicationDataDirectory(),
               config.root.getChildFile (".config").getChildFile ("ostrel").getChildFile ("Vendrall"));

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

} // namespace
