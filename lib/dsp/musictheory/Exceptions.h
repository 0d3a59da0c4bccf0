#pragma once

#include <exception>
#include <string>

namespace ostrel::MusicTheory
{

/** Base of every error the music-theory types throw. Derived from std::exception directly, so callers
    that only catch std::runtime_error do not see these. */
class Exception : public std::exception
{
public:
    explicit Exception (std::string message);

    const char* what() const noexcept override;

private:
    std::string message;
};

/** "Argument '<name>' was invalid. <text>", or the general "One or more argument was invalid." */
class InvalidArgumentException : public Exception
{
public:
    InvalidArgumentException();
    InvalidArgumentException (const std::string& argumentName, const std::string& text);
};

/** "Argument '<name>' was out of range. <text>" */
class OutOfRangeException : public Exception
{
public:
    OutOfRangeException (const std::string& argumentName, const std::string& text);
};

class InvalidOperationException : public Exception
{
public:
    explicit InvalidOperationException (std::string message);
};

/** Raised where a value breaks an invariant that the constructors already guarantee. */
class InternalErrorException : public Exception
{
public:
    explicit InternalErrorException (std::string message);
};

} // namespace ostrel::MusicTheory
