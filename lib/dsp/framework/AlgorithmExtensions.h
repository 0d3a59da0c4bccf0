#pragma once

#include <dsp/framework/WindowFunctions.h>

namespace ostrel
{
class AlgorithmBase;
}

namespace ostrel::AlgorithmExtensions
{

/** Mixed into a node that delays its signal. */
class IntroducesLatency
{
public:
    virtual ~IntroducesLatency() = default;
    /** Samples between a sample entering the node and its effect appearing in the output. */
    virtual int getLatency() const = 0;
};

/** Mixed into a node that windows its input before a transform. */
class AppliesAnalysisWindow
{
public:
    virtual ~AppliesAnalysisWindow() = default;
    virtual WindowFunction getAnalysisWindow() const = 0;
};

/** The node's latency, or 0 without the latency extension (or without a node). */
int getLatency (const AlgorithmBase* node);

/** The node's analysis window, or the rectangular window without the window extension. */
WindowFunction getAnalysisWindow (const AlgorithmBase* node);

} // namespace ostrel::AlgorithmExtensions
