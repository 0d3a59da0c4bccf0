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

int convertAndWake (Display* display, XEvent* event, _xEvent* wire)
{
    auto& state = wakeup();
    const auto number = *reinterpret_cast<const unsigned char*> (wire) & eventNumberBits;
    const auto original = state.originals[number].load();
    const int kept = original != nullptr ? original (display, event, wire) : 0;
    const std::uint64_t one = 1;
    // A full counter still wakes the loop; nothing else can fail on an event descriptor.
    [[maybe_unused]] const auto written = ::write (state.descriptor.load(), &one, sizeof (one));
    return kept;
}

Display* findDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

class QueuedWindowEventServer::Impl
{
public:
    Impl()
    {
        display = findDisplay();
        if (display == nullptr)
            return;
        descriptor = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (descriptor < 0)
            return;

        auto& state = wakeup();
        // One server at a time: the conversions it wraps are the display's.
        jassert (state.descriptor.load() < 0);
        state.descriptor = descriptor;
        juce::LinuxEventLoop::registerFdCallback (descriptor,
                                                  [] (int fd)
                                                  {
                                                      std::uint64_t count = 0;
                                                      [[maybe_unused]] const auto read =
                                                          ::read (fd, &count, sizeof (count));
                                                      serveWaitingEvents();
                                                  });

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // With the display locked no thread reads events in, so no conversion runs half set up.
        for (int number = firstEventNumber; number < numEventNumbers; ++number)
            state.originals[static_cast<size_t> (number)] =
                XESetWireToEvent (display, number, &convertAndWake);
        // What came in before the conversions were wrapped.
        juce::MessageManager::callAsync ([] { serveWaitingEvents(); });
    }

    ~Impl()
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
        }
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        state.descriptor = -1;
        ::close (descriptor);
    }

private:
    Display* display = nullptr;
    int descriptor = -1;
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
