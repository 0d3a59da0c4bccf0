#pragma once

// The tests of this folder count every global heap allocation of the test binary, so that a
// processing loop can prove that it allocates nothing.

long allocationCount();
