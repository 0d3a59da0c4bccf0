#include "InstanceChannel.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrel::Vendrall
{

namespace
{
// A client that connects and then stalls must not hold up the next one for long.
constexpr int receiveTimeoutMilliseconds = 2000;
constexpr int connectRetryMilliseconds = 50;
// Without a descriptor for its stop (none could be made), how often the receiving thread looks whether it
// should end.
constexpr int stopLookMilliseconds = 100;

class ScopedFd
{
public:
    explicit ScopedFd (int fileDescriptor = -1) noexcept : fd (fileDescriptor) {}
    ~ScopedFd() { reset(); }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;

    int get() const noexcept { return fd; }
    bool isValid() const noexcept { return fd >= 0; }
    void reset (int newFd = -1) noexcept
    {
        if (fd >= 0)
            ::close (fd);
        fd = newFd;
    }
    int release() noexcept
    {
        const auto released = fd;
        fd = -1;
        return released;
    }

private:
    int fd;
};

bool makeAddress (const juce::File& socketFile, sockaddr_un& address)
{
    const auto path = socketFile.getFullPathName();
    const auto bytes = path.getNumBytesAsUTF8();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || bytes >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.toRawUTF8(), bytes);
    return true;
}

int newSocket()
{
    return ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool connectTo (int fd, const sockaddr_un& address)
{
    for (;;)
    {
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::send (fd, data, size, MSG_NOSIGNAL);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

/** A folder only this user can enter: created with mode 0700, or an existing one that passes the same test.
 */
bool isPrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info;
    if (::lstat (path.toRawUTF8(), &info) != 0)
        return false;
    return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

/** An existing folder of this user's that no one else may enter; nothing is created. */
bool isExistingPrivateFolder (const juce::File& folder)
{
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    return S_ISDIR (info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

/** An exclusive lock of the open file, without waiting. 1 taken, 0 held by someone else, -1 failed. */
int lockWithoutWaiting (int fd)
{
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return 1;
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? 0 : -1;
    }
}

void closeHandle (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}
} // namespace

juce::File InstanceChannel::getSocketFile (const juce::String& applicationName)
{
    const auto home = juce::File ("~").getFullPathName();
    const auto name = applicationName + "-" + juce::String::toHexString (home.hashCode64()) + ".socket";

    sockaddr_un address;
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"))
    {
        // A runtime folder that others may enter could hold someone else's socket or lock.
        const auto runtimePath = juce::String::fromUTF8 (runtime);
        if (juce::File::isAbsolutePath (runtimePath) && isExistingPrivateFolder (juce::File (runtimePath)))
        {
            const auto file = juce::File (runtimePath).getChildFile (name);
            if (makeAddress (file, address))
                return file;
        }
    }

    const auto folder = juce::File ("/tmp").getChildFile (applicationName + "-" + juce::String (::getuid()));
    const auto file = folder.getChildFile (name);
    if (isPrivateFolder (folder) && makeAddress (file, address))
        return file;
    return {};
}

juce::File InstanceChannel::getLockFile (const juce::String& applicationName)
{
    const auto socket = getSocketFile (applicationName);
    if (socket == juce::File())
        return {};
    return socket.withFileExtension ("lock");
}

bool InstanceChannel::isServed (const juce::File& socketFile)
{
    sockaddr_un address;
    if (!makeAddress (socketFile, address))
        return false;
    ScopedFd fd (newSocket());
    return fd.isValid() && connectTo (fd.get(), address);
}

bool InstanceChannel::send (const juce::File& socketFile, const juce::String& message,
                            int timeoutMilliseconds)
{
    sockaddr_un address;
    const auto bytes = message.getNumBytesAsUTF8();
    if (!makeAddress (socketFile, address) || bytes > static_cast<size_t> (maxMessageBytes))
        return false;

    const auto deadline =
        juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    for (;;)
    {
        ScopedFd fd (newSocket());
        if (!fd.isValid())
            return false;

        if (connectTo (fd.get(), address))
        {
            if (!writeAll (fd.get(), message.toRawUTF8(), bytes))
                return false;
            ::shutdown (fd.get(), SHUT_WR);
            return true;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (connectRetryMilliseconds);
    }
}

//==============================================================================
class InstanceChannel::Server::Impl : private juce::Thread
{
public:
    Impl (const juce::File& file, Callback onMessage)
        : juce::Thread ("Instance channel"), socketFile (file),
          receiver (std::make_shared<Callback> (std::move (onMessage)))
    {
    }

    ~Impl() override
    {
        // The thread reads the receiver, so it ends first; messages already posted then find it gone.
        // Waited for without a time-out (the framework kills a thread that overruns one): it looks at
        // its exit flag when the stop wakes its wait and after each read of a message, which the receive
        // time-out bounds.
        signalThreadShouldExit();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (stopSignal.get(), &one, sizeof (one));
        stopThread (-1);
        receiver.reset();

        // A server that took the socket over after this one must keep it.
        struct stat info;
        if (listener.isValid() && ::lstat (socketFile.getFullPathName().toRawUTF8(), &info) == 0 &&
            info.st_ino == boundInode && info.st_dev == boundDevice)
            ::unlink (socketFile.getFullPathName().toRawUTF8());
    }

    bool start()
    {
        if (listener.isValid())
            return true;

        sockaddr_un address;
        if (!makeAddress (socketFile, address))
            return false;

        ScopedFd fd (newSocket());
        if (!fd.isValid())
            return false;

        if (::bind (fd.get(), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
        {
            // Left behind by a process that ended without closing it, unless someone still answers.
            if (errno != EADDRINUSE || isServed (socketFile))
                return false;
            ::unlink (socketFile.getFullPathName().toRawUTF8());
            if (::bind (fd.get(), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
                return false;
        }

        struct stat info;
        if (::listen (fd.get(), SOMAXCONN) != 0 || ::stat (address.sun_path, &info) != 0)
        {
            ::unlink (address.sun_path);
            return false;
        }
        ::chmod (address.sun_path, 0600);
        boundInode = info.st_ino;
        boundDevice = info.st_dev;
        listener.reset (fd.release());
        startThread();
        return true;
    }

    bool isRunning() const noexcept { return listener.isValid(); }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            // Asleep until a start connects or the server stops: an idle program does not wake for it.
            pollfd waiting[] = {{listener.get(), POLLIN, 0}, {stopSignal.get(), POLLIN, 0}};
            if (::poll (waiting, 2, stopSignal.isValid() ? -1 : stopLookMilliseconds) <= 0 ||
                (waiting[0].revents & POLLIN) == 0)
                continue;

            ScopedFd client (::accept4 (listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.isValid())
                continue;

            // A connection that says nothing only looked whether someone serves.
            juce::MemoryBlock message;
            if (receive (client.get(), message) && message.getSize() > 0)
                deliver (message);
        }
    }

    bool receive (int fd, juce::MemoryBlock& message)
    {
        timeval timeout{receiveTimeoutMilliseconds / 1000, (receiveTimeoutMilliseconds % 1000) * 1000};
        ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof (timeout));

        char buffer[4096];
        for (;;)
        {
            // A client that trickles its bytes, each within the time-out, must not hold a stop.
            if (threadShouldExit())
                return false;
            const auto got = ::recv (fd, buffer, sizeof (buffer), 0);
            if (got == 0)
                return true;
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (message.getSize() + static_cast<size_t> (got) > static_cast<size_t> (maxMessageBytes))
                return false;
            message.append (buffer, static_cast<size_t> (got));
        }
    }

    void deliver (const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();
        if (std::memchr (data, 0, size) != nullptr ||
            !juce::CharPointer_UTF8::isValidString (data, (int)size))
            return;

        const auto text = juce::String::fromUTF8 (data, static_cast<int> (size));
        std::weak_ptr<Callback> weak = receiver;
        juce::MessageManager::callAsync (
            [weak, text]
            {
                if (auto callback = weak.lock())
                    (*callback) (text);
            });
    }

    const juce::File socketFile;
    std::shared_ptr<Callback> receiver;
    ScopedFd listener;
    ScopedFd stopSignal{::eventfd (0, EFD_CLOEXEC)};
    ino_t boundInode = 0;
    dev_t boundDevice = 0;
};

//==============================================================================
InstanceLock::InstanceLock (const juce::File& lockFile, const juce::File& dataFolder)
    : file (lockFile), folder (dataFolder)
{
}

InstanceLock::~InstanceLock()
{
    closeHandle (fileHandle);
    closeHandle (folderHandle);
}

InstanceLock::Result InstanceLock::tryEnter()
{
    if (fileHandle >= 0 || folderHandle >= 0)
        return Result::entered;

    int fileFd = -1, folderFd = -1;
    bool heldElsewhere = false;

    if (file != juce::File())
    {
        // Never through a link, and never a file of someone else's: both could be a lock of another user.
        fileFd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat info;
        if (fileFd >= 0 &&
            (::fstat (fileFd, &info) != 0 || !S_ISREG (info.st_mode) || info.st_uid != ::getuid()))
        {
            juce::Logger::writeToLog ("The instance lock file is not this user's and is not used: " +
                                      file.getFullPathName());
            closeHandle (fileFd);
        }
        if (fileFd >= 0)
        {
            const auto locked = lockWithoutWaiting (fileFd);
            heldElsewhere = locked == 0;
            if (locked != 1)
                closeHandle (fileFd);
        }
    }

    if (!heldElsewhere && folder != juce::File())
    {
        // Read-only is enough for this kind of lock, so a data folder that cannot be written still decides.
        folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0)
        {
            const auto locked = lockWithoutWaiting (folderFd);
            heldElsewhere = locked == 0;
            if (locked != 1)
                closeHandle (folderFd);
        }
    }

    if (heldElsewhere)
    {
        closeHandle (fileFd);
        closeHandle (folderFd);
        return Result::heldElsewhere;
    }
    if (fileFd < 0 && folderFd < 0)
        return Result::unusable;

    fileHandle = fileFd;
    folderHandle = folderFd;
    return Result::entered;
}

//==============================================================================
InstanceChannel::Server::Server (const juce::File& socketFile, Callback onMessage)
    : impl (std::make_unique<Impl> (socketFile, std::move (onMessage)))
{
}

InstanceChannel::Server::~Server() = default;

bool InstanceChannel::Server::start()
{
    return impl->start();
}

bool InstanceChannel::Server::isRunning() const noexcept
{
    return impl->isRunning();
}

} // namespace ostrel::Vendrall
