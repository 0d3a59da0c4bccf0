/*
 * Produces type names and addresses as text for messages.
 */
#include <dsp/framework/ValueText.h>

#include <cstdlib>
#include <cxxabi.h>
#include <iomanip>
#include <memory>

namespace ostrel
{

std::string typeName (const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so std::free is its deleter. If demangling fails,
    // the raw name is returned instead.
    std::unique_ptr<char, void (*) (void*)> demangled (
        abi::__cxa_demangle (type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled != nullptr)
        return demangled.get();
    return type.name();
}

void writeAddress (std::ostream& out, const void* address)
{
    static constexpr int hexDigitsPer64Bits = 16;
    // A separate stream keeps the hex, upper-case and fill settings out of the caller's stream.
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setw (hexDigitsPer64Bits) << std::setfill ('0')
         << static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (address));
    out << text.str();
}

} // namespace ostrel
