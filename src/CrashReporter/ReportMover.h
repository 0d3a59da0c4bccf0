#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::CrashReporterProgram
{

/** What the application hands over: the crash folder and the annotations in order. */
struct Request
{
    juce::File crashFolder;
    juce::StringPairArray annotations;
};

/**
    Reads "--dir=\"folder\"" and "--annotation=key=\"value\"" arguments (the first argument, the
    program, is skipped). Values keep everything between their outer quotes. False without an
    absolute folder.
*/
bool parseArguments (const juce::StringArray& arguments, Request& request);

/**
    Moves the files of the crash folder's "Pending" into a new folder named after the time
    ("2026-12-14_16-05-09", with "-2", "-3" ... when taken) and writes the annotations beside them
    as "annotations.txt", one "key: value" line each. Returns the new folder.
*/
juce::File moveReport (const Request& request, juce::Time now);

} // namespace ostrel::CrashReporterProgram
