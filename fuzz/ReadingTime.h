#pragma once

// What the project fuzz targets check of every input the reading door let in: the framework's reader
// after the door spends time on nodes, properties, array elements and names, not on bytes, so a small
// input once froze the window for minutes. Reading an accepted input takes at most a second of the
// thread's processor time (not the clock's: the machine may be busy), or the run stops with a fault.

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vendrallfuzz
{
class ReadingTime
{
public:
    ReadingTime() : start (threadSeconds()) {}

    /** Call once the input was accepted and read: a fault when that took more than a second. */
    void check (const char* what) const
    {
        const auto spent = threadSeconds() - start;
        if (spent > limitSeconds)
        {
            std::fprintf (stderr, "ReadingTime: an accepted %s took %.2f s to read\n", what, spent);
            std::abort();
        }
    }

private:
    static constexpr double limitSeconds = 1.0;

    static double threadSeconds()
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
    }

    double start;
};
} // namespace vendrallfuzz
