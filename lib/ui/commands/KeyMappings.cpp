/*
 * Copies stored key mappings up to a bound and hands only that copy to the framework.
 */
#include "KeyMappings.h"

namespace ostrel
{

void restoreKeyMappings (juce::KeyPressMappingSet& mappings, const juce::XmlElement& stored)
{
    // Entries beyond the bound are not copied: the framework restores from what is left.
    juce::XmlElement kept (stored.getTagName());
    // The root's attributes go along because the framework reads from them whether the set builds
    // on the default mappings.
    for (int i = 0; i < stored.getNumAttributes(); ++i)
        kept.setAttribute (stored.getAttributeName (i), stored.getAttributeValue (i));
    int read = 0, leftOut = 0;
    for (const auto* entry : stored.getChildIterator())
    {
        // The loop runs on past the bound only to count: of 1030 entries, 1024 are kept and 6 are
        // logged.
        if (read == maxKeyMappings)
        {
            ++leftOut;
            continue;
        }
        kept.addChildElement (new juce::XmlElement (*entry));
        ++read;
    }
    if (leftOut > 0)
        juce::Logger::writeToLog ("Key mappings: left out " + juce::String (leftOut) + " beyond the first " +
                                  juce::String (maxKeyMappings));
    mappings.restoreFromXml (kept);
}

} // namespace ostrel
