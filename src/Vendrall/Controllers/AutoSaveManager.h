#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/Countdown.h>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Gets edits of an analysed song into the library without an explicit save: the first change that
    matters starts a countdown, and when it runs out the save function is called. Changes during a running
    countdown do not restart it, so a steady stream of edits still saves every interval.

    Moving or resizing the loop, the zoom step, the spectrogram range and the start position are not
    edits of the song and never start the countdown. Once the application's quit is asked for, nothing is
    saved: the quit stores the song itself.
*/
class AutoSaveManager : private juce::ValueTree::Listener
{
public:
    static constexpr int defaultIntervalMilliseconds = 10000;

    /** Listens to the song document of the application's model; the save function runs on the message
        thread. The countdown runs on the clock given, by default the framework's. */
    AutoSaveManager (Application& application, std::function<void()> save,
                     int intervalMilliseconds = defaultIntervalMilliseconds, Countdown::Clock clock = {});
    ~AutoSaveManager() override;

    /** Starts the countdown as a counted change would: only for an analysed song, and never restarting a
        countdown that is already running. */
    void startIfNeeded();

    bool isCountingDown() const { return countdown.isRunning(); }

    /** Runs the change without counting it: a store's own last-moment changes (the hosted plug-in's state
        taken into the song) are stored with it and would otherwise ask for another store. */
    void withoutCounting (const std::function<void()>& change);

    /** Saves once the countdown has run out on the clock; a timer calls it, tests may call it directly. */
    void tick() { countdown.tick(); }

private:
    void countdownEnded();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

    bool isLoopOrTransportValue (const juce::ValueTree& tree, const juce::Identifier& property) const;

    Application* application;
    std::function<void()> save;
    juce::ValueTree documentTree;
    const int interval;
    Countdown countdown;
    bool counting = true;

    JUCE_DECLARE_NON_COPYABLE (AutoSaveManager)
};

} // namespace ostrel::Vendrall
