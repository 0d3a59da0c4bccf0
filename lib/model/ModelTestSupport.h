#pragma once

// Helpers shared by the tests of the model and of the libraries above it.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::modeltest
{
/** The lines written to the debug output (standard error here) while `action` runs. */
inline std::vector<std::string> debugLinesDuring (const std::function<void()>& action)
{
    ::testing::internal::CaptureStderr();
    action();
    const auto output = ::testing::internal::GetCapturedStderr();

    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < output.size())
    {
        const auto end = output.find ('\n', start);
        lines.push_back (output.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

/**
    A new folder of the test's own in the temporary folder, named after the prefix. Made at once (mkdtemp):
    a name that is first found free and made later can be taken by another test program running beside
    this one, and two tests would then share (and delete) one folder.
*/
inline juce::File createTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}

/** Generous: only a hang reaches it, also on a loaded machine under the sanitizers. */
constexpr double waitLimitMs = 20000.0;

/**
    Serves every message posted before the call: a marker posted behind them ends the wait (what they post
    in turn comes after it). A fixed time of the framework's loop ends at its time even when the process got
    no turn before it, with messages still queued. A stopped loop (a quit) serves nothing more, which also
    ends the wait.
*/
inline void serveQueuedMessages()
{
    auto* const messageManager = juce::MessageManager::getInstance();
    const auto served = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([served] { *served = true; });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (!*served && juce::Time::getMillisecondCounterHiRes() - start < waitLimitMs)
        if (!messageManager->runDispatchLoopUntil (1))
            return;
}

/** Runs the message loop until the condition holds; false when the limit (only a hang reaches it) is up
    first. */
inline bool dispatchUntil (const std::function<bool()>& done, double limitMs = waitLimitMs)
{
    auto* const messageManager = juce::MessageManager::getInstance();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return false;
        messageManager->runDispatchLoopUntil (1);
    }
    return true;
}
} // namespace ostrel::modeltest
