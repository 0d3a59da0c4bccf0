#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace ostrel::Vendrall
{

/**
    The program's log on its error output: each message is one write of the message and its line end,
    under a lock, so that messages from the message thread and from background work never run into one
    another's lines (the framework's default writes the text and the line end apart). Whoever reads the
    output line by line (the program tests, a user's terminal) sees every message whole.

    Any thread. The logger unsets itself on destruction if it is still the current one.
*/
class LineLogger final : public juce::Logger
{
public:
    /** Writes to the given open file descriptor, which stays the caller's. */
    explicit LineLogger (int fileDescriptor);
    ~LineLogger() override;

    void logMessage (const juce::String& message) override;

private:
    const int descriptor;
    std::mutex writing;

    JUCE_DECLARE_NON_COPYABLE (LineLogger)
};

} // namespace ostrel::Vendrall
