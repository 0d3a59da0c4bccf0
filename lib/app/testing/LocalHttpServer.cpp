/*
 * Accepts loopback connections on one thread and hands each to a thread of its own, which reads
 * one request, records it, asks the responder for an answer and plays that answer out. Waiting is
 * done in short polls that watch the shared stop flag, so the destructor can end a stalled or
 * flooding connection by setting it. The mutex guards the request list and the list of connection
 * threads; the stop flag and the flood counter are atomics.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace ostrel::testing
{

namespace
{
constexpr int pollSliceMs = 20; // how soon a stopping server notices

/** Waits for the socket to become readable (or writable), in slices so that a stop is noticed. */
bool waitFor (int socket, short events, const std::atomic<bool>& stopping)
{
    // False means a stop or a failed poll, and callers give up on both. A hang-up or socket error
    // also makes poll return above zero, so after true the next recv or send may still fail.
    while (!stopping.load())
    {
        pollfd fd{socket, events, 0};
        const auto ready = ::poll (&fd, 1, pollSliceMs);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
    return false;
}

bool sendAll (int socket, const char* data, size_t size, const std::atomic<bool>& stopping)
{
    while (size > 0)
    {
        if (!waitFor (socket, POLLOUT, stopping))
            return false;
        // send may take only part of the data, hence the advancing pointer. Without MSG_NOSIGNAL,
        // writing to a client that has hung up would raise SIGPIPE, which by default ends the
        // process.
        const auto sent = ::send (socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= (size_t)sent;
    }
    return true;
}

bool sendText (int socket, const juce::String& text, const std::atomic<bool>& stopping)
{
    return sendAll (socket, text.toRawUTF8(), text.getNumBytesAsUTF8(), stopping);
}

const char* reasonPhrase (int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer (Responder responderToUse) : responder (std::move (responderToUse))
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error ("no socket");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0; // any free port
    socklen_t length = sizeof (address);
    // getsockname overwrites the address with the port the system picked for port 0, which is how
    // getAddress() comes to know it.
    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 ||
        ::listen (listener, 16) != 0 ||
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    }
    port = ntohs (address.sin_port);
    // Started last: the loop uses the listener at once, and the throws above happen while there is
    // no thread to join.
    acceptThread = std::thread ([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    stopping = true;
    // The accept thread must be gone before the list is taken, or it could add a connection thread
    // that nobody joins.
    acceptThread.join();
    ::close (listener);

    std::vector<std::thread> threads;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Taken out under the lock but joined without it: serve() locks the same mutex to record
        // its request, so joining while holding it could deadlock.
        threads.swap (connectionThreads);
    }
    for (auto& t : threads)
        t.join();
}

juce::URL LocalHttpServer::getAddress() const
{
    return juce::URL ("http://127.0.0.1:" + juce::String (port));
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

void LocalHttpServer::acceptLoop()
{
    while (waitFor (listener, POLLIN, stopping))
    {
        const int connection = ::accept (listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        const std::lock_guard<std::mutex> lock (mutex);
        // A finished connection's thread stays in the list until the destructor joins it.
        connectionThreads.emplace_back ([this, connection] { serve (connection); });
    }
}

void LocalHttpServer::serve (int connection)
{
    // Read the head up to the blank line, then as many body bytes as Content-Length says.
    juce::MemoryBlock received;
    juce::String head;
    size_t bodyStart = 0, bodyLength = 0;
    bool complete = false;
    char buffer[4096];
    while (!complete && waitFor (connection, POLLIN, stopping))
    {
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);
        if (got <= 0)
            break;
        received.append (buffer, (size_t)got);

        // bodyStart is 0 until the blank line is found, so the head is parsed once. With the blank
        // line at 60 and a Content-Length of 10, the body starts at 64 and the request is complete
        // at 74 bytes. Without a Content-Length the length stays 0 and the head alone completes
        // it.
        if (bodyStart == 0)
        {
            const juce::String soFar (static_cast<const char*> (received.getData()), received.getSize());
            const auto end = soFar.indexOf ("\r\n\r\n");
            if (end < 0)
                continue;
            head = soFar.substring (0, end);
            bodyStart = (size_t)end + 4;
            for (const auto& line : juce::StringArray::fromLines (head))
                if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase ("Content-Length"))
                    bodyLength =
                        (size_t)line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        }
        complete = received.getSize() >= bodyStart + bodyLength;
    }

    // If the client closes early or the server stops first, the request is neither recorded nor
    // answered.
    if (complete)
    {
        Request request;
        request.method = head.upToFirstOccurrenceOf (" ", false, false);
        request.target =
            head.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        request.headers = head.fromFirstOccurrenceOf ("\r\n", false, false);
        request.body = juce::String::fromUTF8 (static_cast<const char*> (received.getData()) + bodyStart,
                                               (int)bodyLength);
        {
            // Recorded before the answer goes out, so a client that has its reply finds the
            // request in getRequests().
            const std::lock_guard<std::mutex> lock (mutex);
            requests.push_back (request);
        }

        // Called without the lock on this connection's thread, so a responder must cope with
        // simultaneous calls.
        const auto answer = responder (request);
        switch (answer.kind)
        {
        case Answer::Kind::reply:
        {
            const auto& body = answer.body;
            juce::String text;
            text << "HTTP/1.1 " << answer.status << " " << reasonPhrase (answer.status) << "\r\n"
                 << "Content-Type: application/json\r\n"
                 << "Content-Length: " << (int)body.size() << "\r\n"
                 << "Connection: close\r\n\r\n";
            if (sendText (connection, text, stopping))
                sendAll (connection, body.data(), body.size(), stopping);
            break;
        }
        case Answer::Kind::stall:
            while (waitFor (connection, POLLIN, stopping))
            {
                if (::recv (connection, buffer, sizeof (buffer), 0) <= 0)
                    break; // the client hung up
            }
            break;
        case Answer::Kind::flood:
        {
            if (!sendText (connection,
                           "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n",
                           stopping))
                break;
            std::memset (buffer, ' ', sizeof (buffer));
            // The counter is shared by all connections and grows by whole buffers: 64 MiB is 16384
            // sends of 4096 bytes.
            while (floodBytesSent.load() < floodLimitBytes &&
                   sendAll (connection, buffer, sizeof (buffer), stopping))
                floodBytesSent += (juce::int64)sizeof (buffer);
            break;
        }
        case Answer::Kind::hangUp:
            break;
        }
    }
    ::shutdown (connection, SHUT_RDWR);
    ::close (connection);
}

} // namespace ostrel::testing
