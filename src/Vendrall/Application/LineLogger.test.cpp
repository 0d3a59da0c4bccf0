#include "LineLogger.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using ostrel::Vendrall::LineLogger;

/** Messages from several threads at once come out as whole lines, each once: the program's output is
    read line by line, and a line end written apart let another thread's message into the middle. */
TEST (LineLoggerTest, MessagesFromSeveralThreadsAreWholeLines)
{
    const juce::TemporaryFile log;
    const auto descriptor =
        ::open (log.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (descriptor, 0);

    constexpr int threads = 4, messagesPerThread = 2000;
    {
        LineLogger logger (descriptor);
        juce::Logger::setCurrentLogger (&logger);
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back (
                [t]
                {
                    for (int i = 0; i < messagesPerThread; ++i)
                        juce::Logger::writeToLog ("Thread " + juce::String (t) + " message " +
                                                  juce::String (i));
                });
        for (auto& writer : writers)
            writer.join();
    }
    // The logger went while still the current one: it is unset, not left dangling.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    ::close (descriptor);

    juce::StringArray lines;
    lines.addLines (log.getFile().loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), threads * messagesPerThread);
    std::vector<int> nextOfThread (threads, 0);
    for (const auto& line : lines)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        ASSERT_EQ (words.size(), 4) << line;
        const auto t = words[1].getIntValue();
        ASSERT_TRUE (t >= 0 && t < threads) << line;
        EXPECT_EQ (line,
                   "Thread " + juce::String (t) + " message " + juce::String (nextOfThread[(size_t)t]++));
    }
}

} // namespace
