#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace ostrel
{

/**
    Serves the window system's input that would otherwise wait unseen. The framework serves the display's
    events when its connection becomes readable; events that one of its synchronous requests has read in
    meanwhile (a window resized or drawn while a song's views are built, the pointer asked for, a window
    destroyed) wait in the client library's queue until something else arrives. A key pressed at such a
    moment did nothing: the quit key pressed as a song's analysis ended was served only with the next key.

    While an object of this class exists, every event the client library reads in, by whichever request,
    also wakes the message loop, which then serves what waits; so does every write to the connection,
    during which the library beneath may read in what has come (a key pressed while a picture goes out
    without shared memory waited for the next event). Nothing else wakes it: an idle program sleeps until
    the display has something for it.
*/
class QueuedWindowEventServer final
{
public:
    QueuedWindowEventServer();
    ~QueuedWindowEventServer();

    /** Serves the events already read in and not yet served (message thread); true when there were any. */
    static bool serveWaitingEvents();

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEventServer)
};

} // namespace ostrel
