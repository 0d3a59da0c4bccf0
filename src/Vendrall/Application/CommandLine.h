#pragma once

// How the application reads command lines: the flag that lets a second instance start, the handover of
// a second start's arguments to the running instance, and which of those arguments gets opened.

#include <juce_core/juce_core.h>

#include <optional>

namespace ostrel::Vendrall::CommandLine
{

/** The parameter that lets a new process run beside a running instance (used by the restart). */
inline constexpr const char* restartFlag = "--restart";

/** True when one whole parameter is exactly the restart flag (letter case counts). */
bool hasRestartFlag (const juce::StringArray& parameters);

/**
    Splits a command line at spaces, line feeds, carriage returns and tabs; text between double quotes
    stays one token and keeps its quotes. Empty tokens are dropped.
*/
juce::StringArray split (const juce::String& commandLine);

/**
    An argument without its quoting: when it begins with a double or single quote, that character goes,
    and so does the last one when it is a quote too.
*/
juce::String unquote (const juce::String& argument);

/** True when the text begins with a scheme (letters, digits, "+", "-" or ".") followed by "://". */
bool startsWithScheme (const juce::String& text);

/**
    The first usable argument as a URL: an argument with a scheme as it is, else an existing file (not a
    folder), relative paths taken against workingFolder. Nothing when no argument is usable.
*/
std::optional<juce::URL> findFirstUsable (const juce::StringArray& arguments,
                                          const juce::File& workingFolder);

/**
    The first argument that names a path but no file (a folder, or nothing at all), relative paths taken
    against workingFolder; options ("-" first) and URLs with a scheme are not paths. Nothing when there is
    none.
*/
std::optional<juce::File> findFirstUnusablePath (const juce::StringArray& arguments,
                                                 const juce::File& workingFolder);

/**
    The command line a second start hands to the running instance: every parameter unquoted, relative
    paths made absolute against the second start's own working folder (the running instance has a
    different one), each in double quotes so that spaces survive the split.
*/
juce::String makeHandover (const juce::StringArray& parameters, const juce::File& workingFolder);

} // namespace ostrel::Vendrall::CommandLine
