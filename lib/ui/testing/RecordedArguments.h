#pragma once

// Programs that tests start in place of real ones (a desktop opener, a crash reporter) write the
// arguments they were given into a file, each ended by a zero byte.

#include <juce_core/juce_core.h>

namespace ostrel::uitest
{

/** The arguments in such a file, in order; none when it does not exist. */
inline juce::StringArray readRecordedArguments (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    juce::StringArray arguments;
    const auto* text = static_cast<const char*> (data.getData());
    for (size_t start = 0, i = 0; i < data.getSize(); ++i)
        if (text[i] == 0)
        {
            arguments.add (juce::String::fromUTF8 (text + start, static_cast<int> (i - start)));
            start = i + 1;
        }
    return arguments;
}

} // namespace ostrel::uitest
