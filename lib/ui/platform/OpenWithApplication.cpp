/*
 * Turns a command template and a file into an argument list and starts it as a child process. The
 * caller gets the process if it started; otherwise the chooser is shown and null comes back.
 */
#include "OpenWithApplication.h"

namespace ostrel
{

namespace
{
const juce::String placeholder ("%s");

/** Splits at white space outside double quotes; the quotes only group and are dropped. */
juce::StringArray splitArguments (const juce::String& text)
{
    juce::StringArray arguments;
    juce::String current;
    // hasArgument tells an empty argument from none, so a run of spaces adds nothing.
    bool inQuotes = false, hasArgument = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '"')
        {
            inQuotes = !inQuotes;
            hasArgument = true; // "" is an empty argument of its own
        }
        else if (!inQuotes && (c == ' ' || c == '\t' || c == '\n' || c == '\r'))
        {
            if (hasArgument)
                arguments.add (current);
            current.clear();
            hasArgument = false;
        }
        else
        {
            current += juce::String::charToString (c);
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments.add (current);
    return arguments;
}

} // namespace

juce::StringArray makeOpenWithArguments (const juce::String& commandTemplate, const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Without a placeholder the whole template is the program, so a path such as /opt/my app/run
    // needs no quotes.
    if (!commandTemplate.contains (placeholder))
        return {commandTemplate.trimCharactersAtStart ("\"").trimCharactersAtEnd ("\""), path};

    // Splitting comes before replacing, so spaces and quotes in the path are never parsed: run
    // --file=%s with /tmp/a b.pdf gives two arguments, run and --file=/tmp/a b.pdf.
    auto arguments = splitArguments (commandTemplate);
    for (auto& argument : arguments)
        argument = argument.replace (placeholder, path);
    return arguments;
}

std::unique_ptr<juce::ChildProcess> openFileWithApplication (const juce::String& commandTemplate,
                                                             const juce::File& file)
{
    if (commandTemplate.trim().isNotEmpty())
    {
        const auto arguments = makeOpenWithArguments (commandTemplate, file);
        auto process = std::make_unique<juce::ChildProcess>();
        // The program is checked before the start, and the flags of 0 capture none of its output.
        if (!arguments.isEmpty() && detail::canStartProgram (arguments[0]) && process->start (arguments, 0))
            return process;
    }

    showOpenWithChooser (file.getFullPathName());
    return nullptr;
}

} // namespace ostrel
