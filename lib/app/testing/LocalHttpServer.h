#pragma once

// A plain-HTTP server on 127.0.0.1 for tests: records every request and answers each as a test
// tells it (a reply, silence until stopped, an endless body, or a closed connection). Each
// connection is served on a thread of its own, so a stalled one does not hold up the others.

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::testing
{

class LocalHttpServer
{
public:
    struct Request
    {
        juce::String method, target, headers, body;
    };

    struct Answer
    {
        enum class Kind
        {
            reply, // status line, Content-Length and the body
            stall, // reads the request and then sends nothing until the server stops
            flood, // a 200 reply without length whose body never ends
            hangUp // closes the connection without a word
        };

        Kind kind = Kind::reply;
        int status = 200;
        std::string body; // raw bytes, so a test can send text that is not UTF-8
    };

    using Responder = std::function<Answer (const Request&)>;

    /** Listens on an ephemeral port of 127.0.0.1; every request is answered by the responder. */
    explicit LocalHttpServer (Responder responder);

    /** Ends stalled and flooding connections and waits for every connection thread. */
    ~LocalHttpServer();

    /** "http://127.0.0.1:<port>", no path. */
    juce::URL getAddress() const;

    /** The requests received so far, in the order their headers and bodies were complete. */
    std::vector<Request> getRequests() const;

    /** Body bytes sent by flooding answers so far. */
    juce::int64 getFloodBytesSent() const { return floodBytesSent.load(); }

    /** Flooding answers give up after this many bytes (the client should hang up long before). */
    static constexpr juce::int64 floodLimitBytes = juce::int64 (64) << 20;

private:
    void acceptLoop();
    void serve (int connection);

    Responder responder;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<juce::int64> floodBytesSent{0};

    mutable std::mutex mutex;
    std::vector<Request> requests;
    std::vector<std::thread> connectionThreads;
    std::thread acceptThread;
};

} // namespace ostrel::testing
