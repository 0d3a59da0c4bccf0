/*
 * Builds the finished message once, at construction, and keeps it in the base class; the derived
 * types add only the fixed wording around an argument name and a text.
 */
#include <dsp/musictheory/Exceptions.h>

#include <utility>

namespace ostrel::MusicTheory
{

Exception::Exception (std::string messageToUse) : message (std::move (messageToUse)) {}

// The pointer leads into this object's own string, so it is valid only while the exception lives.
// Copy the text to keep it longer.
const char* Exception::what() const noexcept
{
    return message.c_str();
}

InvalidArgumentException::InvalidArgumentException() : Exception ("One or more argument was invalid.") {}

InvalidArgumentException::InvalidArgumentException (const std::string& argumentName, const std::string& text)
    : Exception ("Argument '" + argumentName + "' was invalid. " + text)
{
}

OutOfRangeException::OutOfRangeException (const std::string& argumentName, const std::string& text)
    : Exception ("Argument '" + argumentName + "' was out of range. " + text)
{
}

InvalidOperationException::InvalidOperationException (std::string messageToUse)
    : Exception (std::move (messageToUse))
{
}

InternalErrorException::InternalErrorException (std::string messageToUse)
    : Exception (std::move (messageToUse))
{
}

} // namespace ostrel::MusicTheory
