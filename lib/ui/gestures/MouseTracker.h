#pragma once

// Keeps one track per pointer that is down: where it went, how far in which direction and how
// fast, in screen pixels. Fed by a click aggregator (or directly as a mouse listener).

#include "ConsecutiveClickAggregator.h"

#include <array>
#include <vector>

namespace ostrel
{

class MouseTracker : public juce::MouseListener, public ConsecutiveClickAggregator::Listener
{
public:
    enum Direction
    {
        none = 0,
        up = 1,
        down = 2,
        left = 3,
        right = 4
    };

    /** Direction of a step; a step with |dx| equal to |dy| counts as horizontal. */
    static int directionOf (juce::Point<int> step);

    struct Track
    {
        struct Sample
        {
            juce::int64 timeMs = 0;
            juce::Point<int> position;
        };

        int inputType = 0;
        int numClicks = 0;
        juce::ModifierKeys mods;
        juce::Component::SafePointer<juce::Component> component;
        double totalDistance = 0.0;
        std::array<double, 5> directionDistances{};
        double speed = 0.0;
        int lastDirection = none;
        std::vector<Sample> samples;
        bool released = false;
        bool keepAllSamples = false;

        int getDominantDirection() const;
        double getDistanceMm() const;
        double getSpeedMm() const;
        double getAverageSpeedMm() const;
        juce::int64 getDurationMs() const;
        juce::int64 getLatestTimeMs() const;

        /** Adds a movement sample; a pointer that did not move adds none. */
        void addSample (Sample s);
        /** Merges t into this as the n-th track (from 0), leaving the mean of the first n + 1. */
        void merge (const Track& t, int n);

    private:
        juce::Point<int> latestPosition() const;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void trackStarted (MouseTracker&, const Track&) {}
        virtual void trackChanged (MouseTracker&, const Track&) {}
        virtual void trackEnded (MouseTracker&, const Track&) {}
        virtual void allTracksEnded (MouseTracker&) {}
    };

    MouseTracker() = default;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const std::vector<Track>& getTracks() const { return tracks; }
    int getNumTracks() const { return static_cast<int> (tracks.size()); }
    int getNumActiveTracks() const;
    Track getMergedTrack() const;

    // Raw pointer input, when the tracker listens to a component directly.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    // The click aggregator's decisions.
    void mouseDown (const ConsecutiveClickAggregator::ClickEvent& c) override;
    void mouseDrag (const ConsecutiveClickAggregator::ClickEvent& c) override;
    void mouseUp (const ConsecutiveClickAggregator::ClickEvent& c) override;

    /** Copied into every new track. */
    bool keepAllSamples = false;

private:
    static ConsecutiveClickAggregator::ClickEvent rawClickEvent (const juce::MouseEvent& e);
    int findTrack (const ConsecutiveClickAggregator::ClickEvent& c) const;

    juce::ListenerList<Listener> listeners;
    std::vector<Track> tracks;

    JUCE_DECLARE_NON_COPYABLE (MouseTracker)
};

} // namespace ostrel
