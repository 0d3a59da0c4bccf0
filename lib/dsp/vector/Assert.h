#pragma once

// The signal-processing libraries' precondition check. It stands where jassert would, without
// pulling JUCE into libraries that need nothing else of it: in builds with NDEBUG (every build
// of the test command) it compiles to nothing and leaves the condition unevaluated; otherwise a
// failed condition is reported with its place and the program stops there.

#ifdef NDEBUG
#define VENDRALL_ASSERT(condition) static_cast<void> (sizeof (static_cast<bool> (condition)))
#else
namespace ostf::detail
{
[[noreturn]] void assertionFailed (const char* condition, const char* file, int line) noexcept;
}
#define VENDRALL_ASSERT(condition)                                                                           \
    ((condition) ? static_cast<void> (0) : ::ostf::detail::assertionFailed (#condition, __FILE__, __LINE__))
#endif
