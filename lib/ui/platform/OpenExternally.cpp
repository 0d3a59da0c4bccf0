#include "OpenExternally.h"

namespace ostrel
{

bool isOpenableTarget (const juce::String& target)
{
    if (target.startsWithIgnoreCase ("http://") || target.startsWithIgnoreCase ("https://"))
        return target.length() > 8 && !target.containsAnyOf ("\r\n");
    // An absolute path cannot be mistaken for an option of the opener.
    return juce::File::isAbsolutePath (target) && target.startsWithChar ('/');
}

} // namespace ostrel
