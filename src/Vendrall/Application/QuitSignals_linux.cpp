#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr int watchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the handler may touch: lock-free atomics and system calls.
std::atomic<int> wakeDescriptor{-1};
std::atomic<bool> quitSignalled{false};

void onQuitSignal (int sig)
{
    const int savedErrno = errno;
    if (quitSignalled.exchange (true))
    {
        // Asked again while the quit runs: the signal's own end, at once. It is blocked while this
        // handler runs and arrives as soon as it returns.
        signal (sig, SIG_DFL);
        raise (sig);
    }
    else if (const int fd = wakeDescriptor.load(); fd >= 0)
    {
        const auto number = static_cast<unsigned char> (sig);
        [[maybe_unused]] const auto written = write (fd, &number, 1);
    }
    errno = savedErrno;
}

const char* nameOf (int sig)
{
    switch (sig)
    {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    default:
        return "a signal";
    }
}

void setHandler (void (*handler) (int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    // The other threads' system calls go on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    for (const int sig : watchedSignals)
        sigaction (sig, &action, nullptr);
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> requestQuitToUse) : requestQuit (std::move (requestQuitToUse))
{
    int ends[2];
    if (pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        juce::Logger::writeToLog ("No channel for the quit signals: they end the program at once");
        return;
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
    juce::LinuxEventLoop::registerFdCallback (wakeRead, [this] (int fd) { serve (fd); });
    quitSignalled = false;
    wakeDescriptor = wakeWrite;
    setHandler (onQuitSignal);
    watching = true;
}

QuitSignals::~QuitSignals()
{
    if (watching)
    {
        setHandler (SIG_DFL);
        wakeDescriptor = -1;
        juce::LinuxEventLoop::unregisterFdCallback (wakeRead);
    }
    for (const int fd : {wakeRead, wakeWrite})
        if (fd >= 0)
            close (fd);
}

void QuitSignals::serve (int fd)
{
    int sig = 0;
    unsigned char received[16];
    for (ssize_t got = 0; (got = read (fd, received, sizeof (received))) > 0;)
        sig = received[got - 1];
    if (sig == 0)
        return;

    juce::Logger::writeToLog (juce::String ("Asked to quit by ") + nameOf (sig));
    // Called here, as a key's command is from the display's input: the quit runs the message loop while it
    // waits for the work to end. Posted as a message instead, its own quit message was never served.
    if (requestQuit)
        requestQuit();
}

} // namespace ostrel::Vendrall
