#pragma once

#include <Vendrall/Library/Database/SqliteHelpers.h>
#include <Vendrall/Model/LibraryItem.h>

// The library database's two tables and the stored form of an item's fields.

namespace ostrel::Vendrall
{

/** One row of the key/value table "Vendrall". */
struct MetadataItem
{
    juce::String key;
    juce::String value;
};

namespace LibraryItemForms
{
/** "localFile" for a local file, an empty text for every other value. */
juce::String sourceTypeToText (LibraryItem::SourceType type);
/** localFile only for exactly "localFile"; none for anything else. */
LibraryItem::SourceType sourceTypeFromText (const juce::String& text);

/** Local time with milliseconds and the zone's offset at that instant ("Z" in UTC). */
juce::String timeToText (juce::Time time);
/** The instant of an ISO 8601 text; time 0 for an empty text or one that does not parse. */
juce::Time timeFromText (const juce::String& text);
} // namespace LibraryItemForms

/** "library": one row per item, twelve columns; providerName and searchMatches are not stored. */
extern const SqliteHelpers::Table<LibraryItem, 12> libraryTable;

/** "Vendrall": the key/value rows, of which only "databaseVersion" is used. */
extern const SqliteHelpers::Table<MetadataItem, 2> metadataTable;

} // namespace ostrel::Vendrall
