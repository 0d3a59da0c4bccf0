#pragma once

// Marks the definitions of the library's value constants, which must be constant-initialised so that
// other libraries' static initialisers can use them in any order. Where the compiler can check it,
// a constant that would need dynamic initialisation becomes a compile error.
#if defined(__clang__)
#define OSTREL_MUSICTHEORY_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__) && __GNUC__ >= 10
#define OSTREL_MUSICTHEORY_CONSTINIT __constinit
#else
#define OSTREL_MUSICTHEORY_CONSTINIT
#endif

namespace ostrel::MusicTheory::detail
{
/** Selects the constructors that build a value from plain integers, so that constants can be
    constant-initialised without temporaries of the (polymorphic, hence non-literal) value types. */
struct FromIntegers
{
};
} // namespace ostrel::MusicTheory::detail
