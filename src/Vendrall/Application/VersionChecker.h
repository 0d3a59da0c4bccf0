#pragma once

#include <ui/core/SemanticVersion.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

class DynamicContent;

/**
    The latest announced version of the application, as the maker's content server publishes it under
    "VendrallLatestVersion": read from the cache at once, or requested in the background (which refreshes
    the cache when it is missing or older than a day). The record itself is built by the dynamic content,
    which keeps only web addresses. Every answer is dropped once the checker is gone.

    Message thread only.
*/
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

    /** Requests run on the given pool, or on a one-thread pool of the checker's own when it is null. */
    explicit VersionChecker (juce::ThreadPool* pool);
    ~VersionChecker();

    /** The cached document's record, read now; the empty record (0.0.0, not newer) without one. */
    LatestVersion getLatestVersion() const;

    /** Calls back once, on the message thread, with the fresh record, or the cached one when the cache
        is young or the server gives no valid answer; never once the checker is gone. */
    void requestLatestVersion (std::function<void (LatestVersion)> callback);

private:
    std::unique_ptr<DynamicContent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionChecker)
};

} // namespace ostrel::Vendrall
