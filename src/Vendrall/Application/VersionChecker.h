#pragma once

#include <ui/core/SemanticVersion.h>

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{

/** The new-version check's types. The record lives beside the dynamic content, which fills it. */
class VersionChecker
{
public:
    /** The latest announced version, the page it is downloaded from, and whether it is newer than
        the running application. */
    struct LatestVersion
    {
        SemanticVersion version;
        juce::URL url;
        bool isNewer = false;
    };
};

} // namespace ostrel::Vendrall
