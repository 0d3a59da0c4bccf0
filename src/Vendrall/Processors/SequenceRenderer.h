#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

namespace ostrel::Vendrall
{

/**
    Plays the note messages of a sequence (time stamps in seconds of song time) into each audio block's
    MIDI, in step with the song's play position and its time-stretch, and keeps a table of the notes
    that sound.

    renderBlock runs on the audio thread and never waits nor allocates: when the message thread holds
    the sequence (setSequence), the block is skipped and the next one catches up. setPlayPosition never
    waits either (the engine also calls it from the audio thread at a loop restart): it leaves a
    request that the next rendered block applies first. The factors, the sample rate and the note
    states are atomics, so neither thread waits for the other to read them.
*/
class SequenceRenderer
{
public:
    static constexpr int numChannels = 16, numNotes = 128;
    using NoteStates = std::array<std::array<std::uint8_t, numNotes>, numChannels>;

    SequenceRenderer();

    /**
        Adds the block's events and returns true when it carried out a pending reset or added an event;
        false when the sequence was busy, nothing was produced, the block is empty or the sample rate is
        not set yet.
    */
    bool renderBlock (juce::MidiBuffer& output, const double& position, int numSamples);

    /** Any thread; the next rendered block silences the sounding notes and plays on from here. */
    void setPlayPosition (const double& position);
    /** Message thread; waits for a block being rendered. Supersedes a position set before. */
    void setSequence (const juce::MidiMessageSequence& newSequence);

    void setVelocityFactor (float factor) { velocityFactor.store (factor, std::memory_order_relaxed); }
    void setSampleRate (double rate) { sampleRate.store (rate, std::memory_order_relaxed); }
    /** Output seconds per second of song time: 2 is half speed. */
    void setStretchFactor (double factor) { stretchFactor.store (factor, std::memory_order_relaxed); }

    /** Per channel (0..15) and note, the velocity of the note-on that started the sounding note, or 0. */
    NoteStates& copyNoteStates (NoteStates& destination) const;

    /** The latest note-on and note-off seen for one channel and note during a catch-up. */
    struct NotePair
    {
        const juce::MidiMessageSequence::MidiEventHolder* noteOn = nullptr;
        const juce::MidiMessageSequence::MidiEventHolder* noteOff = nullptr;
    };
    using NotePairTable = std::array<std::array<NotePair, numNotes>, numChannels>;

private:
    /** The block window and output that every event of one call passes through. */
    struct EventSender
    {
        double windowStart, windowEnd;
        int numSamples;
        double samplesPerSongSecond;
        juce::MidiBuffer& output;
        bool& produced;
    };

    void sendEvent (EventSender& sender, const juce::MidiMessage& message, double time);
    void catchUpNote (EventSender& sender, const NotePair& pair);
    void sendMirrored (EventSender& sender, const juce::MidiMessageSequence::MidiEventHolder* event);
    static void sendNoteOffIfSounding (juce::MidiBuffer& output, int channel, int note, std::uint8_t state);
    void setNoteState (int channelIndex, int note, std::uint8_t velocity)
    {
        noteStates[static_cast<size_t> (channelIndex)][static_cast<size_t> (note)].store (
            velocity, std::memory_order_relaxed);
    }

    juce::MidiMessageSequence sequence;
    std::map<int, const juce::MidiMessageSequence::MidiEventHolder*> noteOnForNoteOff;

protected:
    /** Held by setSequence; renderBlock only tries it. */
    juce::CriticalSection sequenceLock;

private:
    std::array<std::array<std::atomic<std::uint8_t>, numNotes>, numChannels> noteStates;
    std::atomic<double> sampleRate{0.0};
    std::atomic<double> stretchFactor{1.0};
    std::atomic<float> velocityFactor{1.0f};
    bool resetPending = false;
    int nextEventIndex = 0;
    double lastPosition = 0.0;

    std::atomic<bool> positionRequested{false};
    std::atomic<double> requestedPosition{0.0};

    JUCE_DECLARE_NON_COPYABLE (SequenceRenderer)
};

} // namespace ostrel::Vendrall
