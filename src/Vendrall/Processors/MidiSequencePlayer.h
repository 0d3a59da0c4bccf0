#pragma once

#include <Vendrall/Processors/SequenceRenderer.h>
#include <Vendrall/Processors/AudioProcessorBase.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel::Vendrall
{
/** Plays a MIDI sequence whose time stamps are seconds of song time (metronome clicks, chords,
    the piano roll's notes) into each block's MIDI, following the graph's play head and the
    stretch factor. Stopping or a new sequence sends All Notes Off (controller 123) on all 16
    channels; the notes that sound are kept as a table for the display.

    The audio thread never waits: the renderer only tries its lock and skips a block the message
    thread holds; positions (also set from the audio thread at a loop restart) are requests the
    next block applies. The sounding-note table is published after each block that changed it
    under a sequence counter, so a reader copies a consistent table and the writer never waits. */
class MidiSequencePlayer : public AudioProcessorBase, private juce::AsyncUpdater
{
public:
    static constexpr int numSoundingNoteBytes = SequenceRenderer::numChannels * SequenceRenderer::numNotes;

    MidiSequencePlayer();
    // Tests hand in a renderer whose lock they can hold.
    explicit MidiSequencePlayer (std::unique_ptr<SequenceRenderer> renderer);
    ~MidiSequencePlayer() override;

    /** Message thread, after the sounding notes changed. */
    std::function<void()> onSoundingNotesChanged;

    const juce::String getName() const override;
    bool producesMidi() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Message thread; waits for a block being rendered. */
    void setSequence (const juce::MidiMessageSequence& sequence);
    /** Any thread; never waits. */
    void setPosition (double seconds);
    /** Output time ÷ song time (the file player's stretch factor). */
    void setTimeScale (double scale);
    /** Factor on note-on velocities. */
    void setLevel (float level);
    /** 16 channels × 128 notes, channel-major: 1 where a note sounds, else 0. */
    void copySoundingNotes (std::uint8_t* destination) const;

private:
    void handleAsyncUpdate() override;
    void publishSoundingNotes();

    std::unique_ptr<SequenceRenderer> renderer;
    std::atomic<bool> sequenceChanged{false};
    bool lastPlaying = false;

    SequenceRenderer::NoteStates scratch{};
    std::array<std::atomic<std::uint8_t>, numSoundingNoteBytes> published{};
    std::atomic<std::uint32_t> publishCount{0}; // odd while the audio thread writes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSequencePlayer)
};
} // namespace ostrel::Vendrall
