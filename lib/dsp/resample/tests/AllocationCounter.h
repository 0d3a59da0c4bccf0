#pragma once

#include <cstdint>

namespace resampletest
{
// Number of global operator new calls since start (replaced in AllocationCounter.cpp), so a test
// can show that a processing loop allocates nothing.
std::int64_t globalAllocations();
} // namespace resampletest
