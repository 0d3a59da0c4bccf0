// The library controller on a real application object: its database in the data folder of the test's
// own, songs written as WAV files and opened through the reader factory, the application's pool.

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/DataFolders.h>
#include <model/ReadingDoor.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

using namespace ostrel::Vendrall;

namespace
{
/** What the application showed: warnings and questions, the last question's answer kept for the test. */
struct Shown
{
    std::vector<juce::String> warnings;
    std::vector<juce::String> questions;
    std::function<void (bool)> pendingAnswer;
};

/** A song whose audio is not a local file. */
struct RemoteSongFactory final : AudioFormatReaderFactory
{
    juce::URL getURL() const override { return juce::URL ("https://example.com/song.mp3?take=2"); }
    juce::String getContentHash() override { return "0123456789abcdef0123456789abcdef"; }
    bool isLocal() const override { return false; }
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override { return nullptr; }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return nullptr; }
};

/** An encoded picture of the size given. */
juce::MemoryBlock makePicture (int width, int height, juce::ImageFileFormat&& format)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream stream;
    format.writeImageToStream (image, stream);
    return stream.getMemoryBlock();
}

struct LibraryControllerTest : ostrel::Vendrall::testing::ControllerTest
{
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    LibraryController& controller =
        application->addController (std::make_unique<LibraryController> (*application));
    juce::AudioFormatManager formats;
    const juce::File music = dataFolder.folder.getChildFile ("Music");

    LibraryControllerTest()
    {
        formats.registerBasicFormats();
        application->setMessagePresenter (
            [s = shown] (Application::Message&& message)
            {
                const auto text = message.title + "|" + message.message;
                if (!message.result.has_value())
                {
                    if (message.type == Application::Message::warning)
                        s->warnings.push_back (text);
                    return;
                }
                s->questions.push_back (text + "|" + message.okText + "|" + message.cancelText);
                s->pendingAnswer = [result = std::make_shared<ostrel::Function<void (bool)>> (
                                        std::move (*message.result))] (bool ok) { (*result) (ok); };
            });
    }

    juce::File writeSong (const juce::String& name, int length = 4410)
    {
        const auto file = music.getChildFile (name);
        file.getParentDirectory().createDirectory();
        ostrel::Vendrall::enginetest::writeSineWav (file, 1, length);
        return file;
    }

    /** The document as opening and analysing the song leaves it. */
    void open (std::shared_ptr<AudioFormatReaderFactory> factory, const juce::String& libraryId = {})
    {
        auto& file = model().file;
        file.clear();
        file.setAudioFormatReaderFactory (std::move (factory));
        file.libraryId.set (libraryId);
        file.getMetadata().artist.set ("The Band");
        file.getMetadata().album.set ("First Album");
        file.getMetadata().trackName.set ("Opening Song");
        file.getAnalysis().tempo.set (Model::Tempo (98.5));
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
    }

    void open (const juce::File& song, const juce::String& libraryId = {})
    {
        open (std::shared_ptr<AudioFormatReaderFactory> (
                  LocalAudioFormatReaderFactory::create (formats, juce::URL (song), getTemporaryDirectory())),
              libraryId);
    }

    /** A store that is not in the background, and the copy of the song's audio it starts on the pool. */
    void store()
    {
        controller.storeCurrentSong (false);
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller.isCopyingAudio(); }));
    }

    juce::File libraryFolder() const { return getDefaultLibraryDirectory(); }
    juce::File backgroundProject() const { return getTemporaryDirectory().getChildFile ("project.ovt"); }

    int rowCount()
    {
        int rows = 0;
        juce::WaitableEvent done;
        ostrel::CancellationTokenSource source;
        controller.getInternalLibrary().search (
            {}, source.createToken(), [&rows] (LibraryItem) { ++rows; }, [&done] { done.signal(); });
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([&done] { return done.wait (0); }));
        return rows;
    }

    LibraryItem storedItem()
    {
        return controller.getInternalLibrary().getItemById (model().file.libraryId.get());
    }

    /** Waits until the pool's jobs have ended and what they posted to the message thread was served. */
    void finishBackgroundWork()
    {
        auto& pool = application->getThreadPool();
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([&pool] { return pool.getNumJobs() == 0; }));
        auto served = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([served] { *served = true; });
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([served] { return *served; }));
    }

    /** Occupies every thread of the application's pool with jobs that end once told to, as the analysis's
        do; returns once each has begun. */
    void occupyThePoolUntilTold()
    {
        auto& pool = application->getThreadPool();
        auto begun = std::make_shared<std::atomic<int>> (0);
        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob (
                [begun]
                {
                    ++*begun;
                    while (!juce::ThreadPoolJob::getCurrentThreadPoolJob()->shouldExit())
                        juce::Thread::sleep (1);
                });
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return *begun == pool.getNumThreads(); }));
    }

    /** Occupies every thread of the application's pool until the event is signalled. The jobs share the
        event, which lives until the last of them has woken up and returned. */
    std::shared_ptr<juce::WaitableEvent> holdThePool()
    {
        auto release = std::make_shared<juce::WaitableEvent> (true);
        auto& pool = application->getThreadPool();
        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob ([release] { release->wait (-1); });
        return release;
    }
};

/**
    Ends the test program, saying what hung, when a wait that must end has not ended within a limit only a
    hang reaches: a wait of the message thread with nothing left to end it cannot be left any other way.
*/
class HangWatch
{
public:
    explicit HangWatch (const char* what)
        : thread (
              [this, what]
              {
                  std::unique_lock<std::mutex> guard (lock);
                  if (changed.wait_for (
                          guard, std::chrono::duration<double, std::milli> (ostrel::uitest::waitLimitMs),
                          [this] { return over; }))
                      return;
                  std::cerr << "Hung: " << what << std::endl;
                  std::_Exit (EXIT_FAILURE);
              })
    {
    }

    ~HangWatch()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            over = true;
        }
        changed.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool over = false;
    std::thread thread;
};

/** The project file read back into a document of its own; nothing when it is not a project. */
std::unique_ptr<Model::Model> loadProject (const juce::File& project)
{
    juce::FileInputStream stream (project);
    if (!stream.openedOk())
        return nullptr;
    auto content = Model::File::readProject (stream);
    if (content.status != ProjectFileContent::ok)
        return nullptr;
    auto loaded = std::make_unique<Model::Model> (nullptr);
    if (loaded->file.loadFromTree (std::move (content)) != 0)
        return nullptr;
    return loaded;
}
} // namespace

TEST_F (LibraryControllerTest, AFirstStoreCreatesTheItemAndReopeningByChecksumUpdatesIt)
{
    ASSERT_TRUE (hasDisplay);
    ASSERT_TRUE (controller.getInternalLibrary().isDatabaseOpen());
    const auto song = writeSong ("Song.wav");
    open (song);
    model().file.getBookmarks().addBookmark (1.0, 2.0, "Intro");
    store();

    const auto id = model().file.libraryId.get();
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (model().settings.lastOpenedProjectLibraryId.get(), id);
    EXPECT_TRUE (libraryFolder().getChildFile ("Vendrall.library").existsAsFile());

    const auto item = storedItem();
    EXPECT_EQ (item.id, id);
    EXPECT_EQ (item.fileChecksum, model().file.getAudioFormatReaderFactory()->getContentHash());
    EXPECT_EQ (item.sourceType, LibraryItem::SourceType::localFile);
    EXPECT_EQ (item.originalURLs, juce::StringArray (juce::URL (song).toString (true)));
    EXPECT_EQ (item.artist, "The Band");
    EXPECT_EQ (item.album, "First Album");
    EXPECT_EQ (item.title, "Opening Song");
    EXPECT_EQ (item.tempo, "98.5");
    EXPECT_GT (item.lastOpened.toMilliseconds(), 0);

    const auto project = libraryFolder().getChildFile ("data").getChildFile (id).getChildFile ("project.ovt");
    EXPECT_EQ (controller.getProjectFile (item), project);
    const auto loaded = loadProject (project);
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->file.getBookmarks().size(), 1);
    EXPECT_EQ (loaded->file.getBookmarks()[0]->label.get(), "Intro");

    // The same file again, the document knowing nothing of the library: found by its checksum.
    open (song);
    ASSERT_EQ (model().file.libraryId.get(), "");
    model().file.getMetadata().artist.set ("Renamed Band");
    store();
    EXPECT_EQ (model().file.libraryId.get(), id);
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (storedItem().artist, "Renamed Band");
    EXPECT_EQ (storedItem().originalURLs.size(), 1);
}

TEST_F (LibraryControllerTest, NothingIsStoredBeforeTheAnalysisOrWithoutAUsableLibrary)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    model().file.setState (Model::File::audioLoaded);
    store();
    EXPECT_EQ (model().file.libraryId.get(), "");

    model().file.setState (Model::File::analysed);
    controller.getInternalLibrary().setDatabaseFile (juce::File());
    store();
    EXPECT_EQ (model().file.libraryId.get(), "");
    EXPECT_FALSE (libraryFolder().getChildFile ("data").exists());
}

TEST_F (LibraryControllerTest, TheOriginalAudioIsCopiedOnceWithTheOriginalsExtension)
{
    ASSERT_TRUE (hasDisplay);
    const struct
    {
        const char* original;
        const char* copy;
    } cases[] = {
        {"Song.wav", "audio.wav"},
        {"Upper.WAV", "audio.WAV"},
        {"Music.d/track", "audio"},
    };
    int length = 4410; // each song its own content, so that none is found by another's checksum
    for (const auto& song : cases)
    {
        SCOPED_TRACE (song.original);
        const auto original = writeSong (song.original, ++length);
        open (original);
        store();
        const auto folder = controller.getItemFolder (storedItem());
        const auto copy = folder.getChildFile (song.copy);
        ASSERT_TRUE (copy.existsAsFile());
        EXPECT_TRUE (copy.hasIdenticalContentTo (original));
        EXPECT_EQ (controller.getOriginalAudioCopy (storedItem()), copy);

        // A changed original is not followed.
        writeSong (song.original, length + 1000);
        store();
        EXPECT_FALSE (copy.hasIdenticalContentTo (original));
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2); // project and copy
    }
    EXPECT_TRUE (shown->warnings.empty());
}

TEST_F (LibraryControllerTest, TheAudioCopyIsMadeAndCheckedOnThePoolAndACopyIsReadWholeOnce)
{
    ASSERT_TRUE (hasDisplay);
    const auto song = writeSong ("Song.wav", 44100);
    open (song);

    // With every thread of the pool held the store returns at once; the copy waits for the pool.
    auto release = holdThePool();
    controller.storeCurrentSong (false);
    const auto copy = controller.getItemFolder (storedItem()).getChildFile ("audio.wav");
    EXPECT_TRUE (controller.isCopyingAudio());
    EXPECT_FALSE (copy.exists());
    release->signal();
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller.isCopyingAudio(); }));
    EXPECT_TRUE (copy.hasIdenticalContentTo (song));

    // The original's tags edited: it is longer now, and the copy still holds the song the library knows.
    // Whether it does is read on the pool, once for this size and time of the copy, not at every store.
    writeSong ("Song.wav", 44100 + 100);
    struct Case
    {
        const char* name;
        std::function<void()> before;
        bool read;
    };
    const std::vector<Case> cases{
        {"first store after the edit", [] {}, true},
        {"the same copy again", [] {}, false},
        {"the copy touched since",
         [&copy]
         { copy.setLastModificationTime (copy.getLastModificationTime() + juce::RelativeTime::seconds (5)); },
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        release = holdThePool();
        controller.storeCurrentSong (false);
        EXPECT_EQ (controller.isCopyingAudio(), c.read);
        release->signal();
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller.isCopyingAudio(); }));
        EXPECT_FALSE (copy.hasIdenticalContentTo (song)) << "a changed original is not followed";
    }
    EXPECT_TRUE (shown->warnings.empty());
}

TEST_F (LibraryControllerTest, ASongThatIsNoLocalFileIsStoredAndWarnsOnceARunWhileCopiesAreWanted)
{
    ASSERT_TRUE (hasDisplay);
    open (std::make_shared<RemoteSongFactory>());
    store();
    // A store every ten seconds must not say it again each time.
    store();
    ASSERT_EQ (shown->warnings.size(), 1u);
    EXPECT_EQ (shown->warnings[0], "errorCouldNotStoreOriginalAudioFileInLibraryTitle|"
                                   "errorCouldNotStoreOriginalAudioFileInLibrary\nreasonNotLocal");
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (storedItem().sourceType, LibraryItem::SourceType::none);
    EXPECT_EQ (storedItem().fileChecksum, ""); // found by its id, never by a checksum
    EXPECT_EQ (storedItem().originalURLs, juce::StringArray ("https://example.com/song.mp3?take=2"));
    EXPECT_NE (loadProject (controller.getProjectFile (storedItem())), nullptr);

    model().settings.storeOriginalAudioFileInLibrary.set (false);
    shown->questions.clear();
    store();
    EXPECT_EQ (shown->warnings.size(), 1u);
}

TEST_F (LibraryControllerTest, CoversAreMadeOnThePoolAsSquarePngsAndAStoredCoverIsKept)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    model().file.getMetadata().coverArt.set (makePicture (600, 400, juce::JPEGImageFormat()));
    controller.storeCurrentSong (false);

    // The store does not decode the picture on the message thread (a hostile one kept it busy for half
    // a minute): the row gets its cover once the pool has made it.
    EXPECT_TRUE (storedItem().cover.isEmpty());
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !storedItem().cover.isEmpty(); }));
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller.isCopyingAudio(); }));
    const auto stored = storedItem().cover;
    juce::MemoryInputStream stream (stored, false);
    EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (stream));
    const auto image = juce::ImageFileFormat::loadFrom (stored.getData(), stored.getSize());
    EXPECT_EQ (image.getWidth(), 150);
    EXPECT_EQ (image.getHeight(), 150);

    // Kept by every later store, the automatic one too.
    model().file.getMetadata().coverArt.set (makePicture (20, 20, juce::PNGImageFormat()));
    for (const bool inBackground : {false, true})
    {
        controller.storeCurrentSong (inBackground);
        EXPECT_TRUE (ostrel::uitest::pumpUntil ([this] { return !controller.isCopyingAudio(); }));
        finishBackgroundWork();
        EXPECT_EQ (storedItem().cover, stored);
    }

    // Bytes that are no picture leave the cover empty, to be tried again.
    open (writeSong ("Other.wav", 4411));
    model().file.getMetadata().coverArt.set (juce::MemoryBlock ("not a picture", 13));
    store();
    finishBackgroundWork();
    EXPECT_TRUE (storedItem().cover.isEmpty());

    // A damaged picture from a song's tags (a PNG cut off after a third of its bytes) is no picture
    // either, and does not take the program down.
    const auto whole = makePicture (64, 64, juce::PNGImageFormat());
    model().file.getMetadata().coverArt.set (juce::MemoryBlock (whole.getData(), whole.getSize() / 3));
    store();
    finishBackgroundWork();
    EXPECT_TRUE (storedItem().cover.isEmpty());
}

TEST_F (LibraryControllerTest, BookmarkNamesAreStoredInListOrderWithEmptyLabels)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    auto& bookmarks = model().file.getBookmarks();
    bookmarks.addBookmark (1.0, 1.0, "Intro");
    bookmarks.addBookmark (2.0, 1.0, "");
    bookmarks.addBookmark (3.0, 1.0, "Solo");
    store();
    EXPECT_EQ (storedItem().bookmarks, (std::vector<juce::String>{"Intro", "", "Solo"}));
}

TEST_F (LibraryControllerTest, AnAutomaticStoreWritesTheRowAndTheTemporaryProjectOnly)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Kept");
    store();
    const auto project = controller.getProjectFile (storedItem());
    juce::MemoryBlock before;
    ASSERT_TRUE (project.loadFileAsData (before));

    model().file.getBookmarks().addBookmark (3.0, 1.0, "Later");
    controller.storeCurrentSong (true);
    // The write ends on the pool, and the row follows it from the message thread.
    ASSERT_TRUE (ostrel::uitest::pumpUntil (
        [this]
        {
            return loadProject (backgroundProject()) != nullptr &&
                   storedItem().bookmarks == std::vector<juce::String>{"Kept", "Later"};
        }));
    juce::MemoryBlock after;
    ASSERT_TRUE (project.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (loadProject (backgroundProject())->file.getBookmarks().size(), 2);
}

TEST_F (LibraryControllerTest, EveryStoreTakesWhatRunsBeforeItIntoTheSong)
{
    ASSERT_TRUE (hasDisplay);
    // What the document does not hold yet, put into it at the last moment (as the plug-in's state is).
    int taken = 0;
    controller.setBeforeStore (
        [&]
        {
            ++taken;
            model().file.getBookmarks().addBookmark (taken, 1.0, "Taken " + juce::String (taken));
        });

    auto& file = model().file;
    file.clear();
    store();
    EXPECT_EQ (taken, 0) << "nothing is stored before the analysis, so nothing is taken";

    open (writeSong ("Song.wav"));
    store();
    EXPECT_EQ (taken, 1);
    const auto project = loadProject (controller.getProjectFile (storedItem()));
    ASSERT_NE (project, nullptr);
    EXPECT_EQ (project->file.getBookmarks().size(), 1);
    EXPECT_EQ (storedItem().bookmarks, (std::vector<juce::String>{"Taken 1"}));

    // The automatic store too; its row follows once its project is written.
    controller.storeCurrentSong (true);
    EXPECT_EQ (taken, 2);
    ASSERT_TRUE (ostrel::uitest::pumpUntil (
        [this]
        {
            const auto background = loadProject (backgroundProject());
            return background != nullptr && background->file.getBookmarks().size() == 2 &&
                   storedItem().bookmarks.size() == 2;
        }));
    EXPECT_EQ (storedItem().bookmarks, (std::vector<juce::String>{"Taken 1", "Taken 2"}));
}

TEST_F (LibraryControllerTest, ASongRemovedWhileItsAutomaticStoreIsWrittenDoesNotComeBack)
{
    open (writeSong ("Song.wav"));
    store();
    const auto id = storedItem().id;
    ASSERT_TRUE (id.isNotEmpty());
    const auto folder = controller.getProjectFile (storedItem()).getParentDirectory();

    // The automatic store's project is written on the pool and its row follows on the message thread;
    // the removal comes before either.
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Late");
    controller.storeCurrentSong (true);
    controller.removeItem (controller.getInternalLibrary().getItemById (id));

    ASSERT_TRUE (
        ostrel::uitest::pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
    bool drained = false;
    juce::MessageManager::callAsync ([&drained] { drained = true; });
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&drained] { return drained; }));

    EXPECT_TRUE (controller.getInternalLibrary().getItemById (id).id.isEmpty());
    EXPECT_FALSE (backgroundProject().exists()) << "the next start would read the song back from it";
    EXPECT_FALSE (folder.exists());
}

namespace
{
/** Records, in the order they happen, files closed after writing in one folder and files created in
    another (Linux inotify). */
class FileEventLog
{
public:
    FileEventLog (const juce::File& closedIn, const juce::File& createdIn) : fd (inotify_init1 (IN_NONBLOCK))
    {
        inotify_add_watch (fd, closedIn.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE);
        inotify_add_watch (fd, createdIn.getFullPathName().toRawUTF8(), IN_CREATE);
    }
    ~FileEventLog() { close (fd); }

    /** "closed NAME" and "created NAME", oldest first. */
    juce::StringArray read() const
    {
        juce::StringArray events;
        alignas (inotify_event) char buffer[8192];
        for (ssize_t length; (length = ::read (fd, buffer, sizeof (buffer))) > 0;)
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                events.add (juce::String ((event->mask & IN_CLOSE_WRITE) != 0 ? "closed " : "created ") +
                            (event->len > 0 ? juce::String (event->name) : juce::String()));
                offset += (ssize_t)(sizeof (inotify_event) + event->len);
            }
        return events;
    }

private:
    const int fd;
};
} // namespace

TEST_F (LibraryControllerTest, AStoreWaitsForTheBackgroundWriteBeforeItWrites)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    store();
    const auto itemFolder = controller.getItemFolder (storedItem());

    // Every thread of the pool held, so the background write waits in the queue behind them.
    const auto release = holdThePool();
    controller.storeCurrentSong (true);
    EXPECT_FALSE (backgroundProject().existsAsFile());

    // The pool goes on once the next store has named its item, before it comes to its project.
    struct ReleaseOnRowWritten : ostrel::ModelPropertyListener
    {
        explicit ReleaseOnRowWritten (juce::WaitableEvent& e) : event (e) {}
        void propertyChanged (const ostrel::ModelPropertySpec&) override { event.signal(); }
        juce::WaitableEvent& event;
    } releaser (*release);
    model().file.libraryId.set ("");
    releaser.listenTo (model().file.libraryId);

    const FileEventLog events (getTemporaryDirectory(), itemFolder);
    store();
    releaser.unlistenAll();
    release->signal(); // should the store have failed before its row, the pool must not stay held

    // The background project was complete and closed before the item's new project was begun (each
    // written under a hidden name beside its place first); the item's project is the newer one now, and
    // the background project is gone.
    EXPECT_FALSE (backgroundProject().exists());
    const auto log = events.read();
    int closed = -1;
    for (int i = 0; i < log.size() && closed < 0; ++i)
        if (log[i].startsWith ("closed "))
            closed = i;
    int created = -1;
    for (int i = 0; i < log.size() && created < 0; ++i)
        if (log[i].startsWith ("created "))
            created = i;
    ASSERT_GE (closed, 0) << log.joinIntoString (", ");
    ASSERT_GE (created, 0) << log.joinIntoString (", ");
    EXPECT_LT (closed, created) << log.joinIntoString (", ");
}

TEST_F (LibraryControllerTest, DestroyingTheControllerWaitsForTheBackgroundWrite)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    // A song without a project of its own gets it written at once; only a later store goes to the pool.
    store();
    const auto release = holdThePool();
    controller.storeCurrentSong (true);

    std::thread releaser ([release] { release->signal(); });
    application->destroyControllers();
    releaser.join();
    // The write had ended by then: its project is whole.
    EXPECT_NE (loadProject (backgroundProject()), nullptr);
}

// The quit's drain removes every job that has not started: an automatic store's write queued behind busy
// threads went unrun, and the store at shutdown waited on the message thread for the end of that write,
// which nothing would ever signal: the window froze, the program never ended, and neither the song nor the
// settings were written. Now the store runs a write the pool has not begun itself.
TEST_F (LibraryControllerTest, TheStoreAfterAQuitsDrainReturnsWithTheLastEditOnTheDisk)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    // A song with a project of its own: its automatic store's project goes to the pool.
    store();
    occupyThePoolUntilTold();
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Last edit");
    controller.storeCurrentSong (true);

    application->systemRequestedQuit();
    ASSERT_EQ (application->getThreadPool().getNumJobs(), 0);
    {
        HangWatch watch ("the store after the quit's drain");
        controller.storeCurrentSong (false);
    }

    const auto project = loadProject (controller.getProjectFile (storedItem()));
    ASSERT_NE (project, nullptr);
    ASSERT_EQ (project->file.getBookmarks().size(), 1);
    EXPECT_EQ (project->file.getBookmarks()[0]->label.get(), "Last edit");
    EXPECT_EQ (storedItem().bookmarks, std::vector<juce::String>{"Last edit"});
}

// The removal of a song waited on the message thread for an automatic store's write, or a copy of its audio,
// that waited behind the pool's other jobs: the window froze for as long as they ran. Now it takes the
// queued work over: the write it runs itself, the copy (of a song about to go) it drops.
TEST_F (LibraryControllerTest, ARemovalWhileTheSongsWorkWaitsInThePoolReturns)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* what;
        std::function<void()> queue;
    };
    const std::vector<Case> cases = {
        {"the automatic store's write",
         [this]
         {
             model().file.getBookmarks().addBookmark (1.0, 1.0, "Queued");
             controller.storeCurrentSong (true);
         }},
        {"the copy of its audio",
         [this]
         {
             model().settings.storeOriginalAudioFileInLibrary.set (true);
             controller.storeCurrentSong (false);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        model().settings.storeOriginalAudioFileInLibrary.set (false);
        open (writeSong ("Song.wav"));
        store();
        const auto id = storedItem().id;
        const auto folder = controller.getItemFolder (storedItem());
        const auto release = holdThePool();
        c.queue();

        // The pool goes on only once the removal has returned, or after a time only a removal that waits
        // for the pool reaches.
        juce::WaitableEvent removalReturned;
        std::atomic<bool> letGoBeforeTheRemovalReturned{false};
        std::thread releaser (
            [&]
            {
                letGoBeforeTheRemovalReturned = !removalReturned.wait (ostrel::uitest::waitLimitMs);
                release->signal();
            });
        controller.removeItem (controller.getInternalLibrary().getItemById (id));
        removalReturned.signal();
        releaser.join();
        EXPECT_FALSE (letGoBeforeTheRemovalReturned) << "the removal waited for the pool";

        finishBackgroundWork();
        EXPECT_TRUE (controller.getInternalLibrary().getItemById (id).id.isEmpty());
        EXPECT_FALSE (backgroundProject().exists()) << "the next start would read the song back from it";
        EXPECT_FALSE (folder.exists()) << "a late copy brought the song's folder back";
    }
}

/** Where the copy of the song's audio stands when the quit comes. */
struct CopyAtTheQuit
{
    const char* name;
    bool queuedBehindThePool;
};

void PrintTo (const CopyAtTheQuit& stand, std::ostream* stream)
{
    *stream << stand.name;
}

// A quit is once a run: one application for each.
struct LibraryControllerQuitTest : LibraryControllerTest, ::testing::WithParamInterface<CopyAtTheQuit>
{
};

// The quit's drain dropped a copy of the song's audio that waited in the pool, and the store at shutdown,
// after the message loop, made the copy (465 MB for the longest song) on the message thread with the window
// frozen; a copy no store had begun yet was made there too. Now the quit begins what its store needs and its
// drain leaves the copy to run, waiting for it while the window is served and says the song is being stored.
TEST_P (LibraryControllerQuitTest, TheQuitMakesTheCopyOfTheSongsAudioWhileTheWindowIsServed)
{
    ASSERT_TRUE (hasDisplay);
    auto titles = std::make_shared<std::vector<juce::String>>();
    controller.setOverlays ({[titles] (const juce::String& title)
                             {
                                 titles->push_back (title);
                                 return ostrel::OverlayPlacer::HideToken();
                             }});
    model().settings.storeOriginalAudioFileInLibrary.set (false);
    const auto song = writeSong ("Song.wav", 441000);
    open (song);
    store();
    const auto copy = controller.getItemFolder (storedItem()).getChildFile ("audio.wav");
    model().settings.storeOriginalAudioFileInLibrary.set (true);
    if (GetParam().queuedBehindThePool)
    {
        occupyThePoolUntilTold();
        controller.storeCurrentSong (false);
        ASSERT_TRUE (controller.isCopyingAudio());
    }

    application->systemRequestedQuit();
    EXPECT_EQ (copy.getSize(), song.getSize()) << "the copy was not made during the quit's drain";
    EXPECT_EQ (*titles, std::vector<juce::String>{juce::translate ("labelStoringSongInLibrary")});
    {
        HangWatch watch ("the store after the quit's drain");
        controller.storeCurrentSong (false);
    }
    EXPECT_EQ (copy.getSize(), song.getSize());
}

INSTANTIATE_TEST_SUITE_P (Stands, LibraryControllerQuitTest,
                          ::testing::Values (CopyAtTheQuit{"queuedBehindThePool", true},
                                             CopyAtTheQuit{"notBegunByAnyStore", false}),
                          [] (const ::testing::TestParamInfo<CopyAtTheQuit>& info)
                          { return std::string (info.param.name); });

TEST_F (LibraryControllerTest, AProjectThatCannotBeReplacedStaysAsItWas)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    model().file.getBookmarks().addBookmark (1.0, 1.0, "Kept");
    store();
    const auto project = controller.getProjectFile (storedItem());
    juce::MemoryBlock before;
    ASSERT_TRUE (project.loadFileAsData (before));

    // A full disk: no file of this process may grow beyond a few bytes while the next store writes.
    model().file.getBookmarks().addBookmark (3.0, 1.0, "Lost");
    rlimit previous{};
    getrlimit (RLIMIT_FSIZE, &previous);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    tiny.rlim_cur = 16;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);
    store();
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    juce::MemoryBlock after;
    ASSERT_TRUE (project.loadFileAsData (after));
    EXPECT_EQ (after, before);
    const auto loaded = loadProject (project);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->file.getBookmarks().size(), 1);
    // Nothing was left beside it.
    EXPECT_EQ (
        project.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(),
        2); // the project and the audio copy

    // The user heard whose changes were not kept, in which folder of theirs and why, once.
    ASSERT_EQ (shown->warnings.size(), 1u);
    EXPECT_EQ (
        shown->warnings[0],
        juce::translate ("errorFolderCannotBeWrittenTitle") + "|" +
            juce::translate ("errorSongNotStored")
                .replace ("%", music.getChildFile ("Song.wav").getFullPathName()) +
            "\n" +
            juce::translate ("errorFolderCannotBeWritten").replace ("%", libraryFolder().getFullPathName()) +
            "\n" + juce::translate ("reasonNoSpace") + "\n" + juce::translate ("msgChangesMayNotBeKept"));
}

TEST_F (LibraryControllerTest, ASongThatCannotBeStoredKeepsItsIdLeavesNoFolderAndIsToldOnce)
{
    ASSERT_TRUE (hasDisplay);
    const auto data = libraryFolder().getChildFile ("data");
    rlimit unlimited{};
    getrlimit (RLIMIT_FSIZE, &unlimited);
    struct Case
    {
        const char* name;
        std::function<void()> block, unblock;
        const char* reason;
    };
    const std::vector<Case> cases{
        // A disk with room for a small probe but not for the project: it is full, said at once.
        {"full disk",
         [&]
         {
             std::signal (SIGXFSZ, SIG_IGN);
             rlimit limit = unlimited;
             limit.rlim_cur = 20000;
             ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
         },
         [&]
         {
             setrlimit (RLIMIT_FSIZE, &unlimited);
             std::signal (SIGXFSZ, SIG_DFL);
         },
         "reasonNoSpace"},
        // No song folder can be made where the data folder should be.
        {"no folder",
         [&]
         {
             data.deleteRecursively();
             ASSERT_TRUE (data.replaceWithText ("not a folder"));
         },
         [&] { data.deleteFile(); }, "reasonWriteFailed"},
    };
    int length = 4410;
    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        shown->warnings.clear();
        open (writeSong ("Song.wav", ++length));
        // Bookmarks whose names do not compress make a project larger than the disk's last room.
        juce::Random random (7);
        for (int i = 0; i < 1500; ++i)
        {
            juce::String label;
            for (int c = 0; c < 48; ++c)
                label << juce::String::charToString ((juce::juce_wchar) ('a' + random.nextInt (26)));
            model().file.getBookmarks().addBookmark (i * 0.01, 0.01, label);
        }

        test.block();
        juce::StringArray ids;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            store();
            ids.addIfNotAlreadyThere (model().file.libraryId.get());
        }
        const auto folders = data.findChildFiles (juce::File::findDirectories, false, "*");
        test.unblock();

        EXPECT_EQ (ids.size(), 1) << ids.joinIntoString (", ");
        EXPECT_TRUE (folders.isEmpty()) << folders.getFirst().getFullPathName();
        ASSERT_EQ (shown->warnings.size(), 1u);
        EXPECT_TRUE (shown->warnings[0].contains ("\n" + juce::translate (test.reason) + "\n"))
            << shown->warnings[0];

        // Once the folder takes files again, the song is stored under the same id.
        store();
        EXPECT_EQ (storedItem().id, ids[0]);
        EXPECT_TRUE (controller.getProjectFile (storedItem()).existsAsFile());
        controller.removeItem (storedItem());
    }
}

TEST_F (LibraryControllerTest, TurningCopiesOffAsksWhetherToDeleteThem)
{
    ASSERT_TRUE (hasDisplay);
    juce::Array<juce::File> copies;
    int length = 4410;
    for (const auto* name : {"One.wav", "Two.wav"})
    {
        open (writeSong (name, ++length));
        store();
        copies.add (controller.getOriginalAudioCopy (storedItem()));
        ASSERT_TRUE (copies.getLast().existsAsFile());
    }

    auto& setting = model().settings.storeOriginalAudioFileInLibrary;
    setting.set (false);
    ASSERT_EQ (shown->questions.size(), 1u);
    EXPECT_EQ (
        shown->questions[0],
        "labelDisableStoreOriginalAudioFileInLibrary|labelConfirmDeleteOriginalAudioFileInLibrary|"
        "labelConfirmDeleteOriginalAudioFileInLibraryOk|labelConfirmDeleteOriginalAudioFileInLibraryCancel");
    shown->pendingAnswer (false);
    ostrel::uitest::pump (50);
    for (const auto& copy : copies)
        EXPECT_TRUE (copy.existsAsFile());

    setting.set (true);
    EXPECT_EQ (shown->questions.size(), 1u); // turning on asks nothing
    setting.set (false);
    ASSERT_EQ (shown->questions.size(), 2u);
    shown->pendingAnswer (true);
    EXPECT_TRUE (
        ostrel::uitest::pumpUntil ([&copies] { return !copies[0].exists() && !copies[1].exists(); }));
    // The projects stay.
    EXPECT_TRUE (copies[0].getSiblingFile ("project.ovt").existsAsFile());
}

TEST_F (LibraryControllerTest, AnotherLocationIsRecordedOnlyForTheItemOfTheChecksum)
{
    ASSERT_TRUE (hasDisplay);
    open (writeSong ("Song.wav"));
    store();
    auto item = storedItem();
    const auto checksum = item.fileChecksum;
    const juce::URL moved (music.getChildFile ("Moved.wav"));

    auto foreign = item;
    foreign.id = "ffffffffffffffffffffffffffffffff";
    EXPECT_FALSE (controller.addSourceUrl (foreign, moved, checksum));
    EXPECT_FALSE (controller.addSourceUrl (item, moved, "another checksum"));
    LibraryItem withoutId;
    EXPECT_FALSE (controller.addSourceUrl (withoutId, moved, checksum));
    EXPECT_EQ (storedItem().originalURLs.size(), 1);
    EXPECT_EQ (foreign.originalURLs.size(), 1);

    EXPECT_TRUE (controller.addSourceUrl (item, moved, checksum));
    EXPECT_TRUE (controller.addSourceUrl (item, moved, checksum)); // once only
    EXPECT_EQ (item.originalURLs.size(), 2);
    EXPECT_EQ (storedItem().originalURLs, item.originalURLs);
}

TEST_F (LibraryControllerTest, TheLibraryViewOrAnotherItemStopsPlayback)
{
    ASSERT_TRUE (hasDisplay);
    auto& engineState = model().file.getEngineState();
    auto& viewState = model().file.getViewState();

    engineState.setPlaying (true);
    viewState.mainWindowContent.set (Model::MainWindowContent::preferencesView);
    EXPECT_TRUE (engineState.isPlaying());
    viewState.mainWindowContent.set (Model::MainWindowContent::libraryView);
    EXPECT_FALSE (engineState.isPlaying());

    engineState.setPlaying (true);
    LibraryItem item;
    item.id = "selected";
    viewState.setSelectedLibraryItem (item);
    EXPECT_FALSE (engineState.isPlaying());
}

TEST_F (LibraryControllerTest, AudioCopiesAreNamedAudioWithAnyExtensionInAnyCase)
{
    const auto folder = dataFolder.folder.getChildFile ("item");
    folder.createDirectory();
    EXPECT_EQ (LibraryController::findOriginalAudioCopy (folder), juce::File());
    for (const auto* name : {"project.ovt", "audiobook.mp3", "my audio.wav"})
        folder.getChildFile (name).create();
    EXPECT_EQ (LibraryController::findOriginalAudioCopy (folder), juce::File());

    for (const auto* name : {"AUDIO", "Audio.Flac", "audio.tar.gz"})
    {
        SCOPED_TRACE (name);
        const auto copy = folder.getChildFile (name);
        copy.create();
        EXPECT_EQ (LibraryController::findOriginalAudioCopy (folder), copy);
        copy.deleteFile();
    }
}

/** Plug-in settings of the size given, as incompressible as an impulse response's samples. */
juce::MemoryBlock pluginSettings (size_t size)
{
    juce::MemoryBlock data (size);
    juce::Random (static_cast<juce::int64> (size)).fillBitsRandomly (data.getData(), data.getSize());
    return data;
}

// The store wrote whatever the song held, the song's plug-in settings again with every bookmark, and the
// reader refused what went beyond its bounds: 2 MB of settings with 15 bookmarks were written without a word,
// and at the next opening the project was set aside as damaged and the song analysed again, its edits lost.
TEST_F (LibraryControllerTest, TheLargestProjectsAUserCanMakeOpenAgainWithAllTheyHeldOrSayWhatWasLeftOut)
{
    ASSERT_TRUE (hasDisplay);
    constexpr size_t megabyte = 1024 * 1024;
    const auto song = writeSong ("Song.wav");
    juce::PluginDescription amp;
    amp.name = "Amp";
    amp.pluginFormatName = "VST3";
    amp.fileOrIdentifier = "/usr/lib/vst3/Amp.vst3";
    // The largest cover a song's tags give, and a piano roll filled densely.
    const juce::MemoryBlock cover (ostrel::ReadingDoor::maxCoverBytes, true);
    constexpr int notes = 5000;
    auto& file = model().file;

    for (const size_t settingsSize : {1 * megabyte, 2 * megabyte, 8 * megabyte})
        for (const int bookmarks : {0, 20, settingsSize < 8 * megabyte ? 100 : 40})
        {
            SCOPED_TRACE (juce::String (settingsSize / megabyte) + " MB with " + juce::String (bookmarks) +
                          " bookmarks");
            open (song);
            file.getMetadata().coverArt.set (cover);
            // (Appended as the document holds them, in their order.)
            auto& noteList = file.getAnalysis().notes;
            noteList.addNote (0.0, ostrel::MusicTheory::Pitch (ostrel::MusicTheory::PitchClass::C, 3), 0.04);
            for (int i = 1; i < notes; ++i)
                noteList.getTree().appendChild (
                    noteList.getTree().getChild (0).createCopy().setProperty ("timestamp", 0.04 * i, nullptr),
                    nullptr);
            const Model::PluginState settings (amp, pluginSettings (settingsSize));
            file.getEngineState().pluginState.set (settings);
            // Each bookmark holds a copy of the song's settings, as the bookmark controller makes them (put
            // into the document as it holds them: through the model each copy was made many times over).
            const auto storedForm = file.getEngineState().getTree().getProperty ("pluginState");
            auto list = file.getBookmarks().getTree();
            for (int i = 0; i < bookmarks; ++i)
            {
                juce::ValueTree bookmark ("BOOKMARK");
                bookmark.setProperty ("timestamp", i, nullptr);
                bookmark.setProperty ("length", 0.5, nullptr);
                bookmark.setProperty ("label", "Bookmark " + juce::String (i), nullptr);
                bookmark.setProperty ("pluginState", storedForm, nullptr);
                list.appendChild (bookmark, nullptr);
            }
            shown->warnings.clear();
            store();

            // What a project opens into holds the song's and every bookmark's copy; beyond 256 MB of them
            // the store keeps the settings of the earlier bookmarks and says so.
            const auto copies =
                ostrel::ReadingDoor::maxPluginStateBytesInAll / storedForm.getBinaryData()->getSize();
            const int kept = std::min (bookmarks, static_cast<int> (copies) - 1);
            if (kept < bookmarks)
                EXPECT_EQ (shown->warnings, std::vector<juce::String> (
                                                {juce::translate ("labelPluginSettingsNotStored") + "|" +
                                                 juce::translate ("msgPluginSettingsNotStored")
                                                     .replace ("%1", "Amp")
                                                     .replace ("%2", song.getFullPathName())}));
            else
                EXPECT_TRUE (shown->warnings.empty()) << shown->warnings.front();

            // Opened again as the library opens a song: its project read and applied.
            const auto project = controller.getProjectFile (storedItem());
            file.clear();
            auto content = Model::File::readProjectFile (project);
            ASSERT_EQ (content.status, ProjectFileContent::ok);
            ASSERT_EQ (file.loadFromTree (std::move (content)), 0);
            EXPECT_EQ (file.getMetadata().coverArt.get().getSize(), cover.getSize());
            EXPECT_EQ (file.getAnalysis().notes.size(), notes);
            EXPECT_EQ (file.getEngineState().pluginState.get().value().state, settings.state);
            ASSERT_EQ (file.getBookmarks().size(), bookmarks);
            for (int i = 0; i < bookmarks; ++i)
            {
                const auto held = file.getBookmarks()[i]->pluginState.get();
                EXPECT_EQ (held.hasValue(), i < kept) << i;
                if (held.hasValue())
                {
                    EXPECT_EQ (held.value(), settings) << i;
                }
            }
            file.clear();
        }
}
