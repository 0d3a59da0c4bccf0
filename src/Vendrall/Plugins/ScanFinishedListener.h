#pragma once

#include <plugins/PluginScanner.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ostrel::Vendrall
{

/**
    Lets a worker thread wait for the end of one scan: registered with the scanner before the scan
    starts, it is signalled by scanFinished, which the message thread delivers. Waiting on the message
    thread itself would therefore never end. A wait that returns resets the signal.
*/
class ScanFinishedListener final : public PluginScanner::Listener
{
public:
    ScanFinishedListener() = default;
    ~ScanFinishedListener() = default;

    void scanFinished() override;

    /** Blocks until scanFinished has come. Never on the message thread. */
    void wait();
    /** Blocks until scanFinished has come or the time has passed; whether it came. */
    bool waitFor (int milliseconds);

private:
    const bool manualReset = false;
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> signalled{false};

    JUCE_DECLARE_NON_COPYABLE (ScanFinishedListener)
};

} // namespace ostrel::Vendrall
