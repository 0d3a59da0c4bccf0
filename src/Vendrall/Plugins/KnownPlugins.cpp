/*
 * Works out which folders a plug-in search covers and keeps a list of known plug-ins bounded,
 * sorted and convertible to and from the XML block held in the settings. The functions hold no
 * state of their own: they work on lists the caller passes in. Restoring and merging apply the
 * same bound and both finish by sorting, so a merged list can be stored and read back whole.
 * Blacklist reasons travel in the same XML but are read separately, as a map beside the list.
 */
#include "KnownPlugins.h"

#include <Vendrall/Appearance/XmlHelpers.h>
#include <plugins/PluginScanner.h>

#include <set>
#include <vector>

namespace ostrel::Vendrall
{

juce::FileSearchPath getDefaultPluginSearchFolders()
{
    juce::FileSearchPath folders;
    juce::VSTPluginFormat vst;
    juce::VST3PluginFormat vst3;
    // The order in the braces is the order of the result: a folder both formats name keeps its VST
    // place.
    for (const auto& formatFolders : {vst.getDefaultLocationsToSearch(), vst3.getDefaultLocationsToSearch()})
        for (int i = 0; i < formatFolders.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (formatFolders[i]);
    return folders;
}

juce::FileSearchPath makePluginSearchPath (const juce::FileSearchPath& userFolders)
{
    // The defaults are asked for anew on each call, so a default folder missing from the user's
    // list is still searched.
    auto path = getDefaultPluginSearchFolders();
    for (int i = 0; i < userFolders.getNumPaths(); ++i)
        path.addIfNotAlreadyThere (userFolders[i]);
    return path;
}

void removeInstrumentPlugins (juce::KnownPluginList& list)
{
    // getTypes returns a copy, so removing from the list does not disturb this loop.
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
    // A file without a known reason keeps its plain entry, so an empty map gives exactly the
    // framework's XML.
    for (auto* entry : xml->getChildWithTagNameIterator ("BLACKLISTED"))
        if (const auto found = reasons.find (entry->getStringAttribute ("id")); found != reasons.end())
            entry->setAttribute ("reason", found->second);
    return xmlToMemoryBlock (std::move (xml));
}

BlacklistReasons readBlacklistReasons (const juce::MemoryBlock& block)
{
    // No bound applies here, so the map may name files the restored list left out; they are not
    // written back, as writing looks up only listed files.
    BlacklistReasons reasons;
    if (const auto xml = memoryBlockToXml (block))
        for (auto* entry : xml->getChildWithTagNameIterator ("BLACKLISTED"))
            if (entry->hasAttribute ("reason"))
                reasons[entry->getStringAttribute ("id")] = entry->getStringAttribute ("reason");
    return reasons;
}

namespace
{
const juce::Identifier blacklistedTag ("BLACKLISTED");

void logLeftOut (int descriptions, int files)
{
    if (descriptions > 0 || files > 0)
        juce::Logger::writeToLog ("Known plug-ins: left out " + juce::String (descriptions) +
                                  " descriptions and " + juce::String (files) + " blacklisted files beyond " +
                                  juce::String (maxKnownPlugins) + " of each");
}

/** What the framework counts as the same plug-in (its duplicate test): the file and the two ids. */
juce::String identityOf (const juce::PluginDescription& description)
{
    // The line breaks keep the ids apart: 1 and 12 would otherwise read the same as 11 and 2.
    return description.fileOrIdentifier + "\n" + juce::String (description.deprecatedUid) + "\n" +
           juce::String (description.uniqueId);
}
} // namespace

void restoreKnownPluginList (juce::KnownPluginList& list, const juce::MemoryBlock& block)
{
    const auto xml = memoryBlockToXml (block);
    if (xml == nullptr)
        return;

    // Entries beyond the bounds are not copied: the framework rebuilds the list from what is left.
    std::vector<const juce::XmlElement*> entries;
    int descriptions = 0, files = 0, descriptionsLeftOut = 0, filesLeftOut = 0;
    for (const auto* entry : xml->getChildIterator())
    {
        // Each kind has its own count: of 5000 descriptions and 10 blacklisted files, 4096 and 10
        // are kept and 904 descriptions are left out.
        auto& count = entry->hasTagName (blacklistedTag) ? files : descriptions;
        auto& leftOut = entry->hasTagName (blacklistedTag) ? filesLeftOut : descriptionsLeftOut;
        if (count == maxKnownPlugins)
        {
            ++leftOut;
            // Goes on rather than stopping, as entries of the other kind may still follow.
            continue;
        }
        entries.push_back (entry);
        ++count;
    }
    // Put in front from the last: an element added at the end goes through all its elements first.
    juce::XmlElement kept (xml->getTagName());
    // For a, b, c this prepends c, then b, then a, which restores the stored order. Copies are
    // needed because both trees own their elements.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        kept.prependChildElement (new juce::XmlElement (**entry));
    logLeftOut (descriptionsLeftOut, filesLeftOut);
    list.recreateFromXml (kept);
    sortKnownPlugins (list);
}

void addScannedPlugins (juce::KnownPluginList& list, const juce::KnownPluginList& scanned)
{
    // getTypes copies the descriptions under the scanned list's lock.
    std::set<juce::String> known;
    for (const auto& type : list.getTypes())
        known.insert (identityOf (type));
    int descriptionsLeftOut = 0, filesLeftOut = 0;
    for (const auto& type : scanned.getTypes())
    {
        // One already known is replaced; a new one takes a place while there is one.
        if (known.count (identityOf (type)) == 0 && static_cast<int> (known.size()) >= maxKnownPlugins)
        {
            ++descriptionsLeftOut;
            continue;
        }
        // Inserting a known identity leaves the size unchanged, so replacements still pass when
        // the list is full.
        known.insert (identityOf (type));
        list.addType (type);
    }
    // This local copy grows along with the list, so a repeated file is skipped and the bound
    // counts files just added.
    auto files = list.getBlacklistedFiles();
    for (const auto& file : scanned.getBlacklistedFiles())
    {
        if (files.contains (file))
            continue;
        if (files.size() >= maxKnownPlugins)
        {
            ++filesLeftOut;
            continue;
        }
        files.add (file);
        list.addToBlacklist (file);
    }
    logLeftOut (descriptionsLeftOut, filesLeftOut);
    sortKnownPlugins (list);
}

void sortKnownPlugins (juce::KnownPluginList& list)
{
    list.sort (juce::KnownPluginList::sortAlphabetically, true);
}

} // namespace ostrel::Vendrall
