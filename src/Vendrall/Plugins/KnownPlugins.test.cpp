// The known plug-ins: their stored form and order, the search path, and scans on the application's pool
// and message loop with fake scanner programs (shell scripts) and with the scanner program on the
// project's test plug-ins; the search for AmpliTube on copies of the test plug-ins.

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Overlays/OverlaysTestSupport.h>
#include <Vendrall/Plugins/KnownPlugins.h>
#include <Vendrall/Plugins/PluginController.h>
#include <Vendrall/Plugins/PluginScanningProgressOverlay.h>
#include <Vendrall/Overlays/ProgressOverlay.h>
#include <Vendrall/Plugins/ScanFinishedListener.h>
#include <Vendrall/Model/ModelTestLogger.h>
#include <model/ReadingDoor.h>
#include <plugins/testing/ScannerTestSupport.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace ostrel::Vendrall
{
namespace
{
using namespace ostrel::uitest;
using Overlay = PluginScanningProgressOverlay;

// Replies by the candidate's name, for files in its own folder only (anything else holds nothing):
// "bad*" dies of a signal, "*wait*" waits until the file "go" exists beside the script, "inst*" is an
// instrument, anything else is one effect named after the file, whose version is the text of the file
// "version" beside the script (1 without it).
const char* const scannerBody = R"(
format="${1#--formatName=}"
file="${2#--pluginFileOrIdentifier=}"
case "$file" in
  "$here"/*) ;;
  *) printf '<KNOWNPLUGINS/>' > "$result"; exit 0 ;;
esac
name=$(basename "$file")
name="${name%.*}"
case "$name" in
  bad*) kill -SEGV $$ ;;
  *wait*) while [ ! -e "$here/go" ]; do sleep 0.02; done ;;
esac
instrument=0
case "$name" in inst*) instrument=1 ;; esac
version=$(cat "$here/version" 2>/dev/null || echo 1)
printf '<KNOWNPLUGINS><PLUGIN name="%s" format="%s" file="%s" version="%s" isInstrument="%s" uniqueId="1" uid="1"/></KNOWNPLUGINS>' "$name" "$format" "$file" "$version" "$instrument" > "$result"
)";

juce::PluginDescription describe (const juce::String& name, const juce::String& version = "1",
                                  bool instrument = false)
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    d.version = version;
    d.isInstrument = instrument;
    d.uniqueId = d.deprecatedUid = 1;
    return d;
}

juce::String namesOf (const juce::KnownPluginList& list)
{
    juce::StringArray names;
    for (const auto& type : list.getTypes())
        names.add (type.name);
    return names.joinIntoString ("|");
}

/** The names of the descriptions of files in a folder: default folders of the machine may hold others. */
juce::String namesIn (const juce::KnownPluginList& list, const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& type : list.getTypes())
        if (juce::File (type.fileOrIdentifier).isAChildOf (folder))
            names.add (type.name);
    return names.joinIntoString ("|");
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return block.toString();
}

juce::MemoryBlock blockOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

struct KnownPluginsTest : testing::OverlayTest
{
    KnownPluginsTest()
    {
        openWindow();
        process.executable = scratch.writeScanner ("scanner", scannerBody);
        plugins.createDirectory();
        defaults.createDirectory();
    }

    ~KnownPluginsTest() override
    {
        // No scan may outlive the application it reaches.
        EXPECT_TRUE (pumpUntil ([this] { return application->getThreadPool().getNumJobs() == 0; }));
        modeltest::serveQueuedMessages();
    }

    PluginController& makeController()
    {
        auto& made = application->addController (std::make_unique<PluginController> (*application));
        made.setScannerFactory ([this] { return std::make_unique<PluginScanner> (process, 2); });
        return made;
    }

    /** A VST3 bundle folder, or a VST ".so" file, in a folder. */
    static juce::File addCandidate (const juce::File& folder, const juce::String& name)
    {
        const auto file = folder.getChildFile (name);
        if (file.hasFileExtension (".vst3"))
            file.createDirectory();
        else
            file.create();
        return file;
    }

    Model::Settings& settings() { return model().settings; }
    juce::MemoryBlock storedList() { return settings().knownPluginList.get().block; }
    bool listIsStored() { return settings().knownPluginList.tree.hasProperty ("knownPluginList"); }

    std::vector<Overlay*> overlays() { return findOverlays<Overlay>(); }

    scannertest::ScratchTemporaryFolder scratch;
    PluginScanner::ScannerProcess process;
    juce::File plugins = scratch.getFolder().getChildFile ("plugins");
    // The folder the framework's VST format takes as its default, so that no folder of the machine is
    // searched; the VST3 defaults are in the home folder or do not exist.
    juce::File defaults = scratch.getFolder().getChildFile ("defaults");
    testing::ScopedEnvironment vstPath{"VST_PATH", defaults.getFullPathName().toRawUTF8()};
};

//==============================================================================
TEST_F (KnownPluginsTest, TheSettingHoldsTheSortedListAsXmlTextAndLoadsBack)
{
    auto& controller = makeController();
    EXPECT_EQ (controller.getKnownPluginList().getNumTypes(), 0);

    juce::KnownPluginList scanned;
    for (const auto* name : {"beta", "Alpha 10", "alpha 2"})
        scanned.addType (describe (name));
    scanned.addToBlacklist ("/plugins/broken.vst3");
    controller.mergeScannedPlugins (scanned);

    // By name, natural order, ignoring case.
    EXPECT_EQ (namesOf (controller.getKnownPluginList()), "alpha 2|Alpha 10|beta");
    // The framework's XML text in its default format: a header, CR LF line ends.
    EXPECT_EQ (storedList(), xmlToMemoryBlock (controller.getKnownPluginList().createXml()));
    const auto text = textOf (storedList());
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.trimEnd().endsWith ("</KNOWNPLUGINS>"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_LT (text.indexOf ("\"alpha 2\""), text.indexOf ("\"Alpha 10\""));
    EXPECT_LT (text.indexOf ("\"Alpha 10\""), text.indexOf ("\"beta\""));
    EXPECT_LT (text.indexOf ("\"beta\""), text.indexOf ("<BLACKLISTED id=\"/plugins/broken.vst3\"/>"));

    // A controller made over these settings finds the same list.
    {
        PluginController second (*application);
        EXPECT_EQ (namesOf (second.getKnownPluginList()), "alpha 2|Alpha 10|beta");
        EXPECT_EQ (second.getKnownPluginList().getBlacklistedFiles().joinIntoString ("|"),
                   "/plugins/broken.vst3");
    }

    // Text that is not a list gives an empty one at construction; loaded again later, the list stays.
    for (const auto* stored : {"not xml", ""})
    {
        SCOPED_TRACE (stored);
        settings().knownPluginList.set (XmlProperty{blockOf (stored)});
        PluginController fresh (*application);
        EXPECT_EQ (fresh.getKnownPluginList().getNumTypes(), 0);
        controller.loadKnownPluginList();
        EXPECT_EQ (namesOf (controller.getKnownPluginList()), "alpha 2|Alpha 10|beta");
    }

    // A list stored out of order (as another writer might) is sorted when loaded.
    juce::KnownPluginList unsorted;
    for (const auto* name : {"a", "C", "b"})
        unsorted.addType (describe (name));
    settings().knownPluginList.set (XmlProperty{xmlToMemoryBlock (unsorted.createXml())});
    controller.loadKnownPluginList();
    EXPECT_EQ (namesOf (controller.getKnownPluginList()), "a|b|C");
}

TEST_F (KnownPluginsTest, MergingAndReplacingKeepTheOrderAndStoreEveryChange)
{
    application->getUndoManager().clearUndoHistory();
    auto& controller = makeController();
    auto& known = controller.getKnownPluginList();

    // Nothing scanned: nothing changes, nothing is written.
    controller.mergeScannedPlugins (juce::KnownPluginList());
    EXPECT_FALSE (listIsStored());

    const auto merge =
        [&] (std::initializer_list<juce::PluginDescription> types, juce::StringArray blacklisted = {})
    {
        juce::KnownPluginList scanned;
        for (const auto& type : types)
            scanned.addType (type);
        for (const auto& file : blacklisted)
            scanned.addToBlacklist (file);
        controller.mergeScannedPlugins (scanned);
        // The setting follows every change.
        EXPECT_EQ (storedList(), xmlToMemoryBlock (known.createXml()));
    };

    merge ({describe ("Reverb"), describe ("Delay")});
    EXPECT_EQ (namesOf (known), "Delay|Reverb");
    merge ({describe ("Chorus")});
    EXPECT_EQ (namesOf (known), "Chorus|Delay|Reverb");

    // Scanned again with the same file and ids: the entry is replaced, not doubled.
    merge ({describe ("Delay", "2")});
    EXPECT_EQ (namesOf (known), "Chorus|Delay|Reverb");
    EXPECT_EQ (known.getTypes()[1].version, "2");

    // A scan that only blacklisted a file is merged too.
    merge ({}, {"/plugins/crashing.vst3"});
    EXPECT_EQ (known.getBlacklistedFiles().joinIntoString ("|"), "/plugins/crashing.vst3");
    EXPECT_EQ (namesOf (known), "Chorus|Delay|Reverb");

    // Replacing by an empty scan empties both and stores the empty list.
    controller.replaceKnownPlugins (juce::KnownPluginList());
    EXPECT_EQ (known.getNumTypes(), 0);
    EXPECT_TRUE (known.getBlacklistedFiles().isEmpty());
    EXPECT_EQ (storedList(), xmlToMemoryBlock (juce::KnownPluginList().createXml()));

    // Bookkeeping, not an edit: nothing of it can be undone.
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

// Found by timing the start: the known plug-ins are read at every start, and the framework looks through
// every earlier description for each one it adds and puts each first: the 16 MB of a settings file that
// the door reads held 765,769 of them, about three hours. At most maxKnownPlugins descriptions and as
// many blacklisted files are read, the first ones, the rest left out and logged; a merge keeps to the
// bound, so that what is stored is read. Measured in the thread's processor time against a bound that
// only the framework's quadratic adding of every entry reaches (hours at this size).
TEST_F (KnownPluginsTest, AListAsLargeAsTheDoorReadsLoadsItsFirstEntriesInLinearTime)
{
    const auto threadSeconds = []
    {
        timespec now{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1e-9;
    };
    juce::MemoryOutputStream text;
    text << "<KNOWNPLUGINS>";
    for (int i = 0; text.getDataSize() < ReadingDoor::maxXmlBytes - 100; ++i)
        text << "<PLUGIN name=\"p" << i << "\" format=\"VST3\" file=\"/p/" << i << ".vst3\" uid=\"1\"/>"
             << "<BLACKLISTED id=\"/b/" << i << ".vst3\"/>";
    text << "</KNOWNPLUGINS>";
    settings().knownPluginList.set (XmlProperty{text.getMemoryBlock()});

    // Through the settings file, as the next start reads it.
    const auto file = scratch.getFolder().getChildFile ("Vendrall.settings");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        settings().save (out, model().mixer);
    }
    settings().knownPluginList.set (XmlProperty{});
    ASSERT_TRUE (settings().loadFromFile (file, model().mixer));
    ASSERT_EQ (settings().knownPluginList.get().block.getSize(), text.getDataSize());

    Model::modeltest::CapturingLogger log;
    const auto start = threadSeconds();
    auto& controller = makeController();
    const auto spent = threadSeconds() - start;
    EXPECT_LT (spent, 30.0);
    auto& known = controller.getKnownPluginList();
    EXPECT_EQ (known.getNumTypes(), maxKnownPlugins);
    EXPECT_EQ (known.getBlacklistedFiles().size(), maxKnownPlugins);
    EXPECT_TRUE (std::any_of (log.lines.begin(), log.lines.end(),
                              [] (const std::string& line)
                              { return line.find ("left out") != std::string::npos; }));
    EXPECT_TRUE (known.getTypeForFile ("/p/0.vst3") != nullptr) << "the first ones are kept";

    // At the bound, a new description or file is left out; a known one is still replaced.
    juce::KnownPluginList scanned;
    auto again = *known.getTypeForFile ("/p/0.vst3");
    again.version = "2";
    scanned.addType (again);
    scanned.addType (describe ("New"));
    scanned.addToBlacklist ("/b/new.vst3");
    controller.mergeScannedPlugins (scanned);
    EXPECT_EQ (known.getNumTypes(), maxKnownPlugins);
    EXPECT_EQ (known.getTypeForFile ("/p/0.vst3")->version, "2");
    EXPECT_EQ (known.getTypeForFile ("/plugins/New.vst3"), nullptr);
    EXPECT_FALSE (known.getBlacklistedFiles().contains ("/b/new.vst3"));
}

TEST_F (KnownPluginsTest, InstrumentsAreRemoved)
{
    juce::KnownPluginList list;
    list.addType (describe ("Synth", "1", true));
    list.addType (describe ("Reverb"));
    list.addType (describe ("Organ", "1", true));
    removeInstrumentPlugins (list);
    EXPECT_EQ (namesOf (list), "Reverb");
}

//==============================================================================
TEST_F (KnownPluginsTest, TheSearchPathHoldsEveryDefaultFolderOnceThenTheUsersFolders)
{
    // The formats' own defaults, VST first.
    juce::StringArray expectedDefaults{defaults.getFullPathName()};
    const auto vst3 = juce::VST3PluginFormat().getDefaultLocationsToSearch();
    for (int i = 0; i < vst3.getNumPaths(); ++i)
        expectedDefaults.add (vst3[i].getFullPathName());
    const auto defaultFolders = getDefaultPluginSearchFolders();
    juce::StringArray defaultNames;
    for (int i = 0; i < defaultFolders.getNumPaths(); ++i)
        defaultNames.add (defaultFolders[i].getFullPathName());
    ASSERT_EQ (defaultNames, expectedDefaults);

    auto& controller = makeController();
    const auto first = defaults.getFullPathName();
    const struct
    {
        juce::String user;
        juce::StringArray added;
    } cases[] = {
        {"", {}},
        {"/opt/vst", {"/opt/vst"}},
        {first, {}},
        {first + "/;/opt/vst", {"/opt/vst"}},
        {"/opt/vst;" + vst3[0].getFullPathName() + ";/opt/vst", {"/opt/vst"}},
        // Paths are case-sensitive here: another spelling is another folder.
        {first.toUpperCase(), {first.toUpperCase()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.user);
        settings().pluginSearchPath.set (juce::FileSearchPath (c.user));
        const auto path = controller.getPluginSearchPath();
        juce::StringArray names;
        for (int i = 0; i < path.getNumPaths(); ++i)
            names.add (path[i].getFullPathName());
        auto expected = expectedDefaults;
        expected.addArray (c.added);
        EXPECT_EQ (names, expected);
    }
}

TEST_F (KnownPluginsTest, OnlyAnAbsentSearchPathGetsTheDefaultFolders)
{
    auto& searchPath = settings().pluginSearchPath;
    ASSERT_FALSE (searchPath.tree.hasProperty ("pluginSearchPath"));
    application->getUndoManager().clearUndoHistory();
    makeController();
    EXPECT_EQ (searchPath.get().toString(), getDefaultPluginSearchFolders().toString());
    EXPECT_FALSE (application->getUndoManager().canUndo());

    // Emptied or changed by the user, it stays as it is.
    for (const auto* stored : {"", "/opt/vst"})
    {
        searchPath.set (juce::FileSearchPath (stored));
        PluginController another (*application);
        EXPECT_EQ (searchPath.get().toString(), stored);
    }
}

//==============================================================================
TEST (ScanFinishedListenerTest, AWaitEndsWithTheScansEndAndResetsTheSignal)
{
    ScanFinishedListener finished;
    EXPECT_FALSE (finished.waitFor (0));

    // The end comes from another thread, as the message thread delivers it to a waiting pool thread.
    std::thread deliverer ([&] { finished.scanFinished(); });
    finished.wait();
    deliverer.join();
    EXPECT_FALSE (finished.waitFor (0)) << "one end wakes one wait";

    finished.scanFinished();
    EXPECT_TRUE (finished.waitFor (0));
    EXPECT_FALSE (finished.waitFor (0));
}

//==============================================================================
TEST_F (KnownPluginsTest, AReplacingScanReplacesTheListAndItsOverlayStaysUntilClosed)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    juce::KnownPluginList old;
    old.addType (describe ("Old"));
    controller.mergeScannedPlugins (old);

    for (const auto* name : {"Reverb.vst3", "Delay.vst3", "instSynth.vst3", "badCrash.vst3"})
        addCandidate (plugins, name);
    // In a default folder the user removed from the setting.
    addCandidate (defaults, "Chorus.so");
    settings().pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));

    const auto before = storedList();
    controller.scanForPlugins();
    ASSERT_TRUE (pumpUntil ([&] { return storedList() != before; }));

    const auto& known = controller.getKnownPluginList();
    EXPECT_EQ (namesIn (known, scratch.getFolder()), "Chorus|Delay|Reverb");
    const auto crashed = plugins.getChildFile ("badCrash.vst3").getFullPathName();
    EXPECT_EQ (known.getBlacklistedFiles().joinIntoString ("|"), crashed);
    EXPECT_EQ (known.getTypes()[0].pluginFormatName, "VST");
    EXPECT_EQ (namesIn (known, scratch.getFolder()), namesOf (known)) << "the fake finds nothing elsewhere";
    // The blacklist says why: the file crashed the scanner. The reason is kept with the list.
    EXPECT_EQ (controller.getBlacklistReason (crashed), "crash");
    auto withReason = known.createXml();
    withReason->getChildByName ("BLACKLISTED")->setAttribute ("reason", "crash");
    EXPECT_EQ (storedList(), xmlToMemoryBlock (*withReason));
    controller.loadKnownPluginList();
    EXPECT_EQ (controller.getBlacklistReason (crashed), "crash");

    // The overlay shows the final list until the user closes it.
    ASSERT_TRUE (pumpUntil ([&] { return application->getThreadPool().getNumJobs() == 0; }));
    modeltest::serveQueuedMessages();
    ASSERT_EQ (overlays().size(), 1u);
    auto* overlay = overlays().front();
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    int lines = 0;
    for (const auto& item : overlay->getProgress().getContent().getItems())
        lines += juce::File (item->fileOrIdentifier).isAChildOf (scratch.getFolder()) ? 1 : 0;
    EXPECT_EQ (lines, 5);
    click (peer(), centreOf (overlay->getButton()));
    EXPECT_TRUE (pumpUntil ([&] { return overlays().empty(); }));

    // A scan that finds nothing and blacklists nothing leaves an empty, stored list.
    plugins.deleteRecursively();
    defaults.getChildFile ("Chorus.so").deleteFile();
    controller.scanForPlugins();
    ASSERT_TRUE (pumpUntil ([&] { return known.getNumTypes() == 0; }));
    EXPECT_TRUE (known.getBlacklistedFiles().isEmpty());
    EXPECT_EQ (storedList(), xmlToMemoryBlock (juce::KnownPluginList().createXml()));
}

TEST_F (KnownPluginsTest, QueuedMergingScansEachMergeAndHideTheirOverlays)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    for (const auto* name : {"Reverb.vst3", "Delay.vst3", "instSynth.vst3"})
        addCandidate (plugins, name);
    settings().pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));

    // Shared with the callbacks: a failed wait leaves the test while scans may still call back, and the
    // fixture's teardown waits for them.
    const auto finished = std::make_shared<juce::StringArray>();
    controller.scanForPlugins ("Reverb*", "Reverb", [finished] { finished->add ("Reverb"); });
    controller.scanForPlugins ("delay*", "Delay", [finished] { finished->add ("Delay"); });
    controller.scanForPlugins ("inst*", "Instruments", [finished] { finished->add ("Instruments"); });
    ASSERT_TRUE (pumpUntil ([&] { return finished->size() == 3; })) << finished->joinIntoString ("|");
    finished->sort (false);
    EXPECT_EQ (finished->joinIntoString ("|"), "Delay|Instruments|Reverb");

    const auto& known = controller.getKnownPluginList();
    EXPECT_EQ (namesOf (known), "Delay|Reverb");
    EXPECT_EQ (storedList(), xmlToMemoryBlock (known.createXml()));
    EXPECT_TRUE (pumpUntil ([&] { return overlays().empty(); }));

    // Nothing found: the list and the setting stay, the callback still comes.
    const auto before = storedList();
    const auto called = std::make_shared<bool> (false);
    controller.scanForPlugins ("Nothing*", {}, [called] { *called = true; });
    ASSERT_TRUE (pumpUntil ([&] { return *called; }));
    EXPECT_EQ (storedList(), before);
    EXPECT_EQ (namesOf (known), "Delay|Reverb");
}

/** Creates a file on its third tick. */
struct Trigger final : juce::Timer
{
    explicit Trigger (juce::File fileToCreate) : file (std::move (fileToCreate)) { startTimer (20); }
    void timerCallback() override
    {
        if (++ticks == 3)
            file.create();
    }
    juce::File file;
    int ticks = 0;
};

TEST_F (KnownPluginsTest, TheMessageThreadGoesOnDuringAScan)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    addCandidate (plugins, "waitForTimer.vst3");
    settings().pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));

    // The scanner ends only once the timer has fired three times on the message thread.
    const auto called = std::make_shared<bool> (false);
    controller.scanForPlugins ({}, {}, [called] { *called = true; });
    Trigger trigger (scratch.getFolder().getChildFile ("go"));
    ASSERT_TRUE (pumpUntil ([&] { return *called; }));
    EXPECT_GE (trigger.ticks, 3);
    EXPECT_EQ (namesOf (controller.getKnownPluginList()), "waitForTimer");
    EXPECT_TRUE (controller.getKnownPluginList().getBlacklistedFiles().isEmpty());
}

TEST_F (KnownPluginsTest, AScanThatFailsBeforeItsResultKeepsTheListAndStillCallsBack)
{
    auto& controller = makeController();
    juce::KnownPluginList old;
    old.addType (describe ("Old"));
    controller.mergeScannedPlugins (old);
    const auto before = storedList();

    const auto attempts = std::make_shared<std::atomic<int>> (0);
    controller.setScannerFactory (
        [attempts]() -> std::unique_ptr<PluginScanner>
        {
            ++*attempts;
            throw std::runtime_error ("no scanner");
        });
    const auto called = std::make_shared<bool> (false);
    controller.scanForPlugins();
    controller.scanForPlugins ({}, {}, [called] { *called = true; });
    ASSERT_TRUE (pumpUntil ([&] { return *called && application->getThreadPool().getNumJobs() == 0; }));
    modeltest::serveQueuedMessages();

    EXPECT_EQ (attempts->load(), 2);
    EXPECT_EQ (namesOf (controller.getKnownPluginList()), "Old");
    EXPECT_EQ (storedList(), before);
    EXPECT_TRUE (overlays().empty());
}

TEST_F (KnownPluginsTest, AScanThatCannotStartTheScannerSaysSoOnceAndKeepsTheListAndItsBlacklist)
{
    ASSERT_TRUE (hasDisplay);
    auto messages = std::make_shared<juce::StringArray>();
    application->setMessagePresenter ([messages] (Application::Message&& message)
                                      { messages->add (message.message); });
    auto& controller = makeController();
    juce::KnownPluginList old;
    old.addType (describe ("Old"));
    old.addToBlacklist ("/plugins/Broken.vst3");
    controller.mergeScannedPlugins (old);
    const auto before = storedList();
    for (const auto* name : {"Reverb.vst3", "Delay.vst3", "badCrash.vst3"})
        addCandidate (plugins, name);
    settings().pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));

    // A build without the scanner beside the program, and a scanner that may not be run.
    const auto unrunnable = scratch.getFolder().getChildFile ("unrunnable");
    ASSERT_TRUE (unrunnable.replaceWithText ("#!/bin/sh\n"));
    ASSERT_TRUE (unrunnable.setExecutePermission (false));
    for (const auto& scanner : {scratch.getFolder().getChildFile ("missing"), unrunnable})
    {
        SCOPED_TRACE (scanner.getFileName());
        messages->clear();
        process.executable = scanner;
        const auto called = std::make_shared<bool> (false);
        controller.scanForPlugins();
        controller.scanForPlugins ({}, {}, [called] { *called = true; });
        ASSERT_TRUE (pumpUntil ([&] { return *called && application->getThreadPool().getNumJobs() == 0; }));
        modeltest::serveQueuedMessages();

        EXPECT_EQ (messages->size(), 2) << "once for each scan: " << messages->joinIntoString ("|");
        EXPECT_TRUE (messages->joinIntoString ("|").contains ("could not be started"));
        EXPECT_EQ (namesOf (controller.getKnownPluginList()), "Old");
        EXPECT_EQ (controller.getKnownPluginList().getBlacklistedFiles(),
                   juce::StringArray ("/plugins/Broken.vst3"));
        EXPECT_EQ (storedList(), before);
    }
}

TEST_F (KnownPluginsTest, TheScannerProgramKeepsTheTestEffectOnly)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    controller.setScannerFactory (
        []
        {
            PluginScanner::ScannerProcess scanner;
            scanner.executable = juce::File (VENDRALL_SCAN_PLUGIN);
            return std::make_unique<PluginScanner> (scanner, 2);
        });
    const juce::File testPlugins (VENDRALL_TEST_PLUGIN_DIR);
    settings().pluginSearchPath.set (juce::FileSearchPath (testPlugins.getFullPathName()));

    controller.scanForPlugins();
    ASSERT_TRUE (pumpUntil ([&] { return listIsStored(); }));

    const auto& known = controller.getKnownPluginList();
    // The synth is an instrument; the plug-in that aborts when it is made is blacklisted (so are the
    // bundles' libraries, which the VST format tries as files of its own). The ones that abort only when
    // a host prepares them or runs them pass, as such plug-ins do.
    EXPECT_EQ (namesIn (known, testPlugins),
               "Vendrall Test Effect|Vendrall Test Load Crash|Vendrall Test Process Crash");
    for (const auto& type : known.getTypes())
        EXPECT_FALSE (type.isInstrument) << type.name;
    EXPECT_TRUE (known.getBlacklistedFiles().contains (
        testPlugins.getChildFile ("Vendrall Test Abort.vst3").getFullPathName()));
}

} // namespace
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall
{
namespace
{
using namespace ostrel::uitest;

struct AmplitubeSearchTest : KnownPluginsTest
{
    AmplitubeSearchTest()
    {
        settings().pluginSearchPath.set (juce::FileSearchPath (plugins.getFullPathName()));
    }
    ~AmplitubeSearchTest() override { setMissingAmplitubeReported (false); }

    /** The scanner program, counting the scanners made. */
    void useScannerProgram (PluginController& controller)
    {
        controller.setScannerFactory (
            [this]
            {
                ++scannersMade;
                PluginScanner::ScannerProcess scanner;
                scanner.executable = juce::File (VENDRALL_SCAN_PLUGIN);
                return std::make_unique<PluginScanner> (scanner, 2);
            });
    }

    /** A copy of a test plug-in's bundle under another name; the library inside carries the bundle's name. */
    juce::File placeTestPlugin (const juce::String& testPlugin, const juce::String& name)
    {
        const auto source = juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile (testPlugin + ".vst3");
        const auto bundle = plugins.getChildFile (name + ".vst3");
        EXPECT_TRUE (source.copyDirectoryTo (bundle));
        const auto libraries = bundle.getChildFile ("Contents/x86_64-linux");
        EXPECT_TRUE (
            libraries.getChildFile (testPlugin + ".so").moveFileTo (libraries.getChildFile (name + ".so")));
        return bundle;
    }

    /** As the start-up sequence runs it: on a thread of its own while the message loop goes on. */
    AmplitubeScanResult searchOnWorker (PluginController& controller)
    {
        std::optional<AmplitubeScanResult> result;
        std::atomic<bool> done{false};
        std::thread worker (
            [&]
            {
                result = controller.searchForAmplitube();
                done = true;
            });
        EXPECT_TRUE (pumpUntil ([&] { return done.load(); }));
        worker.join();
        return result.value_or (AmplitubeScanResult{-1, {}});
    }

    std::atomic<int> scannersMade{0};
};

TEST_F (AmplitubeSearchTest, WithoutAMatchingFileNothingIsScannedShownOrStored)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    useScannerProgram (controller);
    // The word further inside the name does not count.
    placeTestPlugin ("Vendrall Test Effect", "My AmpliTube");

    const auto result = searchOnWorker (controller);
    EXPECT_EQ (result.outcome, AmplitubeScanResult::notInstalled);
    EXPECT_FALSE (result.description.hasValue());
    EXPECT_EQ (scannersMade.load(), 0);
    EXPECT_TRUE (findOverlays<ProgressOverlay>().empty());
    EXPECT_FALSE (listIsStored());
}

TEST_F (AmplitubeSearchTest, EachFoundFileGivesItsOutcomeAndJoinsTheKnownList)
{
    ASSERT_TRUE (hasDisplay);
    const struct
    {
        const char* testPlugin;
        const char* name;
        int outcome;
        bool blacklisted;
    } cases[] = {
        {"Vendrall Test Effect", "AmpliTube 5", AmplitubeScanResult::installed, false},
        {"Vendrall Test Abort", "amplitube broken", AmplitubeScanResult::installationDefect, true},
        {"Vendrall Test Synth", "AMPLITUBE Synth", AmplitubeScanResult::installationDefect, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plugins.deleteRecursively();
        plugins.createDirectory();
        settings().knownPluginList.set (XmlProperty{});
        const auto bundle = placeTestPlugin (c.testPlugin, c.name);
        PluginController controller (*application);
        useScannerProgram (controller);

        const auto result = searchOnWorker (controller);
        EXPECT_EQ (result.outcome, c.outcome);
        const auto& known = controller.getKnownPluginList();
        if (c.outcome == AmplitubeScanResult::installed)
        {
            ASSERT_TRUE (result.description.hasValue());
            EXPECT_EQ (result.description.value().name, "Vendrall Test Effect");
            EXPECT_EQ (result.description.value().fileOrIdentifier, bundle.getFullPathName());
            ASSERT_EQ (known.getNumTypes(), 1);
            EXPECT_TRUE (known.getTypes()[0].isDuplicateOf (result.description.value()));
        }
        else
        {
            EXPECT_FALSE (result.description.hasValue());
            EXPECT_EQ (known.getNumTypes(), 0);
        }
        EXPECT_EQ (known.getBlacklistedFiles().contains (bundle.getFullPathName()), c.blacklisted);
        // Merged and stored: a controller made now finds the same list (nothing is stored when an
        // instrument alone was found, and the list stays empty).
        PluginController later (*application);
        later.loadKnownPluginList();
        EXPECT_EQ (xmlToMemoryBlock (later.getKnownPluginList().createXml()),
                   xmlToMemoryBlock (known.createXml()));
        EXPECT_TRUE (pumpUntil ([&] { return findOverlays<ProgressOverlay>().empty(); }));
    }
}

TEST_F (AmplitubeSearchTest, CancelEndsTheScanAndIsHarmlessOnceTheScannerHasGone)
{
    ASSERT_TRUE (hasDisplay);
    auto& controller = makeController();
    // The fake scanner waits for "go", which never comes: only Cancel ends the scan.
    addCandidate (plugins, "AmpliTube wait.vst3");

    std::optional<AmplitubeScanResult> result;
    std::atomic<bool> done{false};
    std::thread worker (
        [&]
        {
            result = controller.searchForAmplitube();
            done = true;
        });
    ProgressOverlay* progress = nullptr;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            const auto shown = findOverlays<ProgressOverlay>();
            progress = shown.empty() ? nullptr : shown.front();
            return progress != nullptr;
        }));
    EXPECT_EQ (progress->getTextLabel().getText(), "Scanning for Amplitube...");
    progress->getCancelButton().onClick();
    ASSERT_TRUE (pumpUntil ([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ (result->outcome, AmplitubeScanResult::installationDefect);

    // Still sliding out, its Cancel reaches no scanner.
    for (auto* stillThere : findOverlays<ProgressOverlay>())
        stillThere->getCancelButton().onClick();
    EXPECT_TRUE (pumpUntil ([&] { return findOverlays<ProgressOverlay>().empty(); }));
}

TEST_F (AmplitubeSearchTest, WhereAMissingAmpliTubeIsReportedTheEmptyScanRuns)
{
    ASSERT_TRUE (hasDisplay);
    setMissingAmplitubeReported (true);
    auto& controller = makeController();
    useScannerProgram (controller);

    const auto result = searchOnWorker (controller);
    EXPECT_EQ (result.outcome, AmplitubeScanResult::notInstalled);
    EXPECT_EQ (scannersMade.load(), 1);
    // Nothing found, nothing blacklisted: nothing stored.
    EXPECT_FALSE (listIsStored());
}

} // namespace
} // namespace ostrel::Vendrall
