#pragma once

// Helpers shared by the layout tests.

#include <layout/Section.h>
#include <layout/SizeLimits.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::Layout::testing
{

using ostrel::modeltest::debugLinesDuring;

/** An unbounded maximum, short enough for the tables of expected limits. */
inline constexpr int inf = SizeLimits::unbounded;

/** Only the markup diagnostics among the debug lines `action` writes (debug builds of the framework add
    their own). */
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
