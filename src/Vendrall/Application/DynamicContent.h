#pragma once

// The application's access to the content the maker publishes after release (the latest version and
// the tutorial-video list), with a one-day file cache in the folder "Dynamic Content" of the per-user
// data folder. Every consumer makes its own and keeps it for its lifetime; its callbacks never run
// once it is gone. Message thread only.

#include <Vendrall/Application/VersionChecker.h>
#include <app/DynamicContentClient.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

class DynamicContent
{
public:
    enum class ContentKey
    {
        FullTutorialVideos,
        LatestVersion
    };

    using ValueCallback = DynamicContentClient::ValueCallback;
    using LatestVersionCallback = std::function<void (VersionChecker::LatestVersion)>;

    /** The maker's content server: the one place its address is configured. */
    static constexpr const char* defaultServerAddress = "https://content.ostrel.com";

    /** The maker's server, unless the environment variable VENDRALL_CONTENT_SERVER names another: a
        test's server of its own, so that a program under test never reaches out. */
    static juce::URL getServerAddress();

    /** What the application hands over: the product identifier, its own version text, and where
        and how the content is fetched. */
    struct Setup
    {
        /** The product's GUID text, sent as "prodId". */
        juce::String productId;
        /** The running application's version text, which newer versions are judged against. */
        juce::String runningVersionText;
        /** Where the cache files go; empty for "Dynamic Content" in the per-user data folder. */
        juce::File cacheFolder;
        /** The server address and the request limits; the address is the maker's server. */
        DynamicContentClient::Connection connection;

        Setup() { connection.serverAddress = getServerAddress(); }
    };

    /** Requests run on the given pool, or on a one-thread pool of this object's own when it is null. */
    DynamicContent (juce::ThreadPool* pool, Setup setup);

    /** Pending answers are dropped; an owned pool is stopped, ending its request at once. */
    ~DynamicContent();

    /** The key's value, from the cache while it is at most a day old, else from the server; the
        cached copy however old, or a void value, when the server gives no valid answer. */
    void fetch (ContentKey key, ValueCallback callback);

    /** fetch of LatestVersion, delivered as a record (a void value gives the empty record). */
    void fetchLatestVersion (LatestVersionCallback callback);

    /** The cached latest-version record, read now. */
    VersionChecker::LatestVersion getCachedLatestVersion() const;

    /** The text that names the key on the server and in the cache. */
    static juce::String getKeyText (ContentKey key);

    /** A latest-version value as a record. Its link is kept only when it is an http or https
        address, since it ends up opened in the browser. */
    VersionChecker::LatestVersion toLatestVersion (const juce::var& value) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (DynamicContent)
};

} // namespace ostrel::Vendrall
