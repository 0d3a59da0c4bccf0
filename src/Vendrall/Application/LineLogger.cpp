/*
 * Turns each message into one newline-ended buffer before taking the lock, then holds the lock
 * until the last byte is written or a write fails.
 */
#include "LineLogger.h"

#include <cerrno>
#include <unistd.h>

namespace ostrel::Vendrall
{

LineLogger::LineLogger (int fileDescriptor) : descriptor (fileDescriptor) {}

LineLogger::~LineLogger()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (nullptr);
}

void LineLogger::logMessage (const juce::String& message)
{
    const auto line = (message + "\n").toStdString();
    const std::lock_guard<std::mutex> lock (writing);
    const char* next = line.data();
    auto left = line.size();
    while (left > 0)
    {
        const auto written = ::write (descriptor, next, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return; // a closed or full output loses the log, not the program
        }
        // A write may take only part of the line: with 4 of 10 bytes taken, the next pass offers
        // the remaining 6.
        next += written;
        left -= static_cast<size_t> (written);
    }
}

} // namespace ostrel::Vendrall
