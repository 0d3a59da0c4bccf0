#pragma once

// Client of the maker's content server: small JSON documents named by a key text, answered from a
// one-day file cache or fetched in the background.
//
// Message thread: the constructor, the destructor, fetch and getCachedContent; every callback runs
// there too, later, through a posted call. The server request runs as a job on the given pool and
// touches nothing of the client: it carries copies of what it needs and a weak reference, so a
// client destroyed meanwhile is never reached and its callback never runs. Nothing is logged.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace ostrel
{

class DynamicContentClient
{
public:
    /** Receives the delivered value; a void value means "nothing". */
    using ValueCallback = std::function<void (const juce::var&)>;

    /** How requests reach the server and when they give up. */
    struct Connection
    {
        /** The base address of the content server (no path); the request is a form POST to it. */
        juce::URL serverAddress;

        /** A request ends when this long passes without progress (connecting or under about 100
            bytes a second), so a stalled server cannot hold a pool thread. */
        int stallTimeoutMs = 10000;

        /** A reply body longer than this is dropped unread and counts as no reply. */
        int maxReplyBytes = 1 << 20;

        /** The clock the cache's age is measured with; the system clock when empty. */
        std::function<juce::Time()> now;
    };

    /** Stores the values; touches neither the network nor the disk. */
    DynamicContentClient (juce::ThreadPool& pool, const juce::String& product, const juce::String& productId,
                          const juce::File& cacheFolder, Connection connection);

    /** Pending completions find the client gone and drop their results. */
    ~DynamicContentClient();

    /** Asks for one key: from the cache while it is at most a day old, otherwise from the server,
        falling back to the cached copy however old (or a void value). The callback runs at most
        once, on the message thread, never inside this call, and never once the client is gone. */
    void fetch (const juce::String& key, ValueCallback callback);

    /** The cached value of a key, read now; void when there is no cache file, it is not JSON, or it
        is far larger than any cache this client writes. */
    juce::var getCachedContent (const juce::String& key) const;

    /** The cache file of a key: the key text plus ".json" in the cache folder. A key text that is
        not a plain file name (separators, "..", a leading dot, control characters) has no cache
        file (an empty path): its requests still go out but nothing is read or written for it. */
    juce::File getCacheFile (const juce::String& key) const;

    /** True when the cache file is missing, a folder, or last modified more than a day ago. */
    bool isCacheOutdated (const juce::File& cacheFile) const;

    /** The fields of a request, in the order they are sent. */
    static juce::StringPairArray makeRequestFields (const juce::String& product,
                                                    const juce::String& productId, const juce::String& key);

    /** True when a parsed reply is an object with "status" "ok", "key" equal to the requested key
        and a "value". */
    static bool isValidReply (const juce::var& reply, const juce::String& key);

    /** JSON text parsed as any JSON value; void when it is not strict JSON, nests deeper than the
        framework's recursive parser can safely follow or has integers of more than 18 digits. */
    static juce::var parseJson (const juce::String& text);

private:
    class FetchJob;

    juce::var readCache (const juce::String& key) const;
    void writeCache (const juce::String& key, const juce::var& value) const;
    void completeRequest (bool valid, const juce::var& reply, const juce::String& key,
                          const ValueCallback& callback);

    juce::ThreadPool& pool;
    juce::String product;
    juce::String productId;
    juce::File cacheFolder;
    Connection connection;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DynamicContentClient)
    JUCE_DECLARE_NON_COPYABLE (DynamicContentClient)
};

} // namespace ostrel
