// The framework's view of the X connection, which its public header only shows with the X headers. The X
// headers' macros clash with the test framework's, so this file includes neither the test support header
// nor the test framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace ostrel::uitest
{

void handleWindowSystemEvents();

void handleWindowSystemEvents()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    auto* display = windowSystem->getDisplay();
    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // Every event the server sent before this round trip is now in the client library's queue.
        XSync (display, False);
        connection = XConnectionNumber (display);
    }
    // The framework serves that queue only when the connection becomes readable, which the events
    // read in by a round trip never make it: served here, as the message loop would.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
}

} // namespace ostrel::uitest
