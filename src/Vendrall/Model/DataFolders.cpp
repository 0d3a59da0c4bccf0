#include <Vendrall/Model/DataFolders.h>

namespace ostrel::Vendrall
{

namespace
{
/** The framework's per-user application data folder, except that an absolute $XDG_CONFIG_HOME wins, as
    the XDG base-directory rules ask (the framework only looks at ~/.config/user-dirs.dirs). */
juce::File getUserApplicationDataBase()
{
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (configHome.isNotEmpty() && juce::File::isAbsolutePath (configHome) &&
        !configHome.startsWithChar ('~'))
        return juce::File (configHome);

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

juce::File getApplicationDataDirectory()
{
    return getUserApplicationDataBase().getChildFile ("ostrel").getChildFile ("Vendrall");
}

juce::File createApplicationDataDirectory()
{
    auto folder = getApplicationDataDirectory();
    folder.createDirectory();
    return folder;
}

juce::File getDefaultLibraryDirectory()
{
    return getApplicationDataDirectory().getChildFile ("Library");
}

juce::File getPluginPresetsDirectory()
{
    return getApplicationDataDirectory().getChildFile ("PluginPresets");
}

juce::File getTemporaryDirectory()
{
    return getApplicationDataDirectory().getChildFile ("Temp");
}

juce::File getSettingsFile()
{
    return getApplicationDataDirectory().getChildFile ("Vendrall.settings");
}

} // namespace ostrel::Vendrall
