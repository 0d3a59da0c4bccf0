/*
 * Describes the two tables column by column, pairing each column's name and SQL type with the
 * functions that read and write its field. Source type and time pass through the text conversions
 * above the tables, while lists and the cover use the matching calls of the binder and fetcher.
 * Each reading function has to undo the writing one beside it, or stored rows come back changed.
 */
#include "LibraryTables.h"

namespace ostrel::Vendrall
{

namespace LibraryItemForms
{
// Used in both directions; rows already stored with this text would read as none if it changed.
static constexpr const char* localFileText = "localFile";

juce::String sourceTypeToText (LibraryItem::SourceType type)
{
    return type == LibraryItem::SourceType::localFile ? localFileText : "";
}

LibraryItem::SourceType sourceTypeFromText (const juce::String& text)
{
    return text == localFileText ? LibraryItem::SourceType::localFile : LibraryItem::SourceType::none;
}

// The argument asks for the dividers, as in 2024-03-05T07:08:07.250Z.
juce::String timeToText (juce::Time time)
{
    return time.toISO8601 (true);
}

// The offset in the text fixes the instant, whatever zone it is read in: 08:08:07.250+01:00 and
// 07:08:07.250Z are the same time.
juce::Time timeFromText (const juce::String& text)
{
    // The framework's parser gives time 0 for text that is not ISO 8601.
    return juce::Time::fromISO8601 (text);
}
} // namespace LibraryItemForms

namespace
{
using SqliteHelpers::ColumnBinder;
using SqliteHelpers::ColumnFetcher;
using SqliteHelpers::textColumn;
} // namespace

// A new column has to raise the 12 here and in the header's extern declaration, which also gives
// this const object its external linkage.
const SqliteHelpers::Table<LibraryItem, 12> libraryTable{
    "library",
    {{
        textColumn<&LibraryItem::id> ("id", "text PRIMARY KEY"),
        {"sourceType", "text",
         [] (LibraryItem& item, ColumnFetcher& fetcher)
         { item.sourceType = LibraryItemForms::sourceTypeFromText (fetcher.readText()); },
         [] (const LibraryItem& item, ColumnBinder& binder)
         { binder.bindText (LibraryItemForms::sourceTypeToText (item.sourceType)); }},
        {"originalURLs", "text",
         [] (LibraryItem& item, ColumnFetcher& fetcher) { item.originalURLs = fetcher.readTextList(); },
         [] (const LibraryItem& item, ColumnBinder& binder) { binder.bindTextList (item.originalURLs); }},
        textColumn<&LibraryItem::fileChecksum> ("fileChecksum"),
        textColumn<&LibraryItem::artist> ("artist"),
        textColumn<&LibraryItem::album> ("album"),
        textColumn<&LibraryItem::title> ("title"),
        // Declared text, but SQLite keeps the blob as it is bound.
        {"cover", "text",
         [] (LibraryItem& item, ColumnFetcher& fetcher) { item.cover = fetcher.readBytes(); },
         [] (const LibraryItem& item, ColumnBinder& binder) { binder.bindBytes (item.cover); }},
        textColumn<&LibraryItem::tempo> ("tempo"),
        textColumn<&LibraryItem::key> ("key"),
        {"bookmarks", "text",
         [] (LibraryItem& item, ColumnFetcher& fetcher)
         {
             // The names are appended, so any the item already had would otherwise stay in front
             // of those read.
             item.bookmarks.clear();
             for (const auto& name : fetcher.readTextList())
                 item.bookmarks.push_back (name);
         },
         [] (const LibraryItem& item, ColumnBinder& binder)
         {
             // The names are stored as one text joined by semicolons, which is also the text that
             // a search looks through.
             juce::StringArray names;
             for (const auto& name : item.bookmarks)
                 names.add (name);
             binder.bindTextList (names);
         }},
        {"lastOpened", "text",
         [] (LibraryItem& item, ColumnFetcher& fetcher)
         { item.lastOpened = LibraryItemForms::timeFromText (fetcher.readText()); },
         [] (const LibraryItem& item, ColumnBinder& binder)
         { binder.bindText (LibraryItemForms::timeToText (item.lastOpened)); }},
    }}};

// The primary key keeps a key's text to one row.
const SqliteHelpers::Table<MetadataItem, 2> metadataTable{
    "Vendrall",
    {{
        textColumn<&MetadataItem::key> ("key", "text PRIMARY KEY"),
        textColumn<&MetadataItem::value> ("value"),
    }}};

} // namespace ostrel::Vendrall
