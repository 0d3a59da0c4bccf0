#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace ostrel
{

template <class T> class ReferenceWrapper;

/** The readable (demangled) name of a type, e.g. "int", "ostrel::Hopping", "Vector<float>". */
std::string typeName (const std::type_info& type);

/** Writes an address as 16 upper-case hexadecimal digits without prefix. Message texts must not depend on
    how a platform's stream happens to print pointers. */
void writeAddress (std::ostream& out, const void* address);

namespace detail
{
template <class T, class = void> struct IsStreamable : std::false_type
{
};
template <class T>
struct IsStreamable<T, std::void_t<decltype (std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type
{
};
} // namespace detail

/** Writes a value the way messages and condition texts show it: as a default-configured stream prints it
    (floats with six significant digits, booleans as 1 or 0, enumerators by number), except that pointers
    and layout references are written as fixed-width addresses. A type without stream output is shown by
    the address of the value. */
template <class T> void writeValue (std::ostream& out, const T& value)
{
    if constexpr (std::is_pointer_v<T>)
    {
        if constexpr (std::is_function_v<std::remove_pointer_t<T>>)
            writeAddress (out, reinterpret_cast<const void*> (value));
        else
            writeAddress (out, static_cast<const void*> (value));
    }
    else if constexpr (std::is_enum_v<T>)
        out << static_cast<std::underlying_type_t<T>> (value);
    else if constexpr (detail::IsStreamable<T>::value)
        out << value;
    else
        writeAddress (out, static_cast<const void*> (&value));
}

template <class T> void writeValue (std::ostream& out, const ReferenceWrapper<T>& value)
{
    writeAddress (out, static_cast<const void*> (&value.get()));
}

/** The value written by writeValue into a fresh, default-configured string stream. */
template <class T> std::string valueToText (const T& value)
{
    std::ostringstream out;
    writeValue (out, value);
    return out.str();
}

} // namespace ostrel
