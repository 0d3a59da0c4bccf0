// Scans with fake scanner programs (shell scripts) over candidates in scratch folders: the order of the
// notifications, what reaches the destination list, cancellation and the limit of probes at once.

#include <plugins/PluginScanner.h>

#include <model/ModelTestSupport.h>
#include <plugins/testing/ScannerTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel
{
namespace
{

/** What the listener heard, one line per notification, on the message thread. */
struct RecordingListener : PluginScanner::Listener
{
    void scanStarted() override { events.add ("started"); }
    void fileScanStarted (juce::String file) override { events.add ("start " + name (file)); }
    void fileScanFinished (juce::String file, juce::PluginDescription description, int status) override
    {
        events.add ("finish " + name (file) + " " + juce::String (status) + " " + description.name);
    }
    void scanFinished() override
    {
        events.add ("finished");
        finished = true;
    }

    static juce::String name (const juce::String& file)
    {
        return file.fromLastOccurrenceOf ("/", false, false);
    }

    int indexOf (const juce::String& prefix) const
    {
        for (int i = 0; i < events.size(); ++i)
            if (events[i].startsWith (prefix))
                return i;
        return -1;
    }

    int count (const juce::String& prefix) const
    {
        return static_cast<int> (std::count_if (
            events.begin(), events.end(), [&] (const juce::String& e) { return e.startsWith (prefix); }));
    }

    juce::StringArray events;
    bool finished = false;
};

// Replies by the candidate's name: "crash*" dies of a signal, "shell*" holds two plug-ins, "hang*" never
// ends, "none*" holds no plug-in (the scanner blacklists it), anything else holds one plug-in named after
// the file.
const char* const scannerBody = R"(
file="${2#--pluginFileOrIdentifier=}"
name=$(basename "$file")
case "$name" in
  crash*) kill -SEGV $$ ;;
  hang*) exec sleep 600 ;;
  none*) printf '<KNOWNPLUGINS><BLACKLISTED id="%s"/></KNOWNPLUGINS>' "$file" > "$result" ;;
  shell*) printf '<KNOWNPLUGINS><PLUGIN name="%s-1" format="VST3" file="%s" uniqueId="1" uid="1"/><PLUGIN name="%s-2" format="VST3" file="%s" uniqueId="2" uid="2"/></KNOWNPLUGINS>' "$name" "$file" "$name" "$file" > "$result" ;;
  *) printf '<KNOWNPLUGINS><PLUGIN name="%s" format="VST3" file="%s" uniqueId="1" uid="1"/></KNOWNPLUGINS>' "$name" "$file" > "$result" ;;
esac
)";

class PluginScanJobsTest : public ::testing::Test
{
protected:
    PluginScanJobsTest()
    {
        formats.addFormat (new juce::VSTPluginFormat());
        formats.addFormat (new juce::VST3PluginFormat());
        process.executable = scratch.writeScanner ("scanner", scannerBody);
        plugins = scratch.getFolder().getChildFile ("plugins");
        plugins.createDirectory();
    }

    /** A VST3 bundle folder (or a VST ".so" file) in the scratch plug-in folder. */
    juce::File addCandidate (const juce::String& relativePath)
    {
        const auto file = plugins.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        if (file.hasFileExtension (".vst3"))
            file.createDirectory();
        else
            file.create();
        return file;
    }

    PluginScanner::PluginFileList listOf (const juce::StringArray& names)
    {
        PluginScanner::PluginFileList files;
        for (const auto& name : names)
            files.push_back ({addCandidate (name).getFullPathName(), formats.getFormat (1)});
        return files;
    }

    bool waitForEnd (const RecordingListener& listener)
    {
        return modeltest::dispatchUntil ([&] { return listener.finished; });
    }

    juce::ScopedJuceInitialiser_GUI juce;
    scannertest::ScratchTemporaryFolder scratch;
    juce::AudioPluginFormatManager formats;
    PluginScanner::ScannerProcess process;
    juce::File plugins;
    juce::KnownPluginList destination;
};

TEST_F (PluginScanJobsTest, CandidatesAreEachFormatsFilesWhoseNamesMatch)
{
    addCandidate ("AmpliTube 5.vst3");
    addCandidate ("deeper/Reverb.vst3");
    addCandidate ("amplitube-legacy.so");
    addCandidate ("readme.txt");
    const juce::FileSearchPath path (plugins.getFullPathName());

    const auto names = [] (const PluginScanner::PluginFileList& files)
    {
        juce::StringArray texts;
        for (const auto& f : files)
            texts.add (f.format->getName() + ":" + RecordingListener::name (f.fileOrIdentifier));
        return texts.joinIntoString ("|");
    };
    EXPECT_EQ (names (PluginScanner::collectPluginFiles (path, "amplitube*", formats)),
               "VST:amplitube-legacy.so|VST3:AmpliTube 5.vst3");
    auto all = PluginScanner::collectPluginFiles (path, {}, formats);
    EXPECT_EQ (all.size(), 3u);
    EXPECT_EQ (all.front().format->getName(), "VST") << "the formats in the manager's order";

    auto& vst3 = *formats.getFormat (1);
    EXPECT_TRUE (PluginScanner::matchesNamePattern ("/x/AmpliTube 5.vst3", vst3, "amplitube*"));
    EXPECT_TRUE (PluginScanner::matchesNamePattern ("/x/Gain.vst3", vst3, "g?in.VST3"));
    EXPECT_FALSE (PluginScanner::matchesNamePattern ("/amplitube/Reverb.vst3", vst3, "amplitube*"))
        << "only the file name counts";
    EXPECT_TRUE (PluginScanner::matchesNamePattern ("/x/Reverb.vst3", vst3, {}));
}

TEST_F (PluginScanJobsTest, TheBinaryInsideAVst3BundleIsNoVstCandidate)
{
    // A Linux bundle: its binary is a ".so" file, which the VST format would take for a plug-in of its own.
    addCandidate ("Effect.vst3/Contents/x86_64-linux/Effect.so");
    addCandidate ("deeper/Chorus.vst3/Contents/x86_64-linux/Chorus.so");
    addCandidate ("Legacy.so");
    addCandidate ("vst/Delay.so");

    juce::StringArray found;
    for (const auto& f :
         PluginScanner::collectPluginFiles (juce::FileSearchPath (plugins.getFullPathName()), {}, formats))
        found.add (
            f.format->getName() + ":" +
            juce::File (f.fileOrIdentifier).getRelativePathFrom (plugins).replaceCharacter ('\\', '/'));
    found.sort (true);
    EXPECT_EQ (found.joinIntoString ("|"),
               "VST3:deeper/Chorus.vst3|VST3:Effect.vst3|VST:Legacy.so|VST:vst/Delay.so");
}

TEST_F (PluginScanJobsTest, WithoutCandidatesOnlyStartAndEndAreHeard)
{
    addCandidate ("notes.txt");
    destination.addToBlacklist ("kept");
    PluginScanner scanner (process, 4);
    RecordingListener listener;
    scanner.addListener (&listener);
    scanner.scanSearchPath (destination, formats, juce::FileSearchPath (plugins.getFullPathName()), {});
    ASSERT_TRUE (waitForEnd (listener));
    modeltest::serveQueuedMessages();
    EXPECT_EQ (listener.events.joinIntoString ("|"), "started|finished");
    EXPECT_EQ (destination.getNumTypes(), 0);
    EXPECT_EQ (destination.getBlacklistedFiles(), juce::StringArray ("kept"));
}

TEST_F (PluginScanJobsTest, ResultsOfEveryKindReachTheListAndTheListeners)
{
    addCandidate ("sub/Gain.vst3");
    addCandidate ("shell.vst3");
    addCandidate ("crash.vst3");
    addCandidate ("hang.vst3");
    addCandidate ("none.vst3");
    // The same bundle through three folders of the search path: its own, the one above it and a link
    // to its own. It is probed once.
    juce::FileSearchPath path;
    path.add (plugins);
    path.add (plugins.getChildFile ("sub"));
    const auto link = scratch.getFolder().getChildFile ("link");
    ASSERT_TRUE (plugins.getChildFile ("sub").createSymbolicLink (link, true));
    path.add (link);

    // The hanging one is given up, and only it: a time-out of half a second also gave up the other fake
    // scanners, shell scripts that took longer than that to start on a loaded machine.
    process.timeOutMs = 10000;
    PluginScanner scanner (process, 4);
    RecordingListener listener;
    scanner.addListener (&listener);
    scanner.addListener (&listener);
    scanner.scanSearchPath (destination, formats, path, {});
    ASSERT_TRUE (waitForEnd (listener));
    modeltest::serveQueuedMessages();

    const auto& events = listener.events;
    EXPECT_EQ (events.size(), 2 + 2 * 5) << events.joinIntoString ("|");
    EXPECT_EQ (events[0], "started");
    EXPECT_EQ (events[events.size() - 1], "finished");
    EXPECT_EQ (listener.count ("start Gain.vst3"), 1);
    EXPECT_EQ (listener.count ("finish Gain.vst3 2 Gain.vst3"), 1);
    EXPECT_TRUE (events.contains ("finish shell.vst3 2 shell.vst3-1")) << "the scanner's first description";
    // Each failure named: a crash, a hang, a file that holds no plug-in.
    EXPECT_TRUE (events.contains ("finish crash.vst3 " + juce::String (PluginScanner::crashed) + " "));
    EXPECT_TRUE (events.contains ("finish hang.vst3 " + juce::String (PluginScanner::hung) + " "));
    EXPECT_TRUE (events.contains ("finish none.vst3 " + juce::String (PluginScanner::notAPlugin) + " "));
    for (const auto* file : {"Gain.vst3", "shell.vst3", "crash.vst3", "hang.vst3", "none.vst3"})
        EXPECT_LT (listener.indexOf ("start " + juce::String (file)),
                   listener.indexOf ("finish " + juce::String (file)))
            << file;

    // Gain once, both of the shell's plug-ins, the failures listed.
    juce::StringArray names;
    for (const auto& type : destination.getTypes())
        names.add (type.name);
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Gain.vst3|shell.vst3-1|shell.vst3-2");
    auto blacklisted = destination.getBlacklistedFiles();
    blacklisted.sort (false);
    EXPECT_EQ (blacklisted.joinIntoString ("|"), plugins.getChildFile ("crash.vst3").getFullPathName() + "|" +
                                                     plugins.getChildFile ("hang.vst3").getFullPathName() +
                                                     "|" +
                                                     plugins.getChildFile ("none.vst3").getFullPathName());
}

TEST_F (PluginScanJobsTest, CancellingEndsTheRunningProbesAndSkipsTheRestButKeepsWhatWasFound)
{
    auto files = listOf ({"quick-a.vst3", "quick-b.vst3"});
    for (int i = 0; i < 10; ++i)
        files.push_back (listOf ({"hang-" + juce::String (i) + ".vst3"}).front());

    PluginScanner scanner (process, PluginScanner::maxParallelProbes);
    RecordingListener listener;
    scanner.addListener (&listener);
    scanner.scanFiles (destination, files);

    int mostAtOnce = 0;
    ASSERT_TRUE (modeltest::dispatchUntil (
        [&]
        {
            mostAtOnce = std::max (mostAtOnce, scannertest::countChildProcesses());
            return listener.count ("start hang-") == 4 && listener.count ("finish quick-") == 2 &&
                   scannertest::countChildProcesses() == 4;
        }))
        << listener.events.joinIntoString ("|") << "; " << scannertest::countChildProcesses() << " children";

    const auto before = juce::Time::getMillisecondCounterHiRes();
    scanner.cancel();
    const auto cancelMs = juce::Time::getMillisecondCounterHiRes() - before;
    // Four killed scanners after at most one 100 ms slice each, far from their 600 s.
    EXPECT_LT (cancelMs, 2000.0);
    EXPECT_EQ (scannertest::countChildProcesses(), 0);

    ASSERT_TRUE (waitForEnd (listener));
    modeltest::serveQueuedMessages();
    EXPECT_LE (mostAtOnce, PluginScanner::maxParallelProbes);
    EXPECT_EQ (listener.count ("finish hang-"), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (listener.count ("finish hang-" + juce::String (i) + ".vst3 1 "), 1)
            << listener.events.joinIntoString ("|");
    EXPECT_EQ (listener.count ("start hang-"), 4) << "the six others are never heard of";
    EXPECT_EQ (listener.events[listener.events.size() - 1], "finished");
    EXPECT_EQ (destination.getNumTypes(), 2) << "the quick ones were found before";
    EXPECT_TRUE (destination.getBlacklistedFiles().isEmpty());
}

TEST_F (PluginScanJobsTest, AScanCancelledBeforeItRunsIsStillHeardToEnd)
{
    // The scanner runs one scan at a time: the second waits behind the hanging first when both go.
    PluginScanner scanner (process, 1);
    RecordingListener listener;
    scanner.addListener (&listener);
    scanner.scanFiles (destination, listOf ({"hang.vst3"}));
    ASSERT_TRUE (modeltest::dispatchUntil ([&] { return scannertest::countChildProcesses() == 1; }));
    juce::KnownPluginList second;
    scanner.scanFiles (second, listOf ({"never.vst3"}));
    scanner.cancel();

    ASSERT_TRUE (modeltest::dispatchUntil ([&] { return listener.count ("finished") == 2; }));
    modeltest::serveQueuedMessages();
    EXPECT_EQ (listener.count ("started"), 2);
    EXPECT_EQ (listener.count ("start never.vst3"), 0) << "the dropped scan probes nothing";
    EXPECT_EQ (second.getNumTypes(), 0);
    EXPECT_EQ (scannertest::countChildProcesses(), 0);
}

TEST_F (PluginScanJobsTest, AProbePoolOfOneProbesOneFileAtATime)
{
    PluginScanner scanner (process, 1);
    RecordingListener listener;
    scanner.addListener (&listener);
    scanner.scanFiles (destination, listOf ({"one.vst3", "two.vst3", "three.vst3"}));
    int mostAtOnce = 0;
    ASSERT_TRUE (modeltest::dispatchUntil (
        [&]
        {
            mostAtOnce = std::max (mostAtOnce, scannertest::countChildProcesses());
            return listener.finished;
        }));
    EXPECT_LE (mostAtOnce, 1);
    EXPECT_EQ (destination.getNumTypes(), 3);
    // One at a time: each file ends before the next starts.
    juce::StringArray fileEvents (listener.events);
    fileEvents.removeString ("started");
    fileEvents.removeString ("finished");
    EXPECT_EQ (fileEvents.joinIntoString ("|"),
               "start one.vst3|finish one.vst3 2 one.vst3|start two.vst3|finish two.vst3 "
               "2 two.vst3|start three.vst3|finish three.vst3 2 three.vst3");
}

TEST_F (PluginScanJobsTest, ANotificationPostedAfterTheListenerLeftOrTheScannerWentReachesNobody)
{
    RecordingListener listener;
    {
        PluginScanner scanner (process, 2);
        scanner.addListener (&listener);
        scanner.scanFiles (destination, listOf ({"a.vst3", "b.vst3"}));
        // The scan ends while nothing serves the messages: its notifications wait in the queue until the
        // scanner (whose destruction waits for the job's return) is gone.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (destination.getNumTypes() < 2 && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
            juce::Thread::yield();
        ASSERT_EQ (destination.getNumTypes(), 2);
    }
    modeltest::serveQueuedMessages();
    EXPECT_TRUE (listener.events.isEmpty()) << listener.events.joinIntoString ("|");
}

} // namespace
} // namespace ostrel
