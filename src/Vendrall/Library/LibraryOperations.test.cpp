// The library controller's operations on the library as a whole and on its items, on a real application
// object with the English texts: its library in the data folder of the test's own, songs written as WAV
// files, questions recorded and answered by the test.

#include <Vendrall/Library/Database/LibraryTestSupport.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <model/WritingDoor.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Library/ProjectArchive.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/DataFolders.h>

#include <sqlite3.h>
#include <csignal>
#include <unistd.h>

#include <map>
#include <sys/stat.h>

using namespace ostrel::Vendrall;
using ostrel::FolderSyncFailure;
using ostrel::isLeftoverOfAWrite;
using ostrel::SafeWriteRecord;

namespace
{
/** One message or question as the controller filled it; a question keeps its answer function. */
struct ShownMessage
{
    int type = 0;
    juce::String title, message, okText, cancelText;
    std::shared_ptr<ostrel::Function<void (bool)>> answer;
};

/** The text table's English texts, as shown. */
juce::String english (const char* key)
{
    return juce::translate (key);
}

/** Lines written to the application log while it lives. */
struct RecordingLogger final : juce::Logger
{
    RecordingLogger() { juce::Logger::setCurrentLogger (this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

/** Runs a SQL script on a database file through a connection of the test's own. */
void runSql (const juce::File& database, const char* script)
{
    sqlite3* connection = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &connection,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
               SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ (sqlite3_exec (connection, script, nullptr, nullptr, &error), SQLITE_OK)
        << (error != nullptr ? error : "");
    sqlite3_free (error);
    sqlite3_close (connection);
}

/** The archive's entries by name, with their bytes. */
std::vector<std::pair<juce::String, juce::MemoryBlock>> readArchive (const juce::File& archive)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        juce::MemoryBlock bytes;
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        if (stream != nullptr)
            stream->readIntoMemoryBlock (bytes);
        entries.emplace_back (zip.getEntry (i)->filename, bytes);
    }
    return entries;
}

/** An archive with these entries and texts, written as the test wants it, not as the library would. */
void writeArchive (const juce::File& archive,
                   const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
    {
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, name, juce::Time::getCurrentTime());
    }
    archive.deleteFile();
    juce::FileOutputStream stream (archive);
    ASSERT_TRUE (builder.writeToStream (stream, nullptr));
}

/** A small exported archive whose last bytes, part of its end record, are cut off. */
juce::MemoryBlock archiveWithEndCutOff (size_t cut)
{
    juce::ZipFile::Builder builder;
    for (const auto* name : {"project.ovt", "checksum.txt"})
        builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("x", 1), true), 9, name,
                          juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    auto bytes = out.getMemoryBlock();
    bytes.setSize (bytes.getSize() - cut);
    return bytes;
}

/** An archive whose directory has one record for each name, every record over the single entry of the
    archive the framework writes for these bytes; a size other than -1 replaces the size each record
    announces. Built by hand, as a hostile archive would be. */
juce::MemoryBlock archiveWithRecordsOverOneEntry (const juce::MemoryBlock& content,
                                                  const juce::StringArray& names,
                                                  juce::int64 announcedSize = -1)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (content, true), 9, "audio.wav",
                      juce::Time::getCurrentTime());
    juce::MemoryOutputStream single;
    EXPECT_TRUE (builder.writeToStream (single, nullptr));
    const auto* bytes = static_cast<const juce::uint8*> (single.getData());
    const auto size = single.getDataSize();

    // The end record is the last 22 bytes (no comment); it gives the directory's offset.
    constexpr size_t endRecordBytes = 22, centralHeaderBytes = 46;
    const auto* end = bytes + size - endRecordBytes;
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (end), 0x06054b50u);
    const auto directoryOffset = juce::ByteOrder::littleEndianInt (end + 16);
    const auto* record = bytes + directoryOffset;
    const auto nameLength = juce::ByteOrder::littleEndianShort (record + 28);
    const auto extraLength = juce::ByteOrder::littleEndianShort (record + 30);
    const auto commentLength = juce::ByteOrder::littleEndianShort (record + 32);

    juce::MemoryOutputStream out;
    out.write (bytes, directoryOffset);
    for (const auto& name : names)
    {
        juce::MemoryBlock header (record, centralHeaderBytes);
        auto* fields = static_cast<juce::uint8*> (header.getData());
        const auto nameBytes = (juce::uint16)name.getNumBytesAsUTF8();
        fields[28] = (juce::uint8) (nameBytes & 0xff);
        fields[29] = (juce::uint8) (nameBytes >> 8);
        if (announcedSize >= 0)
            for (int i = 0; i < 4; ++i)
                fields[24 + i] = (juce::uint8) ((juce::uint64)announcedSize >> (8 * i));
        out.write (header.getData(), header.getSize());
        out.write (name.toRawUTF8(), nameBytes);
        out.write (record + centralHeaderBytes + nameLength, (size_t)extraLength + commentLength);
    }
    const auto directoryBytes = (juce::uint32) (out.getPosition() - directoryOffset);
    out.write (end, 8);
    out.writeShort ((short)names.size());
    out.writeShort ((short)names.size());
    out.writeInt ((int)directoryBytes);
    out.writeInt ((int)directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

/** An archive of a project and an audio entry whose name ends with a lead byte whose sequence never
    comes: the framework decodes the name past its end. Built by hand, as a hostile archive would be. */
juce::MemoryBlock archiveWithNameNotUtf8()
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("p", 1), true), 9, "project.ovt",
                      juce::Time::getCurrentTime());
    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("a", 1), true), 9, "audio.wa#",
                      juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    EXPECT_TRUE (builder.writeToStream (out, nullptr));
    auto bytes = out.getMemoryBlock();
    auto* raw = static_cast<char*> (bytes.getData());
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (raw[i] == '#')
            raw[i] = static_cast<char> (0xf0);
    return bytes;
}

struct LibraryOperationsTest : ostrel::Vendrall::testing::ControllerTest
{
    std::shared_ptr<std::vector<ShownMessage>> shown = std::make_shared<std::vector<ShownMessage>>();
    std::shared_ptr<std::vector<juce::String>> progressTitles = std::make_shared<std::vector<juce::String>>();
    juce::Component progressAnchor;
    LibraryController* controller = nullptr;
    juce::AudioFormatManager formats;
    const juce::File music = dataFolder.folder.getChildFile ("Music");
    /** The controller's wall clock: a second before midnight, so that no name depends on when a test runs. */
    juce::Time wallClock{2024, 1, 29, 23, 59, 59, 0, true};

    LibraryOperationsTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        formats.registerBasicFormats();
        progressAnchor.setSize (400, 300);
        application->setMessagePresenter ([s = shown] (Application::Message&& message)
                                          { record (*s, message); });
        controller = &application->addController (
            std::make_unique<LibraryController> (*application, [this] { return wallClock; }));
        controller->setOverlays ({[this] (const juce::String& title)
                                  {
                                      progressTitles->push_back (title);
                                      std::unique_ptr<juce::Component> overlay =
                                          std::make_unique<juce::Component>();
                                      ostrel::OverlayPlacer::Options options;
                                      options.coordinates = [] (const juce::Component& parent) {
                                          return ostrel::OverlayPlacer::Coordinates (parent.getLocalBounds());
                                      };
                                      return ostrel::OverlayPlacer::show (overlay, &progressAnchor, options);
                                  }});
    }

    ~LibraryOperationsTest() override
    {
        application->destroyControllers();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    static void record (std::vector<ShownMessage>& list, Application::Message& message)
    {
        ShownMessage entry{message.type,   message.title,      message.message,
                           message.okText, message.cancelText, nullptr};
        if (message.result.has_value())
            entry.answer = std::make_shared<ostrel::Function<void (bool)>> (std::move (*message.result));
        list.push_back (std::move (entry));
    }

    /** Answers the last question shown. */
    void answer (bool ok)
    {
        ASSERT_FALSE (shown->empty());
        ASSERT_NE (shown->back().answer, nullptr) << shown->back().title;
        auto answerFunction = shown->back().answer;
        shown->back().answer = nullptr;
        (*answerFunction) (ok);
    }

    InternalLibrary& library() { return controller->getInternalLibrary(); }
    juce::File libraryFolder() const { return getDefaultLibraryDirectory(); }
    juce::File databaseFile() const { return libraryFolder().getChildFile ("Vendrall.library"); }

    /** The library's database replaced by a file the test writes. */
    void replaceDatabase (const std::function<void (const juce::File&)>& write)
    {
        library().setDatabaseFile ({});
        databaseFile().deleteFile();
        write (databaseFile());
        library().setDatabaseFile (databaseFile());
    }

    juce::File writeSong (const juce::String& name, int length = 4410)
    {
        const auto file = music.getChildFile (name);
        file.getParentDirectory().createDirectory();
        ostrel::Vendrall::enginetest::writeSineWav (file, 1, length);
        return file;
    }

    /** The song opened and analysed, then stored with its audio copy: its item. */
    LibraryItem storeSong (const juce::String& name = "Song.wav", int length = 4410)
    {
        auto& file = model().file;
        file.clear();
        file.setAudioFormatReaderFactory (
            std::shared_ptr<AudioFormatReaderFactory> (LocalAudioFormatReaderFactory::create (
                formats, juce::URL (writeSong (name, length)), getTemporaryDirectory())));
        file.getMetadata().trackName.set ("Opening Song");
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        controller->storeCurrentSong (false);
        // The audio copy is made on the pool.
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller->isCopyingAudio(); }));
        return library().getItemById (file.libraryId.get());
    }

    juce::Result exportAndWait (const LibraryItem& item, const juce::File& target)
    {
        std::optional<juce::Result> outcome;
        controller->exportProject (item, target,
                                   [&outcome] (const juce::Result& result) { outcome = result; });
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return outcome.has_value(); }));
        return outcome.value_or (juce::Result::fail ("no outcome"));
    }

    LibraryItem importAndReport (const juce::File& archive)
    {
        std::optional<LibraryItem> imported;
        controller->importFile (
            archive, [&imported] (const LibraryItem& item) { imported = item; }, 2);
        EXPECT_TRUE (imported.has_value()) << "an import reports before it returns";
        return imported.value_or (LibraryItem());
    }

    int rowCount()
    {
        int rows = 0;
        juce::WaitableEvent done;
        ostrel::CancellationTokenSource source;
        library().search (
            {}, source.createToken(), [&rows] (LibraryItem) { ++rows; }, [&done] { done.signal(); });
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([&done] { return done.wait (0); }));
        return rows;
    }
};

//==============================================================================
TEST_F (LibraryOperationsTest, OpeningTheLibraryReportsEachStatusAndTellsWhetherItIsUsable)
{
    const auto folder = libraryFolder().getFullPathName();
    const auto couldNotOpen = english ("errorLibraryCouldNotBeOpened").replace ("%", folder);
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        int status;
        juce::String shownTitle, shownMessage;
        bool usable;
    };
    const std::vector<Case> cases{
        {"usable", [] {}, 0, {}, {}, true},
        // A damaged library is built again (from no songs here) and usable at once.
        {"no version row",
         [this]
         {
             replaceDatabase ([] (const juce::File& f)
                              { runSql (f, "CREATE TABLE Vendrall (key text, value text);"); });
         },
         2, english ("labelLibraryRepairedTitle"),
         // The kept file's name ends in the time of the repair; the message names it after this.
         english ("msgLibraryRepaired").replace ("%1", "0").upToFirstOccurrenceOf ("%2", false, false) +
             databaseFile().getFullPathName() + ".damaged-",
         true},
        {"cannot be opened", [this] { replaceDatabase ([] (const juce::File& f) { f.createDirectory(); }); },
         1, english ("errorError"), couldNotOpen, false},
        {"update failed",
         [this]
         {
             // The first update step creates the item table, which is there already.
             replaceDatabase (
                 [] (const juce::File& f)
                 {
                     runSql (f, "CREATE TABLE Vendrall (key text PRIMARY KEY, value text);"
                                "INSERT INTO Vendrall VALUES ('databaseVersion', '0');"
                                "CREATE TABLE library (id text);");
                 });
             EXPECT_FALSE (library().updateDatabase());
         },
         5, english ("errorError"), couldNotOpen, false},
        {"newer",
         [this]
         {
             replaceDatabase (
                 [] (const juce::File& f)
                 {
                     runSql (f, "CREATE TABLE Vendrall (key text PRIMARY KEY, value text);"
                                "INSERT INTO Vendrall VALUES ('databaseVersion', '2');");
                 });
         },
         3, english ("errorError"), english ("errorLibraryTooNew"), false},
        {"no database", [this] { library().setDatabaseFile ({}); }, 6, {}, {}, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown->clear();
        c.prepare();
        ASSERT_EQ (library().getDatabaseStatus().code, c.status);

        std::vector<bool> calls;
        controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
        EXPECT_EQ (calls, std::vector<bool> ({c.usable}));
        if (c.shownTitle.isEmpty())
        {
            EXPECT_TRUE (shown->empty());
        }
        else
        {
            ASSERT_EQ (shown->size(), 1u);
            EXPECT_EQ (shown->front().title, c.shownTitle);
            if (c.usable)
            {
                EXPECT_TRUE (shown->front().message.startsWith (c.shownMessage)) << shown->front().message;
            }
            else
            {
                EXPECT_EQ (shown->front().message, c.shownMessage);
            }
            EXPECT_EQ (shown->front().type,
                       c.usable ? Application::Message::warning : Application::Message::error);
        }
        library().setDatabaseFile ({});
        databaseFile().deleteRecursively();
        library().setDatabaseFile (databaseFile());
    }
}

TEST_F (LibraryOperationsTest, AnOlderLibraryIsUpdatedOnlyWhenTheUserSaysSo)
{
    struct Case
    {
        const char* name;
        bool update;
        /** The first update step creates the item table; one that is there already fails it. */
        bool failingUpdate;
        bool usable;
    };
    for (const auto& c : {Case{"Update", true, false, true}, Case{"Cancel", false, false, false},
                          Case{"Update fails", true, true, false}})
    {
        SCOPED_TRACE (c.name);
        shown->clear();
        replaceDatabase (
            [&c] (const juce::File& f)
            {
                runSql (f, "CREATE TABLE Vendrall (key text PRIMARY KEY, value text);"
                           "INSERT INTO Vendrall VALUES ('databaseVersion', '0');");
                if (c.failingUpdate)
                    runSql (f, "CREATE TABLE library (id text);");
            });
        ASSERT_EQ (library().getDatabaseStatus().code, LibraryDatabase::mustUpdate);

        std::vector<bool> calls;
        controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
        EXPECT_TRUE (calls.empty()) << "the callback waits for the answer";
        ASSERT_EQ (shown->size(), 1u);
        EXPECT_EQ (shown->front().title, "Update library");
        EXPECT_EQ (shown->front().message, english ("msgLibraryMustBeUpdated"));
        EXPECT_EQ (shown->front().okText, "Update");
        EXPECT_EQ (shown->front().cancelText, "Cancel");

        answer (c.update);
        EXPECT_EQ (calls, std::vector<bool> ({c.usable}));
        if (c.failingUpdate)
        {
            ASSERT_EQ (shown->size(), 2u);
            EXPECT_EQ (
                shown->back().message,
                english ("errorLibraryCouldNotBeOpened").replace ("%", libraryFolder().getFullPathName()));
        }
        else
        {
            EXPECT_EQ (shown->size(), 1u) << "no error after the answer";
        }

        // Songs are stored only into an updated library.
        storeSong();
        EXPECT_EQ (model().file.libraryId.get().isNotEmpty(), c.usable);
    }
}

TEST_F (LibraryOperationsTest, ADamagedLibraryIsBuiltAgainFromItsSongsFoldersAndKeptAside)
{
    // Songs of different lengths, so that each has a checksum of its own.
    auto first = storeSong ("First.wav", 4410);
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Chorus");
    controller->storeCurrentSong (false);
    first = library().getItemById (first.id);
    const auto second = storeSong ("Second.wav", 4411);
    model().file.clear();
    ASSERT_EQ (rowCount(), 2);

    // A folder whose project cannot be read is left out; so are folders the library did not name.
    const auto unreadable = libraryFolder().getChildFile ("data/0123456789abcdef0123456789abcdef");
    ASSERT_TRUE (unreadable.getChildFile ("project.ovt").create().wasOk());
    ASSERT_TRUE (unreadable.getChildFile ("project.ovt").replaceWithText ("garbled"));
    ASSERT_TRUE (libraryFolder().getChildFile ("data/not an id").createDirectory());
    const auto foreign = libraryFolder().getChildFile ("my notes.txt");
    ASSERT_TRUE (foreign.replaceWithText ("mine"));

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
    };
    const std::vector<Case> cases{
        {"zero length", [] (const juce::File& f) { f.create(); }},
        {"garbled", [] (const juce::File& f)
         { f.replaceWithText (juce::String::repeatedString ("\x01garbage\x7f", 700)); }},
        {"no version row",
         [] (const juce::File& f) { runSql (f, "CREATE TABLE Vendrall (key text, value text);"); }},
        // A library whose schema and version read well, with its one page of rows garbled.
        {"garbled rows page",
         [] (const juce::File& f)
         {
             {
                 LibraryDatabase database (f);
                 for (int i = 0; i < 3; ++i)
                 {
                     LibraryItem row;
                     row.title = "Row " + juce::String (i);
                     database.storeItem (row, juce::Uuid());
                 }
             }
             librarytest::garbleRowsPage (f, "library");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown->clear();
        replaceDatabase (c.write);
        juce::MemoryBlock damaged;
        ASSERT_TRUE (databaseFile().loadFileAsData (damaged));
        ASSERT_EQ (library().getDatabaseStatus().code, LibraryDatabase::missingVersion);

        std::vector<bool> calls;
        controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
        EXPECT_EQ (calls, std::vector<bool> ({true}));
        ASSERT_TRUE (library().isDatabaseOpen());

        // The songs came back from their projects, with what finds and opens them again.
        EXPECT_EQ (rowCount(), 2);
        for (const auto& before : {first, second})
        {
            const auto item = library().getItemByChecksum (before.fileChecksum);
            EXPECT_EQ (item.id, before.id);
            EXPECT_EQ (item.title, before.title);
            EXPECT_EQ (item.tempo, before.tempo);
            EXPECT_EQ (item.bookmarks, before.bookmarks);
            EXPECT_EQ (item.originalURLs, before.originalURLs);
            EXPECT_EQ (item.sourceType, LibraryItem::SourceType::localFile);
            EXPECT_TRUE (controller->getProjectFile (item).existsAsFile());
        }
        EXPECT_EQ (library().getItemById (first.id).bookmarks, std::vector<juce::String>{"Chorus"});

        // The damaged file is kept beside the new one, byte for byte, named with the time it was put aside.
        const auto kept = libraryFolder().findChildFiles (juce::File::findFiles, false,
                                                          "Vendrall.library.damaged-2024-02-29-235959*");
        bool found = false;
        for (const auto& file : kept)
        {
            juce::MemoryBlock keptBytes;
            found = found || (file.loadFileAsData (keptBytes) && keptBytes == damaged);
        }
        EXPECT_TRUE (found) << kept.size() << " kept files";
        EXPECT_TRUE (foreign.existsAsFile());
        EXPECT_TRUE (unreadable.isDirectory()) << "what cannot be read is left where it is";

        ASSERT_EQ (shown->size(), 1u);
        EXPECT_EQ (shown->front().type, Application::Message::warning);
        EXPECT_EQ (shown->front().title, "Library repaired");
        EXPECT_TRUE (shown->front().message.contains ("\n2 songs came back.")) << shown->front().message;
        EXPECT_TRUE (shown->front().message.contains ("Vendrall.library.damaged-")) << shown->front().message;
    }
}

TEST_F (LibraryOperationsTest, TheRebuildKeepsWhatTheDamagedFileStillHoldsAndTakesTheRestFromTheProjects)
{
    // A song whose row says more than its project: the user's own title and a second location.
    auto edited = storeSong ("Edited.wav", 4410);
    edited.title = "My Own Title";
    edited.originalURLs.add ("file:///elsewhere/Edited.wav");
    edited.lastOpened = juce::Time (1600000000000);
    library().storeItem (edited, juce::Uuid());

    // A song stored before projects named their song: its project holds no identity, only the row knows
    // where the audio came from.
    const auto older = storeSong ("Older.wav", 4411);
    const auto olderProject = controller->getProjectFile (older);
    {
        Model::Model loaded (nullptr);
        juce::FileInputStream stream (olderProject);
        ASSERT_EQ (loaded.file.loadFromTree (Model::File::readProject (stream)), 0);
        auto tree = loaded.file.createProjectTree();
        ASSERT_FALSE (tree.getChildWithName ("LIBRARYITEM").isValid());
        juce::FileOutputStream out (olderProject);
        ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
        Model::writeCompressedTree (tree, out);
    }
    model().file.clear();

    // The version row is lost; the rows are still there to read.
    library().setDatabaseFile ({});
    runSql (databaseFile(), "DELETE FROM Vendrall WHERE key = 'databaseVersion';");
    library().setDatabaseFile (databaseFile());
    ASSERT_EQ (library().getDatabaseStatus().code, LibraryDatabase::missingVersion);
    controller->openLibrary ({});
    ASSERT_TRUE (library().isDatabaseOpen());

    const auto kept = library().getItemById (edited.id);
    EXPECT_EQ (kept.title, "My Own Title");
    EXPECT_EQ (kept.originalURLs, edited.originalURLs);
    EXPECT_EQ (kept.lastOpened.toMilliseconds(), edited.lastOpened.toMilliseconds());
    EXPECT_EQ (kept.fileChecksum, edited.fileChecksum);
    const auto olderKept = library().getItemById (older.id);
    EXPECT_EQ (olderKept.originalURLs, older.originalURLs);
    EXPECT_EQ (olderKept.fileChecksum, older.fileChecksum);
    EXPECT_EQ (rowCount(), 2);
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_TRUE (shown->front().message.contains ("\n2 songs came back.")) << shown->front().message;
}

TEST_F (LibraryOperationsTest, ALibraryAnotherProgramHoldsIsWaitedForAndNeverMovedAside)
{
    const auto item = storeSong();
    model().file.clear();
    juce::MemoryBlock before;
    ASSERT_TRUE (databaseFile().loadFileAsData (before));

    // Another program holds the library in an exclusive transaction through the start.
    library().setDatabaseFile ({});
    auto holder = std::make_unique<librarytest::RawConnection> (databaseFile());
    holder->execute ("BEGIN EXCLUSIVE;");
    library().setDatabaseFile (databaseFile());
    ASSERT_EQ (library().getDatabaseStatus().code, LibraryDatabase::unavailable);
    std::vector<bool> calls;
    controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });

    // The start waits, and says why.
    EXPECT_TRUE (calls.empty());
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().title, english ("labelLibraryBusyTitle"));
    EXPECT_EQ (shown->front().message,
               english ("msgLibraryBusy").replace ("%", databaseFile().getFullPathName()));

    holder->execute ("ROLLBACK;");
    holder = nullptr;
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&calls] { return !calls.empty(); }));
    EXPECT_EQ (calls, std::vector<bool> ({true}));
    EXPECT_EQ (library().getItemById (item.id).id, item.id);
    EXPECT_EQ (shown->size(), 1u) << "nothing repaired";
    EXPECT_TRUE (libraryFolder().findChildFiles (juce::File::findFiles, false, "*.damaged-*").isEmpty());
    juce::MemoryBlock after;
    ASSERT_TRUE (databaseFile().loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (LibraryOperationsTest, AFailureOfTheOpenLibraryIsSaidAndDamageFoundThenIsRepaired)
{
    const auto first = storeSong ("First.wav", 4410);

    // A store while another program holds the library longer than the store waits: said once.
    {
        librarytest::RawConnection holder (databaseFile());
        holder.execute ("BEGIN EXCLUSIVE;");
        model().file.getBookmarks().addBookmark (1.0, 1.0, "Held");
        controller->storeCurrentSong (false);
        holder.execute ("ROLLBACK;");
    }
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !shown->empty(); }));
    EXPECT_EQ (shown->front().type, Application::Message::error);
    EXPECT_EQ (shown->front().message,
               english ("errorLibraryFailed").replace ("%", databaseFile().getFullPathName()));
    EXPECT_TRUE (databaseFile().existsAsFile());

    // A page of rows garbled under the open library: the next store finds it and the library is rebuilt.
    shown->clear();
    model().file.clear();
    ASSERT_GT (librarytest::garbleRowsPage (databaseFile(), "library"), 1);
    storeSong ("Second.wav", 4411);
    const auto secondId = model().file.libraryId.get();
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !shown->empty(); }));
    EXPECT_EQ (shown->front().title, "Library repaired");
    ASSERT_TRUE (library().isDatabaseOpen());
    EXPECT_EQ (library().getItemById (first.id).id, first.id);
    EXPECT_EQ (library().getItemById (secondId).id, secondId);
    EXPECT_EQ (rowCount(), 2);
}

TEST_F (LibraryOperationsTest, ASongWhoseRowWasNeverWrittenIsTakenBackAtTheNextStart)
{
    // A store writes the project before the row: a crash in between leaves the project alone.
    const auto item = storeSong ("Orphan.wav");
    library().deleteItem (item.id);
    ASSERT_EQ (rowCount(), 0);
    ASSERT_TRUE (controller->getProjectFile (item).existsAsFile());
    // A removed song does not come back.
    const auto removed = storeSong ("Removed.wav", 4411);
    controller->removeItem (removed);
    model().file.clear();

    std::vector<bool> calls;
    controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
    EXPECT_EQ (calls, std::vector<bool> ({true}));
    EXPECT_EQ (rowCount(), 1);
    const auto back = library().getItemByChecksum (item.fileChecksum);
    EXPECT_EQ (back.id, item.id);
    EXPECT_EQ (back.title, item.title);
    EXPECT_EQ (back.originalURLs, item.originalURLs);
    EXPECT_TRUE (shown->empty()) << "nothing to tell the user: the song is simply there";
}

TEST_F (LibraryOperationsTest, WhatTheLastAutomaticStoreWroteIsReadBackWhenNoStoreFollowedIt)
{
    const auto automaticProject = getTemporaryDirectory().getChildFile ("project.ovt");
    const auto bookmarksOf = [] (const juce::File& project)
    {
        std::vector<juce::String> labels;
        Model::Model loaded (nullptr);
        juce::FileInputStream stream (project);
        if (stream.openedOk() && loaded.file.loadFromTree (Model::File::readProject (stream)) == 0)
            for (auto* bookmark : loaded.file.getBookmarks())
                labels.push_back (bookmark->label.get());
        return labels;
    };

    struct Case
    {
        const char* name;
        /** What happens between the automatic store and the next start. */
        std::function<void (const juce::File& itemProject)> between;
        std::vector<juce::String> expected;
    };
    const std::vector<Case> cases{
        // The program ended after the automatic store: its project is read back, the row follows it.
        {"ended after the automatic store", [] (const juce::File&) {}, {"Verse", "Later"}},
        // The song's own project went missing as well (a kill while it was first written).
        {"item project missing", [] (const juce::File& p) { p.deleteFile(); }, {"Verse", "Later"}},
        // A project of the song written after the automatic store is the newer one.
        {"item project newer",
         [] (const juce::File& p)
         { p.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::minutes (1)); },
         {"Verse"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (controller == nullptr)
            controller = &application->addController (
                std::make_unique<LibraryController> (*application, [this] { return wallClock; }));
        const auto item =
            storeSong (juce::String (c.name) + ".wav", 4410 + static_cast<int> (&c - cases.data()));
        model().file.getBookmarks().addBookmark (1.0, 1.0, "Verse");
        controller->storeCurrentSong (false);
        EXPECT_FALSE (automaticProject.exists()) << "a deliberate store leaves no automatic one behind";

        model().file.getBookmarks().addBookmark (2.0, 1.0, "Later");
        controller->storeCurrentSong (true);
        // The controller goes as a killed program would leave it: the project written, the row not yet.
        application->destroyControllers();
        controller = nullptr;
        ASSERT_EQ (bookmarksOf (automaticProject), (std::vector<juce::String>{"Verse", "Later"}));
        const auto itemProject =
            getDefaultLibraryDirectory().getChildFile ("data").getChildFile (item.id).getChildFile (
                "project.ovt");
        c.between (itemProject);
        model().file.clear();

        // The next start.
        controller = &application->addController (
            std::make_unique<LibraryController> (*application, [this] { return wallClock; }));
        std::vector<bool> calls;
        controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
        EXPECT_EQ (calls, std::vector<bool> ({true}));
        EXPECT_EQ (bookmarksOf (itemProject), c.expected);
        EXPECT_EQ (library().getItemById (item.id).bookmarks, c.expected);
        EXPECT_EQ (library().getItemById (item.id).fileChecksum, item.fileChecksum);
        EXPECT_FALSE (automaticProject.exists());
    }
}

TEST_F (LibraryOperationsTest, WhatTheLastAutomaticStoreWroteGoesBackOnlyIntoItsOwnLibrary)
{
    const auto automaticProject = getTemporaryDirectory().getChildFile ("project.ovt");
    const auto ownLibrary = libraryFolder();
    const auto other = dataFolder.folder.getChildFile ("Other Library");
    const auto item = storeSong();
    model().file.getBookmarks().addBookmark (2.0, 1.0, "Later");
    controller->storeCurrentSong (true);
    application->destroyControllers();
    ASSERT_TRUE (automaticProject.existsAsFile());
    model().file.clear();

    const auto startIn = [this] (const juce::File& folder)
    {
        application->destroyControllers();
        model().settings.libraryDirectory.set (folder);
        controller = &application->addController (
            std::make_unique<LibraryController> (*application, [this] { return wallClock; }));
        controller->openLibrary ({});
        ASSERT_TRUE (library().isDatabaseOpen());
    };

    // The library folder changed without a move and the program ended before the song was stored again.
    startIn (other);
    EXPECT_EQ (rowCount(), 0);
    EXPECT_FALSE (other.getChildFile ("data").getChildFile (item.id).exists());
    EXPECT_TRUE (automaticProject.existsAsFile()) << "kept for the library it came from";

    // Its own library's next start reads it back there.
    startIn (ownLibrary);
    EXPECT_EQ (library().getItemById (item.id).bookmarks, std::vector<juce::String>{"Later"});
    EXPECT_FALSE (automaticProject.exists());
}

//==============================================================================
TEST_F (LibraryOperationsTest, ALocationThatCannotTakeTheLibraryIsRefusedAndNothingChanges)
{
    storeSong();
    const auto current = libraryFolder();
    const auto aFile = dataFolder.folder.getChildFile ("file.txt");
    ASSERT_TRUE (aFile.replaceWithText ("x"));
    const auto hiddenOnly = dataFolder.folder.getChildFile ("hidden only");
    ASSERT_TRUE (hiddenOnly.createDirectory());
    ASSERT_TRUE (hiddenOnly.getChildFile (".hidden").replaceWithText ("x"));
    const auto inside = current.getChildFile ("data/sub");

    struct Case
    {
        const char* name;
        juce::File folder;
        juce::String error;
    };
    const std::vector<Case> cases{
        {"the current folder", current, {}},
        {"a file", aFile,
         english ("errorCannotChangeLibraryDirectoryTo").replace ("%", aFile.getFullPathName())},
        {"a hidden file", hiddenOnly,
         english ("errorNewLibraryDirectoryNotEmpty").replace ("%", hiddenOnly.getFullPathName())},
        {"inside the library", inside,
         english ("errorCannotChangeLibraryDirectoryTo").replace ("%", inside.getFullPathName())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown->clear();
        controller->changeLibraryDirectory (c.folder);
        if (c.error.isEmpty())
        {
            EXPECT_TRUE (shown->empty());
        }
        else
        {
            ASSERT_EQ (shown->size(), 1u);
            EXPECT_EQ (shown->front().type, Application::Message::error);
            EXPECT_EQ (shown->front().message, c.error);
        }
        EXPECT_EQ (model().settings.libraryDirectory.get(), current);
        EXPECT_TRUE (library().isDatabaseOpen());
        EXPECT_EQ (rowCount(), 1);
    }
}

TEST_F (LibraryOperationsTest, ChangingToAnExistingLibraryUsesItAsItIsAndClosesTheSong)
{
    const auto mine = storeSong();
    // An edit since the last store goes into the old library before the song is closed.
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Unsaved");
    const auto other = dataFolder.folder.getChildFile ("Other Library");
    {
        LibraryDatabase database (other.getChildFile ("Vendrall.library"));
        LibraryItem theirs;
        theirs.title = "Theirs";
        database.storeItem (theirs, juce::Uuid());
    }

    controller->changeLibraryDirectory (other);
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->back().title, "Change project library location");
    EXPECT_EQ (shown->back().message,
               english ("labelChangeLibraryDirectoryDescription").replace ("%", other.getFullPathName()));
    EXPECT_EQ (shown->back().okText, "Change & move");
    EXPECT_EQ (shown->back().cancelText, "Change");
    answer (false);

    EXPECT_EQ (model().file.libraryId.get(), "");
    EXPECT_NE (model().file.getState(), Model::File::analysed);
    EXPECT_EQ (model().settings.libraryDirectory.get(), other);
    ASSERT_TRUE (library().isDatabaseOpen());
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (library().getItemById (mine.id).id, "");
    EXPECT_TRUE (getDefaultLibraryDirectory().getChildFile ("Vendrall.library").existsAsFile())
        << "nothing is moved";
    {
        LibraryDatabase old (getDefaultLibraryDirectory().getChildFile ("Vendrall.library"));
        EXPECT_EQ (old.getItemById (mine.id).bookmarks, std::vector<juce::String>{"Unsaved"});
    }
}

TEST_F (LibraryOperationsTest, ChangeAndMoveOverAnExistingLibraryAsksThenCopiesOverItAndRemovesTheOldFolder)
{
    const auto mine = storeSong();
    const auto old = libraryFolder();
    const auto other = dataFolder.folder.getChildFile ("Other Library");
    {
        LibraryDatabase database (other.getChildFile ("Vendrall.library"));
        LibraryItem theirs;
        database.storeItem (theirs, juce::Uuid());
    }
    const auto theirFile = other.getChildFile ("their notes.txt");
    ASSERT_TRUE (theirFile.replaceWithText ("theirs"));

    controller->changeLibraryDirectory (other);
    answer (true);
    ASSERT_EQ (shown->size(), 2u);
    EXPECT_EQ (shown->back().type, Application::Message::warning);
    EXPECT_EQ (shown->back().title, "Overwrite existing library?");
    EXPECT_EQ (shown->back().message,
               english ("labelOverwriteExistingLibraryDescription").replace ("%", other.getFullPathName()));
    answer (true);

    EXPECT_EQ (model().settings.libraryDirectory.get(), other);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (theirFile.existsAsFile()) << "files of other names are kept";
    ASSERT_TRUE (library().isDatabaseOpen());
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (library().getItemById (mine.id).title, "Opening Song");
    EXPECT_TRUE (
        other.getChildFile ("data").getChildFile (mine.id).getChildFile ("project.ovt").existsAsFile());
    EXPECT_EQ (model().file.libraryId.get(), mine.id) << "the song stays open";
}

TEST_F (LibraryOperationsTest, ChangeAndMoveToAnEmptyFolderMovesEverythingAndKeepsTheSongOpen)
{
    const auto mine = storeSong();
    const auto old = libraryFolder();
    const auto target = dataFolder.folder.getChildFile ("Moved/Library");

    const SafeWriteRecord record;
    controller->changeLibraryDirectory (target);
    answer (true);
    EXPECT_EQ (shown->size(), 1u) << "no overwrite question for an empty folder";
    EXPECT_EQ (model().settings.libraryDirectory.get(), target);
    EXPECT_FALSE (old.exists());
    const auto itemFolder = target.getChildFile ("data").getChildFile (mine.id);
    EXPECT_TRUE (itemFolder.getChildFile ("project.ovt").existsAsFile());
    EXPECT_TRUE (itemFolder.getChildFile ("audio.wav").existsAsFile());
    // Each copy synced with its folder before the old folder went.
    EXPECT_TRUE (record.wasWrittenSafely (itemFolder.getChildFile ("project.ovt")));
    EXPECT_TRUE (record.wasWrittenSafely (itemFolder.getChildFile ("audio.wav")));
    EXPECT_EQ (library().getItemById (mine.id).title, "Opening Song");
    EXPECT_EQ (model().file.libraryId.get(), mine.id);
    EXPECT_EQ (model().file.getState(), Model::File::analysed);

    // The moved library is the one stored into.
    model().file.getMetadata().trackName.set ("Renamed");
    controller->storeCurrentSong (false);
    EXPECT_EQ (library().getItemById (mine.id).title, "Renamed");
}

TEST_F (LibraryOperationsTest, AMoveWhileAReaderHoldsTheDatabaseCopiesEveryRowWithoutJournal)
{
    storeSong();
    // Rows enough to take many pages, written the library's way.
    for (int i = 0; i < 500; ++i)
    {
        LibraryItem item;
        item.title = "Song " + juce::String (i) + juce::String::repeatedString ("x", 200);
        library().storeItem (item, juce::Uuid());
    }
    const int rows = rowCount();
    ASSERT_EQ (rows, 501);

    sqlite3* reader = nullptr;
    ASSERT_EQ (sqlite3_open_v2 (databaseFile().getFullPathName().toRawUTF8(), &reader, SQLITE_OPEN_READONLY,
                                nullptr),
               SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (reader, "BEGIN; SELECT count(*) FROM library;", nullptr, nullptr, nullptr),
               SQLITE_OK);

    const auto target = dataFolder.folder.getChildFile ("Moved");
    controller->moveLibraryDirectory (target);
    sqlite3_exec (reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close (reader);

    EXPECT_TRUE (shown->empty());
    EXPECT_FALSE (target.getChildFile ("Vendrall.library-journal").exists());
    library().setDatabaseFile ({});
    LibraryDatabase copy (target.getChildFile ("Vendrall.library"));
    EXPECT_EQ (copy.getStatus().code, LibraryDatabase::ok);
    int copied = 0;
    juce::WaitableEvent done;
    copy.search (
        {}, {}, [&copied] (LibraryItem) { ++copied; }, [&done] { done.signal(); });
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&done] { return done.wait (0); }));
    EXPECT_EQ (copied, rows);
}

//==============================================================================
// Kills at chosen moments: a child process of this test program, started with the test's environment,
// runs one of the child tests below and is held at the moment named (VENDRALL_TEST_HOLD_AT) until the
// parent kills it.

/** Runs the named child test in a process of its own with the environment given, waits until it is held
    at the moment and kills it there. False (with the child's output) when it never got there. */
::testing::AssertionResult killChildAt (const char* childTest, const char* moment, const juce::File& output,
                                        const std::vector<std::pair<const char*, juce::String>>& environment)
{
    using ostrel::testing::ScopedEnvironment;
    using ostrel::Vendrall::testing::ProgramRun;
    std::vector<std::unique_ptr<ScopedEnvironment>> scoped;
    scoped.push_back (std::make_unique<ScopedEnvironment> ("VENDRALL_TEST_HOLD_AT", moment));
    for (const auto& [name, value] : environment)
        scoped.push_back (std::make_unique<ScopedEnvironment> (name, value.toRawUTF8()));
    ProgramRun child (juce::File::getSpecialLocation (juce::File::currentExecutableFile),
                      {juce::String ("--gtest_filter=LibraryOperationsTest.") + childTest},
                      output.getParentDirectory(), output);
    scoped.clear();

    const bool held = ostrel::Vendrall::testing::waitUntil (
        [&] { return child.linesAfter ("Held at ").contains (moment) || !child.isRunning(); });
    if (!held || !child.isRunning())
        return ::testing::AssertionFailure() << "not held at " << moment << ":\n" << child.getOutput();
    ::kill (child.pid, SIGKILL);
    child.waitForExit();
    return ::testing::AssertionSuccess();
}

/** The child half of the test below: on the parent's library, it stores the song until held. */
TEST_F (LibraryOperationsTest, ChildStoresTheSongOnTheParentsLibrary)
{
    const auto parentLibrary = juce::SystemStats::getEnvironmentVariable ("VENDRALL_TEST_PARENT_LIBRARY", {});
    if (parentLibrary.isEmpty())
        GTEST_SKIP() << "only as the child of a test below";
    model().settings.libraryDirectory.set (juce::File (parentLibrary));
    storeSong();
    ADD_FAILURE() << "the store went through without being held";
}

TEST_F (LibraryOperationsTest, AKillDuringTheAudioCopyLeavesNoHalfCopyAndTheNextStoreMakesIt)
{
    ASSERT_TRUE (killChildAt ("ChildStoresTheSongOnTheParentsLibrary", "audio copy",
                              dataFolder.folder.getChildFile ("child.txt"),
                              {{"VENDRALL_TEST_PARENT_LIBRARY", libraryFolder().getFullPathName()}}));

    // The child's store wrote the project and the row; the copy was cut off before it had its name.
    const auto folders =
        libraryFolder().getChildFile ("data").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto itemFolder = folders[0];
    EXPECT_TRUE (itemFolder.getChildFile ("project.ovt").existsAsFile());
    EXPECT_EQ (LibraryController::findOriginalAudioCopy (itemFolder), juce::File());
    const auto leftovers = [&itemFolder]
    {
        int found = 0;
        for (const auto& file : itemFolder.findChildFiles (juce::File::findFiles, false, "*"))
            found += isLeftoverOfAWrite (file) ? 1 : 0;
        return found;
    };
    EXPECT_EQ (leftovers(), 1);

    // The next start removes what the kill left; the next store makes the copy, whole.
    application->destroyControllers();
    controller = &application->addController (std::make_unique<LibraryController> (*application));
    EXPECT_EQ (leftovers(), 0);
    const auto item = storeSong();
    EXPECT_EQ (item.id, itemFolder.getFileName());
    juce::MemoryBlock original, copy;
    ASSERT_TRUE (music.getChildFile ("Song.wav").loadFileAsData (original));
    ASSERT_TRUE (controller->getOriginalAudioCopy (item).loadFileAsData (copy));
    EXPECT_EQ (copy, original);
}

TEST_F (LibraryOperationsTest, AnAudioCopyCutShortIsMadeAgainAndEveryStoredFileEndsOnTheDisk)
{
    const SafeWriteRecord record;
    const auto item = storeSong();
    const auto copy = controller->getOriginalAudioCopy (item);
    EXPECT_TRUE (record.wasWrittenSafely (copy));
    EXPECT_TRUE (record.wasWrittenSafely (controller->getProjectFile (item)));
    juce::MemoryBlock whole;
    ASSERT_TRUE (copy.loadFileAsData (whole));

    // What a crash in the middle of a copy left before copies went through the door: its first half,
    // under the copy's name. The next store does not take it for the copy.
    ASSERT_TRUE (copy.replaceWithData (whole.getData(), whole.getSize() / 2));
    EXPECT_EQ (storeSong().id, item.id);
    juce::MemoryBlock again;
    ASSERT_TRUE (copy.loadFileAsData (again));
    EXPECT_EQ (again, whole);
}

TEST_F (LibraryOperationsTest, WhatKilledWritesLeftGoesAtTheNextStartAndExportAndNothingElseDoes)
{
    const auto item = storeSong();
    const auto itemFolder = controller->getItemFolder (item);
    const auto temp = getTemporaryDirectory();
    const auto exports = dataFolder.folder.getChildFile ("Exports");
    ASSERT_TRUE (temp.createDirectory());
    ASSERT_TRUE (exports.createDirectory());
    const std::vector<juce::File> leftAtStart{temp.getChildFile (".project_temp1a2b3c4d.ovt"),
                                              itemFolder.getChildFile (".project_temp9e.ovt"),
                                              itemFolder.getChildFile (".audio_tempdeadbeef.wav")};
    const auto leftByExport = exports.getChildFile (".Song_temp5c.Vendrall");
    // The user's, whatever their names look like: not hidden, hidden without the marker, of another kind,
    // or what a write of another file of that name would leave (another program may be writing it).
    std::vector<juce::File> users{itemFolder.getChildFile (".notes"),
                                  temp.getChildFile ("project_temp1a.ovt"),
                                  exports.getChildFile ("Song_temp5c.Vendrall"),
                                  exports.getChildFile (".Old Song_temp5c.mid"),
                                  exports.getChildFile (".backup.Vendrall"),
                                  exports.getChildFile (".Old Song_temp5c.Vendrall")};
    // Hidden names of the door's form that other programs give their own files (one may be writing it right
    // now): the library folder may be anywhere the user points it. Only what the program writes there is
    // its to remove.
    const auto ownLeftovers =
        std::vector<juce::File>{libraryFolder().getChildFile (".Vendrall_temp1a.library")};
    for (const auto* name : {".notes_tempcafe.txt", ".mix_temp1a2b3c4d.wav", ".take_tempdeadbeef.wav",
                             ".Song_temp5c.Vendrall", ".chart_temp9.cho", ".Vendrall_tempab.settings",
                             ".render_temp77.aiff", ".backup_temp1.db", ".library_temp2.txt"})
        for (const auto& folder : {libraryFolder(), temp, itemFolder})
            users.push_back (folder.getChildFile (name));
    for (const auto& files : {leftAtStart, users, ownLeftovers, std::vector<juce::File>{leftByExport}})
        for (const auto& file : files)
            ASSERT_TRUE (file.replaceWithText ("x")) << file.getFullPathName();

    // The next start: the program's own folders.
    application->destroyControllers();
    controller = &application->addController (std::make_unique<LibraryController> (*application));
    for (const auto& files : {leftAtStart, ownLeftovers})
        for (const auto& file : files)
            EXPECT_FALSE (file.exists()) << file.getFullPathName();
    for (const auto& file : users)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_TRUE (leftByExport.existsAsFile()) << "the user's folder only at an export into it";

    // The next export into the user's folder, which ends on the disk.
    const SafeWriteRecord record;
    const auto archive = exports.getChildFile ("Song.Vendrall");
    ASSERT_TRUE (exportAndWait (item, archive).wasOk());
    EXPECT_TRUE (record.wasWrittenSafely (archive));
    EXPECT_FALSE (leftByExport.exists());
    for (const auto& file : users)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

/** The child half of the test below: in a library of its own, with the settings controller that writes
    the settings file, it stores the song, tells the parent where its library and settings are, and moves
    the library to the folder the parent names until held. */
TEST_F (LibraryOperationsTest, ChildMovesItsLibraryUntilHeld)
{
    const auto report = juce::SystemStats::getEnvironmentVariable ("VENDRALL_TEST_CHILD_REPORT", {});
    if (report.isEmpty())
        GTEST_SKIP() << "only as the child of the test below";
    application->addController (std::make_unique<SettingsController> (*application));
    storeSong();
    ASSERT_TRUE (juce::File (report).replaceWithText (dataFolder.folder.getFullPathName() + "\n" +
                                                      libraryFolder().getFullPathName() + "\n" +
                                                      Model::Settings::getSettingsFile().getFullPathName()));
    controller->moveLibraryDirectory (
        juce::File (juce::SystemStats::getEnvironmentVariable ("VENDRALL_TEST_MOVE_TO", {})));
    ADD_FAILURE() << "the move went through without being held";
}

TEST_F (LibraryOperationsTest, AKillDuringALibraryMoveLeavesACompleteLibraryWhereTheNextStartLooks)
{
    struct Case
    {
        const char* moment;
        /** Whether the next start looks in the new folder. */
        bool moved;
    };
    const std::vector<Case> cases{{"library move copy", false}, {"library move delete", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.moment);
        const auto report = dataFolder.folder.getChildFile ("report.txt");
        const auto target = dataFolder.folder.getChildFile (juce::String ("Moved ") + (c.moved ? "1" : "0"));
        ASSERT_TRUE (killChildAt ("ChildMovesItsLibraryUntilHeld", c.moment,
                                  dataFolder.folder.getChildFile ("child.txt"),
                                  {{"VENDRALL_TEST_CHILD_REPORT", report.getFullPathName()},
                                   {"VENDRALL_TEST_MOVE_TO", target.getFullPathName()}}));
        juce::StringArray told;
        told.addLines (report.loadFileAsString());
        ASSERT_EQ (told.size(), 3) << report.loadFileAsString();
        const juce::File childData (told[0]), oldLibrary (told[1]), settingsFile (told[2]);

        // Where the next start looks: the folder the settings on the disk name, the default without them.
        auto looked = oldLibrary;
        if (settingsFile.existsAsFile())
        {
            Model::Model read (nullptr);
            ASSERT_TRUE (read.settings.loadFromFile (settingsFile, read.mixer));
            looked = read.settings.libraryDirectory.get();
        }
        EXPECT_EQ (looked, c.moved ? target : oldLibrary);

        // Complete there: the row, its project and its audio copy, whole.
        {
            LibraryDatabase database (looked.getChildFile ("Vendrall.library"));
            ASSERT_EQ (database.getStatus().code, LibraryDatabase::ok);
            std::vector<LibraryItem> items;
            juce::WaitableEvent done;
            database.search (
                {}, {}, [&items] (LibraryItem item) { items.push_back (item); }, [&done] { done.signal(); });
            ASSERT_TRUE (ostrel::uitest::pumpUntil ([&done] { return done.wait (0); }));
            ASSERT_EQ (items.size(), 1u);
            const auto itemFolder = looked.getChildFile ("data").getChildFile (items[0].id);
            EXPECT_TRUE (itemFolder.getChildFile ("project.ovt").existsAsFile());
            EXPECT_EQ (itemFolder.getChildFile ("audio.wav").getSize(),
                       childData.getChildFile ("Music/Song.wav").getSize());
        }
        childData.deleteRecursively();
        target.deleteRecursively();
    }
}

//==============================================================================
TEST_F (LibraryOperationsTest, AnExportHoldsTheProjectTheChecksumAndTheWantedAudioCopy)
{
    const auto item = storeSong();
    ASSERT_EQ (item.fileChecksum.length(), 32);
    const auto target = dataFolder.folder.getChildFile ("Exports/Song.Vendrall");
    target.getParentDirectory().createDirectory();
    juce::MemoryBlock project, audio;
    ASSERT_TRUE (controller->getProjectFile (item).loadFileAsData (project));
    ASSERT_TRUE (controller->getOriginalAudioCopy (item).loadFileAsData (audio));
    juce::MemoryBlock checksum (item.fileChecksum.toRawUTF8(), 32);
    checksum.append ("", 1);

    for (const bool withAudio : {false, true})
    {
        SCOPED_TRACE (withAudio ? "with audio" : "without audio");
        model().settings.exportOriginalAudioFile.set (withAudio);
        progressTitles->clear();
        ASSERT_TRUE (exportAndWait (item, target).wasOk());
        EXPECT_EQ (*progressTitles, std::vector<juce::String> ({"Exporting project"}));
        EXPECT_TRUE (
            ostrel::uitest::pumpUntil ([this] { return progressAnchor.getNumChildComponents() == 0; }))
            << "the progress overlay goes";

        const auto entries = readArchive (target);
        ASSERT_EQ (entries.size(), withAudio ? 3u : 2u);
        EXPECT_EQ (entries[0].first, "project.ovt");
        EXPECT_EQ (entries[0].second, project);
        EXPECT_EQ (entries[1].first, "checksum.txt");
        EXPECT_EQ (entries[1].second, checksum);
        if (withAudio)
        {
            EXPECT_EQ (entries[2].first, "audio.wav");
            EXPECT_EQ (entries[2].second, audio);
        }
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1)
            << "no temporary file is left";
    }
}

TEST_F (LibraryOperationsTest, AFailedExportReportsAndKeepsTheEarlierTarget)
{
    const auto item = storeSong();
    const auto target = dataFolder.folder.getChildFile ("Exports/Song.Vendrall");
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.replaceWithText ("an earlier export"));

    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        LibraryItem item;
    };
    const std::vector<Case> cases{
        {"wanted audio copy missing",
         [&]
         {
             model().settings.exportOriginalAudioFile.set (true);
             controller->deleteOriginalAudioCopies (item);
         },
         item},
        {"item without id", [] {}, LibraryItem()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        const auto result = exportAndWait (c.item, target);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Could not export project.");
        EXPECT_EQ (target.loadFileAsString(), "an earlier export");
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST_F (LibraryOperationsTest, AnArchiveImportedTwiceBecomesTwoItemsWithTheirFiles)
{
    const auto item = storeSong();
    const auto archive = dataFolder.folder.getChildFile ("Song.Vendrall");
    ASSERT_TRUE (exportAndWait (item, archive).wasOk());
    juce::MemoryBlock project;
    ASSERT_TRUE (controller->getProjectFile (item).loadFileAsData (project));

    const auto first = importAndReport (archive);
    const auto second = importAndReport (archive);
    EXPECT_EQ (first.id.length(), 32);
    EXPECT_EQ (second.id.length(), 32);
    EXPECT_NE (first.id, second.id);
    EXPECT_NE (first.id, item.id);
    EXPECT_EQ (rowCount(), 3);
    for (const auto& imported : {first, second})
    {
        const auto row = library().getItemById (imported.id);
        EXPECT_EQ (row.fileChecksum, item.fileChecksum);
        EXPECT_EQ (row.title, "Opening Song") << "named from its project before the song is opened";
        EXPECT_TRUE (row.cover.isEmpty());
        juce::MemoryBlock copied;
        EXPECT_TRUE (controller->getProjectFile (imported).loadFileAsData (copied));
        EXPECT_EQ (copied, project);
        EXPECT_TRUE (controller->getOriginalAudioCopy (imported).hasIdenticalContentTo (
            controller->getOriginalAudioCopy (item)));
    }
    EXPECT_FALSE (getTemporaryDirectory().getChildFile ("ImportedProject").exists());
}

// An imported song's row had no title until the song was stored: an opening the program ended in left a
// question naming the song by its id, and after "Leave it" a tile without a name, through the next starts.
TEST_F (LibraryOperationsTest, AnImportedSongsRowIsNamedBeforeItOpensAndANamelessOneAtTheNextStart)
{
    auto& file = model().file;
    file.clear();
    file.setAudioFormatReaderFactory (
        std::shared_ptr<AudioFormatReaderFactory> (LocalAudioFormatReaderFactory::create (
            formats, juce::URL (writeSong ("Song.wav")), getTemporaryDirectory())));
    file.getMetadata().trackName.set ("Their Song");
    file.getMetadata().artist.set ("Their Band");
    file.getBookmarks().addBookmark (1.0, 2.0, "Solo");
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);
    controller->storeCurrentSong (false);
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller->isCopyingAudio(); }));
    const auto stored = library().getItemById (file.libraryId.get());
    const auto archive = dataFolder.folder.getChildFile ("Shared.Vendrall");
    ASSERT_TRUE (exportAndWait (stored, archive).wasOk());
    file.clear();

    // Named from the project it brings, before anything opens it.
    const auto imported = library().getItemById (importAndReport (archive).id);
    EXPECT_EQ (imported.title, "Their Song");
    EXPECT_EQ (imported.artist, "Their Band");
    EXPECT_EQ (imported.bookmarks, std::vector<juce::String> ({"Solo"}));
    EXPECT_EQ (imported.fileChecksum, stored.fileChecksum);

    // A project that cannot be read: named after the archive the user chose.
    const auto unreadable = dataFolder.folder.getChildFile ("Shared Song.Vendrall");
    writeArchive (unreadable, {{"project.ovt", "not a project"}, {"checksum.txt", stored.fileChecksum}});
    EXPECT_EQ (library().getItemById (importAndReport (unreadable).id).title, "Shared Song");

    // A row that an earlier import left without a title is named from its project at the next start.
    auto nameless = imported;
    nameless.title = nameless.artist = {};
    nameless.bookmarks.clear();
    library().storeItem (nameless, juce::Uuid());
    ASSERT_EQ (library().getItemById (imported.id).title, "");
    std::vector<bool> calls;
    controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
    EXPECT_EQ (calls, std::vector<bool> ({true}));
    const auto named = library().getItemById (imported.id);
    EXPECT_EQ (named.title, "Their Song");
    EXPECT_EQ (named.artist, "Their Band");
    EXPECT_EQ (named.bookmarks, std::vector<juce::String> ({"Solo"}));
}

TEST_F (LibraryOperationsTest, AnArchiveWithoutChecksumOrProjectGivesADefaultItem)
{
    const auto archive = dataFolder.folder.getChildFile ("Broken.Vendrall");
    for (const auto& entries : std::vector<std::vector<std::pair<juce::String, juce::String>>>{
             {{"project.ovt", "p"}}, {{"checksum.txt", "c"}}, {}})
    {
        writeArchive (archive, entries);
        EXPECT_EQ (importAndReport (archive).id, "");
    }
    EXPECT_EQ (importAndReport (dataFolder.folder.getChildFile ("missing.Vendrall")).id, "");
    EXPECT_EQ (rowCount(), 0);
}

TEST_F (LibraryOperationsTest, HostileEntryNamesWriteNothingOutsideTheImportFolder)
{
    const auto outside = ostrel::modeltest::createTemporaryFolder ("vendrall-outside");
    const auto absolute = outside.getChildFile ("absolute.txt");
    const auto archive = dataFolder.folder.getChildFile ("Hostile.Vendrall");
    writeArchive (archive, {{"../escaped.txt", "x"},
                            {"../../escaped.txt", "x"},
                            {absolute.getFullPathName(), "x"},
                            {"sub/project.ovt", "wrong"},
                            {"audio/../../escaped.wav", "x"},
                            {"audio./../../escaped.wav", "x"},
                            {"audio.\\..\\..\\escaped.wav", "x"},
                            {"..", "x"},
                            {"project.ovt", "the project"},
                            {"checksum.txt", "0123456789abcdef0123456789abcdef"}});

    const auto item = importAndReport (archive);
    ASSERT_EQ (item.id.length(), 32);
    EXPECT_EQ (controller->getProjectFile (item).loadFileAsString(), "the project");
    EXPECT_EQ (library().getItemById (item.id).fileChecksum, "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE (absolute.exists());
    const auto everywhere = dataFolder.folder.getParentDirectory();
    for (const auto* name : {"escaped.txt", "escaped.wav"})
        EXPECT_TRUE (dataFolder.folder.findChildFiles (juce::File::findFiles, true, name).isEmpty()) << name;
    EXPECT_FALSE (everywhere.getChildFile ("escaped.txt").exists());
    EXPECT_EQ (controller->getItemFolder (item).getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               1);
    outside.deleteRecursively();
}

TEST_F (LibraryOperationsTest, AnArchiveThatWouldWriteMoreThanAnExportedProjectIsRefusedAndLeavesNothing)
{
    // 16 MB of silence deflate to about 16 KB: each record over it would write the whole 16 MB.
    const juce::MemoryBlock silence (16 * 1024 * 1024, true);
    juce::StringArray audioNames;
    for (int i = 0; i < 18; ++i)
        audioNames.add ("audio.w" + juce::String (i));
    const juce::StringArray eachKind{"project.ovt", "checksum.txt", "audio.wav"};

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* reason;
    } cases[] = {
        {"18 audio records over one entry", archiveWithRecordsOverOneEntry (silence, audioNames),
         "more than one"},
        {"a checksum of 16 MB", archiveWithRecordsOverOneEntry (silence, eachKind), "larger than"},
        {"an entry that holds more than it announces", archiveWithRecordsOverOneEntry (silence, eachKind, 20),
         "holds more than the archive announces"},
        {"an entry name that is not UTF-8", archiveWithNameNotUtf8(), "directory is damaged"},
        // The framework's search took the entry count and offset from the bytes its window held before,
        // and decoded names from there.
        {"an end record cut off", archiveWithEndCutOff (9), "directory is damaged or cut off"},
    };
    const auto temporary = getTemporaryDirectory().getChildFile ("ImportedProject");
    const auto archive = dataFolder.folder.getChildFile ("Hostile.Vendrall");
    for (const auto& hostile : cases)
    {
        SCOPED_TRACE (hostile.what);
        ASSERT_LT (hostile.bytes.getSize(), 40u * 1024u);
        ASSERT_TRUE (archive.replaceWithData (hostile.bytes.getData(), hostile.bytes.getSize()));
        RecordingLogger log;

        EXPECT_EQ (importAndReport (archive).id, "");
        EXPECT_FALSE (temporary.exists());
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].startsWith ("Could not import " + archive.getFullPathName() + ": "));
        EXPECT_TRUE (log.lines[0].contains (hostile.reason)) << log.lines[0];
    }

    // A pipe named as an archive: opening it waited for a writer, on the message thread.
    {
        const auto pipe = dataFolder.folder.getChildFile ("Pipe.Vendrall");
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        RecordingLogger log;
        EXPECT_EQ (importAndReport (pipe).id, "");
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains ("not a regular file")) << log.lines[0];
        pipe.deleteFile();
    }
    EXPECT_EQ (rowCount(), 0);
    // Nothing but the archive is left in the data folder's files.
    for (const auto& file : dataFolder.folder.findChildFiles (juce::File::findFiles, true))
        EXPECT_LT (file.getSize(), 1024 * 1024) << file.getFullPathName();
}

TEST_F (LibraryOperationsTest, ArchiveEntryNamesAreTheProjectTheChecksumAndOneAudioFile)
{
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {
        {"project.ovt", true}, {"checksum.txt", true},     {"audio", true},        {"audio.flac", true},
        {"AUDIO.Mp3", true},   {"audio.m4a", true},        {"audio.", false},      {"audio.x.wav", false},
        {"audio.wav ", false}, {"audio.waveform1", false}, {"Project.ovt", false}, {"audio.w/v", false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ (ProjectArchive::isArchiveEntryName (entry.name), entry.accepted) << entry.name;
}

TEST_F (LibraryOperationsTest, TheChecksumIsReadToItsZeroByteAndAtMostSixtyFourBytes)
{
    const auto file = dataFolder.folder.getChildFile ("checksum.txt");
    const std::vector<std::pair<juce::MemoryBlock, juce::String>> cases{
        {juce::MemoryBlock ("abc\0def", 7), "abc"},
        {juce::MemoryBlock ("abc", 3), "abc"},
        {juce::MemoryBlock (juce::String::repeatedString ("7", 100).toRawUTF8(), 100),
         juce::String::repeatedString ("7", 64)},
        {juce::MemoryBlock(), ""},
    };
    for (const auto& [bytes, expected] : cases)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (ProjectArchive::readChecksum (file), expected);
    }
}

//==============================================================================
TEST_F (LibraryOperationsTest, DeletingAsksWithTheTitleThenClosesTheSongRemovesFolderAndRowAndTellsTheViews)
{
    struct DeletedListener final : Model::ViewState::Listener
    {
        void libraryItemDeleted (const juce::String& id) override { ids.add (id); }
        juce::StringArray ids;
    } listener;
    model().file.getViewState().addListener (&listener);

    auto item = storeSong();
    item.title = "100% Pure";
    const auto folder = controller->getItemFolder (item);
    ASSERT_TRUE (folder.isDirectory());

    controller->deleteItem (item, false);
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->back().title, "Remove project from library");
    EXPECT_EQ (
        shown->back().message,
        "Do you want to remove \"100% Pure\" from the library?\nAll your changes for this project will "
        "be lost.");
    EXPECT_EQ (model().file.libraryId.get(), item.id) << "nothing happens before the answer";

    answer (true);
    EXPECT_EQ (model().file.libraryId.get(), "");
    EXPECT_NE (model().file.getState(), Model::File::analysed);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (library().getItemById (item.id).id, "");
    EXPECT_EQ (listener.ids, juce::StringArray (item.id));
    model().file.getViewState().removeListener (&listener);
}

TEST_F (LibraryOperationsTest, AFolderThatCannotBeDeletedIsLoggedAndTheRowStillGoes)
{
    const auto item = storeSong();
    model().file.clear();
    const auto folder = controller->getItemFolder (item);

    // A root user deletes what modes forbid; the immutable flag stops it too.
    const bool asRoot = geteuid() == 0;
    const auto lock = [&folder, asRoot] (bool locked)
    {
        if (!asRoot)
            return folder.setReadOnly (locked, false);
        juce::ChildProcess chattr;
        return chattr.start (juce::StringArray{"chattr", locked ? "+i" : "-i", folder.getFullPathName()}) &&
               chattr.waitForProcessToFinish (10000) && chattr.getExitCode() == 0;
    };
    ASSERT_TRUE (lock (true));

    RecordingLogger logger;
    controller->deleteItem (item, true);
    EXPECT_TRUE (lock (false));
    EXPECT_TRUE (folder.isDirectory());

    EXPECT_TRUE (logger.lines.contains ("Could not delete data directory for library item " + item.id + "."))
        << logger.lines.joinIntoString ("\n");
    EXPECT_TRUE (shown->empty()) << "nothing is shown";
    EXPECT_EQ (library().getItemById (item.id).id, "");
}

TEST_F (LibraryOperationsTest, OnlyAnIdOfTheLibrarysFormNamesAFolderToDelete)
{
    const auto item = storeSong();
    const auto sibling = libraryFolder().getChildFile ("precious");
    ASSERT_TRUE (sibling.createDirectory());
    ASSERT_TRUE (sibling.getChildFile ("keep.txt").replaceWithText ("keep"));

    // A stray continuation byte, which the framework reads as a digit, names a folder of its own.
    const char strayByte[] = "0123456789abcdef\xb0"
                             "123456789abcdef";
    const auto stray = juce::String::fromUTF8 (strayByte);
    const auto strayFolder = libraryFolder().getChildFile ("data").getChildFile (stray);
    ASSERT_TRUE (strayFolder.getChildFile ("keep.txt").create().wasOk());

    for (const auto& id : {juce::String ("../precious"), juce::String (".."), juce::String(),
                           juce::String ("0123456789ABCDEF0123456789ABCDEF"), stray})
    {
        LibraryItem hostile;
        hostile.id = id;
        controller->removeItem (hostile);
    }
    EXPECT_TRUE (sibling.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (strayFolder.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (controller->getItemFolder (item).isDirectory());
    EXPECT_TRUE (libraryFolder().getChildFile ("data").isDirectory());
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (model().file.libraryId.get(), item.id);
}

//==============================================================================
// What reaches the disk, and what the user hears of what does not.

TEST_F (LibraryOperationsTest, AnAudioCopyWithoutRoomIsSaidOnceTriedOnceMoreAndKeepsTheCopyThatWasThere)
{
    using ostrel::Vendrall::testing::ScopedSmallFileSystem;
    constexpr int megabyte = 1 << 20;
    ScopedSmallFileSystem disk (4 * megabyte);
    if (!disk.isMounted())
        GTEST_SKIP() << "no right to mount a file system of the test's own here";
    model().settings.libraryDirectory.set (disk.folder.getChildFile ("Library"));
    ASSERT_TRUE (library().isDatabaseOpen());
    const auto noRoom = [this] (const juce::File& song)
    {
        return english ("errorCouldNotStoreOriginalAudioFileInLibrary")
                   .replace ("%", song.getFullPathName()) +
               "\n" + english ("reasonNoSpace");
    };
    RecordingLogger log;
    const auto countAttempts = [&log]
    {
        int found = 0;
        for (const auto& line : log.lines)
            found += line.startsWith ("Could not copy the original audio of ") ? 1 : 0;
        return found;
    };

    // A song larger than the room left (16-bit mono, 40 s: 3.5 MB): the store goes through, the copy is not
    // begun, and the user hears which song and why, once however often the song is stored; the copy is
    // tried once more in this run, not at every store.
    const auto large = storeSong ("Large.wav", 44100 * 40);
    ASSERT_NE (large.id, "");
    for (int store = 0; store < 3; ++store)
    {
        controller->storeCurrentSong (false);
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller->isCopyingAudio(); }));
    }
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().type, Application::Message::warning);
    EXPECT_EQ (shown->front().title, english ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"));
    EXPECT_EQ (shown->front().message, noRoom (music.getChildFile ("Large.wav")));
    EXPECT_EQ (countAttempts(), 2);
    EXPECT_EQ (controller->getOriginalAudioCopy (large), juce::File());
    EXPECT_TRUE (controller->getProjectFile (large).existsAsFile());

    // A song that fits is copied.
    const auto small = storeSong ("Small.wav", 44100 * 5);
    const auto copy = controller->getOriginalAudioCopy (small);
    ASSERT_TRUE (copy.hasIdenticalContentTo (music.getChildFile ("Small.wav")));
    EXPECT_EQ (shown->size(), 1u);

    // A copy found not to hold its song is made again; with no room for the new one, the one there stays.
    juce::MemoryBlock whole;
    ASSERT_TRUE (copy.loadFileAsData (whole));
    ASSERT_TRUE (copy.replaceWithData (whole.getData(), whole.getSize() / 2));
    ASSERT_TRUE (disk.leaveFree (256 * 1024)); // room for the project, not for the song
    controller->storeCurrentSong (false);
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller->isCopyingAudio(); }));
    ASSERT_EQ (shown->size(), 2u);
    EXPECT_EQ (shown->back().message, noRoom (music.getChildFile ("Small.wav")));
    EXPECT_EQ (copy.getSize(), static_cast<juce::int64> (whole.getSize() / 2));
    for (const auto& file : copy.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (isLeftoverOfAWrite (file)) << file.getFullPathName();
}

TEST_F (LibraryOperationsTest, ASongFolderWhoseNameCannotReachTheDiskGetsNoRowAndIsToldNamingTheSong)
{
    const auto song = music.getChildFile ("Song.wav");
    {
        // A disk that reports an error when the folder that names the song's folder is put on it.
        const FolderSyncFailure failure;
        const auto item = storeSong();
        EXPECT_EQ (item.id, "");
    }
    EXPECT_EQ (rowCount(), 0);
    EXPECT_TRUE (libraryFolder()
                     .getChildFile ("data")
                     .findChildFiles (juce::File::findFilesAndDirectories, true, "*")
                     .isEmpty());
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().title, english ("errorFolderCannotBeWrittenTitle"));
    EXPECT_EQ (shown->front().message,
               english ("errorSongNotStored").replace ("%", song.getFullPathName()) + "\n" +
                   english ("errorFolderCannotBeWritten").replace ("%", libraryFolder().getFullPathName()) +
                   "\n" + english ("reasonWriteFailed") + "\n" + english ("msgChangesMayNotBeKept"));

    // Once the disk takes it, the song is stored under the id it was given.
    const auto id = model().file.libraryId.get();
    controller->storeCurrentSong (false);
    EXPECT_EQ (library().getItemById (id).id, id);
    EXPECT_TRUE (controller->getProjectFile (library().getItemById (id)).existsAsFile());
}

TEST_F (LibraryOperationsTest, AMoveWhoseNewFolderCannotReachTheDiskKeepsTheOldLibrary)
{
    const auto item = storeSong();
    const auto oldFolder = libraryFolder();
    const auto newFolder = dataFolder.folder.getChildFile ("Moved Library");
    {
        const FolderSyncFailure failure;
        controller->moveLibraryDirectory (newFolder);
    }
    EXPECT_EQ (model().settings.libraryDirectory.get(), oldFolder);
    EXPECT_TRUE (controller->getProjectFile (item).existsAsFile());
    EXPECT_TRUE (controller->getOriginalAudioCopy (item).existsAsFile());
    EXPECT_EQ (library().getItemById (item.id).id, item.id);
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().message, english ("errorCouldNotMoveLibraryContents"));
}

namespace
{
/** Puts every message the test is shown on screen (over the anchor) as the message overlay does, so that a
    message holds its turn until it goes; the tokens tell whether each is still there. */
std::shared_ptr<std::vector<ostrel::OverlayPlacer::HideToken>>
presentOnScreen (Application& application, juce::Component& anchor,
                 std::shared_ptr<std::vector<ShownMessage>> shown)
{
    auto tokens = std::make_shared<std::vector<ostrel::OverlayPlacer::HideToken>>();
    application.setMessagePresenter (
        [&application, &anchor, shown, tokens] (Application::Message&& message)
        {
            shown->push_back ({message.type, message.title, message.message, {}, {}, nullptr});
            std::unique_ptr<juce::Component> overlay = std::make_unique<juce::Component>();
            ostrel::OverlayPlacer::Options options;
            options.coordinates = [] (const juce::Component& parent)
            { return ostrel::OverlayPlacer::Coordinates (parent.getLocalBounds()); };
            tokens->push_back (ostrel::OverlayPlacer::show (overlay, &anchor, options));
            application.setPresentedOverlay (tokens->back());
        });
    return tokens;
}
} // namespace

TEST_F (LibraryOperationsTest, ALibraryWithAHotJournalOnADiskThatComesBackIsOpenedOnceItCanBeWritten)
{
    using ostrel::Vendrall::testing::ScopedSmallFileSystem;
    ScopedSmallFileSystem disk (8 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << "no right to mount a file system of the test's own here";
    model().settings.libraryDirectory.set (disk.folder.getChildFile ("Library"));
    const auto database = controller->getLibraryDirectory().getChildFile ("Vendrall.library");
    const auto journal = database.getSiblingFile ("Vendrall.library-journal");
    const auto item = storeSong();
    model().file.clear();
    library().setDatabaseFile ({});

    // A crash in the middle of a write: pages of the database already replaced, and the journal that undoes
    // them beside it (the files as they stood then, copied while the writer held them).
    const auto crashed = database.getSiblingFile ("crashed");
    {
        librarytest::RawConnection writer (database);
        writer.execute ("PRAGMA cache_size = 2;");
        writer.execute ("BEGIN;");
        for (int row = 0; row < 64; ++row)
            writer.execute ("INSERT INTO library (id, cover) VALUES ('half" + juce::String (row) +
                            "', zeroblob(4096));");
        ASSERT_TRUE (database.copyFileTo (crashed));
        ASSERT_TRUE (journal.copyFileTo (crashed.getSiblingFile ("crashed-journal")));
        writer.execute ("ROLLBACK;");
    }
    ASSERT_TRUE (crashed.moveFileTo (database));
    ASSERT_TRUE (crashed.getSiblingFile ("crashed-journal").moveFileTo (journal));

    // The next start finds the disk not writable (an error of a disk that comes back): the journal cannot
    // be rolled back, so the library cannot be read now; the start waits, and says so.
    const auto tokens = presentOnScreen (*application, progressAnchor, shown);
    ASSERT_TRUE (disk.makeReadOnly());
    library().setDatabaseFile (database);
    ASSERT_EQ (library().getDatabaseStatus().code, LibraryDatabase::unavailable);
    std::vector<bool> calls;
    controller->openLibrary ([&calls] (bool usable) { calls.push_back (usable); });
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().title, english ("labelLibraryBusyTitle"));
    EXPECT_TRUE (calls.empty());

    // Once the disk can be written again the library is opened for writing, which rolls the journal back:
    // the song is there, nothing of the half write, and the message has gone.
    ASSERT_TRUE (disk.makeWritable());
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&calls] { return !calls.empty(); }));
    EXPECT_EQ (calls, std::vector<bool> ({true}));
    EXPECT_EQ (library().getItemById (item.id).id, item.id);
    EXPECT_EQ (library().getItemById ("half0").id, "");
    EXPECT_EQ (rowCount(), 1);
    EXPECT_FALSE (journal.exists());
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&tokens] { return tokens->front().isEmpty(); }));
    EXPECT_EQ (shown->size(), 1u);
}

TEST_F (LibraryOperationsTest, ANewLibraryFolderWhoseLibraryIsBusyIsWaitedForAndItsMessageGoesWhenItIsThere)
{
    const auto other = dataFolder.folder.getChildFile ("Other Library");
    {
        LibraryDatabase created (other.getChildFile ("Vendrall.library"));
        ASSERT_EQ (created.getStatus().code, LibraryDatabase::ok);
    }
    const auto tokens = presentOnScreen (*application, progressAnchor, shown);
    auto holder = std::make_unique<librarytest::RawConnection> (other.getChildFile ("Vendrall.library"));
    holder->execute ("BEGIN EXCLUSIVE;");

    model().settings.libraryDirectory.set (other);
    ASSERT_EQ (shown->size(), 1u);
    EXPECT_EQ (shown->front().title, english ("labelLibraryBusyTitle"));
    EXPECT_EQ (
        shown->front().message,
        english ("msgLibraryBusy").replace ("%", other.getChildFile ("Vendrall.library").getFullPathName()));
    EXPECT_FALSE (library().isDatabaseOpen());

    holder->execute ("ROLLBACK;");
    holder = nullptr;
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return library().isDatabaseOpen(); }));
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&tokens] { return tokens->front().isEmpty(); }));
    EXPECT_EQ (shown->size(), 1u) << "nothing said of a library that could not be opened";

    // It is the library stored into from now on.
    const auto item = storeSong();
    EXPECT_TRUE (controller->getProjectFile (item).isAChildOf (other));
}

} // namespace
