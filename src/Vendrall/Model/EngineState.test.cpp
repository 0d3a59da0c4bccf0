/*
 * Exercises the engine state with its focus, the mixer and the view state, each on a bare
 * ValueTree. The tests set values through the typed properties, then read the raw keys to see what
 * is stored and what is left out. Recorders turn listener calls into strings, so that count and
 * order can be compared in one step. The engine tests share a fixture that listens to both the
 * engine and its focus, while the other two build their own objects.
 */
#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/Mixer.h>
#include <Vendrall/Model/ViewState.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;

// Implements both listener interfaces, so engine and focus events land in one list in the order
// they happened. std::to_string gives "1" for true and six decimals for a double, hence "position
// 1.500000" in the expectations.
struct EngineRecorder : EngineState::Listener, Focus::Listener
{
    std::vector<std::string> events;
    void playingChanged (bool v) override { events.push_back ("playing " + std::to_string (v)); }
    void playPositionChanged (double v) override { events.push_back ("position " + std::to_string (v)); }
    void scrubbingChanged (bool v) override { events.push_back ("scrubbing " + std::to_string (v)); }
    void previewNoteChanged (int v) override { events.push_back ("preview " + std::to_string (v)); }
    void noteStatesChanged (const std::uint8_t* block) override
    {
        // The byte of MIDI note 60 stands in for the whole block.
        events.push_back ("notes " + std::to_string (block[60]));
    }
    void enginePropertyChanged (const ostrel::ModelPropertySpec& s) override
    {
        events.push_back ("engine " + s.property.toString().toStdString());
    }
    void focusChanged (const ostrel::ModelPropertySpec& s) override
    {
        events.push_back ("focus " + s.property.toString().toStdString());
    }
};

struct EngineStateFixture : ::testing::Test
{
    // The order of these members matters: the engine is given the tree and the address of the undo
    // manager, so both must be built before it and destroyed after it.
    juce::UndoManager undo;
    juce::ValueTree tree{"ENGINESTATE"};
    EngineState engine{tree, &undo};
    EngineRecorder recorder;

    EngineStateFixture()
    {
        engine.addListener (&recorder);
        engine.getFocus().addListener (&recorder);
    }
    ~EngineStateFixture() override
    {
        engine.removeListener (&recorder);
        engine.getFocus().removeListener (&recorder);
    }
};

TEST_F (EngineStateFixture, NewTreeGetsTheWrittenDefaults)
{
    EXPECT_EQ (tree["isLooping"], juce::var (true));
    EXPECT_EQ (tree["metronomeResolution"], juce::var ("eighth"));
    // Only isLooping and metronomeResolution are declared with a default that is written to the
    // tree. The focus declares none, so its tree stays empty although azimuthRange reads as -1 to
    // 1.
    EXPECT_EQ (tree.getNumProperties(), 2);
    EXPECT_EQ (tree.getChildWithName ("FOCUS").getNumProperties(), 0);
    EXPECT_EQ (engine.tempo.get(), Tempo (0.0)); // outside its bounds, as an unset tempo reads
    EXPECT_EQ (engine.getFocus().azimuthRange.get(), juce::Range<double> (-1.0, 1.0));
}

TEST_F (EngineStateFixture, TransientsNotifyOnlyOnChange)
{
    engine.setPlaying (true);
    engine.setPlaying (true);
    engine.setPlayPosition (1.5);
    engine.setPlayPosition (1.5);
    engine.setPlayPosition (std::nan (""));
    engine.setPlayPosition (std::nan (""));
    engine.setScrubbing (false);
    engine.setPreviewNote (64);
    // One event for playing, one for 1.5, two for the NaN positions, since NaN is unequal even to
    // itself, and one for the preview note. Scrubbing was already false and adds nothing.
    EXPECT_EQ (recorder.events.size(), 5u);
    EXPECT_EQ (recorder.events[0], "playing 1");
    EXPECT_EQ (recorder.events[1], "position 1.500000");
    EXPECT_EQ (recorder.events[4], "preview 64");
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (engine.getPreviewNote(), 64);
}

TEST_F (EngineStateFixture, ClampsAndForwardsPropertyChangesOnly)
{
    // The bounds are 5 to 300 for tempo and -6 to 6 for transpose, so 400 is stored as 300 and the
    // 9 below as 6.
    engine.tempo.set (Tempo (400.0));
    EXPECT_EQ (tree["tempo"], juce::var (300.0));
    engine.transpose.set (9);
    EXPECT_EQ (tree["transpose"], juce::var (6));
    engine.getFocus().state.set (FocusState::enabled);
    EXPECT_EQ (recorder.events,
               (std::vector<std::string>{"engine tempo", "engine transpose", "focus state"}));

    // An undo of "isLooping" reaches the listeners too.
    undo.beginNewTransaction();
    // The new transaction keeps the earlier tempo, transpose and focus edits out of the undo
    // below, which therefore reports a single property.
    engine.isLooping.set (false);
    recorder.events.clear();
    undo.undo();
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"engine isLooping"}));
    EXPECT_TRUE (engine.isLooping.get());

    engine.transpose.set (-2);
    engine.octaveUp.set (true);
    // -2 + 12 gives 10 semitones, a factor of about 1.78.
    EXPECT_NEAR (engine.getPitchFactor(), std::pow (2.0, 10.0 / 12.0), 1e-12);
}

TEST_F (EngineStateFixture, ResetLeavesBypassAndRestoresDefaults)
{
    // The bypass flag is the one focus property that the reset leaves alone, so it has to differ
    // from its default of true for the check to mean something.
    engine.getFocus().isNotBypassed.set (false);
    engine.getFocus().state.set (FocusState::enabledInverted);
    engine.tempo.set (Tempo (90.0));
    engine.isLooping.set (false);
    engine.setPlaying (true);

    engine.resetTransientValues();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_FALSE (engine.getFocus().isNotBypassed.get());
    EXPECT_EQ (engine.getFocus().state.get(), FocusState::disabled);
    // The default tempo is not written, so its key disappears, whereas isLooping has a written
    // default and comes back as true.
    EXPECT_FALSE (tree.hasProperty ("tempo"));
    EXPECT_EQ (tree["isLooping"], juce::var (true));
}

TEST_F (EngineStateFixture, NoteStatesCrossThreadsWithoutTearing)
{
    std::array<std::uint8_t, EngineState::noteStatesSize> block{};
    block[60] = 7;
    engine.setNoteStates (block.data()); // no message manager here: the notification is posted
    std::array<std::uint8_t, EngineState::noteStatesSize> copy{};
    engine.getNoteStates (copy.data());
    EXPECT_EQ (copy, block);

    // A writer thread fills the block with one value at a time; every copy must be uniform.
    block.fill (0);
    // Clears the 7 left at byte 60, which the first copies would otherwise show as a torn block.
    engine.setNoteStates (block.data());
    std::atomic<bool> done{false};
    std::thread writer (
        [this, &done]
        {
            std::array<std::uint8_t, EngineState::noteStatesSize> b{};
            // Rounds 1 to 200 each fit in one byte, so neighbouring rounds differ and a copy
            // mixing two of them has unequal bytes.
            for (int round = 1; round <= 200; ++round)
            {
                b.fill (static_cast<std::uint8_t> (round));
                engine.setNoteStates (b.data());
            }
            done = true;
        });
    int torn = 0;
    while (!done)
    {
        engine.getNoteStates (copy.data());
        for (auto value : copy)
            if (value != copy[0])
                ++torn;
    }
    // The writer uses the engine and the local flag, so it must have ended before either goes
    // away; destroying a thread that is still joinable would also end the program.
    writer.join();
    EXPECT_EQ (torn, 0);
}

struct MixerRecorder : Mixer::Listener
{
    std::vector<std::string> keys;
    void mixerChanged (const ostrel::ModelPropertySpec& s) override
    {
        keys.push_back (s.property.toString().toStdString());
    }
};

TEST (Mixer, WritesItsDefaultsClampsAndForwards)
{
    juce::ValueTree tree ("MIXER");
    Mixer mixer (tree, nullptr);
    EXPECT_EQ (tree.getNumProperties(), 11);
    for (const auto* key : {"fileGain", "liveInputGain", "metronomeGain", "synthGain", "chordGain"})
        EXPECT_EQ (tree[key], juce::var (1.0)) << key;
    EXPECT_EQ (tree["balance"], juce::var (0.5));
    EXPECT_EQ (tree["chordEnable"], juce::var (false));
    EXPECT_EQ (tree["synthEnable"], juce::var (true));

    MixerRecorder recorder;
    mixer.addListener (&recorder);
    // 1.7 is clamped to 1.0, which is already stored, so no event follows. The balance of -0.2
    // becomes 0.0 instead of 0.5 and does count as a change.
    mixer.fileGain.set (1.7);
    mixer.balance.set (-0.2);
    mixer.fileEnable.set (true); // unchanged
    // Written straight to the tree, past the typed property, to show that listeners hear of such
    // changes too.
    tree.setProperty ("synthEnable", false, nullptr);
    EXPECT_EQ (tree["fileGain"], juce::var (1.0));
    EXPECT_EQ (tree["balance"], juce::var (0.0));
    EXPECT_EQ (recorder.keys, (std::vector<std::string>{"balance", "synthEnable"}));
    mixer.removeListener (&recorder);
}

TEST (ViewState, SavedAndTransientPartsResetAndLoad)
{
    juce::ValueTree tree ("VIEWSTATE");
    ViewState view (tree, nullptr);
    EXPECT_EQ (tree.getNumProperties(), 5);
    // The transient values live in a tree of their own, so they add nothing to the five saved keys
    // counted above.
    EXPECT_EQ (view.getTransientTree().getNumProperties(), 1);
    EXPECT_TRUE (view.getTransientTree().hasProperty ("isInFullscreenMode"));

    struct Counter : ViewState::Listener
    {
        int selected = 0;
        juce::String deleted;
        void selectedLibraryItemChanged() override { ++selected; }
        void libraryItemDeleted (const juce::String& id) override { deleted = id; }
    } counter;
    view.addListener (&counter);

    ostrel::Vendrall::LibraryItem item;
    item.id = "abc";
    view.setSelectedLibraryItem (item);
    view.notifyLibraryItemDeleted ("abc");
    EXPECT_EQ (counter.selected, 1);
    EXPECT_EQ (counter.deleted, "abc");

    view.helpMode.set (HelpMode::overlay);
    EXPECT_EQ (view.getTransientTree()["helpMode"], juce::var ("overlay"));
    // None is the default of helpMode and is not written, so setting it removes the key instead of
    // storing a word for it.
    view.helpMode.set (HelpMode::none);
    EXPECT_TRUE (view.getTransientTree()["helpMode"].isVoid());
    // From here on, values move away from their defaults so that the reset shows which ones it
    // restores. The window content, full-screen mode and plug-in window are expected to survive
    // it.
    view.helpMode.set (HelpMode::onlyAutoTooltips);
    view.mainWindowContent.set (MainWindowContent::libraryView);
    view.isInFullscreenMode.set (true);
    view.isPluginWindowShown.set (true);
    view.zoomBounds.set ({1.0, 2.0});
    view.isFocusExpanded.set (false);
    view.spectrogramRange.set (
        {ostrel::MusicTheory::Frequency (100.0), ostrel::MusicTheory::Frequency (900.0)});

    view.reset();
    EXPECT_EQ (tree.getNumProperties(), 5);
    EXPECT_EQ (tree["isFocusExpanded"], juce::var (true));
    EXPECT_EQ (view.helpMode.get(), HelpMode::none);
    EXPECT_EQ (view.mainWindowContent.get(), MainWindowContent::libraryView);
    EXPECT_TRUE (view.isInFullscreenMode.get());
    EXPECT_TRUE (view.isPluginWindowShown.get());
    EXPECT_TRUE (view.getSelectedLibraryItem().id.isEmpty());
    EXPECT_EQ (counter.selected, 1); // reset tells nobody
    // The preview follows the saved range, whose end of 900 was cleared by the reset.
    EXPECT_EQ (view.spectrogramRangePreview.get().getEnd().getHz(), 0.0);

    juce::ValueTree loaded ("VIEWSTATE");
    loaded.setProperty ("spectrogramRange", juce::Array<juce::var> (50.0, 5000.0), nullptr);
    loaded.setProperty ("zoomStepSize", "fourBar", nullptr);
    // The loaded tree has no zoomBounds, so a value is set first to show that loading removes the
    // key and brings the preview back to 0 to 0.
    view.zoomBounds.set ({3.0, 4.0});
    view.loadFromTree (loaded);
    EXPECT_FALSE (tree.hasProperty ("zoomBounds"));
    EXPECT_EQ (view.zoomBoundsPreview.get(), juce::Range<double> (0.0, 0.0));
    // Loading also refreshes the previews: this one takes its end from the loaded range of 50 to
    // 5000.
    EXPECT_EQ (view.spectrogramRangePreview.get().getEnd().getHz(), 5000.0);
    EXPECT_EQ (view.zoomStepSize.get(), ZoomStepSize::fourBar);
    EXPECT_EQ (tree["isFocusExpanded"], juce::var (true)); // written-default keys come back
    view.removeListener (&counter);
}

} // namespace
