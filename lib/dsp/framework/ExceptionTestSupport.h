#pragma once

// Reading the message of an expected exception, shared by the framework tests.

#include <functional>
#include <string>

namespace ostrel::frameworktest
{
/** The message of the `Exception` that `action` throws; "another exception" when it throws something
    else, "nothing thrown" when it returns. Compared with the expected text, either of those fails. */
template <class Exception> std::string textOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    catch (...)
    {
        return "another exception";
    }
    return "nothing thrown";
}
} // namespace ostrel::frameworktest
