/*
 * Drives a live input graph with a fake plug-in format and checks what comes out: connections,
 * samples, editor and state, crash marks and log lines. The fixture registers the format, records
 * the log and resets the fake's record, which is shared by the whole process. Most tests prepare
 * the graph, load a plug-in by a described name, run constant blocks through it and compare the
 * last sample. The plug-in is heard only after setPluginBypassed (false), because a new processor
 * starts bypassed.
 */
#include <Vendrall/Processors/LiveInputProcessor.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Processors/NodeIds.h>
#include <Vendrall/Processors/PluginTestSupport.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace ostrel::Vendrall
{
namespace
{
using testing::FakePlugin;
using testing::FakePluginFormat;
using testing::fakePluginLog;
using testing::kRate;

constexpr int kLiveInputBlock = 256;

// Keeps the logged lines in order of arrival, so a test can check both their text and their
// sequence; clearing the list first limits a check to the load that follows.
class RecordingLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

// Members are destroyed in reverse order, so the JUCE initialiser, declared first, outlives the
// format manager and the logger.
class LiveInputProcessorTest : public ::testing::Test
{
protected:
    LiveInputProcessorTest()
    {
        // The format manager takes ownership of the raw pointer.
        formats.addFormat (new FakePluginFormat());
        juce::Logger::setCurrentLogger (&logger);
        // The fake's record outlives a test, so instance counts and prepared block sizes would
        // otherwise carry over from the one before.
        fakePluginLog() = {};
    }
    // JUCE keeps only a plain pointer to the logger. It has to be withdrawn here, before the
    // member it points to is destroyed.
    ~LiveInputProcessorTest() override { juce::Logger::setCurrentLogger (nullptr); }

    // Looks the fake up by its fixed node id, not by whether it counts as loaded: after
    // unloadPlugin() this still returns the kept instance. Null means that there is no such node
    // or that it holds another type of processor.
    FakePlugin* plugin (LiveInputProcessor& live) const
    {
        auto* node = live.getNodeForId (LiveInputNodeIds::plugin);
        return node != nullptr ? dynamic_cast<FakePlugin*> (node->getProcessor()) : nullptr;
    }

    // The graph's connections as (source, destination) node id pairs.
    static std::set<std::pair<juce::uint32, juce::uint32>> links (const LiveInputProcessor& live)
    {
        std::set<std::pair<juce::uint32, juce::uint32>> result;
        for (const auto& c : live.getConnections())
        {
            EXPECT_EQ (c.source.channelIndex, c.destination.channelIndex);
            // The two channels of a stereo link give the same id pair, so the set holds it once.
            // The expectation above makes sure that no link crosses channels.
            result.insert ({c.source.nodeID.uid, c.destination.nodeID.uid});
        }
        return result;
    }

    // The links expected while the plug-in is bypassed, unloaded or failed to load.
    static std::set<std::pair<juce::uint32, juce::uint32>> direct()
    {
        return {{LiveInputNodeIds::audioInput.uid, LiveInputNodeIds::fader.uid},
                {LiveInputNodeIds::fader.uid, LiveInputNodeIds::audioOutput.uid}};
    }

    // The links expected with a loaded plug-in that is not bypassed; the direct link from input to
    // fader must be gone, or the dry signal would be added to the processed one.
    static std::set<std::pair<juce::uint32, juce::uint32>> throughPlugin()
    {
        return {{LiveInputNodeIds::audioInput.uid, LiveInputNodeIds::plugin.uid},
                {LiveInputNodeIds::plugin.uid, LiveInputNodeIds::fader.uid},
                {LiveInputNodeIds::fader.uid, LiveInputNodeIds::audioOutput.uid}};
    }

    // One block of a constant input through the graph; returns channel 0's last sample.
    static float run (LiveInputProcessor& live, float input = 1.0f)
    {
        // The graph processes the block in place, so the same buffer holds the input before the
        // call and the output after it. The last sample is the one furthest along any gain ramp
        // within the block.
        auto block = testing::constantBlock (2, kLiveInputBlock, input);
        juce::MidiBuffer midi;
        live.processBlock (block, midi);
        EXPECT_EQ (block.getSample (1, kLiveInputBlock - 1), block.getSample (0, kLiveInputBlock - 1));
        return block.getSample (0, kLiveInputBlock - 1);
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::AudioPluginFormatManager formats;
    RecordingLogger logger;
};

TEST_F (LiveInputProcessorTest, ConstructionTempoParameterAndPlayHead)
{
    LiveInputProcessor live;
    EXPECT_EQ (live.getNumNodes(), 1) << "only the fader before preparation";
    EXPECT_NE (live.getNodeForId (LiveInputNodeIds::fader), nullptr);
    EXPECT_FALSE (live.hasPlugin());
    EXPECT_FALSE (live.getPluginDescription().has_value());
    // Bypass is a setting of its own and is on from construction, even with no plug-in to bypass.
    EXPECT_TRUE (live.isPluginBypassed());
    EXPECT_FALSE (live.hasEditor());
    EXPECT_EQ (live.createEditor(), nullptr);

    auto& tempo = live.getTempoParameter();
    // Only the tempo is listed as a parameter of the processor; the gain and mute parameters are
    // reached through their getters and do not appear here.
    ASSERT_EQ (live.getParameters().size(), 1);
    EXPECT_EQ (live.getParameters()[0], &tempo);
    EXPECT_EQ (tempo.getParameterID(), "0");
    EXPECT_EQ (tempo.getName (100), "BPM");
    EXPECT_EQ (tempo.range.start, 5.0f);
    EXPECT_EQ (tempo.range.end, 300.0f);
    EXPECT_EQ (tempo.get(), 120.0f);

    // 93 lies within the range of 5 to 300 and differs from the default of 120, so reading it back
    // from the play head proves that the head follows the parameter.
    tempo = 93.0f;
    live.setPlayHead (nullptr); // whatever the engine hands in is ignored
    ASSERT_NE (live.getPlayHead(), nullptr);
    const auto position = live.getPlayHead()->getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_EQ (position->getBpm().orFallback (0.0), 93.0);
    EXPECT_FALSE (position->getIsPlaying());
    // The fallback of -1 tells a missing time from a reported time of 0.
    EXPECT_EQ (position->getTimeInSamples().orFallback (-1), 0);
    EXPECT_FALSE (position->getTimeSignature().hasValue());
    EXPECT_FALSE (position->getTimeInSeconds().hasValue());
}

TEST_F (LiveInputProcessorTest, SoundsTheInputThroughTheFaderAndThePluginWhenEnabled)
{
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    EXPECT_EQ (links (live), direct());
    EXPECT_FLOAT_EQ (run (live), 1.0f);

    live.getGainParameter() = 0.5f;
    run (live); // the fader ramps across one block
    // 0.8 input × 0.5 fader gain = 0.4, once the block before has taken the ramp to its end.
    EXPECT_FLOAT_EQ (run (live, 0.8f), 0.4f);

    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("Gain"), formats).isEmpty());
    ASSERT_NE (plugin (live), nullptr);
    EXPECT_TRUE (live.hasPlugin());
    EXPECT_EQ (links (live), direct()) << "bypassed from construction: the plug-in stays unconnected";
    // The fake halves its input by default, so a result of 0.2 here would mean that it is heard
    // despite the bypass.
    EXPECT_FLOAT_EQ (run (live, 0.8f), 0.4f);

    live.setPluginBypassed (false);
    EXPECT_EQ (links (live), throughPlugin());
    live.getTempoParameter() = 140.0f;
    // 0.8 input × 0.5 from the plug-in × 0.5 from the fader = 0.2. No extra block is needed first,
    // as the fader gain has not changed.
    EXPECT_FLOAT_EQ (run (live, 0.8f), 0.8f * 0.5f * 0.5f);
    EXPECT_EQ (plugin (live)->seenTempo.load(), 140.0) << "the plug-in hears the tempo, not the song";
    EXPECT_FALSE (plugin (live)->seenPlaying.load());
    EXPECT_EQ (plugin (live)->seenTime.load(), 0);

    live.setPluginBypassed (true);
    EXPECT_EQ (links (live), direct());
    // Bypassing changes the connections only; the node and its instance stay in the graph.
    EXPECT_NE (live.getNodeForId (LiveInputNodeIds::plugin), nullptr);
    EXPECT_FLOAT_EQ (run (live, 0.8f), 0.4f);

    live.getMuteParameter() = true;
    EXPECT_EQ (run (live), 0.0f);
}

TEST_F (LiveInputProcessorTest, LoadingTheSamePluginAgainReusesItsInstanceAndState)
{
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    live.setPluginBypassed (false);
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    auto* first = plugin (live);
    ASSERT_NE (first, nullptr);
    // Any value other than the default of 0.5 will do: it marks this instance, so that a fresh one
    // could not pass for it below.
    first->gain = 0.25f;

    // Drops the lines of the first load, which did create an instance, so that the checks below
    // see the second load alone.
    logger.lines.clear();
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    EXPECT_EQ (plugin (live), first);
    EXPECT_EQ (fakePluginLog().instancesCreated, 1);
    EXPECT_TRUE (logger.lines.contains ("Reuse old instance"));
    EXPECT_FALSE (logger.lines.contains ("Loading new instance"));
    EXPECT_EQ (links (live), throughPlugin());
    EXPECT_FLOAT_EQ (run (live), 0.25f) << "the kept instance keeps its state";

    // A, then B, then A: loading B removed A's node, so A comes back as a new instance.
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("B"), formats).isEmpty());
    EXPECT_EQ (live.getPluginDescription()->name, "B");
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    // One instance each for the first A, for B and for the second A; the repeated load of A in
    // between added none.
    EXPECT_EQ (fakePluginLog().instancesCreated, 3);
    EXPECT_FLOAT_EQ (run (live), 0.5f) << "a new instance starts from its own default";
    // The five are the audio input, MIDI, audio output, fader and plug-in nodes.
    EXPECT_EQ (live.getNumNodes(), 5) << "one plug-in node: the replaced ones left the graph";

    // Unloading keeps the node, and reloading right after reuses it too.
    auto* kept = plugin (live);
    // From here hasPlugin() is false although the node still exists, so the presence of the node
    // must not be taken as a sign of a loaded plug-in.
    live.unloadPlugin();
    EXPECT_FALSE (live.hasPlugin());
    EXPECT_EQ (plugin (live), kept);
    EXPECT_EQ (links (live), direct());
    // Bypass is still off, yet the input passes unchanged: without a loaded plug-in the direct
    // route applies whatever the bypass setting.
    EXPECT_FLOAT_EQ (run (live), 1.0f);
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    EXPECT_EQ (plugin (live), kept);
    EXPECT_EQ (fakePluginLog().instancesCreated, 3);
}

TEST_F (LiveInputProcessorTest, AFailedLoadReturnsTheFormatsTextAndConnectsTheInputToTheFader)
{
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    live.setPluginBypassed (false);
    // Starts from a working plug-in, so that the failure below also has something to replace.
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());

    const auto error = live.loadPluginInstance (FakePluginFormat::describe ("Refused"), formats);
    EXPECT_EQ (error, "The fake format refuses Refused");
    // A does not come back after the failed load: the processor ends up with no plug-in at all,
    // and the input sounds at 1.0 instead of A's 0.5.
    EXPECT_FALSE (live.hasPlugin());
    EXPECT_FALSE (live.getPluginDescription().has_value());
    EXPECT_EQ (links (live), direct());
    EXPECT_FLOAT_EQ (run (live), 1.0f);

    auto unknown = FakePluginFormat::describe ("Unknown");
    // No registered format has this name, so the fake format's refusal text cannot be expected;
    // the test asks only for some error text.
    unknown.pluginFormatName = "NoSuchFormat";
    EXPECT_FALSE (live.loadPluginInstance (unknown, formats).isEmpty());
    EXPECT_FALSE (live.hasPlugin());
}

TEST_F (LiveInputProcessorTest, ALoadReconfiguresThePluginThroughAnotherBlockSize)
{
    // Each pair is a block size and the size used in between: double up to and including 2048,
    // half above it. 2048 gives 4096, while 2049 gives 1024 by integer division.
    const std::pair<int, int> cases[] = {{512, 1024}, {2048, 4096}, {2049, 1024}, {4096, 2048}, {64, 128}};
    for (const auto& [blockSize, intermediate] : cases)
    {
        SCOPED_TRACE (blockSize);
        // The prepared sizes add up in the shared record, so each case has to start with an empty
        // one.
        fakePluginLog() = {};
        LiveInputProcessor live;
        live.prepareToPlay (kRate, blockSize);
        ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
        // Added to the prepared graph the new node is prepared at once; then the reconfiguration.
        EXPECT_EQ (fakePluginLog().preparedBlockSizes,
                   (std::vector<int>{blockSize, intermediate, blockSize}));
        // The detour through the other size must leave the graph at the size it was prepared with.
        EXPECT_EQ (live.getBlockSize(), blockSize);
    }
}

TEST_F (LiveInputProcessorTest, ALoadBeforePreparationBuildsTheNodesAtTheNextPreparation)
{
    LiveInputProcessor live;
    live.setPluginBypassed (false);
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    EXPECT_TRUE (fakePluginLog().preparedBlockSizes.empty()) << "no re-preparation while unprepared";
    // The two nodes are the fader, there from construction, and the plug-in just loaded; input and
    // output nodes come with prepareToPlay().
    EXPECT_EQ (live.getNumNodes(), 2);
    EXPECT_EQ (live.getNodeForId (LiveInputNodeIds::audioInput), nullptr);

    live.prepareToPlay (kRate, kLiveInputBlock);
    EXPECT_EQ (live.getNumNodes(), 5);
    EXPECT_EQ (links (live), throughPlugin());
    EXPECT_FLOAT_EQ (run (live), 0.5f);

    live.releaseResources();
    EXPECT_EQ (live.getNumNodes(), 2) << "the input, MIDI and output nodes go";
    // Removing a node takes its connections along, so of the three links only the one between the
    // two remaining nodes is left.
    EXPECT_EQ (links (live), (std::set<std::pair<juce::uint32, juce::uint32>>{
                                 {LiveInputNodeIds::plugin.uid, LiveInputNodeIds::fader.uid}}));
}

TEST_F (LiveInputProcessorTest, EditorAndStateBelongToThePlugin)
{
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    auto* hosted = plugin (live);
    ASSERT_NE (hosted, nullptr);

    EXPECT_TRUE (live.hasEditor());
    // The caller owns the created editor. The plug-in is still bypassed here, which does not keep
    // it from offering its editor and state.
    std::unique_ptr<juce::AudioProcessorEditor> editor (live.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (hosted->getActiveEditor(), editor.get());
    // A second call returns the editor that already exists, so its result must not be put into
    // another owning pointer.
    EXPECT_EQ (live.createEditor(), editor.get()) << "created only when needed";

    hosted->gain = 0.125f;
    juce::MemoryBlock state;
    live.getStateInformation (state);
    EXPECT_EQ (state.getSize(), sizeof (float));
    // Moves the gain away from the saved 0.125, so that finding 0.125 again can only come from the
    // restored state.
    hosted->gain = 1.0f;
    live.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (hosted->gain, 0.125f);

    live.unloadPlugin();
    // The editor object is still alive in the test's pointer; only the plug-in's link to it has
    // gone.
    EXPECT_EQ (hosted->getActiveEditor(), nullptr) << "unloading detaches the editor";
    EXPECT_FALSE (live.hasEditor());
    EXPECT_EQ (live.createEditor(), nullptr);
    editor.reset(); // the plug-in window deletes it later
}

// The program blamed a plug-in for every end that was not a quit. A crash now names a plug-in only when it
// comes inside one of its calls: each call into the hosted plug-in runs marked with its description and the
// call, and the marks end with the calls.
TEST_F (LiveInputProcessorTest, EveryCallIntoThePluginIsMarkedWithThePluginAndTheCall)
{
    // Each call the plug-in heard, with the innermost mark at that moment ("loading A"; "unmarked").
    std::vector<std::pair<juce::String, juce::String>> heard;
    // The lambda holds a reference to the local list but is stored in the shared record, so it
    // must be removed before the list goes out of scope.
    fakePluginLog().onCall = [&heard] (const char* call)
    {
        juce::String mark ("unmarked");
        if (const auto* innermost = CrashReporter::ScopedCall::getInnermost())
        {
            // The mark's subject is XML text, and the plug-in's name is read from its name
            // attribute.
            const auto subject = juce::parseXML (innermost->getSubject()->getText());
            mark = juce::String (innermost->getCall()) + " " +
                   (subject != nullptr ? subject->getStringAttribute ("name") : juce::String ("(not XML)"));
        }
        heard.emplace_back (call, mark);
    };
    // Declared after the list and before the processor, the guard runs between their destructions:
    // the hook still works while the plug-in is torn down and is gone before the list is.
    const auto stopHearing = juce::ScopeGuard{[] { fakePluginLog().onCall = nullptr; }};
    // Which mark each call must run in, the plug-in named after it.
    const std::map<juce::String, juce::String> expectedCall{
        {"created", "loading"},    {"prepared", "loading"},      {"processed", "processing"},
        {"editor made", "editor"}, {"editor deleted", "editor"}, {"state read", "state"},
        {"state set", "state"}};
    // Checks the calls heard since the last check, then clears them, so each stage is judged on
    // its own. For plug-in A, "created" must carry the mark "loading A". A call name absent from
    // the map makes at() throw, which fails the test.
    const auto expectEachMarkedFor = [&] (const juce::String& plugin, const juce::StringArray& calls)
    {
        juce::StringArray seen;
        for (const auto& [call, mark] : heard)
        {
            EXPECT_EQ (mark, expectedCall.at (call) + " " + plugin) << call;
            seen.addIfNotAlreadyThere (call);
        }
        // Without this, a stage in which the plug-in heard nothing would pass, as the loop above
        // would have nothing to compare.
        for (const auto& call : calls)
            EXPECT_TRUE (seen.contains (call)) << call << " was never heard";
        heard.clear();
    };

    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    live.setPluginBypassed (false);
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("A"), formats).isEmpty());
    expectEachMarkedFor ("A", {"created", "prepared"});

    EXPECT_FLOAT_EQ (run (live), 0.5f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (live.createEditor());
    ASSERT_NE (editor, nullptr);
    juce::MemoryBlock state;
    live.getStateInformation (state);
    live.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    live.deletePluginEditor (std::move (editor));
    expectEachMarkedFor ("A", {"processed", "editor made", "state read", "state set", "editor deleted"});
    {
        // The inner scope ends the mark, so that the check after it can see that none is left.
        const auto marked = live.markPluginCall (Model::PluginCall::editor);
        ASSERT_NE (CrashReporter::ScopedCall::getInnermost(), nullptr);
        EXPECT_STREQ (CrashReporter::ScopedCall::getInnermost()->getCall(), Model::PluginCall::editor);
    }
    EXPECT_EQ (CrashReporter::ScopedCall::getInnermost(), nullptr) << "a mark ends with its call";

    // Another plug-in: its creation and preparation are its own, and so is what follows.
    ASSERT_TRUE (live.loadPluginInstance (FakePluginFormat::describe ("B"), formats).isEmpty());
    live.releaseResources();
    // A preparation outside a load, which must be marked "loading" as well. The doubled size is a
    // maximum, so the 256-sample block below is still allowed.
    live.prepareToPlay (kRate, kLiveInputBlock * 2);
    EXPECT_FLOAT_EQ (run (live), 0.5f);
    expectEachMarkedFor ("B", {"created", "prepared", "processed"});
    EXPECT_EQ (CrashReporter::ScopedCall::getInnermost(), nullptr);

    // Without a plug-in nothing is marked: a crash there is the program's own.
    LiveInputProcessor empty;
    empty.prepareToPlay (kRate, kLiveInputBlock);
    // The result has to be kept in a variable: a temporary would be gone before the next line,
    // which would then find no mark in either case.
    const auto marked = empty.markPluginCall (Model::PluginCall::editor);
    EXPECT_EQ (CrashReporter::ScopedCall::getInnermost(), nullptr);
}

TEST_F (LiveInputProcessorTest, LogsEachLoadInOrderWithTheElapsedTimeLast)
{
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kLiveInputBlock);
    const auto a = FakePluginFormat::describe ("A");
    live.loadPluginInstance (a, formats);
    live.loadPluginInstance (a, formats);
    live.loadPluginInstance (FakePluginFormat::describe ("Refused"), formats);

    // A new load and a reuse log three lines each, the refused one only two, as it reports neither
    // a new nor a reused instance. The assertion stops the test before the loop indexes lines that
    // do not exist.
    ASSERT_EQ (logger.lines.size(), 8) << logger.lines.joinIntoString ("\n");
    const juce::String expected[] = {
        "Try loading: " + a.createIdentifierString(),
        "Loading new instance",
        "needed time to load: ",
        "Try loading: " + a.createIdentifierString(),
        "Reuse old instance",
        "needed time to load: ",
        "Try loading: " + FakePluginFormat::describe ("Refused").createIdentifierString(),
        "needed time to load: ",
    };
    for (int i = 0; i < 8; ++i)
    {
        // Only the start is compared, because the timing lines end in a value that differs from
        // run to run.
        EXPECT_TRUE (logger.lines[i].startsWith (expected[i])) << logger.lines[i];
        if (expected[i] == "needed time to load: ")
        {
            const auto seconds = logger.lines[i].fromFirstOccurrenceOf (": ", false, false);
            // Besides digits and a point, "e" and "-" are accepted because a very short time may
            // be written with an exponent, such as 2.5e-05.
            EXPECT_TRUE (seconds.containsOnly ("0123456789.e-")) << seconds;
            EXPECT_GE (seconds.getDoubleValue(), 0.0);
            EXPECT_LT (seconds.getDoubleValue(), 10.0);
        }
    }
}
} // namespace
} // namespace ostrel::Vendrall
