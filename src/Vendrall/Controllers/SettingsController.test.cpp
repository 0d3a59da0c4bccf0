/*
 * Runs SettingsController against settings files on a real disk and checks what it reads, fills
 * in, writes and tells the user. A typical test sets values in the fixture's model, calls save()
 * or writes the file itself, then builds a second application through restart() and lets a new
 * controller load that file, so a value has to pass through the disk to be seen again. After
 * restart() the fixture's controller and settings refer to objects that are gone, so the tests go
 * on with those of the new application. $PATH and the file-size limit belong to the whole process,
 * so a test that changes them puts them back before it ends.
 */
#include <Vendrall/Appearance/Icons.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/ModelTestLogger.h>
#include <model/ReadingDoor.h>
#include <ui/commands/KeyMappings.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <sys/resource.h>

namespace
{
using namespace ostrel::Vendrall;
using ostrel::SafeWriteRecord;
using ostrel::Vendrall::testing::ScopedEnvironment;
using MainWindowContent = Model::MainWindowContent;

constexpr juce::CommandID commandId = 0x2001;

/** A folder of stand-in programs put on $PATH, so the search never finds a real installation. */
struct ProgramFolders
{
    juce::File root = ostrel::modeltest::createTemporaryFolder ("vendrall-bin");

    // Takes the whole tree with it, so the tests need not remove the programs they put into it.
    ~ProgramFolders() { root.deleteRecursively(); }

    juce::File folder (const juce::String& name) const
    {
        auto f = root.getChildFile (name);
        f.createDirectory();
        return f;
    }

    // The execute permission is set explicitly in both directions: with executable false the file
    // has the right name and content and differs from a usable program in its permission alone.
    static juce::File program (const juce::File& folder, const juce::String& name, bool executable = true)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText ("#!/bin/sh\nexit 0\n");
        file.setExecutePermission (executable);
        return file;
    }
};

struct SettingsControllerTest : ostrel::Vendrall::testing::ControllerTest
{
    // Built with the application that the base fixture has already made. The application owns the
    // controller, so this reference ends with destroyControllers().
    SettingsController& controller =
        application->addController (std::make_unique<SettingsController> (*application));
    Model::Settings& settings = model().settings;
    ProgramFolders programs;

    // Goes through the view state's property and calls nothing on the controller, so a write that
    // follows comes from the controller's own listening.
    void showPage (MainWindowContent content) { model().file.getViewState().mainWindowContent.set (content); }

    // Worked out anew at each call. The test with the small file system changes XDG_CONFIG_HOME
    // and counts on this path following it.
    static juce::File settingsFile()
    {
        return getApplicationDataDirectory().getChildFile ("Vendrall.settings");
    }

    /** Loads the settings file into a fresh application, as the next start would. */
    std::unique_ptr<Application> restart()
    {
        // The old controllers and the old application are gone before the new one is made, so the
        // two never share the settings file. The member application stays null until the caller
        // assigns the new one to it.
        application->destroyControllers();
        application = nullptr;
        auto next = ostrel::Vendrall::testing::makeApplication();
        return next;
    }
};

TEST_F (SettingsControllerTest, FirstStartFillsInLibraryFolderAndChordPro)
{
    getDefaultLibraryDirectory().createDirectory(); // start-up makes the library folder
    const auto bin = programs.folder ("bin");
    const auto chordPro = ProgramFolders::program (bin, "chordpro");
    ScopedEnvironment path ("PATH", bin.getFullPathName());
    // Emptied before load(), so that canUndo() afterwards tells about load() alone: values the
    // application fills in must not become a step the user can undo.
    application->getUndoManager().clearUndoHistory();

    // Starts with the opposite of the expected value, here and in the other tests, so that the
    // check fails if load() leaves it untouched.
    bool missing = false;
    controller.load (missing);

    EXPECT_TRUE (missing);
    // Reads the stored property itself, so a default supplied by a getter cannot pass for a value
    // that load() really wrote.
    EXPECT_EQ (settings.getTree().getProperty ("libraryDirectory").toString(),
               getDefaultLibraryDirectory().getFullPathName());
    EXPECT_EQ (settings.chordProApp.get(), chordPro.getFullPathName());
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

// The name comes before the folder order. With early:late on the path, early holds an executable
// wxchordpro, but its chordpro is a folder, so the search goes on to late and takes the chordpro
// there. With early alone no chordpro is left and wxchordpro is taken.
TEST_F (SettingsControllerTest, ChordProSearchTakesTheFirstExecutableCandidate)
{
    const auto early = programs.folder ("early");
    const auto late = programs.folder ("late");
    ProgramFolders::program (early, "wxchordpro");
    early.getChildFile ("chordpro").createDirectory(); // a folder is no program
    // Begins with the right name but is not equal to it. It is executable and in the first folder,
    // so a search by prefix would return it and fail the first two cases.
    ProgramFolders::program (early, "chordpro-other");
    const auto lateChordPro = ProgramFolders::program (late, "chordpro");

    struct Case
    {
        juce::String path;
        juce::String expected;
    };
    const std::vector<Case> cases = {
        // chordpro is looked for on the whole path before wxchordpro
        {early.getFullPathName() + ":" + late.getFullPathName(), lateChordPro.getFullPathName()},
        {early.getFullPathName(), early.getChildFile ("wxchordpro").getFullPathName()},
        {"", ""},
        {"relative/bin:" + programs.root.getChildFile ("none").getFullPathName(), ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // Emptied first, so that the result of the case before cannot pass for the result of this
        // one.
        settings.chordProApp.set ({});
        ScopedEnvironment path ("PATH", c.path);
        controller.findChordProProgram();
        EXPECT_EQ (settings.chordProApp.get(), c.expected);
    }

    // A file without execute permission does not count.
    const auto plain = programs.folder ("plain");
    // The same name that was found above, now without the permission; the expected result is an
    // empty setting, not a path that could not be run.
    ProgramFolders::program (plain, "chordpro", false);
    settings.chordProApp.set ({});
    ScopedEnvironment path ("PATH", plain.getFullPathName());
    controller.findChordProProgram();
    EXPECT_EQ (settings.chordProApp.get(), "");
}

TEST_F (SettingsControllerTest, AUserChosenChordProIsKeptEvenWhenItIsGone)
{
    const auto bin = programs.folder ("bin");
    // A program the search would find. If load() searched although a program was chosen, or
    // dropped a chosen path because nothing exists there, the setting would change from
    // /opt/gone/chordpro to this one or to nothing.
    ProgramFolders::program (bin, "chordpro");
    ScopedEnvironment path ("PATH", bin.getFullPathName());

    const juce::String chosen = "/opt/gone/chordpro";
    settings.chordProApp.set (chosen);
    ASSERT_TRUE (controller.save());

    auto next = restart();
    auto& nextController = next->addController (std::make_unique<SettingsController> (*next));
    bool missing = true;
    nextController.load (missing);

    EXPECT_FALSE (missing);
    EXPECT_EQ (next->getModel().settings.chordProApp.get(), chosen);
    next->destroyControllers();
    // Hands the new application to the fixture, whose own member has been null since restart().
    application = std::move (next);
}

TEST_F (SettingsControllerTest, SavingReplacesTheFileOnlyWhenCompleteAndPutsItsFolderOnTheDisk)
{
    // Made before the first save, so that both writes fall within its lifetime.
    const SafeWriteRecord record;
    settings.defaultMidiApp.set ("first");
    ASSERT_TRUE (controller.save());
    // The first save creates the file and the second has to replace one that exists. Reading
    // "second" back shows that the replacement took place.
    settings.defaultMidiApp.set ("second");
    ASSERT_TRUE (controller.save());
    EXPECT_TRUE (record.wasWrittenSafely (settingsFile()));
    // No temporary left behind.
    EXPECT_TRUE (settingsFile()
                     .getParentDirectory()
                     .findChildFiles (juce::File::findFiles, false, "*_temp*")
                     .isEmpty());

    // A model of its own, apart from the application, so the value can come from nowhere but the
    // file.
    Model::Model reloaded (nullptr);
    reloaded.settings.loadFromFile (settingsFile(), reloaded.mixer);
    EXPECT_EQ (reloaded.settings.defaultMidiApp.get(), "second");
}

TEST_F (SettingsControllerTest, WhatAKilledWriteOfTheSettingsLeftGoesAtTheNextStartAndNothingElse)
{
    ASSERT_TRUE (controller.save());
    const auto folder = settingsFile().getParentDirectory();
    // The pattern is a dot, the settings file's base name, _temp, hexadecimal digits and the
    // settings file's extension. The names below each miss it somewhere: .Vendrall_tempab.library
    // has the right base name with another extension, .Other_temp9.settings the right extension
    // with another base name. A clean-up that compared just one of the two would delete a file
    // that is not its own.
    const auto leftover = folder.getChildFile (".Vendrall_temp1a2b3c4d.settings");
    ASSERT_TRUE (leftover.replaceWithText ("half"));
    // Named as the door names what it writes, but for other files: another program's, or another writer's.
    juce::StringArray others{".notes_tempcafe.txt", ".mix_temp1a2b3c4d.wav", ".Vendrall_tempab.library",
                             ".Other_temp9.settings", ".PluginBeingLoaded_temp5.xml"};
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not the settings'"));

    auto next = restart();
    auto& nextController = next->addController (std::make_unique<SettingsController> (*next));
    bool missing = true;
    nextController.load (missing);
    EXPECT_FALSE (missing);
    EXPECT_FALSE (leftover.exists());
    for (const auto& name : others)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    next->destroyControllers();
    application = std::move (next);
}

// The write hangs on the step away from the preferences page. Moves between other pages write
// nothing, and neither does opening the preferences; leaving them writes, whether the next page is
// the main view or the library.
TEST_F (SettingsControllerTest, LeavingThePreferencesPageWritesTheFileOnce)
{
    ASSERT_FALSE (settingsFile().exists());

    showPage (MainWindowContent::mainView);
    showPage (MainWindowContent::libraryView);
    showPage (MainWindowContent::mainView);
    EXPECT_FALSE (settingsFile().exists());

    showPage (MainWindowContent::preferencesView);
    EXPECT_FALSE (settingsFile().exists());

    settings.exportMidiTempo.set (!settings.exportMidiTempo.get());
    showPage (MainWindowContent::mainView);
    ASSERT_TRUE (settingsFile().existsAsFile());

    // Anything written from now on would replace this marker.
    ASSERT_TRUE (settingsFile().replaceWithText ("marker"));
    showPage (MainWindowContent::libraryView);
    showPage (MainWindowContent::mainView);
    EXPECT_EQ (settingsFile().loadFileAsString(), "marker");

    // No setting changes during this second visit, and the marker is still replaced: leaving the
    // page is enough for a write.
    showPage (MainWindowContent::preferencesView);
    showPage (MainWindowContent::libraryView);
    EXPECT_NE (settingsFile().loadFileAsString(), "marker");
}

// Takes the parts that live outside the settings, which are the audio device, the key mappings and
// the window, through a save and a load. save() collects them from the running application, so
// they must be in place before it is called.
TEST_F (SettingsControllerTest, SavedSettingsLoadBackWithDeviceKeysAndWindow)
{
    struct Target : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (commandId); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Play", "Plays", "Playback", 0);
            // The default key. The mapping added below comes on top of it, and both have to be
            // there after the restart.
            info.addDefaultKeypress (juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers);
        }
        bool perform (const InvocationInfo&) override { return true; }
    } target;

    // The device set-up as the user would have chosen it: the null device of the ALSA layer.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "null");
    setup.setAttribute ("audioInputDeviceName", "");
    // No inputs, two outputs. The final false forbids falling back to a default device when the
    // named one fails to open; otherwise the saved state could name whatever device the machine
    // has.
    application->getAudioDeviceManager().initialise (0, 2, &setup, false);

    auto& commands = application->getCommandManager();
    commands.registerAllCommandsForTarget (&target);
    const juce::KeyPress extraKey ('k', juce::ModifierKeys::ctrlModifier, 0);
    commands.getKeyMappings()->addKeyPress (commandId, extraKey);

    // The main window whose bounds are kept; the views make the real one.
    application->setMainWindow (std::make_unique<juce::DocumentWindow> ("Vendrall", juce::Colours::white, 0));
    application->initialise ({});
    ASSERT_NE (application->getMainWindow(), nullptr);
    const juce::Rectangle<int> bounds (40, 50, 900, 600);
    application->getMainWindow()->setBounds (bounds);
    // Read back after setting, because the window may adjust the bounds it is given. The stored
    // value is compared with what the window really has.
    const auto storedBounds = application->getMainWindow()->getBounds();

    settings.tuningFrequency.set (ostrel::MusicTheory::Frequency (432.0));
    // Comes before shutdown() and closeAudioDevice(), while the window and the device still exist
    // to be asked for their state.
    ASSERT_TRUE (controller.save());
    application->shutdown();
    application->getAudioDeviceManager().closeAudioDevice();

    auto next = restart();
    auto& nextController = next->addController (std::make_unique<SettingsController> (*next));
    // Commands are registered before the mappings are restored, because the framework attaches a
    // key press to a command it knows and drops it for an unknown one.
    next->getCommandManager().registerAllCommandsForTarget (&target);
    bool missing = true;
    nextController.load (missing);
    nextController.restoreKeyMappings();

    auto& loaded = next->getModel().settings;
    EXPECT_FALSE (missing);
    EXPECT_EQ (loaded.lastMainWindowBounds.get(), storedBounds);
    EXPECT_DOUBLE_EQ (loaded.tuningFrequency.get().getHz(), 432.0);

    // The device state is kept as a block of bytes, so it is parsed back into XML before its
    // attributes can be compared.
    const auto device = memoryBlockToXml (loaded.audioDeviceManagerState.get().block);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (device->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_EQ (device->getStringAttribute ("audioOutputDeviceName"), "null");

    const auto keys = next->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    EXPECT_TRUE (keys.contains (extraKey));
    EXPECT_TRUE (keys.contains (juce::KeyPress (juce::KeyPress::spaceKey)));

    next->destroyControllers();
    application = std::move (next);
}

// Found by timing the start: the framework looks through every key press for each mapping it restores,
// so the 16 MB of mappings a settings file may hold took minutes at every start (100,000 took 10.8 s).
// At most maxKeyMappings are restored, the first ones, the rest left out and logged. Measured in the
// thread's processor time against a bound that only the framework's quadratic restoring of every
// mapping reaches (minutes at this size).
TEST_F (SettingsControllerTest, KeyMappingsAsManyAsTheDoorReadsRestoreTheirFirstOnesInLinearTime)
{
    struct Target : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (commandId); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            // Has no default key press, so the keys found at the end come from the restored
            // mappings and their number can be compared exactly.
            info.setInfo ("Play", "Plays", "Playback", 0);
        }
        bool perform (const InvocationInfo&) override { return true; }
    } target;
    const auto threadSeconds = []
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
    };

    // The largest text the door reads, of distinct key presses for one command.
    juce::MemoryOutputStream text;
    // With basedOnDefaults at 0 the list stands alone and is not read as changes to the default
    // keys.
    text << "<KEYMAPPINGS basedOnDefaults=\"0\">";
    // Stops 100 bytes short of the limit to leave room for what is still written. An entry such as
    // the first, for command 2001 and key #10001, takes 40 bytes and the closing tag 14, so the
    // text ends below the limit. Counting from 1 makes 0x10001 the first key, which is checked
    // below.
    for (int i = 1; text.getDataSize() < ostrel::ReadingDoor::maxXmlBytes - 100; ++i)
        text << "<MAPPING commandId=\"" << juce::String::toHexString (commandId) << "\" key=\"#"
             << juce::String::toHexString (0x10000 + i) << "\"/>";
    text << "</KEYMAPPINGS>";
    // The file is written from the settings directly. The controller's save() would first store
    // the command manager's own mappings over this text. The stream has its own block so that it
    // is closed before the next application reads the file.
    settings.keyPressMapping.set (ostrel::XmlProperty{text.getMemoryBlock()});
    {
        juce::FileOutputStream out (settingsFile());
        ASSERT_TRUE (out.openedOk());
        settings.save (out, model().mixer);
    }

    auto next = restart();
    auto& nextController = next->addController (std::make_unique<SettingsController> (*next));
    next->getCommandManager().registerAllCommandsForTarget (&target);
    bool missing = true;
    nextController.load (missing);
    // The whole text has come through load(), so the cut to maxKeyMappings is made in
    // restoreKeyMappings() and not by reading less.
    ASSERT_EQ (next->getModel().settings.keyPressMapping.get().block.getSize(), text.getDataSize());

    Model::modeltest::CapturingLogger log;
    const auto start = threadSeconds();
    nextController.restoreKeyMappings();
    const auto spent = threadSeconds() - start;
    EXPECT_LT (spent, 30.0);
    const auto keys = next->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    // An exact count: a lower one would mean that mappings within the limit were lost. The first
    // key shows that the start of the list is kept, not its end.
    EXPECT_EQ (keys.size(), ostrel::maxKeyMappings);
    EXPECT_EQ (keys.getFirst(), juce::KeyPress (0x10001));
    EXPECT_TRUE (std::any_of (log.lines.begin(), log.lines.end(),
                              [] (const std::string& line)
                              { return line.find ("left out") != std::string::npos; }));

    next->destroyControllers();
    application = std::move (next);
}

TEST_F (SettingsControllerTest, AfterLoadEveryKeyResolvesInEnglishWhateverTheLanguage)
{
    settings.language.set (Model::Language::german);
    ASSERT_TRUE (controller.save());
    // Without a table, translate() returns the key it was given. Taking the table away first means
    // the English texts below can come from load() alone.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    bool missing = true;
    controller.load (missing);

    EXPECT_EQ (settings.language.get(), Model::Language::german);
    EXPECT_EQ (juce::translate ("labelOk"), "Ok");
    EXPECT_EQ (juce::translate ("cmdPlayPauseName"), "Play / pause");
    EXPECT_EQ (juce::translate ("msgResettingKeyAndTime"), "Resetting key and time...");
    // The table belongs to the whole process, so it is removed again for the tests that follow.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (SettingsControllerTest, DarkThemeLoadsTheDarkIcons)
{
    struct Case
    {
        Model::ColourTheme theme;
        int iconTheme;
    };
    for (const auto& c : {Case{Model::ColourTheme::dark, 1}, Case{Model::ColourTheme::light, 0}})
    {
        settings.colourTheme.set (c.theme);
        controller.applyIconThemeFromSettings();
        // Keeps the pointer the controller's choice left in place. The comparison below is of
        // addresses, not of text: applying the expected theme by its number must lead to the same
        // icon data.
        const char* shown = Appearance::Icons::xicon_svg;
        Appearance::applyIconTheme (c.iconTheme);
        EXPECT_EQ (shown, Appearance::Icons::xicon_svg);
    }
}

TEST_F (SettingsControllerTest, AFailedWriteLeavesTheOldFile)
{
    ASSERT_TRUE (controller.save());
    const auto before = settingsFile().loadFileAsString();
    ASSERT_TRUE (before.isNotEmpty());

    // The file-size limit makes every write of more than a few bytes fail, as a full disk would.
    constexpr rlim_t tinyLimit = 8;
    rlimit original{};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &original), 0);
    // Passing the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write return an error, which is the case under test.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = original;
    // Lowers the soft limit and leaves the hard one, so the process may raise it again without
    // special rights.
    tiny.rlim_cur = tinyLimit;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);

    settings.exportMidiTempo.set (!settings.exportMidiTempo.get());
    // The result is kept and checked later, once the limit is lifted. The limit holds for every
    // file the process writes, test output sent to a file included.
    const bool written = controller.save();

    ::setrlimit (RLIMIT_FSIZE, &original);
    // Put back after the limit, so that no write can meet the small limit while the signal would
    // still end the process.
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    // The one file is the settings file. Hidden files are counted as well, so a temporary whose
    // name begins with a dot would show here.
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

} // namespace

namespace
{
using ostrel::Vendrall::testing::ScopedSmallFileSystem;

/** Every message the application shows, as "title|message". */
struct ShownMessages
{
    // The presenter keeps a pointer to this object, so the object must stay in place for as long
    // as the application may show a message.
    explicit ShownMessages (Application& application)
    {
        application.setMessagePresenter ([this] (Application::Message&& message)
                                         { texts.add (message.title + "|" + message.message); });
    }
    juce::StringArray texts;
};

// Stands in for the end of the start-up. The call goes through the application's listener list,
// because the controller inherits Application::Listener privately and cannot be called as one from
// outside.
void sendApplicationStarted (Application& application)
{
    application.callListeners ([] (Application::Listener& l) { l.applicationStarted(); });
}

TEST_F (SettingsControllerTest, ADamagedSettingsFileIsKeptAsideAndTheUserIsTold)
{
    const juce::MemoryBlock empty;
    // The length is given by hand: two escaped bytes and 28 characters make 30, without the
    // terminating zero.
    const juce::MemoryBlock garbage ("\x1f\x8b this is not a settings file", 30);
    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
    };
    const Case cases[]{{"empty", empty}, {"garbage", garbage}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        application = restart();
        auto* app = application.get();
        // Months count from 0, so 1 is February, and 2024 is a leap year: the expected name holds
        // 2024-02-29 23-59-59. The last argument makes this local time.
        ShownMessages shown (*app);
        // A second before midnight: the name keeps the day of the clock, whenever the test runs.
        const juce::Time lastSecond (2024, 1, 29, 23, 59, 59, 0, true);
        auto& next = app->addController (
            std::make_unique<SettingsController> (*app, [lastSecond] { return lastSecond; }));
        // Clears what the case before left, its kept file and its new settings, so the folder
        // holds nothing but this case's file when load() runs.
        getApplicationDataDirectory().deleteRecursively();
        getApplicationDataDirectory().createDirectory();
        // Writing no bytes would remove the file instead.
        ASSERT_TRUE (c.content.isEmpty()
                         ? settingsFile().create().wasOk()
                         : settingsFile().replaceWithData (c.content.getData(), c.content.getSize()));

        bool missing = true;
        next.load (missing);

        // Not a first start: the library and the songs are still there.
        EXPECT_FALSE (missing);
        const auto aside = next.getSetAsideSettingsFile();
        ASSERT_TRUE (aside.existsAsFile());
        EXPECT_EQ (aside.getParentDirectory(), settingsFile().getParentDirectory());
        // Checks the beginning of the name and leaves open what may stand between the date and the
        // extension.
        EXPECT_TRUE (aside.getFileName().startsWith ("Vendrall (damaged 2024-02-29 23-59-59)"))
            << aside.getFileName();
        EXPECT_TRUE (aside.hasFileExtension ("settings"));
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, c.content);
        // The damaged file was moved and not copied, so its old place is free for the next save.
        EXPECT_FALSE (settingsFile().exists());

        // Nothing is said before there is a window to say it in, then once.
        EXPECT_TRUE (shown.texts.isEmpty());
        sendApplicationStarted (*app);
        ASSERT_EQ (shown.texts.size(), 1);
        EXPECT_EQ (shown.texts[0],
                   juce::translate ("msgSettingsFileDamagedTitle") + "|" +
                       juce::translate ("msgSettingsFileDamaged").replace ("%", aside.getFullPathName()));
        EXPECT_TRUE (shown.texts[0].contains (aside.getFullPathName()));

        // The next save writes new settings and leaves the kept file alone.
        EXPECT_TRUE (next.save());
        EXPECT_TRUE (settingsFile().existsAsFile());
        juce::MemoryBlock keptAfterSave;
        ASSERT_TRUE (aside.loadFileAsData (keptAfterSave));
        EXPECT_EQ (keptAfterSave, c.content);
    }
}

TEST_F (SettingsControllerTest, AGoodSettingsFileIsNeitherMovedNorReported)
{
    settings.exportMidiTempo.set (!settings.exportMidiTempo.get());
    const auto value = settings.exportMidiTempo.get();
    ASSERT_TRUE (controller.save());

    application = restart();
    auto* app = application.get();
    ShownMessages shown (*app);
    auto& next = app->addController (std::make_unique<SettingsController> (*app));
    bool missing = true;
    next.load (missing);
    sendApplicationStarted (*app);

    EXPECT_FALSE (missing);
    // An empty juce::File means that nothing was set aside.
    EXPECT_EQ (next.getSetAsideSettingsFile(), juce::File());
    EXPECT_EQ (app->getModel().settings.exportMidiTempo.get(), value);
    EXPECT_TRUE (shown.texts.isEmpty()) << shown.texts.joinIntoString ("\n");
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST_F (SettingsControllerTest, ADataFolderThatCannotBeWrittenIsToldOnceAndTheSettingsStillLoad)
{
    struct Case
    {
        const char* name;
        bool readOnly; // else full
        const char* reason;
    };
    const Case cases[]{{"a read-only disk", true, "reasonReadOnly"}, {"a full disk", false, "reasonNoSpace"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedSmallFileSystem disk;
        if (!disk.isMounted())
            GTEST_SKIP() << "no right to mount a file system of the test's own here";
        // Declared after disk and therefore undone before it: the variable no longer points at the
        // file system when that is taken down.
        ScopedEnvironment config ("XDG_CONFIG_HOME", disk.folder.getFullPathName());
        const auto folder = getApplicationDataDirectory();
        // Has to come before the disk is made read-only or filled, since after that no settings
        // file could be put there.
        ASSERT_TRUE (ostrel::Vendrall::testing::writeSettingsPastFirstStart (
            settingsFile(), [] (Model::Model& m) { m.settings.exportMidiTempo.set (true); }));
        ASSERT_TRUE (c.readOnly ? disk.makeReadOnly() : disk.fill());

        // Started after the variable and the disk are set, so the new application meets the faulty
        // folder from its beginning.
        application = restart();
        auto* app = application.get();
        ShownMessages shown (*app);
        auto& next = app->addController (std::make_unique<SettingsController> (*app));
        bool missing = true;
        next.load (missing);

        // The program goes on with what it has: the settings that were there.
        EXPECT_FALSE (missing);
        EXPECT_TRUE (app->getModel().settings.exportMidiTempo.get());
        EXPECT_FALSE (app->getModel().settings.showWelcomeScreenOnStartup.get());

        EXPECT_TRUE (shown.texts.isEmpty());
        sendApplicationStarted (*app);
        const auto expected =
            juce::translate ("errorFolderCannotBeWrittenTitle") + "|" +
            juce::translate ("errorFolderCannotBeWritten").replace ("%", folder.getFullPathName()) + "\n" +
            juce::translate (c.reason) + "\n" + juce::translate ("msgChangesMayNotBeKept");
        // Comparing the whole list checks the text and the count together; a second message would
        // fail it as well.
        EXPECT_EQ (shown.texts, juce::StringArray (expected));

        // A failing store of the same folder says nothing new, and leaves the old file whole.
        app->getModel().settings.exportMidiTempo.set (false);
        EXPECT_FALSE (next.save());
        EXPECT_EQ (shown.texts, juce::StringArray (expected));
        // Nothing of the application may hold the file system when it goes.
        application = restart();

        Model::Model reread (nullptr);
        EXPECT_TRUE (reread.settings.loadFromFile (settingsFile(), reread.mixer));
        EXPECT_TRUE (reread.settings.exportMidiTempo.get());
    }
}
} // namespace
