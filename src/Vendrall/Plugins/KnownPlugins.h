#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace ostrel::Vendrall
{

/**
    The folders always searched for plug-ins: those the framework's VST format searches by default on
    this system, then those of its VST3 format (the order of the controller's formats), each once.
    Paths are case-sensitive here, so two spellings are two folders.
*/
juce::FileSearchPath getDefaultPluginSearchFolders();

/** The default folders, followed by every folder of the user's list that is not among them yet. */
juce::FileSearchPath makePluginSearchPath (const juce::FileSearchPath& userFolders);

/** Drops every instrument: the live-input slot only hosts effects. */
void removeInstrumentPlugins (juce::KnownPluginList& list);

/** Why files are blacklisted, by file: "crash", "hang" or "notAPlugin" (the scanner's findings). */
using BlacklistReasons = std::map<juce::String, juce::String>;

/** The reason a scan's failure status gives; empty when the status tells none. */
juce::String getBlacklistReason (int status);

/** The list in the settings' form: its XML ("KNOWNPLUGINS") as text in the framework's default format.
    Each blacklisted file whose reason is known carries it as the attribute "reason", which the framework's
    reader passes over. */
juce::MemoryBlock knownPluginListToBlock (const juce::KnownPluginList& list,
                                          const BlacklistReasons& reasons = {});

/** The reasons the settings' form holds. */
BlacklistReasons readBlacklistReasons (const juce::MemoryBlock& block);

/** The most plug-in descriptions, and the most blacklisted files, the known list holds: far more than a
    scan of a well-stocked system finds. The framework looks through every description for each one it
    adds, and moves them all to put it first, so a settings file of many froze every start. */
constexpr int maxKnownPlugins = 4096;

/** Rebuilds the list from the settings' form and sorts it; text that is not XML leaves it as it was. At
    most maxKnownPlugins descriptions and as many blacklisted files are read, the first ones; the rest is
    left out and logged. */
void restoreKnownPluginList (juce::KnownPluginList& list, const juce::MemoryBlock& block);

/** Adds the descriptions (a description of the same file and ids replaces its entry) and blacklisted
    files of another list, then sorts the list by name. A new description or file that would take the
    list beyond maxKnownPlugins is left out and logged, so that the list stored is one that is read. */
void addScannedPlugins (juce::KnownPluginList& list, const juce::KnownPluginList& scanned);

/** By name, ascending, in natural order ignoring case: the order the list is kept in. */
void sortKnownPlugins (juce::KnownPluginList& list);

} // namespace ostrel::Vendrall
