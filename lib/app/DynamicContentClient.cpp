#include "DynamicContentClient.h"

namespace ostrel
{

namespace
{
constexpr double secondsPerDay = 86400.0;
constexpr int maxRedirects = 5;
constexpr int readChunkBytes = 16384;

// The framework's JSON parser recurses once per nesting level; a reply of a megabyte of "[" would
// run a pool thread out of stack. Our documents nest a handful of levels deep.
constexpr int maxJsonDepth = 64;

bool nestsDeeperThan (const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

/** A key text that names one file inside the cache folder and nothing else. */
bool isPlainFileName (const juce::String& key)
{
    constexpr int maxKeyLength = 200; // far below any file-name limit, with ".json" added
    if (key.isEmpty() || key.length() > maxKeyLength || key.startsWithChar ('.'))
        return false;
    return key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
}
} // namespace

//==============================================================================
class DynamicContentClient::FetchJob final : public juce::ThreadPoolJob, private juce::Thread::Listener
{
public:
    FetchJob (juce::WeakReference<DynamicContentClient> clientToUse, juce::String keyToFetch,
              ValueCallback callbackToCall, juce::String productWord, juce::String productIdentifier,
              Connection connectionToUse)
        : juce::ThreadPoolJob ("Dynamic content request"), client (std::move (clientToUse)),
          key (std::move (keyToFetch)), callback (std::move (callbackToCall)),
          product (std::move (productWord)), productId (std::move (productIdentifier)),
          connection (std::move (connectionToUse))
    {
        addListener (this);
    }

    ~FetchJob() override { removeListener (this); }

    JobStatus runJob() override
    {
        const auto reply = requestFromServer();
        const bool valid = isValidReply (reply, key);

        // The completion owns copies only; the weak reference decides on the message thread.
        juce::MessageManager::callAsync (
            [client = client, valid, reply, key = key, callback = callback]
            {
                if (auto* c = client.get())
                    c->completeRequest (valid, reply, key, callback);
            });
        return jobHasFinished;
    }

private:
    juce::var requestFromServer()
    {
        auto url = connection.serverAddress;
        const auto fields = makeRequestFields (product, productId, key);
        for (int i = 0; i < fields.size(); ++i)
            url = url.withParameter (fields.getAllKeys()[i], fields.getAllValues()[i]);

        {
            const juce::ScopedLock sl (streamLock);
            if (shouldExit())
                return {};
            stream = std::make_unique<juce::WebInputStream> (url, true);
            stream->withConnectionTimeout (connection.stallTimeoutMs).withNumRedirectsToFollow (maxRedirects);
        }

        juce::var reply;
        if (stream->connect (nullptr) && !shouldExit())
            reply = readReply();

        const juce::ScopedLock sl (streamLock);
        stream.reset();
        return reply;
    }

    juce::var readReply()
    {
        juce::MemoryOutputStream body;
        juce::HeapBlock<char> chunk (readChunkBytes);
        while (!stream->isExhausted())
        {
            if (shouldExit())
                return {};
            const auto bytesRead = stream->read (chunk.get(), readChunkBytes);
            if (bytesRead <= 0)
                break;
            body.write (chunk.get(), (size_t)bytesRead);
            if (body.getDataSize() > (size_t)connection.maxReplyBytes)
                return {};
        }

        // A transfer that ended in an error (a stall, a cut connection) holds no whole reply.
        if (stream->isError() || shouldExit())
            return {};

        if (!juce::CharPointer_UTF8::isValidString (static_cast<const char*> (body.getData()),
                                                    (int)body.getDataSize()))
            return {};
        return parseJson (body.toUTF8());
    }

    /** Called on the thread that asks the job to stop: ends a blocking read at once. */
    void exitSignalSent() override
    {
        const juce::ScopedLock sl (streamLock);
        if (stream != nullptr)
            stream->cancel();
    }

    const juce::WeakReference<DynamicContentClient> client;
    const juce::String key;
    const ValueCallback callback;
    const juce::String product;
    const juce::String productId;
    const Connection connection;

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
};

//==============================================================================
DynamicContentClient::DynamicContentClient (juce::ThreadPool& poolToUse, const juce::String& productWord,
                                            const juce::String& productIdentifier, const juce::File& folder,
                                            Connection connectionToUse)
    : pool (poolToUse), product (productWord), productId (productIdentifier), cacheFolder (folder),
      connection (std::move (connectionToUse))
{
}

DynamicContentClient::~DynamicContentClient()
{
    masterReference.clear();
}

void DynamicContentClient::fetch (const juce::String& key, ValueCallback callback)
{
    jassert (callback != nullptr);
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::WeakReference<DynamicContentClient> self (this);

    if (!isCacheOutdated (getCacheFile (key)))
    {
        juce::MessageManager::callAsync (
            [self, key, callback = std::move (callback)]
            {
                if (auto* client = self.get())
                    callback (client->readCache (key));
            });
        return;
    }

    pool.addJob (new FetchJob (self, key, std::move (callback), product, productId, connection), true);
}

juce::var DynamicContentClient::getCachedContent (const juce::String& key) const
{
    return readCache (key);
}

juce::File DynamicContentClient::getCacheFile (const juce::String& key) const
{
    if (!isPlainFileName (key) || cacheFolder == juce::File())
        return {};
    return cacheFolder.getChildFile (key + ".json");
}

bool DynamicContentClient::isCacheOutdated (const juce::File& cacheFile) const
{
    if (cacheFile.getFullPathName().isEmpty() || !cacheFile.existsAsFile())
        return true;

    // An unreadable time comes back as the epoch, which is long outdated.
    const auto now = connection.now != nullptr ? connection.now() : juce::Time::getCurrentTime();
    const auto ageMs = (double)(now.toMilliseconds() - cacheFile.getLastModificationTime().toMilliseconds());
    return ageMs * 0.001 / secondsPerDay > 1.0;
}

juce::StringPairArray DynamicContentClient::makeRequestFields (const juce::String& product,
                                                               const juce::String& productId,
                                                               const juce::String& key)
{
    juce::StringPairArray fields;
    fields.set ("prod", product);
    fields.set ("prodId", productId);
    fields.set ("key", key);
    fields.set ("language", "en"); // whatever language the interface shows
    return fields;
}

bool DynamicContentClient::isValidReply (const juce::var& reply, const juce::String& key)
{
    auto* object = reply.getDynamicObject();
    if (object == nullptr)
        return false;
    if (!object->hasProperty ("status") || !object->hasProperty ("key"))
        return false;
    if (object->getProperty ("status").toString() != "ok" || object->getProperty ("key").toString() != key)
        return false;
    return object->hasProperty ("value");
}

juce::var DynamicContentClient::parseJson (const juce::String& text)
{
    if (text.isEmpty() || nestsDeeperThan (text, maxJsonDepth))
        return {};
    return juce::JSON::fromString (text);
}

juce::var DynamicContentClient::readCache (const juce::String& key) const
{
    const auto file = getCacheFile (key);
    if (!file.existsAsFile())
        return {};
    return parseJson (file.loadFileAsString());
}

void DynamicContentClient::writeCache (const juce::String& key, const juce::var& value) const
{
    const auto file = getCacheFile (key);
    // A folder in the cache file's place stays: the framework would remove an empty one.
    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return;
    if (!cacheFolder.createDirectory())
        return;

    constexpr int maxDecimalPlaces = 15;
    // The temporary is a hidden sibling, moved over the cache file; a failed write changes nothing.
    file.replaceWithText (juce::JSON::toString (value, false, maxDecimalPlaces), false, false, "\r\n");
}

void DynamicContentClient::completeRequest (bool valid, const juce::var& reply, const juce::String& key,
                                            const ValueCallback& callback)
{
    if (valid)
    {
        const auto value = reply.getProperty ("value", {});
        writeCache (key, value);
        callback (value);
        return;
    }
    callback (readCache (key));
}

} // namespace ostrel
