/*
 * Turns command-line parameters into something to open, to report or to pass on. The two searches
 * and makeHandover strip the quotes from an argument first, then let startsWithScheme sort it: a
 * URL is taken as it stands, anything else is a path resolved against the caller's working folder.
 * makeHandover writes a line that split and unquote can read back in another process. No state is
 * kept between calls.
 */
#include "CommandLine.h"

namespace ostrel::Vendrall::CommandLine
{

namespace
{
bool isQuote (juce::juce_wchar c)
{
    return c == '"' || c == '\'';
}

bool isSchemeCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.';
}
} // namespace

bool hasRestartFlag (const juce::StringArray& parameters)
{
    return parameters.contains (restartFlag, false);
}

juce::StringArray split (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \n\r\t", "\"");
    tokens.removeEmptyStrings (false);
    return tokens;
}

juce::String unquote (const juce::String& argument)
{
    if (argument.isEmpty() || !isQuote (argument[0]))
        return argument;

    auto rest = argument.substring (1);
    // The emptiness check covers a lone quote, which leaves nothing. The closing quote need not
    // match the opening one: "a' gives a.
    if (rest.isNotEmpty() && isQuote (rest.getLastCharacter()))
        rest = rest.dropLastCharacters (1);
    return rest;
}

bool startsWithScheme (const juce::String& text)
{
    const auto end = text.indexOf ("://");
    // Zero is refused along with -1, because "://x" has nothing in front of the separator.
    if (end <= 0)
        return false;

    for (int i = 0; i < end; ++i)
        if (!isSchemeCharacter (text[i]))
            return false;
    return true;
}

std::optional<juce::URL> findFirstUsable (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    for (const auto& argument : arguments)
    {
        const auto text = unquote (argument);
        if (text.isEmpty())
            continue;

        if (startsWithScheme (text))
            return juce::URL (text);

        // getChildFile returns an absolute path as that path, so absolute and relative arguments
        // share this route.
        const auto file = workingFolder.getChildFile (text);
        if (file.existsAsFile())
            return juce::URL (file);
    }
    return std::nullopt;
}

std::optional<juce::File> findFirstUnusablePath (const juce::StringArray& arguments,
                                                 const juce::File& workingFolder)
{
    for (const auto& argument : arguments)
    {
        const auto text = unquote (argument);
        // Only this search skips a leading "-"; findFirstUsable would still open an existing file
        // whose name begins that way.
        if (text.isEmpty() || text.startsWithChar ('-') || startsWithScheme (text))
            continue;

        const auto file = workingFolder.getChildFile (text);
        if (!file.existsAsFile())
            return file;
    }
    return std::nullopt;
}

juce::String makeHandover (const juce::StringArray& parameters, const juce::File& workingFolder)
{
    juce::StringArray parts;
    for (const auto& parameter : parameters)
    {
        auto text = unquote (parameter);
        if (text.isEmpty())
            continue;

        if (!startsWithScheme (text) && !juce::File::isAbsolutePath (text))
            text = workingFolder.getChildFile (text).getFullPathName();

        // Added by hand: juce::String::quoted leaves out a quote that is already there.
        parts.add ("\"" + text + "\"");
    }
    return parts.joinIntoString (" ");
}

} // namespace ostrel::Vendrall::CommandLine
