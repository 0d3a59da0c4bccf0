/*
 * Drives the right bar, its step-size dial and its mixer menu inside a real window and checks the
 * outcome in the model, the engine and the painted pixels. Made-up pointer events enter at the
 * window's peer, the components write the model, and the engine and the views follow it; the tests
 * read the far end of that path. The events share one clock in the fixture, which decides whether
 * two clicks count as one double-click. Some effects arrive at once and others through the message
 * loop, so a test pumps messages before it reads the latter. Tests that look at gains or plug-ins
 * must create the engine before they open the menu.
 */
#include <Vendrall/Features/MainView/MainWindowContent.h>
#include "RightBar.h"
#include <Vendrall/Features/MainView/WaveformDrawer.h>

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/PluginTestSupport.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/**
    The main view in the real main window with the view-state controller and the engine on the null ALSA
    device, over a 60-second analysed song. The right bar's commands are offered by a recording target.
    Pointer input goes through the window's peer with its own event times.
*/
struct RightBarTest : Vendrall::testing::ViewTest
{
    RightBarTest()
    {
        // At 120 beats a minute the 60 seconds hold 120 beats.
        file().length.set (juce::RelativeTime (60.0));
        file().getAnalysis().tempo.set (Model::Tempo (120.0));
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        // The dial and the apply button look this controller up each time they are used. Without
        // it a choice on the dial would not reach the model.
        application->addController (std::make_unique<ViewStateController> (*application));

        // The real pointer is parked outside the window, which covers x 40 to 1440 and y 40 to
        // 840, so that its own hovering does not mix with the events the tests send.
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (40, 40, 1400, 800);
        offerCommands (commands);
        content.initialise (*application, drawer);
        // The content is a member of the fixture, so the destructor has to take it out of the
        // window again before the member dies.
        window().setMainContent (&content, false);
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    // Takes things down from the top: overlays, content, commands, window and last the engine. The
    // body runs before any member is destroyed, so the content, the drawer and the command target
    // are still alive while the window lets go of them. The pumping in between lets work that was
    // posted by one step finish before the next step removes what it refers to.
    ~RightBarTest() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        withdrawCommands();
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
        // Runs for tests that never called createEngine as well, so it has to cope with there
        // being no implementation.
        application->getEngine().deleteImplementation();
    }

    /** JUCE's ALSA type on the test home's null default device, then the engine on it. */
    bool createEngine()
    {
        auto& devices = application->getEngine();
        // No inputs and two outputs are asked for. The call answers with an error text, so an
        // empty string means success.
        if (devices.initialise (0, 2, nullptr, false).isNotEmpty())
            return false;
        // The type is switched before the setup is read, because the setup read below has to be
        // the one that belongs to ALSA.
        devices.setCurrentAudioDeviceType ("ALSA", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "default";
        // An empty input name leaves the input side closed, so only the output is opened.
        setup.inputDeviceName = {};
        // An empty error text alone does not prove that a device is open, so the current device is
        // checked too.
        if (devices.setAudioDeviceSetup (setup, true).isNotEmpty() ||
            devices.getCurrentAudioDevice() == nullptr)
            return false;
        devices.createImplementation (*application);
        return true;
    }

    // Valid only from setMainWindow in the constructor until the destructor clears the window;
    // outside that span the cast gives null and is dereferenced all the same.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::Mixer& mixer() { return model().mixer; }
    RightBar& bar() { return content.getImpl()->main.getRightBar(); }
    RightBar::Impl& parts() { return bar().getImpl(); }

    // Sends one event to the peer, in window coordinates. The button flag in the modifiers decides
    // what it means: the first event with the left button is a press, further ones are drags, and
    // the first one without it is the release. An event without a button before or after is plain
    // hovering.
    void mouse (juce::Point<int> positionInWindow, juce::ModifierKeys modifiers)
    {
        // Each event is 10 ms later than the one before, so the times strictly rise however fast
        // the test runs.
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow.toFloat(),
                                 modifiers, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }

    /** A press and release at the point; the next click is a gesture of its own unless told otherwise. */
    void click (juce::Point<int> p, juce::ModifierKeys extra = {}, bool partOfDoubleClick = false)
    {
        // The framework takes the keys held from its record of the keyboard, not from the mouse event.
        juce::ModifierKeys::currentModifiers = extra;
        // The plain move comes first, so the component under the point is entered before it is
        // pressed, as with a real pointer.
        mouse (p, extra);
        mouse (p, extra.withFlags (juce::ModifierKeys::leftButtonModifier));
        mouse (p, extra);
        juce::ModifierKeys::currentModifiers = {};
        // Two seconds lie well beyond the double-click time, so the next press starts a new
        // gesture.
        if (!partOfDoubleClick)
            eventTimeMs += 2000;
        // Handlers that run in the first round may post messages of their own; the second round
        // gives those a turn too.
        modeltest::serveQueuedMessages();
        modeltest::serveQueuedMessages();
    }

    // The first click leaves out the two-second gap. Its press comes at 20 ms and the second one
    // at 50 ms, so the presses are 30 ms apart and count as one double-click.
    void doubleClick (juce::Point<int> p)
    {
        click (p, {}, true);
        click (p);
    }

    // Presses at the start, moves in eight equal steps and releases at the end. The whole numbers
    // are cut off at each step, but step 8 gives the full distance, so the last drag event lies
    // exactly on the target. Over 400 pixels a step is 50 pixels.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        mouse (from, {});
        mouse (from, down);
        for (int step = 1; step <= 8; ++step)
            mouse (from + (to - from) * step / 8, down);
        // The release happens where the drag ended, so it adds no movement of its own.
        mouse (to, {});
        eventTimeMs += 2000;
        modeltest::serveQueuedMessages();
    }

    // The result is in window coordinates, which is what mouse, click and drag expect, however
    // deeply the component is nested.
    juce::Point<int> centreOf (juce::Component& c)
    {
        return window().getLocalPoint (&c, c.getLocalBounds().getCentre());
    }

    // The menu must be closed when this is called: an open one lies over the toggle, and the click
    // would close it. The token stops being empty once the menu is up. The result is null if no
    // menu of the right type appeared, so callers check it before use.
    MixerMenu* openMenu()
    {
        click (centreOf (parts().mixerToggle));
        uitest::pumpUntil ([this] { return !parts().mixerToggle.getMenuToken().isEmpty(); });
        auto* container = parts().mixerToggle.getMenuToken().getContainer();
        return container != nullptr ? dynamic_cast<MixerMenu*> (container->getOverlay()) : nullptr;
    }

    // The tests fill disabled and ticked to set what the target reports at the next status query,
    // and read from performed which commands the buttons sent.
    Vendrall::testing::RecordingCommandTarget commands{
        {RightBar::toggleShowHidePluginWindowCommand, RightBar::showWaveformCommand,
         RightBar::showPianoRollCommand, RightBar::applyStepSizeCommand}};
    Views::TopBar topBar;
    WaveformDrawer drawer{*application};
    // Declared after the drawer it is initialised with, so it is destroyed before it.
    MainWindowContent content;
    // Starts at the real time and from then on only moves forward by the steps of mouse, click and
    // drag. It runs ahead of the real clock, so it must not be set back between gestures.
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

// Fixed gaps are checked to the pixel; where the spacing is free only the order from top to bottom
// is checked.
TEST_F (RightBarTest, SitsInTheMainViewsRightColumnWithItsPartsInOrderAndKeepsItThroughAClosedSong)
{
    ASSERT_TRUE (hasDisplay);
    auto& main = content.getImpl()->main;
    // The bar takes the last rightBarWidth pixels of the main view at its full height.
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (main.getWidth() - Main::rightBarWidth, 0,
                                                        Main::rightBarWidth, main.getHeight()));
    auto& p = parts();
    EXPECT_EQ (p.shadow.getBounds(), juce::Rectangle<int> (0, 0, RightBar::shadowWidth, bar().getHeight()));
    // Top to bottom: fader, mixer toggle, plug-in window button, the loop-view switch, dial, apply button.
    EXPECT_EQ (p.balanceFader.getY(), 10);
    EXPECT_EQ (p.balanceFader.getHeight(), 125);
    // The toggle starts at 142: the fader's top at 10, its height of 125 and a gap of 7.
    EXPECT_EQ (p.mixerToggle.getY(), 10 + 125 + 7);
    EXPECT_EQ (p.pluginWindowButton.getY(), p.mixerToggle.getBottom() + 5);
    EXPECT_LT (p.pluginWindowButton.getBottom(), p.waveformButton.getY());
    // The two halves of the switch touch, with no gap between them.
    EXPECT_EQ (p.pianoRollButton.getY(), p.waveformButton.getBottom());
    EXPECT_LT (p.editButton.getBottom(), p.stepSizeSpinner.getY());
    EXPECT_EQ (p.stepSizeSpinner.getHeight(), 132);
    EXPECT_LT (p.stepSizeSpinner.getBottom(), p.applyButton.getY());
    EXPECT_LT (p.applyButton.getBottom(), bar().getHeight());
    // The help area marks the fader's column: the mixer toggle's width at the fader's height.
    EXPECT_EQ (p.balanceHelpArea.getBounds(),
               juce::Rectangle<int> (p.mixerToggle.getX(), p.balanceFader.getY(), p.mixerToggle.getWidth(),
                                     p.balanceFader.getHeight()));

    // The state of a song being reset must neither remove nor hide the bar; the pumping gives a
    // delayed reaction time to show.
    file().setState (Model::File::resetting);
    uitest::pump (20);
    EXPECT_EQ (bar().getParentComponent(), &main);
    EXPECT_TRUE (bar().isShowing());
}

// Runs the same check on the bar's balance fader and on the six faders of the menu. The two
// balance faders write the same property.
TEST_F (RightBarTest,
        FadersDraggedToEitherEndWriteTheEndValuesAndADoubleClickOrAltClickRestoresTheDefaultUndoably)
{
    ASSERT_TRUE (hasDisplay);
    auto& undo = application->getUndoManager();
    // Drags to both ends, then restores the default in two ways and undoes each of them. The
    // property is left at its default, so the fader checked next does not inherit a moved value.
    auto check = [&] (Fader& fader, ModelProperty<double>& property, double defaultValue)
    {
        // A vertical fader has its low end at the bottom, and y grows downwards, so low is plus
        // 400 there and minus 400 on a horizontal fader.
        const bool vertical = fader.isVertical();
        const auto middle = centreOf (fader);
        // Far beyond either end: the value stops there exactly.
        const auto lowEnd = vertical ? middle.withY (middle.y + 400) : middle.withX (middle.x - 400);
        const auto highEnd = vertical ? middle.withY (middle.y - 400) : middle.withX (middle.x + 400);
        drag (middle, lowEnd);
        EXPECT_EQ (property.get(), 0.0);
        drag (middle, highEnd);
        EXPECT_EQ (property.get(), 1.0);
        // Leaves the value at 0.0, which differs from both defaults in use, 0.5 and 1.0, so that a
        // restored default and its undoing can both be seen.
        drag (middle, lowEnd);
        ASSERT_EQ (property.get(), 0.0);

        // Without a new transaction the undo below would take back the drags as well.
        undo.beginNewTransaction();
        // A double-click holds two presses, and the single undo below has to take back the whole
        // gesture, not only its last write.
        doubleClick (middle);
        EXPECT_EQ (property.get(), defaultValue);
        EXPECT_EQ (fader.getValue(), defaultValue);
        undo.undo();
        // The fader hears of the undo through the message loop, as after any outside change.
        uitest::pump (10);
        EXPECT_EQ (property.get(), 0.0);
        EXPECT_EQ (fader.getValue(), 0.0);

        // The Alt-click gets a transaction of its own for the same reason.
        undo.beginNewTransaction();
        click (middle, juce::ModifierKeys (juce::ModifierKeys::altModifier));
        EXPECT_EQ (property.get(), defaultValue);
        undo.undo();
        uitest::pump (10);
        EXPECT_EQ (property.get(), 0.0);
        // Needed because the last undo left the value at 0.0.
        property.set (defaultValue);
        uitest::pump (10);
    };

    {
        SCOPED_TRACE ("right bar's balance");
        check (parts().balanceFader, mixer().balance, 0.5);
    }

    // The menu covers the bar's fader.
    auto* menu = openMenu();
    // The menu stays open for all the cases below, which point straight at its faders.
    ASSERT_NE (menu, nullptr);
    struct Case
    {
        const char* name;
        Fader* fader;
        ModelProperty<double>* property;
        double defaultValue;
    };
    // The balance rests in the middle at 0.5, while the levels rest at full, 1.0.
    const Case cases[] = {
        {"menu's balance", &menu->getBalanceFader(), &mixer().balance, 0.5},
        {"song", &menu->getFader (MixerMenu::songRow), &mixer().fileGain, 1.0},
        {"input", &menu->getFader (MixerMenu::inputRow), &mixer().liveInputGain, 1.0},
        {"notes", &menu->getFader (MixerMenu::noteSynthRow), &mixer().synthGain, 1.0},
        {"chords", &menu->getFader (MixerMenu::chordsRow), &mixer().chordGain, 1.0},
        {"click", &menu->getFader (MixerMenu::clickRow), &mixer().metronomeGain, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        check (*c.fader, *c.property, c.defaultValue);
    }
}

// Follows values from the controls through the model into the engine's parameters. The steps build
// on each other: the click's level stays at 0 from the first drag to the end.
TEST_F (RightBarTest, TheEnginesGainsFollowTheBalanceAndTheLevelsAndTheTogglesMuteTheirSources)
{
    ASSERT_TRUE (hasDisplay);
    // The engine has to exist before the gains can be read, and before the menu is opened and the
    // faders are moved.
    ASSERT_TRUE (createEngine());
    auto* engine = application->getEngine().getImpl();
    ASSERT_NE (engine, nullptr);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    auto& processor = engine->engineProcessor;

    // Levels through their faders first: the click at its left end, the notes at their right end.
    const auto clickFader = centreOf (menu->getFader (MixerMenu::clickRow));
    // 400 pixels to the left is far past the fader's end, so the level stops at exactly 0.
    drag (clickFader, clickFader.withX (clickFader.x - 400));
    ASSERT_EQ (mixer().metronomeGain.get(), 0.0);
    EXPECT_EQ (processor.getMetronomeGain().get(), 0.0f);
    // The balance is still at its default of 0.5 here, where the notes pass at their full level.
    EXPECT_EQ (processor.getSynthGain().get(), 1.0f);

    // The balance at its top end silences everything but the song; at its bottom end the song only.
    const auto balance = centreOf (parts().balanceFader);
    // The menu is open, so a drag at this place lands on its balance fader, which lies over the
    // bar's own. Both write the same property.
    drag (balance, balance.withY (balance.y - 400));
    ASSERT_EQ (mixer().balance.get(), 1.0);
    EXPECT_EQ (processor.getSynthGain().get(), 0.0f);
    EXPECT_EQ (processor.getChordGain().get(), 0.0f);
    EXPECT_EQ (engine->liveInputProcessor.getGainParameter().get(), 0.0f);
    // Without a focus the song has no level compensation: its gain is its level.
    EXPECT_EQ (processor.getSongGain().get(), 1.0f);
    // Three quarters: the song at its level, the others at half theirs.
    mixer().balance.set (0.75);
    // No messages are pumped between the write and this read, so the gains must follow the model
    // at once.
    EXPECT_EQ (processor.getSongGain().get(), 1.0f);
    // The notes go from 1.0 at balance 0.5 to 0.0 at balance 1.0, so at 0.75 they are half way: (1
    // - 0.75) / 0.5 = 0.5.
    EXPECT_EQ (processor.getSynthGain().get(), 0.5f);
    // The click's own level is 0 since the first drag, and half of 0 is still 0.
    EXPECT_EQ (processor.getMetronomeGain().get(), 0.0f);
    drag (balance, balance.withY (balance.y + 400));
    ASSERT_EQ (mixer().balance.get(), 0.0);
    EXPECT_EQ (processor.getSongGain().get(), 0.0f);
    // Below the middle the balance lowers the song only, so the notes, the chords and the input
    // are back at their full levels.
    EXPECT_EQ (processor.getSynthGain().get(), 1.0f);
    EXPECT_EQ (processor.getChordGain().get(), 1.0f);
    EXPECT_EQ (engine->liveInputProcessor.getGainParameter().get(), 1.0f);

    // Each toggle flips its switch, and the engine mutes the source.
    struct Toggle
    {
        const char* name;
        juce::Button* button;
        ModelProperty<bool>* property;
        // Reads the engine's side, which has the opposite sense: a source that is enabled in the
        // model is not muted.
        std::function<bool()> muted;
    };
    const Toggle toggles[] = {
        {"song", &menu->getToggle (MixerMenu::songRow), &mixer().fileEnable,
         [&] { return processor.getSongMute().get(); }},
        {"input", &menu->getToggle (MixerMenu::inputRow), &mixer().liveInputEnable,
         [&] { return engine->liveInputProcessor.getMuteParameter().get(); }},
        {"notes", &menu->getToggle (MixerMenu::noteSynthRow), &mixer().synthEnable,
         [&] { return processor.getSynthMute().get(); }},
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.name);
        // The expectations below take for granted that the switch starts on.
        ASSERT_TRUE (t.property->get());
        EXPECT_FALSE (t.muted());
        click (centreOf (*t.button));
        EXPECT_FALSE (t.property->get());
        EXPECT_FALSE (t.button->getToggleState());
        EXPECT_TRUE (t.muted());
        // The second click is a gesture of its own, more than two seconds after the first, so it
        // flips the switch back instead of making a double-click.
        click (centreOf (*t.button));
        EXPECT_TRUE (t.property->get());
        EXPECT_FALSE (t.muted());
    }

    // The chords start off; the click writes the song's metronome flag and no mixer property.
    auto& chords = menu->getToggle (MixerMenu::chordsRow);
    EXPECT_FALSE (chords.getToggleState());
    // One click is enough here, since it turns on a switch that starts off.
    click (centreOf (chords));
    EXPECT_TRUE (mixer().chordEnable.get());

    // This flag is kept with the song's engine state and not in the mixer's tree, unlike the
    // switches above.
    auto& metronome = file().getEngineState().isMetronomeEnabled;
    const bool before = metronome.get();
    // A deep copy is needed: a plain ValueTree copy refers to the same data and would change along
    // with it, so the comparison below could not fail.
    const auto mixerBefore = mixer().getTree().createCopy();
    click (centreOf (menu->getToggle (MixerMenu::clickRow)));
    // The starting value is not fixed, so only the change is checked.
    EXPECT_NE (metronome.get(), before);
    EXPECT_EQ (menu->getToggle (MixerMenu::clickRow).getToggleState(), metronome.get());
    EXPECT_TRUE (mixer().getTree().isEquivalentTo (mixerBefore));
    // Written past the button, to see that the toggle also follows a change made elsewhere, and at
    // once.
    metronome.set (before);
    EXPECT_EQ (menu->getToggle (MixerMenu::clickRow).getToggleState(), before);
}

// Changes the two conditions one at a time while the menu stays open, then checks that a newly
// opened menu starts in the right state.
TEST_F (RightBarTest, TheEffectToggleIsEnabledOnlyWithTheInputOnAndAPluginLoadedAndFollowsBothWhileOpen)
{
    ASSERT_TRUE (hasDisplay);
    ASSERT_TRUE (createEngine());
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    auto& fx = menu->getPluginToggle();
    EXPECT_EQ (fx.getButtonText(), "Fx");
    ASSERT_TRUE (mixer().liveInputEnable.get());
    // The input is on but no plug-in is loaded, and one condition alone is not enough.
    EXPECT_FALSE (fx.isEnabled());
    // Both toggles are on and share their fill; the disabled one shows it dimmed.
    auto fillOf = [&] (juce::Component& toggle)
    {
        // The whole menu is painted, not the toggle alone, so that a dimmed toggle is blended with
        // what lies behind it.
        const auto image = menu->createComponentSnapshot (menu->getLocalBounds(), true, 1.0f);
        // Four pixels in from the left edge at half height is a spot on the toggle's fill rather
        // than on its centred text.
        const auto centre = menu->getLocalPoint (&toggle, juce::Point<int> (4, toggle.getHeight() / 2));
        return image.getPixelAt (centre.x, centre.y);
    };
    auto& input = menu->getToggle (MixerMenu::inputRow);
    // If both pixels were equal, the disabled toggle would look the same as an enabled one.
    EXPECT_NE (fillOf (fx), fillOf (input));

    juce::AudioPluginFormatManager formats;
    // The manager takes ownership of the format, so it is not deleted here.
    formats.addFormat (new Vendrall::testing::FakePluginFormat());
    // Loading answers with an error text, and an empty one means that the plug-in is in place.
    ASSERT_EQ (application->getEngine().loadPlugin (Vendrall::testing::FakePluginFormat::describe ("Alpha"),
                                                    formats),
               juce::String());
    EXPECT_TRUE (fx.isEnabled());
    EXPECT_EQ (fillOf (fx), fillOf (input));

    click (centreOf (input));
    ASSERT_FALSE (mixer().liveInputEnable.get());
    // The plug-in is still loaded; switching the input off is enough to disable the toggle.
    EXPECT_FALSE (fx.isEnabled());
    mixer().liveInputEnable.set (true);
    EXPECT_TRUE (fx.isEnabled());

    // A click on the enabled toggle bypasses the plug-in.
    click (centreOf (fx));
    EXPECT_FALSE (mixer().pluginEnable.get());

    // The input is still on at this point, so the unloading alone has to disable the toggle.
    application->getEngine().unloadPlugin();
    EXPECT_FALSE (fx.isEnabled());

    // A menu opened with the plug-in loaded starts enabled.
    window().closeAllOverlays();
    // The closed menu needs time to go away, or the click in openMenu would hit its icon rather
    // than the toggle.
    uitest::pump (20);
    ASSERT_EQ (
        application->getEngine().loadPlugin (Vendrall::testing::FakePluginFormat::describe ("Beta"), formats),
        juce::String());
    // The menu is fetched anew, because fx and input still refer to the closed one and must not be
    // used from here on.
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->getPluginToggle().isEnabled());
}

// Runs four ways of closing through the same steps: open, check the place, close, check the flag.
// Each round needs the menu fully closed by the one before.
TEST_F (RightBarTest, TheMenuOpensBesideTheToggleAndEveryWayOfClosingItResetsTheFlag)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        // Gets the open menu, which may be gone when the call returns.
        std::function<void (MixerMenu&)> close;
    };
    const Case cases[] = {
        {"outside click", [this] (MixerMenu&) { click (centreOf (content.getImpl()->main.getOverview())); }},
        {"Escape",
         [this] (MixerMenu&)
         {
             // The key goes straight to the component with the focus and not through the peer, so
             // this only works if opening the menu has moved the focus.
             auto* focused = juce::Component::getCurrentlyFocusedComponent();
             ASSERT_NE (focused, nullptr);
             focused->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
         }},
        {"mixer icon", [this] (MixerMenu& menu) { click (centreOf (menu.getMixerIcon())); }},
        {"close all", [this] (MixerMenu&) { window().closeAllOverlays(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        // The click must have set the flag by the time the menu is up.
        EXPECT_TRUE (viewState().isMixerMenuShowing.get());
        // Its right edge on the bar's, its top on the bar's top, 330 by 204.
        const auto barOnScreen = bar().getScreenBounds();
        // Compared in screen coordinates, since the menu and the bar have different parents.
        EXPECT_EQ (menu->getScreenBounds(),
                   juce::Rectangle<int> (barOnScreen.getRight() - 330, barOnScreen.getY(), 330, 204));
        // The balance column lies over the bar's own balance fader.
        EXPECT_TRUE (
            menu->getBalanceFader().getScreenBounds().intersects (parts().balanceFader.getScreenBounds()));

        // The menu may be destroyed from here on, so menu is not touched again in this round.
        c.close (*menu);
        // The token is emptied through the message loop, so it is waited for; once it is empty the
        // flag must already be back to false.
        EXPECT_TRUE (uitest::pumpUntil ([this] { return parts().mixerToggle.getMenuToken().isEmpty(); }));
        EXPECT_FALSE (viewState().isMixerMenuShowing.get());
    }

    // Setting the flag from elsewhere opens it too. The open menu's mixer icon lies over the toggle, so a
    // second click there closes it instead of opening another.
    viewState().isMixerMenuShowing.set (true);
    // This has to be an ASSERT, because the next line dereferences the container without a check.
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !parts().mixerToggle.getMenuToken().isEmpty(); }));
    auto* menu = dynamic_cast<MixerMenu*> (parts().mixerToggle.getMenuToken().getContainer()->getOverlay());
    ASSERT_NE (menu, nullptr);
    auto* hit = window().getComponentAt (centreOf (parts().mixerToggle));
    // The lookup may return the icon itself or a part inside it, and either counts as a hit.
    EXPECT_TRUE (hit == &menu->getMixerIcon() || menu->getMixerIcon().isParentOf (hit));
    click (centreOf (parts().mixerToggle));
    EXPECT_TRUE (uitest::pumpUntil ([this] { return parts().mixerToggle.getMenuToken().isEmpty(); }));
    EXPECT_FALSE (viewState().isMixerMenuShowing.get());
}

// Checks both directions: the dial follows the model, but only to values it lists, and a click on
// the dial writes the model.
TEST_F (RightBarTest, TheDialFollowsListedStepSizesOnlyAndWritesTheUsersChoice)
{
    ASSERT_TRUE (hasDisplay);
    auto& dial = parts().stepSizeSpinner;
    auto& stepSize = viewState().zoomStepSize;
    stepSize.set (Model::ZoomStepSize::bar);
    // The index counts from 0 in the dial's order of section, four bars, bar and beat, so the bar
    // is 2.
    EXPECT_EQ (dial.getSelectedIndex(), 2);

    // The listed values run from 1 to 4, so 0 and 5 lie just outside at either end.
    for (int unlisted : {0, 5})
    {
        stepSize.set (static_cast<Model::ZoomStepSize> (unlisted));
        EXPECT_EQ (dial.getSelectedIndex(), 2) << unlisted;
    }
    // The loop leaves the model at 5, so it has to be set back to match the dial before changes
    // are counted.
    stepSize.set (Model::ZoomStepSize::bar);

    // Choosing the current item sends no change.
    struct Counter : ModelPropertyListener
    {
        // Counts each notification, so a needless write by the dial that the model reports would
        // show up as an extra one.
        void propertyChanged (const ModelPropertySpec&) override { ++changes; }
        int changes = 0;
    } counter;
    // Listening starts after the set above, so that change is not counted.
    counter.listenTo (stepSize);
    dial.setSelectedIndex (2);
    EXPECT_EQ (counter.changes, 0);

    // A click on the lower row turns to the next item, the upper row to the one before.
    const auto area = dial.getScreenBounds() - window().getScreenPosition();
    // The dial is 132 high with three rows of 44, so 5/6 of the height is 110, the middle of the
    // lowest row.
    click ({area.getCentreX(), area.getY() + area.getHeight() * 5 / 6});
    EXPECT_EQ (stepSize.get(), Model::ZoomStepSize::beat);
    EXPECT_EQ (counter.changes, 1);
    // A sixth of the height is 22, the middle of the top row. The two clicks go from beat to bar
    // and from bar to four bars.
    click ({area.getCentreX(), area.getY() + area.getHeight() / 6});
    click ({area.getCentreX(), area.getY() + area.getHeight() / 6});
    EXPECT_EQ (stepSize.get(), Model::ZoomStepSize::fourBar);
    // The counter is a local object, so it stops listening before it goes out of scope.
    counter.unlistenAll();
}

TEST_F (RightBarTest, TheDialsBackgroundHasEachThemesGradientStops)
{
    ASSERT_TRUE (hasDisplay);
    auto& dial = parts().stepSizeSpinner;
    const int w = dial.getWidth(), h = dial.getHeight();
    // The row positions below are worked out from this height.
    ASSERT_EQ (h, 132);
    for (auto theme : {Model::ColourTheme::light, Model::ColourTheme::dark})
    {
        SCOPED_TRACE (static_cast<int> (theme));
        // The dial reads the theme from the model each time it paints, so no look-and-feel change
        // has to be sent.
        model().settings.colourTheme.set (theme);
        const auto stops = StepSizeSpinner::gradientColours (theme == Model::ColourTheme::dark);
        // The image starts out clear, so the alpha read back is the gradient's own and is not
        // mixed with a background.
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The inner block ends the Graphics object before the pixels are read, so that the
            // drawing is complete by then.
            juce::Graphics g (image);
            dial.paint (g);
        }
        // Each stop's row shows the stop's colour; the light and dark tables differ.
        // The first whole row of each band (a row cut by a band's edge is blended), and the last row.
        const int rows[] = {0, (int)std::ceil (StepSizeSpinner::upperStop * h),
                            (int)std::ceil (StepSizeSpinner::lowerStop * h), h - 1};
        for (int i = 0; i < 4; ++i)
        {
            const auto seen = image.getPixelAt (w / 2, rows[i]);
            const auto expected = stops[(size_t)i];
            // Small differences are allowed, because a pixel's centre lies beside the exact stop
            // and the colours are rounded when stored with their alpha.
            EXPECT_NEAR (seen.getAlpha(), expected.getAlpha(), 3) << i;
            EXPECT_NEAR (seen.getRed(), expected.getRed(), 4) << i;
            EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 4) << i;
            EXPECT_NEAR (seen.getBlue(), expected.getBlue(), 4) << i;
        }
    }
    // The loop compares the painting with the same table it was painted from. These fixed colours
    // are what would reveal a changed or swapped table.
    EXPECT_EQ (StepSizeSpinner::gradientColours (true)[1], juce::Colour (0xff474a52));
    EXPECT_EQ (StepSizeSpinner::gradientColours (false)[1], juce::Colour (0xffffffff));
}

TEST_F (RightBarTest, TheApplyButtonNamesTheStepSizeAndShowsNoTextWhileDisabled)
{
    ASSERT_TRUE (hasDisplay);
    auto& apply = parts().applyButton;
    // Listed in no order, so that a text cannot be right just by counting up. The unlisted 0 and 5
    // come last and must clear the text left by 4.
    const std::pair<int, const char*> cases[] = {{3, "Bar"},  {1, "Sect"}, {2, "4Bars"},
                                                 {4, "Beat"}, {0, ""},     {5, ""}};
    for (const auto& [value, text] : cases)
    {
        viewState().zoomStepSize.set (static_cast<Model::ZoomStepSize> (value));
        EXPECT_EQ (apply.getButtonText(), juce::String (text)) << value;
    }

    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    commands.disabled.clear();
    // The command manager passes on a status change later through the message loop, hence the
    // pumping before the button is read.
    application->getCommandManager().commandStatusChanged();
    uitest::pump (30);
    ASSERT_TRUE (apply.isEnabled());
    const auto enabled = apply.createComponentSnapshot (apply.getLocalBounds());
    commands.disabled.insert (RightBar::applyStepSizeCommand);
    application->getCommandManager().commandStatusChanged();
    uitest::pump (30);
    ASSERT_FALSE (apply.isEnabled());
    // Both pictures are taken with the same step size, so only the enabled state differs between
    // them.
    const auto disabled = apply.createComponentSnapshot (apply.getLocalBounds());

    // The text's colour shows in the middle row only while enabled.
    const auto textColour = apply.findColour (Appearance::Palette::activeColourId, false);
    // Counts the pixels close to the text's colour in the seven rows around the middle, from three
    // above to three below.
    auto countText = [&] (const juce::Image& image)
    {
        int count = 0;
        const int y = image.getHeight() / 2;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int dy = -3; dy <= 3; ++dy)
            {
                const auto c = image.getPixelAt (x, y + dy);
                // A pixel counts if its alpha is above 60 and each colour channel is less than 40
                // away. This keeps the text, which is painted at alpha 178, and drops its faintest
                // edges.
                count += c.getAlpha() > 60 && std::abs (c.getRed() - textColour.getRed()) < 40 &&
                                 std::abs (c.getGreen() - textColour.getGreen()) < 40 &&
                                 std::abs (c.getBlue() - textColour.getBlue()) < 40
                             ? 1
                             : 0;
            }
        return count;
    };
    // The icon may hold some pixels of a similar colour in both states, so the enabled picture
    // must have clearly more, not just one more.
    EXPECT_GT (countText (enabled), countText (disabled) + 10);
    Vendrall::testing::keepScreenshot (enabled, "right-bar-apply-enabled.png");
    Vendrall::testing::keepScreenshot (disabled, "right-bar-apply-disabled.png");
}

// Mostly calls the controller's tick by hand, so the test decides what happens before a tick and
// what after it.
TEST_F (RightBarTest, LeavingTheApplyButtonEndsThePreviewOneTickLaterUnlessThePointerComesBack)
{
    ASSERT_TRUE (hasDisplay);
    auto* controller = application->getController<ViewStateController>();
    ASSERT_NE (controller, nullptr);
    auto& showing = viewState().isZoomBoundsPreviewShowing;
    auto& apply = parts().applyButton;
    const auto over = centreOf (apply);
    const auto away = centreOf (parts().stepSizeSpinner);
    // Ticks until the preview is off, whatever state the setup left it in, so that the first
    // entering can be seen to switch it on.
    uitest::pumpUntil (
        [&]
        {
            controller->tickZoomBoundsPreview();
            return !showing.get();
        });
    ASSERT_FALSE (showing.get());

    // An event without a button is plain hovering, which is all the preview needs.
    mouse (over, {});
    EXPECT_TRUE (showing.get());
    // Serves no messages, so no timer tick can slip in before the check that follows.
    mouse (away, {});
    EXPECT_TRUE (showing.get()); // still, until the tick
    controller->tickZoomBoundsPreview();
    EXPECT_FALSE (showing.get());

    mouse (over, {});
    mouse (away, {});
    mouse (over, {}); // back before the tick
    controller->tickZoomBoundsPreview();
    // The controller's own timer may tick here as well, and that must not end the preview either.
    uitest::pump (30);
    EXPECT_TRUE (showing.get());
    mouse (away, {});
    // No tick by hand this time: the controller's own timer has to end the preview while the loop
    // runs.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !showing.get(); }));
}

// Checks the three command buttons in turn, then the edit button, whose visibility and state come
// from the model and not from a command.
TEST_F (RightBarTest, TheButtonsFollowTheirCommandsAndTheEditButtonShowsOnlyWithThePianoRoll)
{
    ASSERT_TRUE (hasDisplay);
    auto& p = parts();
    struct Case
    {
        const char* name;
        juce::Button* button;
        int command;
    };
    const Case cases[] = {
        {"plug-in window", &p.pluginWindowButton, RightBar::toggleShowHidePluginWindowCommand},
        {"waveform", &p.waveformButton, RightBar::showWaveformCommand},
        {"piano roll", &p.pianoRollButton, RightBar::showPianoRollCommand},
    };
    auto& manager = application->getCommandManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only this button's command is disabled, so the button has to follow its own command and
        // not one of the others.
        commands.disabled = {c.command};
        commands.ticked.clear();
        manager.commandStatusChanged();
        uitest::pump (30);
        EXPECT_FALSE (c.button->isEnabled());
        // Enabled and ticked are set in one step, since the click below needs an enabled button.
        commands.disabled.clear();
        commands.ticked = {c.command};
        manager.commandStatusChanged();
        uitest::pump (30);
        EXPECT_TRUE (c.button->isEnabled());
        EXPECT_TRUE (c.button->getToggleState());
        // Cleared just before the click, so the list holds only what this click performs.
        commands.performed.clear();
        click (centreOf (*c.button));
        // The command may be carried out through the message loop, so its arrival is waited for.
        uitest::pumpUntil ([&] { return !commands.performed.empty(); });
        // Comparing the whole list also shows that one click performs the command once and
        // performs nothing else.
        EXPECT_EQ (commands.performed, std::vector<juce::CommandID>{c.command});
    }

    // The piano roll comes twice, so the button is seen to come back after it was hidden.
    const std::pair<Model::LoopViewContent, bool> contents[] = {{Model::LoopViewContent::pianoRoll, true},
                                                                {Model::LoopViewContent::waveform, false},
                                                                {Model::LoopViewContent::pianoRoll, true},
                                                                {Model::LoopViewContent::none, false}};
    for (const auto& [loopViewContent, shown] : contents)
    {
        viewState().loopViewContent.set (loopViewContent);
        EXPECT_EQ (p.editButton.isVisible(), shown) << static_cast<int> (loopViewContent);
    }
    // The loop ends with no loop view and a hidden button, which could not be clicked.
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    auto& noteEdit = file().getEditState().isInNoteEditMode;
    const bool before = noteEdit.get();
    click (centreOf (p.editButton));
    // The mode's starting value is not fixed, so only the flip is checked.
    EXPECT_NE (noteEdit.get(), before);
    EXPECT_EQ (p.editButton.getToggleState(), noteEdit.get());
}

// The help area has the fader's height and lies over its column, so it must let pointer input
// through.
TEST_F (RightBarTest, AClickOnTheBalanceHelpAreaReachesTheFader)
{
    ASSERT_TRUE (hasDisplay);
    auto& p = parts();
    // The starting value matters: the click has to raise the balance from here.
    ASSERT_EQ (mixer().balance.get(), 0.5);
    // Six pixels below the top of an area 125 high is about 95 per cent of the way up.
    const auto nearTop =
        window().getLocalPoint (&p.balanceHelpArea, juce::Point<int> (p.balanceHelpArea.getWidth() / 2, 6));
    EXPECT_EQ (window().getComponentAt (nearTop), &p.balanceFader);
    click (nearTop);
    // The limit of 0.8 leaves room for the margins the fader keeps at its ends.
    EXPECT_GT (mixer().balance.get(), 0.8);
}

TEST_F (RightBarTest, ABarNarrowerThanItsShadowStripPaintsNoBackground)
{
    ASSERT_TRUE (hasDisplay);
    const auto background = bar().findColour (RightBar::backgroundColourId, false);
    for (int width : {5, 7, 51})
    {
        SCOPED_TRACE (width);
        // A bar of its own without a parent, so its width can be chosen freely.
        RightBar narrow (*application);
        narrow.setSize (width, 400);
        // The shadow strip shrinks with the bar and is never wider than it.
        EXPECT_EQ (narrow.getImpl().shadow.getWidth(), juce::jmin (width, RightBar::shadowWidth));
        juce::Image image (juce::Image::ARGB, width, 400, true);
        {
            juce::Graphics g (image);
            // Calls the bar's own paint only, so its child components, the shadow among them,
            // leave no pixels in the image.
            narrow.paint (g);
        }
        int painted = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < width; ++x)
                painted += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
        // The background must cover just what the shadow leaves free. A bar as wide as the strip
        // or narrower gives 0 pixels, and one pixel more gives 400.
        EXPECT_EQ (painted, (width - juce::jmin (width, RightBar::shadowWidth)) * 400);
        if (width > RightBar::shadowWidth)
        {
            // The last column lies outside the strip and shows the plain colour.
            EXPECT_EQ (image.getPixelAt (width - 1, 200), background);
        }
    }
}

TEST_F (RightBarTest, ScreenshotsOfTheBarAndTheOpenMenuInBothThemes)
{
    ASSERT_TRUE (hasDisplay);
    for (auto theme : {Model::ColourTheme::light, Model::ColourTheme::dark})
    {
        const juce::String name = theme == Model::ColourTheme::dark ? "dark" : "light";
        model().settings.colourTheme.set (theme);
        // The icons have a theme setting of their own, which the model's theme does not change
        // here.
        Appearance::applyIconTheme (static_cast<int> (theme));
        // Makes the components take their colours and images anew; the apply button, for one,
        // rebuilds its images on this call.
        window().sendLookAndFeelChange();
        uitest::pump (50);
        const auto barArea = bar().getScreenBounds() - window().getScreenPosition();
        const auto closed = window().createComponentSnapshot (barArea);
        const auto background = bar().findColour (RightBar::backgroundColourId, false);
        // Two pixels from the right edge and a little below the middle the bar shows its bare
        // background.
        EXPECT_EQ (closed.getPixelAt (barArea.getWidth() - 2, barArea.getHeight() / 2 + 5), background)
            << name;
        Vendrall::testing::keepScreenshot (closed, "right-bar-" + name + ".png");

        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr);
        uitest::pump (50);
        // Eight pixels are added on each side, so the picture also takes in the menu's
        // surroundings.
        const auto menuArea = menu->getScreenBounds().expanded (8) - window().getScreenPosition();
        const auto open = window().createComponentSnapshot (menuArea, true);
        Vendrall::testing::keepScreenshot (open, "mixer-menu-" + name + ".png");
        // The menu's own colour fills its corner between the rows.
        EXPECT_EQ (open.getPixelAt (8 + 3, 8 + 2),
                   menu->findColour (Appearance::Palette::mixerBackgroundColourId, false))
            << name;
        // The next round changes the theme and opens the menu again, which needs the toggle
        // uncovered.
        window().closeAllOverlays();
        uitest::pump (20);
    }
    // The last round leaves the icons dark, so they are set back for the tests that run
    // afterwards.
    Appearance::applyIconTheme (0);
}

} // namespace
