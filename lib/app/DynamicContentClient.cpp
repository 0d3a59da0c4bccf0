#include "DynamicContentClient.h"

#include <model/ReadingDoor.h>
#include <model/WritingDoor.h>

#include <cstring>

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
// The framework reads an integer's digits into a signed 64-bit integer: 19 of them can overflow it.
constexpr int maxIntegerDigits = 18;
// Its number reader adds the exponent's digits up in an int; doubles need at most three.
constexpr int maxExponentDigits = 4;
// What we cache is a reply of at most a megabyte laid out over lines; a cache file far larger was
// not written by us and is not read (it would be loaded whole).
constexpr juce::int64 maxCacheFileBytes = 64 << 20;

/**
    Checks that text is one JSON value in its strict form, which the framework's parser reads safely:
    double-quoted strings with the standard escapes (and "\a", which the framework writes), numbers
    of at most maxIntegerDigits integer and maxExponentDigits exponent digits, nesting at most
    maxJsonDepth deep, nothing after the value but white space. The framework's parser reads more
    (single-quoted strings, any escaped character, text after the value) and is given only what
    passes here.
*/
class StrictJsonCheck
{
public:
    explicit StrictJsonCheck (juce::String::CharPointerType text) : p (text) {}

    bool passes()
    {
        skipSpace();
        if (!value (0))
            return false;
        skipSpace();
        return p.isEmpty();
    }

private:
    bool value (int depth)
    {
        switch (*p)
        {
        case '{':
            return depth < maxJsonDepth && members (depth + 1, '}', true);
        case '[':
            return depth < maxJsonDepth && members (depth + 1, ']', false);
        case '"':
            return string();
        case 't':
            return word ("true");
        case 'f':
            return word ("false");
        case 'n':
            return word ("null");
        default:
            return number();
        }
    }

    /** An array's values or an object's name-value pairs, from the opening bracket on. */
    bool members (int depth, juce::juce_wchar close, bool named)
    {
        ++p;
        skipSpace();
        if (*p == close)
        {
            ++p;
            return true;
        }
        for (;;)
        {
            if (named)
            {
                if (*p != '"' || !string())
                    return false;
                skipSpace();
                if (*p != ':')
                    return false;
                ++p;
                skipSpace();
            }
            if (!value (depth))
                return false;
            skipSpace();
            if (*p == close)
            {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            ++p;
            skipSpace();
        }
    }

    bool string()
    {
        ++p;
        for (;;)
        {
            const auto c = p.getAndAdvance();
            if (c == 0)
                return false;
            if (c == '"')
                return true;
            if (c != '\\')
                continue;
            const auto escaped = p.getAndAdvance();
            if (escaped == 'u')
            {
                for (int i = 0; i < 4; ++i)
                    if (juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance()) < 0)
                        return false;
            }
            else if (escaped == 0 || escaped > 127 ||
                     std::strchr ("\"\\/bfnrta", static_cast<char> (escaped)) == nullptr)
                return false;
        }
    }

    bool number()
    {
        if (*p == '-')
            ++p;
        if (digits() == 0)
            return false;
        const auto integer = digitsJustRead;
        if (integer > maxIntegerDigits || (integer > 1 && firstDigit == '0'))
            return false;
        if (*p == '.')
        {
            ++p;
            if (digits() == 0)
                return false;
        }
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            const auto exponent = digits();
            if (exponent == 0 || exponent > maxExponentDigits)
                return false;
        }
        return true;
    }

    int digits()
    {
        firstDigit = *p;
        digitsJustRead = 0;
        while (*p >= '0' && *p <= '9')
        {
            ++p;
            ++digitsJustRead;
        }
        return digitsJustRead;
    }

    bool word (const char* w)
    {
        for (; *w != 0; ++w, ++p)
            if (*p != static_cast<juce::juce_wchar> (*w))
                return false;
        return true;
    }

    void skipSpace()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
    }

    juce::String::CharPointerType p;
    juce::juce_wchar firstDigit = 0;
    int digitsJustRead = 0;
};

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
    if (text.isEmpty() || !StrictJsonCheck (text.getCharPointer()).passes())
        return {};
    return juce::JSON::fromString (text);
}

juce::var DynamicContentClient::readCache (const juce::String& key) const
{
    const auto bytes = ReadingDoor::readFile (getCacheFile (key), static_cast<size_t> (maxCacheFileBytes));
    if (!bytes.has_value())
        return {};
    const auto text = ReadingDoor::readText (bytes->getData(), bytes->getSize());
    return text.has_value() ? parseJson (*text) : juce::var();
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
    // Through the write door: a failed write or a kill changes nothing.
    const auto text = juce::JSON::toString (value, false, maxDecimalPlaces);
    writeFileSafely (file, [&text] (juce::OutputStream& out)
                     { return out.writeText (text, false, false, "\r\n"); });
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
