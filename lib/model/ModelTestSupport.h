#pragma once

// Helpers shared by the tests of the model and of the libraries above it.

#include <gtest/gtest.h>

#include <functional>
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
} // namespace ostrel::modeltest
