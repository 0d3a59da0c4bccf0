#include <Vendrall/Appearance/Icons.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/SettingsController.h>
#include <Vendrall/Model/DataFolders.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
using namespace ostrel::Vendrall;
using ostrel::Vendrall::testing::ScopedEnvironment;
using MainWindowContent = Model::MainWindowContent;

constexpr juce::CommandID commandId = 0x2001;

/** A folder of stand-in programs put on $PATH, so the search never finds a real installation. */
struct ProgramFolders
{
    juce::File root = ostrel::modeltest::createTemporaryFolder ("vendrall-bin");

    ~ProgramFolders() { root.deleteRecursively(); }

    juce::File folder (const juce::String& name) const
    {
        auto f = root.getChildFile (name);
        f.createDirectory();
        return f;
    }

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
    SettingsController& controller =
        application->addController (std::make_unique<SettingsController> (*application));
    Model::Settings& settings = model().settings;
    ProgramFolders programs;

    void showPage (MainWindowContent content) { model().file.getViewState().mainWindowContent.set (content); }

    static juce::File settingsFile()
    {
        return getApplicationDataDirectory().getChildFile ("Vendrall.settings");
    }

    /** Loads the settings file into a fresh application, as the next start would. */
    std::unique_ptr<Application> restart()
    {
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
    application->getUndoManager().clearUndoHistory();

    bool missing = false;
    controller.load (missing);

    EXPECT_TRUE (missing);
    EXPECT_EQ (settings.getTree().getProperty ("libraryDirectory").toString(),
               getDefaultLibraryDirectory().getFullPathName());
    EXPECT_EQ (settings.chordProApp.get(), chordPro.getFullPathName());
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

TEST_F (SettingsControllerTest, ChordProSearchTakesTheFirstExecutableCandidate)
{
    const auto early = programs.folder ("early");
    const auto late = programs.folder ("late");
    ProgramFolders::program (early, "wxchordpro");
    early.getChildFile ("chordpro").createDirectory(); // a folder is no program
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
        settings.chordProApp.set ({});
        ScopedEnvironment path ("PATH", c.path);
        controller.findChordProProgram();
        EXPECT_EQ (settings.chordProApp.get(), c.expected);
    }

    // A file without execute permission does not count.
    const auto plain = programs.folder ("plain");
    ProgramFolders::program (plain, "chordpro", false);
    settings.chordProApp.set ({});
    ScopedEnvironment path ("PATH", plain.getFullPathName());
    controller.findChordProProgram();
    EXPECT_EQ (settings.chordProApp.get(), "");
}

TEST_F (SettingsControllerTest, AUserChosenChordProIsKeptEvenWhenItIsGone)
{
    const auto bin = programs.folder ("bin");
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
    application = std::move (next);
}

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

    showPage (MainWindowContent::preferencesView);
    showPage (MainWindowContent::libraryView);
    EXPECT_NE (settingsFile().loadFileAsString(), "marker");
}

TEST_F (SettingsControllerTest, SavedSettingsLoadBackWithDeviceKeysAndWindow)
{
    struct Target : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (commandId); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Play", "Plays", "Playback", 0);
            info.addDefaultKeypress (juce::KeyPress::spaceKey, juce::ModifierKeys::noModifiers);
        }
        bool perform (const InvocationInfo&) override { return true; }
    } target;

    // The device set-up as the user would have chosen it: the null device of the ALSA layer.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "null");
    setup.setAttribute ("audioInputDeviceName", "");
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
    const auto storedBounds = application->getMainWindow()->getBounds();

    settings.tuningFrequency.set (ostrel::MusicTheory::Frequency (432.0));
    ASSERT_TRUE (controller.save());
    application->shutdown();
    application->getAudioDeviceManager().closeAudioDevice();

    auto next = restart();
    auto& nextController = next->addController (std::make_unique<SettingsController> (*next));
    next->getCommandManager().registerAllCommandsForTarget (&target);
    bool missing = true;
    nextController.load (missing);
    nextController.restoreKeyMappings();

    auto& loaded = next->getModel().settings;
    EXPECT_FALSE (missing);
    EXPECT_EQ (loaded.lastMainWindowBounds.get(), storedBounds);
    EXPECT_DOUBLE_EQ (loaded.tuningFrequency.get().getHz(), 432.0);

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

TEST_F (SettingsControllerTest, AfterLoadEveryKeyResolvesInEnglishWhateverTheLanguage)
{
    settings.language.set (Model::Language::german);
    ASSERT_TRUE (controller.save());
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    bool missing = true;
    controller.load (missing);

    EXPECT_EQ (settings.language.get(), Model::Language::german);
    EXPECT_EQ (juce::translate ("labelOk"), "Ok");
    EXPECT_EQ (juce::translate ("cmdPlayPauseName"), "Play / pause");
    EXPECT_EQ (juce::translate ("msgResettingKeyAndTime"), "Resetting key and time...");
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
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = original;
    tiny.rlim_cur = tinyLimit;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &tiny), 0);

    settings.exportMidiTempo.set (!settings.exportMidiTempo.get());
    const bool written = controller.save();

    ::setrlimit (RLIMIT_FSIZE, &original);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_EQ (settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
}

} // namespace
