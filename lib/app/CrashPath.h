#pragma once

// The part of crash reporting that runs after a crash: fixed buffers, filled on the message thread
// before any crash, and text helpers that neither allocate nor lock.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace ostrel::CrashReporter::detail
{

/** Appends text to a fixed buffer, always zero-terminated; what does not fit is dropped. */
class TextBuffer
{
public:
    TextBuffer (char* storage, size_t capacity) noexcept;

    void append (const char* text) noexcept;
    void append (const char* text, size_t length) noexcept;
    void appendUnsigned (std::uint64_t value) noexcept;
    void appendHex (std::uint64_t value) noexcept;
    /** General notation with at most six significant digits ("44100", "12.5", "0.0123457"). */
    void appendNumber (double value) noexcept;

    const char* text() const noexcept { return data; }
    size_t size() const noexcept { return length; }

private:
    char* data;
    size_t capacity;
    size_t length = 0;
};

/** Stores where the record of a crash inside a marked call goes, and the name beside it that it is written
    under first (message thread). Empty: no record. */
void setCallRecordPaths (const juce::File& target);

/** Stores the reporter's arguments where the crash path can read them (message thread). */
void publishArguments (const juce::StringArray& arguments);

/**
    Installs the signal handlers (on an alternate stack for the calling thread) and records the
    baselines of the load figures. Reports go into pendingFolder.
*/
void installHandlers (const juce::File& pendingFolder);

} // namespace ostrel::CrashReporter::detail
