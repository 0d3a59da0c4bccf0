#pragma once

// Test support for the plug-in probe: a private temporary folder for the result files, fake scanner
// scripts, and a look at the children of this process.

#include <juce_core/juce_core.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace ostrel::scannertest
{

/**
    Points the temporary folder (TMPDIR) at a scratch folder of its own while it lives, so that a test
    sees every result file a probe leaves behind, and holds the fake scanners.
*/
class ScratchTemporaryFolder
{
public:
    ScratchTemporaryFolder()
    {
        const char* previous = std::getenv ("TMPDIR");
        hadPrevious = previous != nullptr;
        if (hadPrevious)
            previousValue = previous;

        folder = modeltest::createTemporaryFolder ("vendrall-scan-test");
        results = folder.getChildFile ("tmp");
        results.createDirectory();
        setenv ("TMPDIR", results.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchTemporaryFolder()
    {
        if (hadPrevious)
            setenv ("TMPDIR", previousValue.toRawUTF8(), 1);
        else
            unsetenv ("TMPDIR");
        folder.deleteRecursively();
    }

    /** Where the fakes and their records go (not the temporary folder). */
    const juce::File& getFolder() const { return folder; }

    /** The files in the temporary folder: result files left behind. */
    juce::Array<juce::File> getLeftovers() const
    {
        return results.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    /**
        An executable shell script: it records its arguments (NUL-separated, in "arguments") beside
        itself, sets $result to the result file's path and $here to its folder, then runs the body.
    */
    juce::File writeScanner (const juce::String& name, const juce::String& body) const
    {
        const auto script = folder.getChildFile (name);
        script.replaceWithText ("#!/bin/sh\n"
                                "here=$(dirname \"$0\")\n"
                                "printf '%s\\0' \"$0\" \"$@\" > \"$here/arguments\"\n"
                                "result=\"${3#--resultXmlFile=}\"\n" +
                                    body + "\n",
                                false, false, "\n"); // the framework writes CR LF unless told

        script.setExecutePermission (true);
        return script;
    }

    /** The arguments the last fake scanner was started with, its own path first. */
    juce::StringArray getRecordedArguments() const
    {
        juce::MemoryBlock data;
        folder.getChildFile ("arguments").loadFileAsData (data);
        juce::StringArray arguments;
        const auto* text = static_cast<const char*> (data.getData());
        size_t start = 0;
        for (size_t i = 0; i < data.getSize(); ++i)
            if (text[i] == '\0')
            {
                arguments.add (juce::String::fromUTF8 (text + start, static_cast<int> (i - start)));
                start = i + 1;
            }
        return arguments;
    }

private:
    juce::File folder, results;
    bool hadPrevious = false;
    juce::String previousValue;
};

/** The processes whose parent is this process, zombies included. */
inline int countChildProcesses()
{
    int children = 0;
    const auto self = static_cast<int> (getpid());
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
        if (fields.size() > 1 && fields[1].getIntValue() == self)
            ++children;
    }
    return children;
}

} // namespace ostrel::scannertest
