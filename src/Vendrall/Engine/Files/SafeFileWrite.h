#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Writes a file so that a crash, a kill or a full disk at any moment leaves either the old file or the
    new one whole, never a part of either: the content goes into a hidden file beside the target (same
    folder, so the rename cannot cross file systems), is flushed to the disk and then renamed over the
    target. The writer returns false to give up; the target is then left as it was. True when the target
    holds the new content. Any thread. The moment, when given, is where a test may hold the write
    (holdIfTestAsks): with the new content complete beside the target, before the rename.
*/
bool writeFileSafely (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                      const char* testMoment = nullptr);

/** Copies a file with writeFileSafely: the target keeps its old content unless the whole copy arrived. */
bool copyFileSafely (const juce::File& source, const juce::File& target);

/**
    A moment of storing a song at which a test of the built program stops the program, to kill it exactly
    there: when the environment variable "VENDRALL_TEST_HOLD_AT" names the moment, the thread that reaches
    it logs "Held at " and the moment, and waits until the process is killed. Only tests set the variable;
    without it this does nothing.
*/
void holdIfTestAsks (const char* moment);

} // namespace ostrel::Vendrall
