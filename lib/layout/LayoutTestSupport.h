#pragma once

// Helpers shared by the layout tests.

#include <layout/Section.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::Layout::testing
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

/** Only the markup diagnostics among those lines (debug builds of the framework add their own). */
inline std::vector<std::string> markupProblemsDuring (const std::function<void()>& action)
{
    std::vector<std::string> problems;
    for (auto& line : debugLinesDuring (action))
        if (line.rfind ("Section markup (", 0) == 0)
            problems.push_back (std::move (line));
    return problems;
}

inline std::string markupError (int line, const std::string& message)
{
    return "Section markup (" + std::to_string (line) + "): error: " + message;
}

inline std::string markupWarning (int line, const std::string& message)
{
    return "Section markup (" + std::to_string (line) + "): warning: " + message;
}

/** Components need the message manager; none of these tests opens a window. */
struct WithMessageManager : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

} // namespace ostrel::Layout::testing
