#pragma once

// The processor affinity for the tests of what counts the processors a process may use.

#include <functional>
#include <sched.h>
#include <vector>

namespace ostrel::asynctest
{

/** The processors the process may run on, as `taskset` or a container's processor set limits them. */
inline std::vector<int> getAllowedProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO (&allowed);
    if (sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return {};
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET (cpu, &allowed))
            processors.push_back (cpu);
    return processors;
}

/** Calls check (n) with the affinity narrowed to the first n of the allowed processors, for n of one and
    two where that is narrower than what the process may use, and restores the affinity after each call.
    False when the affinity could not be read, narrowed or restored. */
inline bool forEachNarrowedAffinity (const std::function<void (int processors)>& check)
{
    cpu_set_t original;
    CPU_ZERO (&original);
    if (sched_getaffinity (0, sizeof (original), &original) != 0)
        return false;
    const auto allowed = getAllowedProcessors();
    for (const size_t narrowedTo : {size_t{1}, size_t{2}})
    {
        if (narrowedTo >= allowed.size())
            continue; // not narrower than what this process may use
        cpu_set_t narrowed;
        CPU_ZERO (&narrowed);
        for (size_t i = 0; i < narrowedTo; ++i)
            CPU_SET (allowed[i], &narrowed);
        if (sched_setaffinity (0, sizeof (narrowed), &narrowed) != 0)
            return false;
        check (static_cast<int> (narrowedTo));
        if (sched_setaffinity (0, sizeof (original), &original) != 0)
            return false;
    }
    return true;
}

} // namespace ostrel::asynctest
