#include "ApplicationProperties.h"

namespace ostrel
{

juce::File getUserConfigurationFolder()
{
    // The XDG rule: a relative $XDG_CONFIG_HOME is invalid and ignored.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configured))
        return juce::File (configured);
    return juce::File ("~/.config");
}

} // namespace ostrel
