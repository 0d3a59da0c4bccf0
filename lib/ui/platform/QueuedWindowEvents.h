#pragma once

#include <juce_events/juce_events.h>

namespace ostrel
{

/**
    Serves the window system's input that would otherwise wait unseen. The framework serves the display's
    events when its connection becomes readable; events that one of its synchronous requests has read in
    meanwhile (a window resized or drawn while a song's views are built, the pointer asked for) wait in the
    client library's queue until something else arrives. A key pressed at such a moment did nothing: the
    quit key pressed as a song's analysis ended was served only with the next key. While an object of this
    class exists, the message thread looks at that queue every few milliseconds and serves what waits.
*/
class QueuedWindowEventServer final : private juce::Timer
{
public:
    QueuedWindowEventServer();
    ~QueuedWindowEventServer() override;

    /** Serves the events already read in and not yet served (message thread); true when there were any. */
    static bool serveWaitingEvents();

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (QueuedWindowEventServer)
};

} // namespace ostrel
