#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ostrel
{

/**
    Starts a program on a file, the program given by a command template: a program path alone (the
    file becomes its only argument), or a command line in which "%s" (quoted or not) stands for the
    file. The template is split into arguments at white space outside double quotes, and the file's
    path replaces the placeholder inside those arguments, so the path always arrives whole and
    unchanged, and no shell ever sees it.

    Null when nothing was started (empty template, program missing): the open-with chooser is shown
    instead. The returned process may be discarded at once; the program keeps running.
*/
std::unique_ptr<juce::ChildProcess> openFileWithApplication (const juce::String& commandTemplate,
                                                             const juce::File& file);

/** The arguments a command template gives for a file, as openFileWithApplication starts them. */
juce::StringArray makeOpenWithArguments (const juce::String& commandTemplate, const juce::File& file);

/**
    Lets the user open the file with a program of the system's choosing. Linux has no open-with
    chooser: the file opens with its default program (openExternally), and when that fails its
    folder opens.
*/
void showOpenWithChooser (const juce::String& path);

namespace detail
{
/** Whether a program (a path, or a name on the PATH) exists and may be run. */
bool canStartProgram (const juce::String& program);
} // namespace detail

} // namespace ostrel
