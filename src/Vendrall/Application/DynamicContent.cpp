/*
 * Fetches published content by key and turns the latest-version value into a record that says
 * whether it is newer than the running program. Public calls map the key to its text and pass it
 * to the client held in Impl, which runs requests on the caller's pool or on an owned one. Fetched
 * and cached versions go through the same conversion, so both are judged by one rule.
 */
#include <Vendrall/Application/DynamicContent.h>

#include <Vendrall/Model/DataFolders.h>
#include <ui/async/JoiningThreadPool.h>

#include <array>
#include <utility>

namespace ostrel::Vendrall
{

namespace
{
const std::array<std::pair<DynamicContent::ContentKey, const char*>, 2> keyTexts{{
    {DynamicContent::ContentKey::FullTutorialVideos, "VendrallFullTutorialVideos"},
    {DynamicContent::ContentKey::LatestVersion, "VendrallLatestVersion"},
}};

juce::File defaultCacheFolder()
{
    return getApplicationDataDirectory().getChildFile ("Dynamic Content");
}

// Needs no DynamicContent object, so the fetch callback can use it with a copied version. Missing
// properties read as empty text: a void value gives the empty version, no link and isNewer false.
VersionChecker::LatestVersion makeLatestVersion (const juce::var& value, const SemanticVersion& running)
{
    VersionChecker::LatestVersion record;
    record.version = SemanticVersion::fromString (value.getProperty ("version", {}).toString().toStdString());

    // A text without a scheme, such as a plain path, fails the test below and leaves the record's
    // link empty.
    const juce::URL link (value.getProperty ("url", {}).toString());
    const auto scheme = link.getScheme();
    if (scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https"))
        record.url = link;

    // Not the empty version, not the running one, and not older: a higher core, or the same core
    // with a pre-release part that does not rank below the running one.
    record.isNewer = record.version != SemanticVersion() && record.version > running;
    return record;
}
} // namespace

struct DynamicContent::Impl
{
    // The pool is initialised before the client, which is given a reference to it. An empty
    // cacheFolder selects the default folder here, once, at construction.
    Impl (juce::ThreadPool* pool, Setup setup)
        : ownedPool (pool == nullptr ? std::make_unique<JoiningThreadPool> (1) : nullptr),
          client (pool != nullptr ? *pool : *ownedPool, "Vendrall", setup.productId,
                  setup.cacheFolder == juce::File() ? defaultCacheFolder() : setup.cacheFolder,
                  std::move (setup.connection)),
          runningVersion (SemanticVersion::fromString (setup.runningVersionText.toStdString()))
    {
    }

    // Declaration order matters: the client goes first, so every pending answer finds it gone,
    // then the owned pool, whose destructor interrupts its request and waits for it to end.
    std::unique_ptr<JoiningThreadPool> ownedPool;
    DynamicContentClient client;
    const SemanticVersion runningVersion;
};

DynamicContent::DynamicContent (juce::ThreadPool* pool, Setup setup)
    : impl (std::make_unique<Impl> (pool, std::move (setup)))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
DynamicContent::~DynamicContent() = default;

void DynamicContent::fetch (ContentKey key, ValueCallback callback)
{
    impl->client.fetch (getKeyText (key), std::move (callback));
}

void DynamicContent::fetchLatestVersion (LatestVersionCallback callback)
{
    jassert (callback != nullptr);
    // The running version is copied into the callback, so the conversion does not reach back into
    // this object.
    impl->client.fetch (getKeyText (ContentKey::LatestVersion),
                        [running = impl->runningVersion, callback = std::move (callback)] (
                            const juce::var& value) { callback (makeLatestVersion (value, running)); });
}

VersionChecker::LatestVersion DynamicContent::getCachedLatestVersion() const
{
    return toLatestVersion (impl->client.getCachedContent (getKeyText (ContentKey::LatestVersion)));
}

juce::URL DynamicContent::getServerAddress()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VENDRALL_CONTENT_SERVER", {});
    // A variable that is unset and one that is set but empty both lead to the default address.
    return juce::URL (configured.isNotEmpty() ? configured : juce::String (defaultServerAddress));
}

juce::String DynamicContent::getKeyText (ContentKey key)
{
    for (const auto& [k, text] : keyTexts)
        if (k == key)
            return text;
    // Reached only by a key without an entry in keyTexts; a new enumerator needs a row there.
    jassertfalse;
    return {};
}

VersionChecker::LatestVersion DynamicContent::toLatestVersion (const juce::var& value) const
{
    return makeLatestVersion (value, impl->runningVersion);
}

} // namespace ostrel::Vendrall
