#include <Vendrall/Model/DataFolders.h>

namespace ostrel::Vendrall
{

namespace
{
/** The framework's per-user application data folder, except that an absolute $XDG_CONFIG_HOME wins, as
    the XDG base-directory rules ask (the framework only looks at ~/.config/user-dirs.dirs). */
/** One path component that stays inside its folder whatever the text holds. */
juce::String safeComponent (const juce::String& text)
{
    auto name = juce::File::createLegalFileName (text);
    if (name.isEmpty() || name.containsOnly ("."))
        name = "_" + name;
    return name;
}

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

juce::File getUserPresetFolder (const juce::PluginDescription& description)
{
    return getPluginPresetsDirectory().getChildFile (safeComponent (description.descriptiveName));
}

juce::File getFactoryPresetFolder (const juce::PluginDescription& description)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile ("PluginPresets")
        .getChildFile (safeComponent (description.descriptiveName));
}

juce::File getPluginPresetFile (const juce::File& presetFolder, const juce::String& identifier)
{
    return presetFolder.getChildFile (safeComponent (identifier));
}

} // namespace ostrel::Vendrall
