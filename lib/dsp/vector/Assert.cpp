#include <dsp/vector/Assert.h>

#include <cstdio>
#include <cstdlib>

namespace ostf::detail
{
// Defined in every build so that objects built with and without NDEBUG link together.
[[noreturn]] void assertionFailed (const char* condition, const char* file, int line) noexcept
{
    std::fprintf (stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::abort();
}
} // namespace ostf::detail
