// The framework's view of the X connection, which its public header only shows with the X headers: this
// file is compiled on its own, outside batches and precompiled headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "QueuedWindowEvents.h"

#include <array>
#include <atomic>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

// The client library's hook on the conversion of each event it reads in from the connection, declared in
// its internal header (which this file does not include: its macros clash with the framework's). The
// third argument is the event as it came over the wire: 32 bytes, the first of them the event's number.
struct _xEvent;
extern "C" int (*XESetWireToEvent (Display*, int, int (*) (Display*, XEvent*, _xEvent*))) (Display*, XEvent*,
                                                                                           _xEvent*);
// Its hook before each write to the connection, from the same header.
extern "C" void (*XESetBeforeFlush (Display*, int, void (*) (Display*, XExtCodes*, const char*, long))) (
    Display*, XExtCodes*, const char*, long);

namespace ostrel
{

namespace
{
using WireToEvent = int (*) (Display*, XEvent*, _xEvent*);

// Event numbers take seven bits (the eighth marks an event another client sent); below 2 come X's errors
// and replies, which are no events.
constexpr int numEventNumbers = 128;
constexpr int firstEventNumber = 2;
constexpr unsigned char eventNumberBits = 0x7f;

/**
    The client library calls the conversion of an event's number for each such event it reads in, with
    the display locked, on whichever thread read it: the framework's handler of the readable connection,
    or any request that waited for its reply and read the events that came before it. Each conversion is
    wrapped here: the library's own runs, then the message loop is woken through a descriptor of its own,
    so that an event read in by a request is served although the connection never becomes readable for
    it. Events of an extension that registers a conversion of its own later, and the generic events of
    extensions (which bypass these conversions), do not wake it; the core input events all do.

    A write can read in as well: the library beneath the client library reads what has come while it
    waits to write, and keeps it in its own queue, which the client library looks at only at its next
    read or reply. A request that writes without one (a picture put without shared memory, a large
    property) leaves such an event where neither a conversion nor the connection tells of it. So each
    write wakes the loop too, which then has the client library take in what was read (see `pullReadIn`).
*/
struct Wakeup
{
    std::array<std::atomic<WireToEvent>, numEventNumbers> originals{};
    std::atomic<int> descriptor{-1};
};

Wakeup& wakeup()
{
    static Wakeup state;
    return state;
}

void wakeTheLoop()
{
    const std::uint64_t one = 1;
    // A full counter still wakes the loop; nothing else can fail on an event descriptor.
    [[maybe_unused]] const auto written = ::write (wakeup().descriptor.load(), &one, sizeof (one));
}

int convertAndWake (Display* display, XEvent* event, _xEvent* wire)
{
    auto& state = wakeup();
    const auto number = *reinterpret_cast<const unsigned char*> (wire) & eventNumberBits;
    const auto original = state.originals[number].load();
    const int kept = original != nullptr ? original (display, event, wire) : 0;
    wakeTheLoop();
    return kept;
}

// Called with the display locked, before the write: the loop's look takes the lock, so it comes after.
void wakeAfterWrite (Display*, XExtCodes*, const char*, long)
{
    wakeTheLoop();
}

// What stays hooked once the server object has gone: the client library keeps the entry that holds the
// hook until the display closes.
void ignoreWrite (Display*, XExtCodes*, const char*, long) {}

/** Has the client library take into its queue the events already read from the connection, and what the
    connection holds, without waiting. */
void pullReadIn (Display* display)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading);
}

Display* findDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

namespace
{
/**
    The wrapped conversions, the hook before writes and the descriptor that wakes the loop, on the
    framework's display. The client library has one conversion per event number, so the servers that
    exist at a time (a restarted application's beside the old one's) share one set: a second wrap would
    call itself.
*/
class DisplayHooks
{
public:
    DisplayHooks()
    {
        display = findDisplay();
        if (display == nullptr)
            return;
        descriptor = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (descriptor < 0)
            return;

        auto& state = wakeup();
        state.descriptor = descriptor;
        juce::LinuxEventLoop::registerFdCallback (descriptor,
                                                  [] (int fd)
                                                  {
                                                      std::uint64_t count = 0;
                                                      [[maybe_unused]] const auto read =
                                                          ::read (fd, &count, sizeof (count));
                                                      if (auto* shown = findDisplay())
                                                          pullReadIn (shown);
                                                      QueuedWindowEventServer::serveWaitingEvents();
                                                  });

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // With the display locked no thread reads events in, so no conversion runs half set up.
        for (int number = firstEventNumber; number < numEventNumbers; ++number)
            state.originals[static_cast<size_t> (number)] =
                XESetWireToEvent (display, number, &convertAndWake);
        if (auto* codes = XAddExtension (display))
        {
            writeHook = codes->extension;
            XESetBeforeFlush (display, writeHook, &wakeAfterWrite);
        }
        // What came in before the conversions were wrapped.
        juce::MessageManager::callAsync ([] { QueuedWindowEventServer::serveWaitingEvents(); });
    }

    ~DisplayHooks()
    {
        if (descriptor < 0)
            return;
        auto& state = wakeup();
        // The display goes with the window system, after the application: it is still open here.
        if (findDisplay() == display)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            for (int number = firstEventNumber; number < numEventNumbers; ++number)
            {
                auto& original = state.originals[static_cast<size_t> (number)];
                // A conversion an extension set after this one stays.
                const auto current = XESetWireToEvent (display, number, original.load());
                if (current != &convertAndWake)
                    XESetWireToEvent (display, number, current);
                original = nullptr;
            }
            if (writeHook != 0)
                XESetBeforeFlush (display, writeHook, &ignoreWrite);
        }
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        state.descriptor = -1;
        ::close (descriptor);
    }

private:
    Display* display = nullptr;
    int descriptor = -1;
    int writeHook = 0; // the number of the client library's entry that holds the hook before writes

    JUCE_DECLARE_NON_COPYABLE (DisplayHooks)
};
} // namespace

class QueuedWindowEventServer::Impl
{
public:
    // Servers are made and destroyed on the message thread.
    Impl() : hooks (installed().lock())
    {
        if (hooks == nullptr)
        {
            hooks = std::make_shared<DisplayHooks>();
            installed() = hooks;
        }
    }

private:
    static std::weak_ptr<DisplayHooks>& installed()
    {
        static std::weak_ptr<DisplayHooks> hooks;
        return hooks;
    }

    std::shared_ptr<DisplayHooks> hooks;
};

QueuedWindowEventServer::QueuedWindowEventServer() : impl (std::make_unique<Impl>()) {}

QueuedWindowEventServer::~QueuedWindowEventServer() = default;

bool QueuedWindowEventServer::serveWaitingEvents()
{
    auto* display = findDisplay();
    if (display == nullptr)
        return false;
    auto* x = juce::X11Symbols::getInstance();
    int waiting = 0;
    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what is in memory already: no request, no read from the connection.
        waiting = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }
    if (waiting <= 0)
        return false;
    // The framework's own handler of the connection, as if it had become readable.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}

} // namespace ostrel
