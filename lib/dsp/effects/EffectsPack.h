#pragma once

// What the equaliser and the dynamics processor share: their status codes and the version of
// the effects pack as a whole.

namespace oEffects
{
enum Status
{
    kNoError = 0,
    kMemError = 1,
    kInvalidArgument = 2,
};

static constexpr const char* kVersion = "1.2.9+5b366fc";
static constexpr const char* kBuildDate = "Oct 17 2023";
} // namespace oEffects
