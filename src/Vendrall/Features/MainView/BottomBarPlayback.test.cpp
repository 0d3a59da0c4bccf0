#include "Commands.h"
#include "MainWindowContent.h"
#include "WaveformDrawer.h"

#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>
#include <model/ModelTestSupport.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using Impl = BottomBar::Impl;

constexpr double rate = 44100.0;
constexpr double songHz = 440.0;
constexpr double loopStart = 1.0, loopEnd = 2.0;

juce::AudioBuffer<float> sine (double seconds)
{
    const int frames = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto x = static_cast<float> (ostftest::Tone().hz (songHz).rate (rate).gain (0.5).valueAt (i));
        b.setSample (0, i, x);
        b.setSample (1, i, x);
    }
    return b;
}

/** The sine's frequency in the left channel of the frames [from, to), from its first and last rising zero
    crossings (interpolated between samples). */
double measuredHz (const juce::AudioBuffer<float>& data, int from, int to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
    {
        const float a = data.getSample (0, i - 1), b = data.getSample (0, i);
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/**
    The main view in the real main window with the main view's own commands, the engine-state controller
    and the engine (on the application's device manager, no device opened) over an analysed 4 s sine of
    440 Hz detected at 120 bpm; the loop is its second second. Pointer input goes through the window's
    peer with its own event times.
*/
struct BottomBarPlayback : Vendrall::testing::ViewTest
{
    BottomBarPlayback()
    {
        folder.createDirectory();
        file().sampleRate.set (MusicTheory::Frequency (rate));
        file().length.set (juce::RelativeTime (4.0));
        file().getAnalysis().tempo.set (Model::Tempo (120.0));
        for (int beat = 0; beat < 8; ++beat)
            file().getAnalysis().beats.addBeat (beat * 0.5, (beat % 4) * 2);
        file().setAudioFormatReaderFactory (
            std::make_shared<Vendrall::testing::MemoryReaderFactory> (sine (4.0), rate));
        file().updateGrids();
        application->addController (std::make_unique<EngineStateController> (*application));
        application->getEngine().createImplementation (*application);
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        engineState().loopBounds.set ({juce::RelativeTime (loopStart), juce::RelativeTime (loopEnd)});

        addMainViewCommands (commandSet, *application, throttle);
        auto& manager = application->getCommandManager();
        manager.registerAllCommandsForTarget (&commandSet);
        manager.setFirstCommandTarget (&commandSet);

        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (40, 40, 1400, 800);
        content.initialise (*application, drawer);
        window().setMainContent (&content, false);
        manager.commandStatusChanged();
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    ~BottomBarPlayback() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        auto& manager = application->getCommandManager();
        manager.setFirstCommandTarget (nullptr);
        manager.clearCommands();
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
        application->getEngine().deleteImplementation();
        folder.deleteRecursively();
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    Model::File& file() { return model().file; }
    Model::EngineState& engineState() { return file().getEngineState(); }
    Impl& bar() { return content.getImpl()->bottomBar.getImpl(); }
    EngineProcessor& processor() { return application->getEngine().getImpl()->engineProcessor; }

    /** A press and release at the point of the component; by default its centre. */
    void click (juce::Component& c, std::optional<juce::Point<int>> where = {})
    {
        const auto p = window().getLocalPoint (&c, where.value_or (c.getLocalBounds().getCentre())).toFloat();
        for (auto modifiers :
             {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
              juce::ModifierKeys()})
            window().getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p,
                                                  modifiers, juce::MouseInputSource::defaultPressure,
                                                  juce::MouseInputSource::defaultOrientation,
                                                  eventTimeMs += 10);
        eventTimeMs += 2000; // the next click starts a gesture of its own
        // The button's click, the command it runs and the status broadcast after it come through the loop.
        modeltest::serveQueuedMessages();
        modeltest::serveQueuedMessages();
        uitest::pump (20);
    }

    /** The up (upper half) or down (lower half) arrow of an editor, as the editor takes them. */
    void clickArrow (Impl::Editor& editor, bool up)
    {
        click (editor, juce::Point<int> (editor.getWidth() - 10, editor.getHeight() * (up ? 1 : 3) / 4));
    }

    std::vector<bool> tickedSpeedButtons()
    {
        std::vector<bool> ticked;
        for (int i = 0; i < 4; ++i)
            ticked.push_back (bar().getSpeedButton (i).getToggleState());
        return ticked;
    }

    /** The loop as the export writes it: its length in frames and its sine's frequency in the middle. */
    struct Export
    {
        juce::int64 frames = 0;
        double hz = 0.0;
    };
    Export exportLoop()
    {
        const auto target = folder.getChildFile ("loop.wav");
        CancellationTokenSource tokens;
        EXPECT_EQ (application->getEngine().exportLoop (target, tokens.createToken()), "");
        const auto w = enginetest::readWav (target);
        const int middle = static_cast<int> (w.frames / 2);
        // A quarter of a second holds about a hundred periods.
        const int span = static_cast<int> (rate / 4);
        return {w.frames, w.frames > span ? measuredHz (w.data, middle - span / 2, middle + span / 2) : 0.0};
    }

    juce::File folder = ostrel::modeltest::createTemporaryFolder ("bottom-bar-playback");
    std::int64_t now = 0;
    ScrollThrottle throttle{[this] { return now; }};
    CommandTarget commandSet;
    Views::TopBar topBar;
    WaveformDrawer drawer{*application};
    MainWindowContent content;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

// A semitone is 6 % apart; the stretcher's pitch lands well within 1 % of the asked one on a steady sine.
constexpr double pitchTolerance = 0.01;

TEST_F (BottomBarPlayback, EachSpeedButtonSetsTheTempoTheEngineTheTickAndTheExportedLoopsLength)
{
    ASSERT_TRUE (hasDisplay);
    const double factors[]{0.25, 0.5, 0.75, 1.0};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (factors[i]);
        click (bar().getSpeedButton (i));
        EXPECT_EQ (engineState().tempo.get().getBeatsPerMinute(), 120.0 * factors[i]);
        // The engine's parameters are floats.
        EXPECT_NEAR (processor().getStretchFactor(), 1.0 / factors[i], 1.0e-6);
        std::vector<bool> expected (4, false);
        expected[(size_t)i] = true;
        EXPECT_EQ (tickedSpeedButtons(), expected);

        const auto exported = exportLoop();
        // One pass of the one-second loop at that speed, to a frame (the float factor).
        EXPECT_NEAR (static_cast<double> (exported.frames), (loopEnd - loopStart) / factors[i] * rate, 1.0);
        // The speed leaves the pitch alone.
        EXPECT_NEAR (exported.hz, songHz, songHz * pitchTolerance);
    }

    // Detected 121 bpm: half speed is 60.5 bpm, and every playback tempo that rounds as it does (to 60)
    // still ticks the button; the tempo buttons move the playback tempo a whole bpm at a time.
    file().getAnalysis().tempo.set (Model::Tempo (121.0));
    click (bar().getSpeedButton (1));
    EXPECT_EQ (engineState().tempo.get().getBeatsPerMinute(), 60.5);
    EXPECT_EQ (tickedSpeedButtons(), (std::vector<bool>{false, true, false, false}));
    struct Step
    {
        bool up;
        double tempo;
        bool halfTicked;
    };
    for (const auto& step : {Step{false, 59.5, true}, Step{false, 58.5, false}, Step{true, 59.5, true},
                             Step{true, 60.5, true}, Step{true, 61.5, false}})
    {
        SCOPED_TRACE (step.tempo);
        clickArrow (bar().getTempoEditor(), step.up);
        EXPECT_EQ (engineState().tempo.get().getBeatsPerMinute(), step.tempo);
        EXPECT_NEAR (processor().getStretchFactor(), 121.0 / step.tempo, 1.0e-6);
        EXPECT_EQ (tickedSpeedButtons(), (std::vector<bool>{false, step.halfTicked, false, false}));
    }
}

TEST_F (BottomBarPlayback, TranspositionAndTheOctaveButtonSetTheEnginesPitchAndTheExportedLoops)
{
    ASSERT_TRUE (hasDisplay);
    const auto up = [this] { clickArrow (bar().getKeyEditor(), true); };
    const auto down = [this] { clickArrow (bar().getKeyEditor(), false); };
    const auto octave = [this] { click (bar().getOctaveUpButton()); };
    const auto reset = [this] { click (bar().getKeyResetButton()); };
    struct Case
    {
        std::function<void()> press;
        int semitones;
    };
    const Case cases[]{{up, 1}, {down, 0}, {down, -1}, {octave, 11}, {reset, 12}, {octave, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        c.press();
        const double factor = std::pow (2.0, c.semitones / 12.0);
        EXPECT_EQ (engineState().transpose.get() + (engineState().octaveUp.get() ? 12 : 0), c.semitones);
        EXPECT_NEAR (processor().getPitchFactor(), factor, 1.0e-6);
        EXPECT_NEAR (processor().getStretchFactor(), 1.0, 1.0e-6);

        const auto exported = exportLoop();
        // The pitch leaves the speed alone: one pass of the loop at the song's own speed.
        EXPECT_EQ (exported.frames, static_cast<juce::int64> ((loopEnd - loopStart) * rate));
        EXPECT_NEAR (exported.hz, songHz * factor, songHz * factor * pitchTolerance);
    }
}

} // namespace
