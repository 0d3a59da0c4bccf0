/*
 * Sets the soft and hard core file size limits to zero, which an unprivileged process cannot raise
 * again.
 */
#include "CoreDumps.h"

#include <sys/resource.h>

void disableCoreDumps()
{
    const rlimit none{0, 0};
    setrlimit (RLIMIT_CORE, &none);
}
