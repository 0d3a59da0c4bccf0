#pragma once

// The resident memory one piece of work adds, for benchmarks that report what a picture or an analysis
// holds: measured in a forked child, so pages freed by earlier runs do not hide the growth.

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace ostrel::bench
{

/** A "/proc/self/status" field in kilobytes; -1 when it is not there. */
inline long statusKb (const char* key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::stol (line.substr (std::string (key).size()));
    return -1;
}

/** The resident growth of one run of the work, in megabytes; -1 when the child could not report it. */
inline double peakMegabytes (const std::function<void()>& work)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return -1.0;
    const pid_t child = fork();
    if (child == 0)
    {
        {
            std::ofstream clear ("/proc/self/clear_refs");
            clear << "5"; // the high-water mark restarts at the current size
        }
        const long before = statusKb ("VmRSS:");
        work();
        const double grown = static_cast<double> (statusKb ("VmHWM:") - before) / 1024.0;
        [[maybe_unused]] const auto written = write (pipeEnds[1], &grown, sizeof grown);
        _exit (0);
    }
    double grown = -1.0;
    [[maybe_unused]] const auto got = read (pipeEnds[0], &grown, sizeof grown);
    close (pipeEnds[0]);
    close (pipeEnds[1]);
    waitpid (child, nullptr, 0);
    return grown;
}

} // namespace ostrel::bench
