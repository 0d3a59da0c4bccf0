/*
 * Hands the end of a scan from the delivering thread to a waiting one through a flag kept under
 * the mutex, so a signal that comes before the wait is not lost.
 */
#include "ScanFinishedListener.h"

#include <chrono>

namespace ostrel::Vendrall
{

void ScanFinishedListener::scanFinished()
{
    const std::lock_guard<std::mutex> lock (mutex);
    signalled = true;
    condition.notify_all();
}

void ScanFinishedListener::wait()
{
    std::unique_lock<std::mutex> lock (mutex);
    condition.wait (lock, [this] { return signalled.load(); });
    if (!manualReset)
        signalled = false;
}

bool ScanFinishedListener::waitFor (int milliseconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    // A false result means the flag was still unset at the deadline, so nothing is reset.
    if (!condition.wait_for (lock, std::chrono::milliseconds (milliseconds),
                             [this] { return signalled.load(); }))
        return false;
    if (!manualReset)
        signalled = false;
    return true;
}

} // namespace ostrel::Vendrall
