/*
 * Drives the start-up check and both overlays through a window with simulated clicks and keys, and
 * compares their looks with reference pictures. The fixture puts a fake audio device into the
 * application and a small command target that flips the live input and counts its calls. Tests arm
 * the setting, run the check or show an overlay directly, then pump the message loop, because
 * overlays and commands arrive as posted messages. State left by one case is reset within the
 * loops, since all cases of a test share one application.
 */
#include "AudioFeedbackOverlays.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::EnableLiveInputInfoOverlay;
using Vendrall::OverlayFrame;
using Vendrall::PotentialAudioFeedbackOverlay;

/** Offers the live-input command until the main view's does: it flips "liveInputEnable". */
struct LiveInputCommand final : juce::ApplicationCommandTarget
{
    explicit LiveInputCommand (Vendrall::Model::Mixer& mixerToChange) : mixer (mixerToChange) {}

    // Null ends the search for a target here, as this object is the only one in the chain.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.add (Vendrall::toggleLiveInputCommand);
    }
    // The id is not looked at, because only one command is registered. Flags of 0 mean enabled and
    // not ticked, which the Unmute button needs in order to be clickable.
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Live input on/off", "Switches the live input on or off", "Playback", 0);
    }
    bool perform (const InvocationInfo&) override
    {
        // Counted as well as flipped, since two flips would leave the same state as none.
        ++invocations;
        mixer.liveInputEnable.set (!mixer.liveInputEnable.get());
        return true;
    }

    Vendrall::Model::Mixer& mixer;
    int invocations = 0;
};

// Each test gets a window, the fake device type and the command in place before its body runs.
struct FeedbackOverlays : Vendrall::testing::OverlayTest
{
    FeedbackOverlays()
    {
        openWindow (1200, 700);
        auto& devices = application->getAudioDeviceManager();
        // The type must be added before it can be selected by its name below. It offers one output
        // device and one input device.
        devices.addAudioDeviceType (std::make_unique<Vendrall::testing::FakeAudioDeviceType> (
            "Test", juce::StringArray ("Out"), juce::StringArray ("In")));
        devices.setCurrentAudioDeviceType ("Test", true);
        auto& commands = application->getCommandManager();
        commands.registerAllCommandsForTarget (&command);
        // Makes the manager use this target directly instead of searching from the focused
        // component.
        commands.setFirstCommandTarget (&command);
        commands.commandStatusChanged();
        // The status change is delivered through the message loop, so it is given time to arrive.
        pump (20);
    }

    // Runs before the member command is destroyed, so the application's command manager is not
    // left pointing to a target that no longer exists.
    ~FeedbackOverlays() override
    {
        application->getAudioDeviceManager().closeAudioDevice();
        auto& commands = application->getCommandManager();
        commands.setFirstCommandTarget (nullptr);
        commands.clearCommands();
    }

    Vendrall::Model::Settings& settings() { return model().settings; }
    Vendrall::Model::Mixer& mixer() { return model().mixer; }

    /** The application's device manager on the test device with the given active channels, or on none. */
    void useDevice (bool inputs, bool outputs, bool any = true)
    {
        auto& devices = application->getAudioDeviceManager();
        // Closing first gives each call the same starting point; without a new setup the manager
        // then has no current device.
        devices.closeAudioDevice();
        if (!any)
            return;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Out";
        setup.inputDeviceName = "In";
        // With the defaults switched off the manager takes the channel masks below as they are.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        // The numbers are bit masks: 1 is binary 01, one active input, 3 is binary 11, two active
        // outputs, and 0 activates none.
        setup.inputChannels = inputs ? 1 : 0;
        setup.outputChannels = outputs ? 3 : 0;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    }

    PotentialAudioFeedbackOverlay* warning() { return only<PotentialAudioFeedbackOverlay>(); }
    EnableLiveInputInfoOverlay* information() { return only<EnableLiveInputInfoOverlay>(); }

    // Null means none or more than one, so a duplicate overlay fails a test that expects one.
    // Where a duplicate must be told from none, the tests count the overlays instead.
    template <typename OverlayType> OverlayType* only()
    {
        const auto shown = findOverlays<OverlayType>();
        return shown.size() == 1 ? shown.front() : nullptr;
    }

    // Initialised before the constructor's body, so the model must exist once the base class is
    // constructed, ahead of openWindow.
    LiveInputCommand command{model().mixer};
};

TEST_F (FeedbackOverlays, TheCheckRunsOnceSwitchesTheInputOffAndWarnsOnlyForADeviceWithInputsAndOutputs)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        const char* name;
        bool inputs, outputs, any;
        bool warns;
    };
    const Case cases[]{
        {"inputs and outputs", true, true, true, true},
        {"outputs only", false, true, true, false},
        {"inputs only", true, false, true, false},
        {"no device", false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        useDevice (c.inputs, c.outputs, c.any);
        // The check of the previous case turned the setting off, so it is armed again; the input
        // starts on so that switching it off can be seen.
        settings().showAudioFeedbackAvoidanceOnStartup.set (true);
        mixer().liveInputEnable.set (true);

        Vendrall::checkForPotentialAudioFeedback (*application);
        // Both changed before anything is shown; the warning comes from the message loop.
        EXPECT_FALSE (settings().showAudioFeedbackAvoidanceOnStartup.get());
        EXPECT_FALSE (mixer().liveInputEnable.get());
        EXPECT_EQ (warning(), nullptr);
        pump (30);
        EXPECT_EQ (warning() != nullptr, c.warns);
        EXPECT_EQ (registered.size(), c.warns ? 1u : 0u);

        // A second run finds the setting off and leaves everything as the user has it.
        mixer().liveInputEnable.set (true);
        Vendrall::checkForPotentialAudioFeedback (*application);
        pump (30);
        EXPECT_TRUE (mixer().liveInputEnable.get());
        // Counts instead of calling warning(), which would return null for a second overlay just
        // as for a missing one.
        EXPECT_EQ (findOverlays<PotentialAudioFeedbackOverlay>().size(), c.warns ? 1u : 0u);
        // Removes the warning so that the next case starts without overlays.
        application->closeAllOverlays();
    }
}

TEST_F (FeedbackOverlays, MuteShowsTheInformationUnmuteSwitchesTheInputOnEscapeOnlyCloses)
{
    ASSERT_TRUE (hasDisplay);
    useDevice (true, true);
    struct Case
    {
        const char* name;
        // The fixture is passed in because the table's lambdas capture nothing.
        std::function<void (FeedbackOverlays&, PotentialAudioFeedbackOverlay&)> act;
        bool inputOn, information;
    };
    const Case cases[]{
        {"mute",
         [] (FeedbackOverlays& t, PotentialAudioFeedbackOverlay& o)
         { click (t.peer(), t.centreOf (o.getMuteButton())); },
         false, true},
        {"unmute",
         [] (FeedbackOverlays& t, PotentialAudioFeedbackOverlay& o)
         { click (t.peer(), t.centreOf (o.getUnmuteButton())); },
         true, false},
        {"escape",
         [] (FeedbackOverlays& t, PotentialAudioFeedbackOverlay&)
         { EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey))); },
         false, false},
        {"quitting",
         [] (FeedbackOverlays& t, PotentialAudioFeedbackOverlay&) {
             // Sends only the quitting notice to the listeners; the application itself keeps
             // running for the checks that follow.
             t.application->callListeners ([] (Vendrall::Application::Listener& l)
                                           { l.applicationQuitting(); });
         },
         false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        command.invocations = 0;
        settings().showAudioFeedbackAvoidanceOnStartup.set (true);
        Vendrall::checkForPotentialAudioFeedback (*application);
        pump (30);
        auto* shown = warning();
        ASSERT_NE (shown, nullptr);
        // The overlay itself holds the focus, not a button, which lets the Escape case work.
        EXPECT_TRUE (shown->hasKeyboardFocus (false));
        EXPECT_EQ (shown->getTitleLabel().getText(), "Avoidance of Audio Feedback");
        EXPECT_EQ (shown->getMuteButton().getButtonText(), "Mute");
        EXPECT_EQ (shown->getUnmuteButton().getButtonText(), "Unmute");
        // A button tied to a command is enabled only while the manager finds a target for it, so
        // this also checks the fixture's set-up.
        EXPECT_TRUE (shown->getUnmuteButton().isEnabled());

        // The action may delete the overlay, so shown must not be used after this line.
        c.act (*this, *shown);
        pump (50);
        EXPECT_EQ (warning(), nullptr);
        EXPECT_EQ (mixer().liveInputEnable.get(), c.inputOn);
        // Exactly one call for Unmute: the check left the input off, and one flip turns it on. The
        // other cases never reach the command.
        EXPECT_EQ (command.invocations, c.inputOn ? 1 : 0);
        EXPECT_EQ (information() != nullptr, c.information);
        // Only the Mute case leaves the information open; it is hidden so that the next case does
        // not find it.
        if (auto* info = information())
            OverlayFrame::hideThrough (info->getHideToken(), false, true);
        mixer().liveInputEnable.set (false);
    }
}

TEST_F (FeedbackOverlays, TheInformationClosesOnOkAndEscapeAndChangesNothing)
{
    ASSERT_TRUE (hasDisplay);
    for (const bool byEscape : {false, true})
    {
        SCOPED_TRACE (byEscape ? "escape" : "ok");
        // Both values start off and must still be off at the end, so a stray flip would show.
        mixer().liveInputEnable.set (false);
        settings().showAudioFeedbackAvoidanceOnStartup.set (false);
        const auto token = EnableLiveInputInfoOverlay::show (*application);
        auto* shown = information();
        ASSERT_NE (shown, nullptr);
        ASSERT_EQ (registered.size(), 1u);
        EXPECT_EQ (shown->getTitleLabel().getText(), "Enable live input info");
        EXPECT_EQ (shown->getOkButton().getButtonText(), "Ok");
        // The built-in picture, 582 x 255, fitted into its place.
        EXPECT_EQ (shown->getPicture().getImage().getBounds(), juce::Rectangle<int> (0, 0, 582, 255));
        // The picture's height comes only from its flexible share of the column, so this shows
        // that the layout left room for it.
        EXPECT_GT (shown->getPicture().getHeight(), 0);
        if (byEscape)
            EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            click (peer(), centreOf (shown->getOkButton()));
        pump (20);
        // The token empties when its overlay is gone, although the test still holds it.
        EXPECT_TRUE (token.isEmpty());
        EXPECT_FALSE (mixer().liveInputEnable.get());
        EXPECT_FALSE (settings().showAudioFeedbackAvoidanceOnStartup.get());
        EXPECT_EQ (command.invocations, 0);
        // Each round expects exactly one registration, so the list is emptied for the next.
        registered.clear();
    }
}

TEST_F (FeedbackOverlays, LookAsTheirReferencePictures)
{
    ASSERT_TRUE (hasDisplay);
    // Shown directly, without the check, so neither the setting nor the audio device plays a part;
    // the Mute callback does nothing.
    const auto warningToken = PotentialAudioFeedbackOverlay::show (*application, [] {});
    auto picture = render (*window().getContentComponent());
    // Stored before the comparison, so the picture is at hand when the comparison fails.
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("feedback-warning.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("feedback-warning.png"));
    // The warning has to go first, or it could appear in the picture of the information.
    OverlayFrame::hideThrough (warningToken, false, true);

    const auto informationToken = EnableLiveInputInfoOverlay::show (*application);
    picture = render (*window().getContentComponent());
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("live-input-info.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("live-input-info.png"));
    OverlayFrame::hideThrough (informationToken, false, true);
}

} // namespace
