/*
 * Turns the crash reporter's command line into a request and then files the report. parseArguments
 * fills in the crash folder and the annotations, and moveReport moves the pending files into a
 * dated folder inside the crash folder. Every path in moveReport is built on that folder, so it
 * needs a request for which parseArguments returned true.
 */
#include "ReportMover.h"

namespace ostrel::CrashReporterProgram
{

namespace
{
juce::String withoutOuterQuotes (const juce::String& text)
{
    // The length check keeps a lone quote, which both starts and ends the text, from being cut. A
    // quoted ab has four characters, and substring (1, 3) gives ab.
    if (text.length() >= 2 && text.startsWithChar ('"') && text.endsWithChar ('"'))
        return text.substring (1, text.length() - 1);
    return text;
}
} // namespace

bool parseArguments (const juce::StringArray& arguments, Request& request)
{
    for (int i = 1; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument.startsWith ("--dir="))
        {
            const auto path = withoutOuterQuotes (argument.fromFirstOccurrenceOf ("--dir=", false, false));
            if (juce::File::isAbsolutePath (path))
                request.crashFolder = juce::File (path);
        }
        else if (argument.startsWith ("--annotation="))
        {
            const auto pair = argument.fromFirstOccurrenceOf ("--annotation=", false, false);
            // Only the first "=" splits the pair, so a value may hold more of them: url="a=b"
            // gives the key url and the value a=b.
            const auto key = pair.upToFirstOccurrenceOf ("=", false, false);
            if (key.isNotEmpty())
                request.annotations.set (key,
                                         withoutOuterQuotes (pair.fromFirstOccurrenceOf ("=", false, false)));
        }
    }
    return request.crashFolder != juce::File();
}

juce::File moveReport (const Request& request, juce::Time now)
{
    const auto name = now.formatted ("%Y-%m-%d_%H-%M-%S");
    auto folder = request.crashFolder.getChildFile (name);
    for (int n = 2; folder.exists(); ++n)
        folder = request.crashFolder.getChildFile (name + "-" + juce::String (n));
    folder.createDirectory();

    const auto pending = request.crashFolder.getChildFile ("Pending");
    for (const auto& entry : juce::RangedDirectoryIterator (pending, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // Links are left behind in "Pending".
        if (!file.isSymbolicLink())
            file.moveFileTo (folder.getChildFile (file.getFileName()));
    }

    juce::String text;
    const auto& keys = request.annotations.getAllKeys();
    const auto& values = request.annotations.getAllValues();
    for (int i = 0; i < keys.size(); ++i)
        text << keys[i] << ": " << values[i] << "\n";
    folder.getChildFile ("annotations.txt").replaceWithText (text, false, false, "\n");
    return folder;
}

} // namespace ostrel::CrashReporterProgram
