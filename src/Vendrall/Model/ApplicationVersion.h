#pragma once

#include <ui/core/SemanticVersion.h>

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{

/** The application's version text: major.minor.patch, "+" and the build's commit. */
juce::String getApplicationVersionText();

/** The same, parsed. Its build identifier is dropped by the parser (no "-" part), as in stored files. */
SemanticVersion getApplicationVersion();

/** The name every file of the application carries in its "app" property. */
inline const char* const applicationName = "Vendrall";

/** The properties of a project's or the settings' file that name the application and the version that
    wrote it. */
inline const juce::Identifier appId ("app");
inline const juce::Identifier appVersionId ("appVersion");

} // namespace ostrel::Vendrall
