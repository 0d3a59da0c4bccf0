// The dynamic-content cache file and the content server's reply as outside bytes: any text is read
// or refused in bounded time and stack, and a value the client accepts, written to the cache as the
// client writes it, reads back as the same value.
//
// The first byte's bit 0 chooses what the rest is: a cache file, read through the client, or a
// reply body, checked as the request job checks it (UTF-8, then JSON, then the envelope).

#include <app/DynamicContentClient.h>
#include <ui/async/JoiningThreadPool.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdlib>

using ostrel::DynamicContentClient;

namespace
{
constexpr auto key = "VendrallLatestVersion";

juce::File makeFolder()
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("dynamic_content_fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-" +
                           juce::String (juce::Random::getSystemRandom().nextInt()));
    folder.createDirectory();
    return folder;
}

struct Setup
{
    ~Setup() { folder.deleteRecursively(); }

    juce::File folder = makeFolder();  // before the client, which keeps it as its cache folder
    ostrel::JoiningThreadPool pool{1}; // never given a job: nothing here asks the server
    DynamicContentClient client{pool, "Vendrall", "3f2a9c4e-1b7d-4e8a-9c21-5d6e7f8a9b0c", folder, {}};
};

juce::String oneLine (const juce::var& v)
{
    return juce::JSON::toString (v, true, 15);
}

/** The value as the client caches it (multi-line, CRLF), read back through the client. */
void checkCacheRoundTrip (Setup& setup, const juce::var& value)
{
    const auto text = juce::JSON::toString (value, false, 15);
    setup.client.getCacheFile (key).replaceWithText (text, false, false, "\r\n");
    const auto again = setup.client.getCachedContent (key);
    if (again.isVoid() != value.isVoid())
        std::abort(); // the client cannot read a cache it wrote
    if (oneLine (again) != oneLine (juce::JSON::fromString (text)))
        std::abort(); // what it read differs from what the framework reads of the same text
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    const auto* text = reinterpret_cast<const char*> (data + 1);
    const auto length = size - 1;

    if ((data[0] & 1) == 0)
    {
        setup.client.getCacheFile (key).replaceWithData (text, length);
        const auto value = setup.client.getCachedContent (key);
        if (!value.isVoid())
            checkCacheRoundTrip (setup, value);
        return 0;
    }

    if (!juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
        return 0;
    const auto reply =
        DynamicContentClient::parseJson (juce::String::fromUTF8 (text, static_cast<int> (length)));
    if (DynamicContentClient::isValidReply (reply, key))
        checkCacheRoundTrip (setup, reply.getProperty ("value", {}));
    return 0;
}
