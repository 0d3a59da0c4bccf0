#include "OpenExternally.h"

namespace ostrel
{

bool openExternally (const juce::String& target)
{
    if (!isOpenableTarget (target))
        return false;

    // The freedesktop opener, found on the PATH, with the target as its only argument.
    juce::ChildProcess opener;
    if (!opener.start (juce::StringArray{"xdg-open", target}, 0))
        return false;

    // The opener hands over to the program and returns at once; a slow one is taken as started.
    constexpr int patienceMilliseconds = 5000;
    if (!opener.waitForProcessToFinish (patienceMilliseconds))
        return true;
    return opener.getExitCode() == 0;
}

} // namespace ostrel
