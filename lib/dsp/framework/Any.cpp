/*
 * Gives both empty-read exceptions the same fixed text, and reads an int without throwing by
 * comparing the held type before the cast.
 */
#include <dsp/framework/Any.h>
#include <dsp/framework/Optional.h>

namespace ostrel
{

const char* bad_any_cast::what() const noexcept
{
    return "Unknown exception";
}

const char* bad_optional_access::what() const noexcept
{
    return "Unknown exception";
}

int anyValueOr (const any& value, int fallback)
{
    if (value.hasValue() && value.type() == typeid (int))
        return any_cast<int> (value);
    return fallback;
}

} // namespace ostrel
