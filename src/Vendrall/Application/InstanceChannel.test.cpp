/*
 * Runs the channel's server and its clients against each other over real sockets in a temporary
 * folder. Well-formed messages go through InstanceChannel::send, while RawClient produces what
 * send would not: invalid bytes, stalled connections and slow trickles. The server receives on its
 * own thread but calls back on the message thread, which is the one running the tests, so a test
 * has to pump the message loop before it looks at the received strings, and those need no lock.
 * The last two tests change environment variables to check where the socket is placed.
 */
#include "InstanceChannel.h"
#include <model/ModelTestSupport.h>

#include <app/testing/ScopedEnvironment.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{

using ostrel::testing::ScopedEnvironment;
using ostrel::Vendrall::InstanceChannel;

// Generous: only a machine under heavy load comes near it.
constexpr int waitLimitMilliseconds = 10000;

// Runs the message loop in slices of 10 ms until the condition holds, or returns false after the
// wait limit. Posted callbacks run only inside these slices, so a plain sleep in its place would
// never see a message arrive.
bool pumpUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + waitLimitMilliseconds;
    while (!done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

/** A client that writes raw bytes, or holds a connection open without writing. */
class RawClient
{
public:
    explicit RawClient (const juce::File& socketFile) : fd (::socket (AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds; the address was zeroed above, so the
        // path stays terminated.
        std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(),
                      sizeof (address.sun_path) - 1);
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }
    ~RawClient() { ::close (fd); }

    // Sends everything, then shuts down the writing side, which the server reads as the end of the
    // message. A failed assertion leaves only this method, not the test that called it.
    void sendAndClose (const std::string& bytes)
    {
        ASSERT_TRUE (connected);
        ASSERT_EQ (::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                   static_cast<ssize_t> (bytes.size()));
        ::shutdown (fd, SHUT_WR);
    }

    int fd;
    bool connected = false;
};

struct ChannelTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder{ostrel::modeltest::createTemporaryFolder ("vendrall-channel")};
    // Its initialiser creates the folder during construction, after the path above is known and
    // before a test binds a socket in it.
    const bool created = folder.createDirectory();
    const juce::File socketFile = folder.getChildFile ("test.socket");
    juce::StringArray received;

    ~ChannelTest() override { folder.deleteRecursively(); }

    // The callback keeps a reference to the array, so the array must outlive the server.
    std::unique_ptr<InstanceChannel::Server> makeServer (juce::StringArray& into)
    {
        return std::make_unique<InstanceChannel::Server> (socketFile,
                                                          [&into] (const juce::String& m) { into.add (m); });
    }
};

TEST_F (ChannelTest, DeliversWholeMessagesInTheirOrderOnTheMessageThread)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());

    // Plain text, multi-byte characters, and 100009 bytes, which the server has to join from at
    // least 25 reads of its 4096-byte buffer.
    const juce::StringArray messages{
        "Vendrall/\"/music/my song.mp3\"",
        juce::String (juce::CharPointer_UTF8 ("Vendrall/\"/m\xc3\xbcsik/\xe6\x9b\xb2.wav\"")),
        "Vendrall/" + juce::String::repeatedString ("x", 100000)};
    for (const auto& m : messages)
        ASSERT_TRUE (InstanceChannel::send (socketFile, m, 1000));

    ASSERT_TRUE (pumpUntil ([&] { return received.size() == messages.size(); }));
    EXPECT_EQ (received, messages);
}

TEST_F (ChannelTest, DropsMessagesThatAreNotTextOrTooLongAndGoesOnServing)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());

    RawClient (socketFile).sendAndClose ("Vendrall/\xff\xfe not UTF-8");
    // The length is given because the literal holds a zero byte, at which a plain conversion would
    // stop after 10 of the 12 bytes. The server drops text that contains one.
    RawClient (socketFile).sendAndClose (std::string ("Vendrall/a\0b", 12));
    RawClient (socketFile).sendAndClose (std::string (InstanceChannel::maxMessageBytes + 1, 'x'));
    // Refused by the size check in send before it connects, so the server never sees this one.
    EXPECT_FALSE (InstanceChannel::send (
        socketFile, juce::String::repeatedString ("x", InstanceChannel::maxMessageBytes + 1), 100));
    // The server takes connections one after another, so once this message arrives the bad ones
    // before it have been dealt with.
    ASSERT_TRUE (InstanceChannel::send (socketFile, "Vendrall/last", 1000));

    ASSERT_TRUE (pumpUntil ([&] { return received.size() >= 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (received, juce::StringArray{"Vendrall/last"});
}

TEST_F (ChannelTest, AStalledClientDoesNotKeepOthersOut)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());

    RawClient stalled (socketFile);
    ASSERT_TRUE (stalled.connected);
    // These 13 bytes arrive without an end, so the server waits in its read until the 2000 ms
    // receive time-out and then discards them.
    ASSERT_EQ (::send (stalled.fd, "Vendrall/half", 13, MSG_NOSIGNAL), 13);

    // Succeeds while the server is still busy, since the connection waits in the listen queue. The
    // 1000 ms limit covers connecting only; delivery comes after the stalled client has timed out.
    ASSERT_TRUE (InstanceChannel::send (socketFile, "Vendrall/next", 1000));
    ASSERT_TRUE (pumpUntil ([&] { return received.contains ("Vendrall/next"); }));
    // The stalled one was given up, not delivered half.
    EXPECT_EQ (received, juce::StringArray{"Vendrall/next"});
}

TEST_F (ChannelTest, ReplacesALeftOverSocketButNotOneThatIsServed)
{
    {
        // A process that ended without removing its socket leaves the file behind.
        RawClient leftOver (folder.getChildFile ("unused"));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(),
                      sizeof (address.sun_path) - 1);
        // Binding creates the file, and closing the descriptor does not remove it. Nobody ever
        // listens on it, so a connection is refused and the server may replace it.
        ASSERT_EQ (::bind (leftOver.fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    }
    ASSERT_TRUE (socketFile.exists());
    EXPECT_FALSE (InstanceChannel::isServed (socketFile));

    auto first = makeServer (received);
    ASSERT_TRUE (first->start());
    EXPECT_TRUE (InstanceChannel::isServed (socketFile));

    juce::StringArray secondReceived;
    auto second = makeServer (secondReceived);
    // The address is in use and the first server answers the probe, so start gives up without
    // touching the file. The probe sends no data, and the first server ignores such connections.
    EXPECT_FALSE (second->start());
    EXPECT_FALSE (second->isRunning());

    ASSERT_TRUE (InstanceChannel::send (socketFile, "Vendrall/still the first", 1000));
    ASSERT_TRUE (pumpUntil ([&] { return received.size() == 1; }));
    EXPECT_TRUE (secondReceived.isEmpty());
}

TEST_F (ChannelTest, AServerRemovesItsSocketButNotTheOneThatReplacedIt)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());
    server = nullptr;
    EXPECT_FALSE (socketFile.exists());
    // With no socket to connect to, send tries again every 50 ms until the 200 ms are over.
    EXPECT_FALSE (InstanceChannel::send (socketFile, "Vendrall/nobody", 200));

    auto old = makeServer (received);
    ASSERT_TRUE (old->start());
    ::unlink (socketFile.getFullPathName().toRawUTF8());
    juce::StringArray newReceived;
    auto replacement = makeServer (newReceived);
    ASSERT_TRUE (replacement->start());
    // The destructor compares the inode and device of the file with those noted at start; they now
    // belong to the replacement, so the file stays.
    old = nullptr;

    EXPECT_TRUE (socketFile.exists());
    ASSERT_TRUE (InstanceChannel::send (socketFile, "Vendrall/to the new one", 1000));
    ASSERT_TRUE (pumpUntil ([&] { return newReceived.size() == 1; }));
}

TEST_F (ChannelTest, MessagesPostedBeforeTheServerWentAreDropped)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());
    ASSERT_TRUE (InstanceChannel::send (socketFile, "Vendrall/late", 1000));
    // Give the receiving thread time to post without letting the message thread serve it.
    juce::Thread::sleep (300);
    // Releases the callback that the queued call refers to only weakly, so when the loop below
    // runs that call it finds nothing to invoke.
    server = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (received.isEmpty());
}

TEST_F (ChannelTest, AServerGoesWhileAClientTricklesItsMessage)
{
    auto server = makeServer (received);
    ASSERT_TRUE (server->start());

    // A byte at a time, each well within the receive time-out, for as long as the test lets it (or
    // until a limit that only a server waiting for the client's end reaches).
    RawClient trickling (socketFile);
    ASSERT_TRUE (trickling.connected);
    std::atomic<bool> stop{false}, gaveUp{false};
    std::atomic<int> sent{0};
    std::thread client (
        [&]
        {
            const auto end =
                juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waitLimitMilliseconds);
            while (!stop)
            {
                if (juce::Time::getMillisecondCounter() > end)
                {
                    gaveUp = true;
                    return;
                }
                if (::send (trickling.fd, "x", 1, MSG_NOSIGNAL) == 1)
                    ++sent;
                juce::Thread::sleep (50);
            }
        });
    // The server is inside the client's message.
    ASSERT_TRUE (pumpUntil ([&] { return sent.load() >= 3; }));

    // Destroyed while the client is still sending: the server looks at its exit flag before each
    // read, so the next byte, about 50 ms away, lets it end. Setting stop first would take away
    // the very situation under test.
    server = nullptr;
    stop = true;
    // Joined before the flags are read, so gaveUp is final, and before the variables the thread
    // refers to go out of scope.
    client.join();
    EXPECT_FALSE (gaveUp.load());
    EXPECT_TRUE (received.isEmpty());
}

TEST_F (ChannelTest, SocketLivesInTheRuntimeFolderAndDependsOnTheHomeFolder)
{
    const auto home1 = folder.getChildFile ("home1");
    const auto home2 = folder.getChildFile ("home2");
    home1.createDirectory();
    home2.createDirectory();

    // Taken only if the folder is the user's own and closed to others; otherwise the socket would
    // go to /tmp and the parent check below would fail.
    ScopedEnvironment runtime ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8());
    juce::File first, second, firstAgain;
    {
        ScopedEnvironment home ("HOME", home1.getFullPathName().toRawUTF8());
        first = InstanceChannel::getSocketFile ("Vendrall");
        firstAgain = InstanceChannel::getSocketFile ("Vendrall");
    }
    {
        ScopedEnvironment home ("HOME", home2.getFullPathName().toRawUTF8());
        second = InstanceChannel::getSocketFile ("Vendrall");
    }
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_TRUE (first.getFileName().startsWith ("Vendrall-"));
    // The name contains a hash of the home path and nothing random, so a second start with the
    // same home arrives at the same socket.
    EXPECT_EQ (first, firstAgain);
    EXPECT_NE (first, second);
}

TEST_F (ChannelTest, WithoutARuntimeFolderOnlyAPrivateFolderInTmpIsUsed)
{
    ScopedEnvironment runtime ("XDG_RUNTIME_DIR", nullptr);
    // A random name keeps this test away from a folder that already exists in /tmp.
    const auto name =
        "VendrallTest" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    const auto privateFolder = juce::File ("/tmp").getChildFile (name + "-" + juce::String (::getuid()));

    // Also creates the private folder, with mode 0700, as a side effect; the checks below rely on
    // that.
    const auto file = InstanceChannel::getSocketFile (name);
    ASSERT_EQ (file.getParentDirectory(), privateFolder);
    struct stat info;
    ASSERT_EQ (::lstat (privateFolder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // A folder that others may enter could hold someone else's socket.
    ::chmod (privateFolder.getFullPathName().toRawUTF8(), 0755);
    // Mode 0755 leaves 055 for group and others. The existing folder is judged as it stands, its
    // mode is not repaired, and an empty file comes back.
    EXPECT_EQ (InstanceChannel::getSocketFile (name), juce::File());
    // Lies outside the fixture's folder, so the fixture's clean-up would not reach it.
    privateFolder.deleteRecursively();
}

} // namespace
