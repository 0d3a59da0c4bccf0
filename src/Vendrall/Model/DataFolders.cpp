#include <Vendrall/Model/DataFolders.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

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

juce::String getWriteProblemKey (int errorNumber)
{
    switch (errorNumber)
    {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "reasonNoSpace";
    case EROFS:
        return "reasonReadOnly";
    case EACCES:
    case EPERM:
        return "reasonNoPermission";
    default:
        return "reasonWriteFailed";
    }
}

namespace
{
juce::String probeFolder (const juce::File& folder, size_t bytesNeeded)
{
    // A few blocks at least, so that a disk with nothing left reports itself here and not in the middle of
    // a store; as much as a write that failed needed, so that its disk is found full and not merely failing.
    constexpr size_t minimumProbeBytes = 16384;
    const auto probeBytes = std::max (minimumProbeBytes, bytesNeeded);
    const auto probe = folder.getChildFile (".write-check-" + juce::String (::getpid()));
    const int fd =
        ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return getWriteProblemKey (errno);

    const std::vector<char> zeros (probeBytes, 0);
    int problem = 0;
    size_t written = 0;
    while (written < probeBytes)
    {
        const auto result = ::write (fd, zeros.data() + written, probeBytes - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
        {
            // A short write without an error number is a disk that has filled up.
            problem = result < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<size_t> (result);
    }
    if (::close (fd) != 0 && problem == 0 && errno != EINTR)
        problem = errno;
    ::unlink (probe.getFullPathName().toRawUTF8());
    return problem == 0 ? juce::String() : getWriteProblemKey (problem);
}
} // namespace

juce::String findWriteProblem (const juce::File& folder, size_t bytesNeeded)
{
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return probeFolder (folder, bytesNeeded);

    // What stopped the folder from being made is what the nearest folder that is there says.
    auto existing = folder.getParentDirectory();
    while (!existing.isDirectory() && existing != existing.getParentDirectory())
        existing = existing.getParentDirectory();
    const auto problem = probeFolder (existing, bytesNeeded);
    return problem.isNotEmpty() ? problem : juce::String ("reasonWriteFailed");
}

juce::String findReadProblem (const juce::File& file)
{
    if (file.isDirectory())
        return "reasonIsFolder";
    if (!file.exists())
        return "reasonNotFound";
    if (::access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
        return "reasonNoReadPermission";
    if (file.getSize() == 0)
        return "reasonEmpty";
    return {};
}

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
