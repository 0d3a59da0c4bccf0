#include "OpenWithApplication.h"

#include "OpenExternally.h"

#include <unistd.h>

namespace ostrel
{

/**
    Whether a program can be started: a path names an executable file, a bare name is found on the
    PATH. A child process that fails to run its program cannot tell its parent, so this is asked first.
*/
bool detail::canStartProgram (const juce::String& program)
{
    if (program.isEmpty())
        return false;
    const auto executable = [] (const juce::File& f)
    { return f.existsAsFile() && access (f.getFullPathName().toRawUTF8(), X_OK) == 0; };
    if (program.containsChar ('/'))
        return executable (juce::File::getCurrentWorkingDirectory().getChildFile (program));

    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : folders)
        if (juce::File::isAbsolutePath (folder) && executable (juce::File (folder).getChildFile (program)))
            return true;
    return false;
}

void showOpenWithChooser (const juce::String& path)
{
    const juce::File file (path);
    if (file.existsAsFile() && openExternally (file.getFullPathName()))
        return;
    openExternally ((file.isDirectory() ? file : file.getParentDirectory()).getFullPathName());
}

} // namespace ostrel
