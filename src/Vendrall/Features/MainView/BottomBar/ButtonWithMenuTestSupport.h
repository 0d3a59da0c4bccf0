#pragma once

// What the tests of the buttons with a menu share: the real main window with its top bar and overlay
// registry, an analysed song, a command target that records the play and metronome commands, a stand-in
// for the bottom bar, and pointer and key input through the window's peer with its own event times.

#include "ButtonWithMenu.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView::testing
{

struct ButtonWithMenuTest : Vendrall::testing::ViewTest
{
    static constexpr juce::CommandID playCommand = playPause;
    static constexpr juce::CommandID metronomeCommand = toggleMetronome;

    ButtonWithMenuTest()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);

        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &bar);
        bar.initialise (*application);
        window().setBounds (60, 40, 1200, 700);
        window().setMainContent (&bottomBar, false);
        offerCommands (commands);
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    ~ButtonWithMenuTest() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        withdrawCommands();
        window().setMainContent (nullptr, false);
        bottomBar.removeAllChildren();
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }

    /** Puts a button into the bottom bar at the bounds, in the bar's coordinates. */
    void place (juce::Component& button, juce::Rectangle<int> bounds)
    {
        button.setBounds (bounds);
        bottomBar.addAndMakeVisible (button);
        uitest::pump (20);
    }

    /** A point of a component, in the peer's coordinates. */
    juce::Point<float> at (juce::Component& c, juce::Point<int> p)
    {
        return window().getLocalPoint (&c, p).toFloat();
    }
    juce::Point<float> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().getCentre()); }

    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        // A button asks where the pointer is when its state changes between the press and the release.
        uitest::movePointer (peer().localToGlobal (position).roundToInt());
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }

    /** A new gesture, well after the last one, so that it is a single click. */
    void press (juce::Point<float> position,
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        eventTimeMs += 2000;
        send (position, {});
        send (position, button);
        uitest::pump (5);
    }
    void release (juce::Point<float> position)
    {
        send (position, {});
        uitest::pump (5);
    }
    void click (juce::Point<float> position,
                juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        press (position, button);
        release (position);
        // The main button's click and the command it runs come through the message loop.
        modeltest::serveQueuedMessages();
        modeltest::serveQueuedMessages();
    }
    bool pressEscape() { return uitest::pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)); }

    /** The menu that is showing now, if any. */
    template <typename MenuType = ButtonWithMenu::Menu> MenuType* shownMenu (const ButtonWithMenu& button)
    {
        if (auto* container = button.getMenuOverlay().getContainer())
            if (!container->isClosing())
                return dynamic_cast<MenuType*> (container->getOverlay());
        return nullptr;
    }

    /** Waits until the button's menu container is gone. */
    bool waitUntilClosed (const ButtonWithMenu& button)
    {
        return uitest::pumpUntil ([&button] { return button.getMenuOverlay().isEmpty(); });
    }

    int performed (juce::CommandID id) const
    {
        return static_cast<int> (std::count (commands.performed.begin(), commands.performed.end(), id));
    }

    Vendrall::testing::RecordingCommandTarget commands{{playCommand, metronomeCommand}};
    Views::TopBar bar;
    juce::Component bottomBar;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

} // namespace ostrel::Vendrall::Features::MainView::testing
