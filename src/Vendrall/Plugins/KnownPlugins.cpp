#include "KnownPlugins.h"

#include <Vendrall/Appearance/XmlHelpers.h>
#include <plugins/PluginScanner.h>

namespace ostrel::Vendrall
{

juce::FileSearchPath getDefaultPluginSearchFolders()
{
    juce::FileSearchPath folders;
    juce::VSTPluginFormat vst;
    juce::VST3PluginFormat vst3;
    for (const auto& formatFolders : {vst.getDefaultLocationsToSearch(), vst3.getDefaultLocationsToSearch()})
        for (int i = 0; i < formatFolders.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (formatFolders[i]);
    return folders;
}

juce::FileSearchPath makePluginSearchPath (const juce::FileSearchPath& userFolders)
{
    auto path = getDefaultPluginSearchFolders();
    for (int i = 0; i < userFolders.getNumPaths(); ++i)
        path.addIfNotAlreadyThere (userFolders[i]);
    return path;
}

void removeInstrumentPlugins (juce::KnownPluginList& list)
{
    for (const auto& type : list.getTypes())
        if (type.isInstrument)
            list.removeType (type);
}

juce::String getBlacklistReason (int status)
{
    switch (status)
    {
    case PluginScanner::crashed:
        return "crash";
    case PluginScanner::hung:
        return "hang";
    case PluginScanner::notAPlugin:
        return "notAPlugin";
    default:
        return {};
    }
}

juce::MemoryBlock knownPluginListToBlock (const juce::KnownPluginList& list, const BlacklistReasons& reasons)
{
    auto xml = list.createXml();
    for (auto* entry : xml->getChildWithTagNameIterator ("BLACKLISTED"))
        if (const auto found = reasons.find (entry->getStringAttribute ("id")); found != reasons.end())
            entry->setAttribute ("reason", found->second);
    return xmlToMemoryBlock (std::move (xml));
}

BlacklistReasons readBlacklistReasons (const juce::MemoryBlock& block)
{
    BlacklistReasons reasons;
    if (const auto xml = memoryBlockToXml (block))
        for (auto* entry : xml->getChildWithTagNameIterator ("BLACKLISTED"))
            if (entry->hasAttribute ("reason"))
                reasons[entry->getStringAttribute ("id")] = entry->getStringAttribute ("reason");
    return reasons;
}

void restoreKnownPluginList (juce::KnownPluginList& list, const juce::MemoryBlock& block)
{
    if (const auto xml = memoryBlockToXml (block))
    {
        list.recreateFromXml (*xml);
        sortKnownPlugins (list);
    }
}

void addScannedPlugins (juce::KnownPluginList& list, const juce::KnownPluginList& scanned)
{
    // getTypes copies the descriptions under the scanned list's lock.
    for (const auto& type : scanned.getTypes())
        list.addType (type);
    for (const auto& file : scanned.getBlacklistedFiles())
        list.addToBlacklist (file);
    sortKnownPlugins (list);
}

void sortKnownPlugins (juce::KnownPluginList& list)
{
    list.sort (juce::KnownPluginList::sortAlphabetically, true);
}

} // namespace ostrel::Vendrall
