// A plug-in scan of 40 candidates whose (fake) scanner takes 200 ms each: the scan's own probe pool of
// four against a pool of one thread, as a plain loop over the files would do it. The counters give the
// speed-up of the wall time and the processor time this process itself spent (the waiting threads),
// which should stay small beside the 40 scanner processes.

#include <plugins/PluginScanner.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>

namespace
{

constexpr int numCandidates = 40;

double selfProcessorSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
}

struct Scratch
{
    Scratch()
    {
        char name[] = "/tmp/vendrall-scan-bench-XXXXXX";
        folder = juce::File (juce::String (mkdtemp (name)));
        scanner = folder.getChildFile ("scanner");
        scanner.replaceWithText ("#!/bin/sh\nsleep 0.2\nresult=\"${3#--resultXmlFile=}\"\n"
                                 "file=\"${2#--pluginFileOrIdentifier=}\"\n"
                                 "printf '<KNOWNPLUGINS><PLUGIN name=\"p\" format=\"VST3\" file=\"%s\" "
                                 "uniqueId=\"1\" uid=\"1\"/></KNOWNPLUGINS>' \"$file\" > \"$result\"\n",
                                 false, false, "\n");
        scanner.setExecutePermission (true);
        for (int i = 0; i < numCandidates; ++i)
        {
            const auto bundle = folder.getChildFile ("p" + juce::String (i) + ".vst3");
            bundle.createDirectory();
            files.push_back ({bundle.getFullPathName(), &format});
        }
    }
    ~Scratch() { folder.deleteRecursively(); }

    juce::File folder, scanner;
    juce::VST3PluginFormat format;
    ostrel::PluginScanner::PluginFileList files;
};

/** Seconds of wall time and of this process's own processor time for one scan. */
std::pair<double, double> scan (Scratch& scratch, int probes)
{
    ostrel::PluginScanner::ScannerProcess process;
    process.executable = scratch.scanner;
    ostrel::PluginScanner scanner (process, probes);
    juce::KnownPluginList destination;
    const auto cpuBefore = selfProcessorSeconds();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ostrel::PluginScanner::scanPluginFiles (
        destination, scratch.files, [] { return false; }, scanner);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - start) * 1.0e-3;
    if (destination.getNumTypes() != numCandidates)
        std::abort();
    return {wall, selfProcessorSeconds() - cpuBefore};
}

void BM_ScanFortyCandidates (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Scratch scratch;
    double pooled = 0.0, single = 0.0, pooledCpu = 0.0;
    for (auto _ : state)
    {
        const auto [wall, cpu] = scan (scratch, ostrel::PluginScanner::maxParallelProbes);
        pooled = wall;
        pooledCpu = cpu;
        single = scan (scratch, 1).first;
        state.SetIterationTime (pooled);
    }
    state.counters["pool_of_4_s"] = pooled;
    state.counters["pool_of_1_s"] = single;
    state.counters["speedup"] = single / pooled;
    // The speed-up asked of the scan: at least 0.75 times its parallelism.
    state.counters["speedup_needed"] = 0.75 * ostrel::PluginScanner::maxParallelProbes;
    state.counters["own_cpu_s"] = pooledCpu;
}
BENCHMARK (BM_ScanFortyCandidates)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

} // namespace
