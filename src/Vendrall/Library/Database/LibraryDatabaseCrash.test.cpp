// A process killed while it writes to a library must leave a file that opens, with everything it
// had completed; one killed in the middle of an update must leave the old version, not half of the
// new schema.

#include "LibraryTestSupport.h"

#include <Vendrall/Library/Database/LibraryDatabase.h>

using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::librarytest;

namespace
{
/** The child program, started on a database file; its output is read line by line. */
class Child
{
public:
    Child (const char* mode, const juce::File& file)
    {
        started =
            process.start (juce::StringArray{VENDRALL_LIBRARY_CRASH_CHILD, mode, file.getFullPathName()},
                           juce::ChildProcess::wantStdOut);
    }

    ~Child()
    {
        if (process.isRunning())
            process.kill();
    }

    /** The next complete line; empty once the output has ended. */
    juce::String readLine()
    {
        for (;;)
        {
            const auto end = pending.indexOfChar ('\n');
            if (end >= 0)
            {
                const auto line = pending.substring (0, end);
                pending = pending.substring (end + 1);
                return line;
            }
            char buffer[256];
            const auto numRead = process.readProcessOutput (buffer, (int)sizeof (buffer));
            if (numRead <= 0)
                return {};
            pending += juce::String::fromUTF8 (buffer, numRead);
        }
    }

    void killAndWait()
    {
        process.kill();
        // Generous: only a hung process reaches it.
        EXPECT_TRUE (process.waitForProcessToFinish (60000));
    }

    bool started = false;

private:
    juce::ChildProcess process;
    juce::String pending;
};

struct LibraryCrashTest : ::testing::Test
{
    TemporaryHome home;
    const juce::File file = home.libraryFile();

    /** Kills the migrating child where its version write begins; the child says so first. */
    void migrateAndDie()
    {
        Child child ("migrate", file);
        ASSERT_TRUE (child.started);
        EXPECT_EQ (child.readLine(), "killing");
        EXPECT_EQ (child.readLine(), ""); // and nothing after it: the process is gone
    }

    /** The file is at version 0 without the item table, and the update can still be run. */
    void expectOldVersionThatMigrates()
    {
        EXPECT_FALSE (RawConnection (file).hasTable ("library"));
        LibraryDatabase database (file);
        ASSERT_EQ (database.getStatus().code, LibraryDatabase::mustUpdate);
        EXPECT_TRUE (database.migrate());
        EXPECT_EQ (database.getStatus().code, LibraryDatabase::ok);
        EXPECT_TRUE (RawConnection (file).hasTable ("library"));
    }
};
} // namespace

TEST_F (LibraryCrashTest, AProcessKilledWhileItWritesRowsLeavesEveryCompletedRow)
{
    int lastCompleted = -1;
    {
        Child child ("upsert", file);
        ASSERT_TRUE (child.started);
        // Each row is a transaction of its own, synced to the disk: a few dozen take a moment.
        while (lastCompleted < 40)
        {
            const auto line = child.readLine();
            ASSERT_TRUE (line.isNotEmpty()) << "the child ended after row " << lastCompleted;
            lastCompleted = line.getIntValue();
        }
        child.killAndWait();
    }

    LibraryDatabase database (file);
    ASSERT_EQ (database.getStatus().code, LibraryDatabase::ok);
    for (int row = 0; row <= lastCompleted; ++row)
    {
        const auto item = database.getItemById ("row" + juce::String (row));
        ASSERT_EQ (item.title, juce::String (row));
        ASSERT_EQ (item.cover.getSize(), 4096u);
    }
}

TEST_F (LibraryCrashTest, AProcessKilledWhileItCreatesALibraryLeavesTheOldVersion)
{
    migrateAndDie();
    expectOldVersionThatMigrates();
}

TEST_F (LibraryCrashTest, AProcessKilledWhileItUpdatesALibraryLeavesTheOldVersion)
{
    {
        LibraryDatabase created (file);
        ASSERT_EQ (created.getStatus().code, LibraryDatabase::ok);
    }
    {
        RawConnection raw (file);
        raw.execute ("DROP TABLE library;");
        raw.execute ("UPDATE Vendrall SET value = '0' WHERE key = 'databaseVersion';");
    }

    migrateAndDie();
    expectOldVersionThatMigrates();
}
