#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Moves a call to the message thread: triggerAsyncUpdate may be called from any thread, and requests
    made before the call is delivered coalesce into one. Destruction cancels a call not yet delivered.
*/
class AsyncUpdateHelper : public juce::AsyncUpdater
{
public:
    explicit AsyncUpdateHelper (std::function<void()> callbackToUse) : callback (std::move (callbackToUse)) {}

    ~AsyncUpdateHelper() override { cancelPendingUpdate(); }

    // An empty callback does nothing: throwing here would escape into the message loop.
    void handleAsyncUpdate() override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (AsyncUpdateHelper)
};

} // namespace ostrel::Vendrall
