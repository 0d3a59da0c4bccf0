// The post-launch sequence of the application built of its real pieces in this process: the pool, the
// window, the song library in the test's home folder and the real overlays; the steps it begins are
// recorded.

#include "ApplicationBuilder.h"
#include "PostLaunchSequence.h"

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Features/HelpOverlays/StepByStepTutorial.h>
#include <Vendrall/Features/HelpOverlays/WelcomeOverlay.h>
#include <Vendrall/Features/Preferences/AudioSettingsOverlays.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Library/Database/LibraryDatabase.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/WhatsNewOverlay.h>
#include <Vendrall/Plugins/AmplitubeScanResultOverlay.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <dsp/vector/testing/TestSignals.h>
#include <ui/core/MessageThreadCall.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{

using namespace ostrel::Vendrall;
using ostrel::OverlayPlacer;
using ostrel::Vendrall::testing::makeApplication;
using ostrel::Vendrall::testing::ScopedHome;
using Steps = std::vector<juce::String>;

/** The steps the sequence began, told on its thread. */
struct StepLog
{
    // Called from the observer on the sequence's thread while the test thread may be reading, so
    // the push happens under the mutex.
    void add (const juce::String& step)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        steps.push_back (step);
    }
    // Hands out a copy taken under the lock, so a test can compare or print the steps while the
    // sequence goes on adding to them.
    Steps get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return steps;
    }
    // Searches the snapshot from get() and takes no lock of its own: std::mutex is not recursive,
    // so holding it here while calling get() would deadlock.
    bool contains (const juce::String& step) const
    {
        const auto all = get();
        return std::find (all.begin(), all.end(), step) != all.end();
    }

    mutable std::mutex mutex;
    // Guarded by the mutex in add() and get(). The tests that run several applications clear it
    // directly, which is sound because they do so while no application exists and so no sequence
    // can be adding.
    Steps steps;
};

/** What the document was when the sequence began its welcome step. */
struct DocumentAtWelcome
{
    // Set last, after the message thread has filled in the other two values. The string has no
    // lock of its own; the tests read it after the sequence has ended.
    std::atomic<bool> seen{false}, analysed{false};
    juce::String libraryId;
};

// Runs an application on the test's thread, which is also the message thread: the sequence's
// posted work gets its turn while a helper here pumps. The step observer captures the fixture, so
// the application must go before the log and the snapshot; it is declared last and the destructor
// releases it first.
struct PostLaunchSequenceTest : ostrel::uitest::GuiTest
{
    ScopedHome home;
    StepLog log;
    DocumentAtWelcome atWelcome;
    std::unique_ptr<Application> application;

    PostLaunchSequenceTest()
    {
        // The build's archive goes where the installation puts it, as the program finds it.
        Features::HelpOverlays::installDemoProject (juce::File (VENDRALL_DEMO_PROJECT).getParentDirectory());
    }

    ~PostLaunchSequenceTest() override
    {
        // A test may have failed before start(), or have shut down and released its application
        // itself; in both cases the pointer is null here.
        if (application != nullptr)
            application->shutdown();
        application = nullptr;
        // This switch is shared by the whole process, so a test that turned it on must not leave
        // it on for the next one, such as the test that expects a fruitless search to show
        // nothing.
        setMissingAmplitubeReported (false);
    }

    static juce::File getDatabaseFile()
    {
        return getDefaultLibraryDirectory().getChildFile ("Vendrall.library");
    }

    /** A settings file as a later start finds it, with every start-up prompt off unless changed. */
    static void seedLaterStart (const std::function<void (Model::Model&)>& adjust = {})
    {
        // A failed ASSERT leaves this function but not the test that called it; the test then goes
        // on with whatever settings file there is.
        ASSERT_TRUE (ostrel::Vendrall::testing::writeSettingsPastFirstStart (
            Model::Settings::getSettingsFile(), adjust));
    }

    /** A library database that exists before the start. */
    static void seedLibrary()
    {
        // The database object ends with this function, so it is no longer open when the
        // application opens the same file. With the library already there, a later start skips the
        // demo project.
        LibraryDatabase database (getDatabaseFile());
        ASSERT_EQ (database.getStatus().code, LibraryDatabase::ok);
    }

    // Builds and initialises the application with the given options and returns while the sequence
    // is still running. Settings and library have to be seeded before this call. An observer set
    // by the caller is replaced by the fixture's own.
    void start (ApplicationBuilder::PostLaunch options = {})
    {
        // An empty command line is filled in for a test that gave none, so the value handed to the
        // builder is always a definite one.
        if (!options.commandLine.has_value())
            options.commandLine = juce::StringArray();
        options.stepObserver = [this] (const juce::String& step)
        {
            // The sequence's thread blocks here until the message thread has read the model, so
            // the snapshot shows the document before the welcome step does anything. This works
            // because the test's thread is pumping meanwhile, in waitForEnd() for example.
            if (step == "welcome")
            {
                // On the sequence's thread: the document as it is when the step begins.
                ostrel::callOnMessageThreadAndWait (
                    [this]
                    {
                        const auto& document = application->getModel().file;
                        atWelcome.analysed = document.isAnalysed();
                        atWelcome.libraryId = document.libraryId.get();
                    });
                atWelcome.seen = true;
            }
            // Logged after the snapshot, so once "welcome" can be seen in the log, the values in
            // atWelcome are complete.
            log.add (step);
        };
        application = makeApplication (std::make_unique<ApplicationBuilder> (std::move (options)));
        application->initialise ({});
    }

    // Pumps instead of blocking, because the steps post their work to this very thread and would
    // otherwise never finish. False when the sequence is still running as the pumping gives up,
    // for instance because an overlay nobody closed holds it.
    bool waitForEnd()
    {
        return ostrel::uitest::pumpUntil ([this] { return !application->isPostLaunchWorkRunning(); });
    }

    Views::MainWindow& getWindow()
    {
        // Needs a started application with its main window open; the result of the cast is
        // dereferenced directly.
        return *dynamic_cast<Views::MainWindow*> (application->getMainWindow());
    }

    /** The registered overlay of this type that is shown, or null. */
    template <typename OverlayType> OverlayPlacer::Container* findOverlay()
    {
        // A token can outlive its container, hence the null check. An overlay that is registered
        // but hidden does not count, so a prompt that has just been closed is not found again.
        for (const auto& token : getWindow().getImpl().getOverlays())
            if (auto* container = token.getContainer())
                if (dynamic_cast<OverlayType*> (container->getOverlay()) != nullptr && container->isShowing())
                    return container;
        return nullptr;
    }

    template <typename OverlayType> OverlayPlacer::Container* waitForOverlay()
    {
        OverlayPlacer::Container* found = nullptr;
        // The lambda assigns the result on each poll, so when the wait gives up the pointer holds
        // the last failed lookup, null, and the caller can test just that.
        ostrel::uitest::pumpUntil ([&] { return (found = findOverlay<OverlayType>()) != nullptr; });
        return found;
    }

    /** The container covers its parent, the window's content, and keeps covering it when the window is
        resized. */
    void expectCoversTheWindowAcrossAResize (OverlayPlacer::Container& container)
    {
        auto* parent = container.getParentComponent();
        ASSERT_NE (parent, nullptr);
        EXPECT_EQ (container.getBounds(), parent->getLocalBounds());
        auto& window = getWindow();
        // Both dimensions change, so a container that kept its old size in either direction would
        // no longer match its parent. The pump after it lets the new layout arrive.
        window.setSize (window.getWidth() - 120, window.getHeight() - 80);
        ostrel::uitest::pump (50);
        EXPECT_EQ (container.getBounds(), parent->getLocalBounds());
        // Matching the parent is not enough if the parent itself had stayed behind, so the width
        // is also held against the window's.
        EXPECT_EQ (container.getWidth(), window.getWidth());
    }

    /** As the window hands a key on: to the focused overlay first, then to its container. */
    static void pressEscape (OverlayPlacer::Container& container)
    {
        const juce::KeyPress escape (juce::KeyPress::escapeKey);
        auto* overlay = container.getOverlay();
        // The container gets the key when it has no overlay or the overlay did not consume it; a
        // consumed key is not delivered twice.
        if (overlay == nullptr || !overlay->keyPressed (escape))
            container.keyPressed (escape);
    }
};

// No settings file is seeded, which is what makes this a first start. The test closes one prompt
// by its button and the next with Escape, and compares the log at each stop: a step is told as it
// begins, so the last name logged is the prompt now waiting.
TEST_F (PostLaunchSequenceTest, TheFirstStartShowsItsPromptsInOrderLoadsTheDemoSongAndEndsOnTheWelcomeOverlay)
{
    ASSERT_TRUE (hasDisplay);
    start();

    auto* whatsNew = waitForOverlay<WhatsNewOverlay>();
    ASSERT_NE (whatsNew, nullptr);
    EXPECT_EQ (log.get(), (Steps{"audio device", "what's new"}));
    expectCoversTheWindowAcrossAResize (*whatsNew);
    // Still waiting: nothing after it began while it is shown.
    ostrel::uitest::pump (100);
    // Still the two steps from above; a sequence that did not wait for the overlay would have
    // logged the AmpliTube search during the pump.
    EXPECT_EQ (log.get().size(), 2u);
    dynamic_cast<WhatsNewOverlay*> (whatsNew->getOverlay())->getCloseButton().triggerClick();

    auto* initial = waitForOverlay<InitialAudioSettingsOverlay>();
    ASSERT_NE (initial, nullptr);
    // The AmpliTube search, the library and the main view passed without needing the user, so
    // closing one overlay leads straight to the next with four more names in the log.
    EXPECT_EQ (log.get(), (Steps{"audio device", "what's new", "AmpliTube search", "library", "main view",
                                 "initial audio settings"}));
    expectCoversTheWindowAcrossAResize (*initial);
    EXPECT_EQ (application->getModel().file.getViewState().mainWindowContent.get(),
               Model::MainWindowContent::mainView);
    pressEscape (*initial);

    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (log.get(), (Steps{"audio device", "what's new", "AmpliTube search", "library", "main view",
                                 "initial audio settings", "demo project", "demo project progress", "welcome",
                                 "feedback warning"}));
    // The sequence went on only once the demo song, the one item the library holds, was analysed.
    ASSERT_TRUE (atWelcome.seen);
    EXPECT_TRUE (atWelcome.analysed);
    auto* library = application->getController<LibraryController>();
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (library->getInternalLibrary().getItemById (atWelcome.libraryId).id, atWelcome.libraryId);
    // Rules out that the comparison above matched two empty ids.
    EXPECT_TRUE (atWelcome.libraryId.isNotEmpty());
    // The sequence has already ended while this overlay is up: the welcome step shows it without
    // waiting for it to be closed.
    EXPECT_NE (waitForOverlay<WelcomeOverlay>(), nullptr);
    // The device opened at start; the feedback warning is offered once, and the live input went off.
    EXPECT_NE (application->getAudioDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (application->getModel().settings.showAudioFeedbackAvoidanceOnStartup.get());
    EXPECT_FALSE (application->getModel().mixer.liveInputEnable.get());

    // The answers are on the disk before any quit, so a kill now does not bring the prompts back.
    Model::Model stored{nullptr};
    // A fresh model must start with both values true; otherwise finding them false after loading
    // would not prove that the file holds the answers.
    ASSERT_TRUE (stored.settings.showAudioFeedbackAvoidanceOnStartup.get());
    ASSERT_TRUE (stored.mixer.liveInputEnable.get());
    const auto file = Model::Settings::getSettingsFile();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    ASSERT_TRUE (stored.settings.loadFromFile (file, stored.mixer));
    EXPECT_FALSE (stored.settings.showAudioFeedbackAvoidanceOnStartup.get());
    EXPECT_FALSE (stored.mixer.liveInputEnable.get());
}

// Three starts share one home folder, each building on what the one before stored. The expected
// steps are compared as whole lists, so a step that is added, missing or out of order fails the
// run.
TEST_F (PostLaunchSequenceTest, LaterStartsOpenTheDemoIntoANewLibraryThenTheLastProjectOrTheCommandLineSong)
{
    ASSERT_TRUE (hasDisplay);
    const auto song = home.folder.getChildFile ("songs/tone.wav");
    ASSERT_TRUE (song.getParentDirectory().createDirectory());
    {
        // A second of a tone, written here.
        auto tone = ostftest::sine (ostftest::Tone().hz (440.0).rate (44100.0).gain (0.3), 44100);
        // The buffer refers to the tone's samples without copying them, so the vector has to
        // outlive it. 44100 samples at 44.1 kHz make the one second.
        float* channels[] = {tone.data()};
        const juce::AudioBuffer<float> buffer (channels, 1, static_cast<int> (tone.size()));
        // The writer takes over the stream. It is destroyed at the end of this block, which
        // completes the WAV header and closes the file before the application opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (song), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    struct Run
    {
        const char* name;
        juce::StringArray commandLine;
        Steps steps;
    };
    // The library folder is missing on the first run: the demo song is opened, and stored at the end, so
    // that the next run reopens it. The third is handed a song.
    const std::vector<Run> runs{
        {"new library",
         {},
         {"audio device", "AmpliTube search", "library", "main view", "demo project", "demo project progress",
          "last project", "welcome", "feedback warning"}},
        {"last project",
         {},
         {"audio device", "AmpliTube search", "library", "main view", "last project", "new-version check"}},
        {"command line",
         {"--restart", song.getFullPathName()},
         {"audio device", "AmpliTube search", "library", "main view", "command-line file",
          "new-version check"}},
    };
    // These settings apply to the first run, which therefore ends in the welcome and the feedback
    // warning.
    seedLaterStart (
        [] (Model::Model& model)
        {
            model.settings.showWelcomeScreenOnStartup.set (true);
            model.settings.showAudioFeedbackAvoidanceOnStartup.set (true);
        });

    juce::String demoId;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];
        SCOPED_TRACE (run.name);
        // The second run gets a newly written settings file: the prompts are off again, so the
        // new-version check takes the welcome's place, and the demo song's id is named as the last
        // project. The third run keeps the settings as the second left them; its command-line song
        // takes precedence over the last project.
        if (i == 1)
            seedLaterStart ([&demoId] (Model::Model& model)
                            { model.settings.lastOpenedProjectLibraryId.set (demoId); });
        log.steps.clear();
        ApplicationBuilder::PostLaunch options;
        options.commandLine = run.commandLine;
        start (options);
        ASSERT_TRUE (waitForEnd()) << juce::StringArray (log.get().data(), (int)log.get().size())
                                          .joinIntoString (", ")
                                          .toStdString();
        EXPECT_EQ (log.get(), run.steps);

        auto* files = application->getController<FileController>();
        ASSERT_NE (files, nullptr);
        auto& document = application->getModel().file;
        // The command-line song is posted without waiting, so the sequence may end before that
        // song is analysed. The analysis and the loading are waited for here, before the document
        // is read and the application shut down.
        ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return document.isAnalysed(); }));
        files->waitForLoadingToFinish();
        if (i == 0)
        {
            // Taken from the running model and seeded into the second run's settings, which must
            // then reopen this same item.
            demoId = document.libraryId.get();
            EXPECT_TRUE (demoId.isNotEmpty());
            EXPECT_TRUE (atWelcome.analysed);
        }
        else if (i == 1)
        {
            EXPECT_EQ (document.libraryId.get(), demoId);
        }
        else
        {
            EXPECT_NE (document.libraryId.get(), demoId);
            // The WAV was written without any tags, so the track name expected is the file's name
            // without its extension: "tone" for tone.wav.
            EXPECT_EQ (document.getMetadata().trackName.get(), "tone");
        }
        application->shutdown();
        application = nullptr;
    }
}

// The library step is expected to be the last before the warning: no main view, demo project or
// last project begins, and the document stays without a library id. Both runs meet the same
// unusable database.
TEST_F (PostLaunchSequenceTest, AnUnusableLibrarySkipsToTheFeedbackWarningWhichComesOnlyWhileItsSettingIsOn)
{
    ASSERT_TRUE (hasDisplay);
    {
        // A library of a newer version than this application's.
        LibraryDatabase database (getDatabaseFile());
        // The enclosing block ends the database object before the application starts and opens the
        // file.
        ASSERT_TRUE (database.setValue ("databaseVersion", "999"));
    }
    for (const bool feedbackOn : {true, false})
    {
        SCOPED_TRACE (feedbackOn ? "feedback on" : "feedback off");
        seedLaterStart ([feedbackOn] (Model::Model& model)
                        { model.settings.showAudioFeedbackAvoidanceOnStartup.set (feedbackOn); });
        log.steps.clear();
        start();
        ASSERT_TRUE (waitForEnd());
        auto expected = Steps{"audio device", "AmpliTube search", "library"};
        if (feedbackOn)
            expected.push_back ("feedback warning");
        EXPECT_EQ (log.get(), expected);
        EXPECT_EQ (application->getModel().file.libraryId.get(), juce::String());
        application->shutdown();
        application = nullptr;
    }
}

// The step's name is logged in all four cases, so the log cannot tell a skipped search from one
// that ran. The outcome overlay tells them apart: with the missing plug-in reported, a search that
// ran shows an overlay and waits, while a skipped one shows nothing.
TEST_F (PostLaunchSequenceTest, TheAmplitubeSearchIsSkippedByItsSettingADefaultPluginOrAKnownAmplitube)
{
    ASSERT_TRUE (hasDisplay);
    // A search that finds no file shows the "not installed" outcome only while that is reported.
    setMissingAmplitubeReported (true);
    juce::PluginDescription amplitube;
    // In capitals, so that the "AmpliTube known" case also depends on the letter case being
    // ignored.
    amplitube.name = "AMPLITUBE 5";
    amplitube.pluginFormatName = "VST3";
    amplitube.fileOrIdentifier = "/plugins/AmpliTube 5.vst3";
    amplitube.uniqueId = 7;

    struct Case
    {
        const char* name;
        bool searchSetting;
        bool withDefault;
        bool knownAmplitube;
        bool searches;
    };
    const std::vector<Case> cases{
        {"setting off", false, false, false, false},
        {"default plug-in set", true, true, false, false},
        {"AmpliTube known", true, false, true, false},
        {"searched", true, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        seedLaterStart (
            [&] (Model::Model& model)
            {
                model.settings.searchForAmplitubeOnStartup.set (c.searchSetting);
                if (c.withDefault)
                    model.settings.defaultPluginDescription.set (amplitube);
            });
        // With a library present the demo project is left out, so the four cases share one short
        // list of steps.
        seedLibrary();
        log.steps.clear();
        // The sequence waits for this thread to open the audio device before it looks at the known plug-ins.
        start();
        // Adding it after start() is still early enough: this thread has not pumped since, so the
        // device step that precedes the search cannot have finished.
        if (c.knownAmplitube)
            application->getController<PluginController>()->getKnownPluginList().addType (amplitube);
        if (c.searches)
        {
            auto* result = waitForOverlay<AmplitubeScanResultOverlay>();
            ASSERT_NE (result, nullptr);
            expectCoversTheWindowAcrossAResize (*result);
            dynamic_cast<AmplitubeScanResultOverlay*> (result->getOverlay())->getCloseButton().triggerClick();
        }
        // In the three skipping cases nothing was closed above, so a search that ran by mistake
        // would leave its overlay waiting and fail here.
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (log.get(), (Steps{"audio device", "AmpliTube search", "library", "main view",
                                     "last project", "new-version check"}));
        EXPECT_EQ (findOverlay<AmplitubeScanResultOverlay>(), nullptr);
        application->shutdown();
        application = nullptr;
    }
}

// The same setting as the "searched" case, but with the report of a missing plug-in left off.
// Nobody closes anything, so reaching the end shows that the step did not wait.
TEST_F (PostLaunchSequenceTest, WithoutAnAmplitubeFileTheSearchEndsAtOnceShowingNothing)
{
    ASSERT_TRUE (hasDisplay);
    seedLaterStart ([] (Model::Model& model) { model.settings.searchForAmplitubeOnStartup.set (true); });
    seedLibrary();
    start();
    ASSERT_TRUE (waitForEnd());
    EXPECT_TRUE (log.contains ("new-version check"));
    EXPECT_EQ (findOverlay<AmplitubeScanResultOverlay>(), nullptr);
}

TEST_F (PostLaunchSequenceTest, TheFirstKnownAmplitubeInListOrderIsFoundInAnyLetterCase)
{
    ASSERT_TRUE (hasDisplay);
    seedLaterStart();
    seedLibrary();
    start();
    ASSERT_TRUE (waitForEnd());
    auto& list = application->getController<PluginController>()->getKnownPluginList();
    EXPECT_FALSE (findKnownAmplitube (*application).hasValue());

    int id = 0;
    for (const auto* name : {"Reverb", "amplitube CS", "AmpliTube 5", "Delay"})
    {
        juce::PluginDescription description;
        description.name = name;
        description.pluginFormatName = "VST3";
        description.fileOrIdentifier = juce::String ("/plugins/") + name + ".vst3";
        // A different path and id for each entry keep addType() from taking one for a duplicate of
        // another and replacing it.
        description.uniqueId = ++id;
        list.addType (description);
    }
    juce::String firstMatching;
    // The expected name is read from the list's own order instead of assuming the order of
    // insertion. Two of the four names match; if the list keeps them as added, "amplitube CS" is
    // the one expected.
    for (const auto& description : list.getTypes())
        if (firstMatching.isEmpty() && description.name.containsIgnoreCase ("amplitube"))
            firstMatching = description.name;
    const auto found = findKnownAmplitube (*application);
    ASSERT_TRUE (found.hasValue());
    EXPECT_EQ (found.value().name, firstMatching);
}

/** How a prompt is closed; a quit must be the last thing in a test, whose message loop it ends. */
enum class Close
{
    button,
    escape,
    quit
};

struct PromptClosingTest : PostLaunchSequenceTest, ::testing::WithParamInterface<Close>
{
};

// The three ways share one start that waits in the what's-new step. After the button or Escape the
// sequence must run through to its end; after a quit it must stop where it stood.
TEST_P (PromptClosingTest, TheButtonEscapeAndAQuitEachReleaseTheWaitingStep)
{
    ASSERT_TRUE (hasDisplay);
    seedLaterStart ([] (Model::Model& model) { model.settings.showWhatsNewScreenOnStartup.set (true); });
    seedLibrary();
    start();
    auto* container = waitForOverlay<WhatsNewOverlay>();
    ASSERT_NE (container, nullptr);
    switch (GetParam())
    {
    case Close::button:
        dynamic_cast<WhatsNewOverlay*> (container->getOverlay())->getCloseButton().triggerClick();
        break;
    case Close::escape:
        pressEscape (*container);
        break;
    case Close::quit:
        // The quit returns once the sequence has ended, in the step it waited in.
        application->systemRequestedQuit();
        EXPECT_FALSE (application->isPostLaunchWorkRunning());
        EXPECT_EQ (log.get(), (Steps{"audio device", "what's new"}));
        // The quit ended the message loop, so the pumping checks below do not apply; the fixture's
        // destructor still shuts the application down.
        return;
    }
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (log.get(), (Steps{"audio device", "what's new", "AmpliTube search", "library", "main view",
                                 "last project", "new-version check"}));
}

INSTANTIATE_TEST_SUITE_P (Ways, PromptClosingTest,
                          ::testing::Values (Close::button, Close::escape, Close::quit));

/** One place the sequence waits in. */
struct Wait
{
    // Becomes part of the test's name, so it may hold letters and digits but no spaces.
    const char* name;
    // Sets the start up; the first start has no settings file.
    std::function<void()> seed;
    // Holds once the sequence waits in the place (it may close what comes before).
    std::function<bool (PostLaunchSequenceTest&)> waiting;
    // The step expected at the end of the log after the quit, which shows that nothing further
    // began.
    const char* lastStep;
};

// Called anew for each test and also when the tests are named, so building the list must have no
// side effects; the work sits in the lambdas. The tests pick an entry by its index, and a new
// entry needs the range of the instantiation below extended as well.
std::vector<Wait> getWaits()
{
    return {
        {"whatsNew",
         []
         {
             PostLaunchSequenceTest::seedLaterStart ([] (Model::Model& m)
                                                     { m.settings.showWhatsNewScreenOnStartup.set (true); });
         },
         [] (PostLaunchSequenceTest& t) { return t.findOverlay<WhatsNewOverlay>() != nullptr; },
         "what's new"},
        {"amplitubeOutcome",
         []
         {
             setMissingAmplitubeReported (true);
             PostLaunchSequenceTest::seedLaterStart ([] (Model::Model& m)
                                                     { m.settings.searchForAmplitubeOnStartup.set (true); });
         },
         [] (PostLaunchSequenceTest& t) { return t.findOverlay<AmplitubeScanResultOverlay>() != nullptr; },
         "AmpliTube search"},
        {"initialAudioSettings", [] {},
         [] (PostLaunchSequenceTest& t)
         {
             // Polled again and again: a poll that finds the what's-new overlay closes it, and a
             // later one finds the audio settings that come after.
             if (auto* whatsNew = t.findOverlay<WhatsNewOverlay>())
                 PostLaunchSequenceTest::pressEscape (*whatsNew);
             return t.findOverlay<InitialAudioSettingsOverlay>() != nullptr;
         },
         "initial audio settings"},
        {"demoSongAnalysis", [] { PostLaunchSequenceTest::seedLaterStart(); },
         [] (PostLaunchSequenceTest& t) {
             // The library id shows that the demo song has been opened. The quit then arrives
             // while the sequence is occupied with that song, before the welcome step. No library
             // is seeded here, which is what brings the demo project in.
             return t.log.contains ("demo project") &&
                    t.application->getModel().file.libraryId.get().isNotEmpty();
         },
         "demo project progress"},
    };
}

// The parameters are the index into getWaits() and the number of pool threads, where 0 stands for
// the usual pool.
struct QuitWhileWaitingTest : PostLaunchSequenceTest, ::testing::WithParamInterface<std::tuple<int, int>>
{
};

/** A quit in each place the sequence waits ends it before the quit returns, also with one pool thread. */
TEST_P (QuitWhileWaitingTest, EndsTheSequence)
{
    ASSERT_TRUE (hasDisplay);
    const auto wait = getWaits()[static_cast<size_t> (std::get<0> (GetParam()))];
    SCOPED_TRACE (wait.name);
    // Has to come before start(), because the settings decide which prompts the sequence will wait
    // in.
    wait.seed();
    ApplicationBuilder::PostLaunch options;
    options.poolThreads = std::get<1> (GetParam());
    start (options);
    ASSERT_TRUE (ostrel::uitest::pumpUntil ([&] { return wait.waiting (*this); }));
    application->systemRequestedQuit();
    EXPECT_FALSE (application->isPostLaunchWorkRunning());
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE (log.get().empty());
    EXPECT_EQ (log.get().back(), wait.lastStep);
}

// Four places times two pool sizes give eight tests. With a single pool thread, a quit that needed
// a second free one would not get through.
INSTANTIATE_TEST_SUITE_P (Waits, QuitWhileWaitingTest,
                          ::testing::Combine (::testing::Range (0, 4), ::testing::Values (1, 0)),
                          [] (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
                          {
                              // Joins the place and the pool into a unique name, for example index
                              // 0 with one thread gives "whatsNewOnOnePoolThread".
                              return std::string (
                                         getWaits()[static_cast<size_t> (std::get<0> (info.param))].name) +
                                     (std::get<1> (info.param) == 1 ? "OnOnePoolThread" : "OnTheUsualPool");
                          });

} // namespace
