/*
 * Builds the version text from a fixed release number and a build id that falls back to "unknown",
 * then parses it.
 */
#include <Vendrall/Model/ApplicationVersion.h>

#ifndef VENDRALL_BUILD_ID
#define VENDRALL_BUILD_ID "unknown"
#endif

namespace ostrel::Vendrall
{

juce::String getApplicationVersionText()
{
    return juce::String ("1.3.2+") + VENDRALL_BUILD_ID;
}

SemanticVersion getApplicationVersion()
{
    return SemanticVersion::fromString (getApplicationVersionText().toStdString());
}

} // namespace ostrel::Vendrall
