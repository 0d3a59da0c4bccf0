/*
 * Queries a node's optional extensions by casting across to the mixin class, with a neutral
 * fallback that also serves a null node, since dynamic_cast of null yields null.
 */
#include <dsp/framework/AlgorithmExtensions.h>

#include <dsp/framework/AlgorithmBase.h>

namespace ostrel::AlgorithmExtensions
{

int getLatency (const AlgorithmBase* node)
{
    if (const auto* withLatency = dynamic_cast<const IntroducesLatency*> (node))
        return withLatency->getLatency();
    return 0;
}

WindowFunction getAnalysisWindow (const AlgorithmBase* node)
{
    if (const auto* withWindow = dynamic_cast<const AppliesAnalysisWindow*> (node))
        return withWindow->getAnalysisWindow();
    return rectangularWindow;
}

} // namespace ostrel::AlgorithmExtensions
