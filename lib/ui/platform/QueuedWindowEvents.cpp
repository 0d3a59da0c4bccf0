#include "QueuedWindowEvents.h"

namespace ostrel
{

namespace
{
// Short enough that a key waits no longer than a frame; a look at a queue in memory costs next to nothing.
constexpr int lookIntervalMilliseconds = 15;
} // namespace

QueuedWindowEventServer::QueuedWindowEventServer()
{
    startTimer (lookIntervalMilliseconds);
}

QueuedWindowEventServer::~QueuedWindowEventServer()
{
    stopTimer();
}

void QueuedWindowEventServer::timerCallback()
{
    serveWaitingEvents();
}

} // namespace ostrel
