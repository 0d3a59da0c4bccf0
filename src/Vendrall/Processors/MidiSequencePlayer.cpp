/*
 * Adds the notes of a sequence to each block at the time the play head reports, and publishes
 * which notes sound for other threads to read. The setters hand their values to the renderer; a
 * new sequence also raises a flag that a later block answers by silencing all channels. After a
 * block that changes the picture, the snapshot is published first and the callback requested
 * second, so the callback can read the new state.
 */
#include <Vendrall/Processors/MidiSequencePlayer.h>

#include <atomic>
#include <thread>

namespace ostrel::Vendrall
{
namespace
{
constexpr int kAllNotesOffController = 123;
}

MidiSequencePlayer::MidiSequencePlayer() : MidiSequencePlayer (std::make_unique<SequenceRenderer>()) {}

MidiSequencePlayer::MidiSequencePlayer (std::unique_ptr<SequenceRenderer> r) : renderer (std::move (r))
{
    for (auto& b : published)
        b.store (0, std::memory_order_relaxed);
}

MidiSequencePlayer::~MidiSequencePlayer()
{
    // An update still queued would otherwise call into a destroyed object.
    cancelPendingUpdate();
}

const juce::String MidiSequencePlayer::getName() const
{
    return "MidiSequencePlayer";
}

bool MidiSequencePlayer::producesMidi() const
{
    return true;
}

void MidiSequencePlayer::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    renderer->setSampleRate (sampleRate);
}

void MidiSequencePlayer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto* head = getPlayHead();
    const auto position =
        head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (!position.hasValue() || !position->getTimeInSeconds().hasValue())
    {
        // The change flag is not touched on this path, so a new sequence still gets its silencing
        // in the next block that has a time.
        lastPlaying = false;
        return;
    }

    const bool playing = position->getIsPlaying();
    // The set goes first: at the same sample the synth takes events in order, so a note of a new
    // sequence that starts in this block must come after it, not be silenced by it.
    if (sequenceChanged.exchange (false) || (lastPlaying && !playing))
        for (int channel = 1; channel <= SequenceRenderer::numChannels; ++channel)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, kAllNotesOffController, 0), 0);

    if (playing && renderer->renderBlock (midi, *position->getTimeInSeconds(), buffer.getNumSamples()))
    {
        publishSoundingNotes();
        triggerAsyncUpdate();
    }
    lastPlaying = playing;
}

// The counter is odd while the notes are being written and even once they are complete: from 4 it
// goes to 5, then to 6.
void MidiSequencePlayer::publishSoundingNotes()
{
    renderer->copyNoteStates (scratch);
    publishCount.fetch_add (1, std::memory_order_acq_rel);
    std::atomic_thread_fence (std::memory_order_release);
    for (int c = 0; c < SequenceRenderer::numChannels; ++c)
        for (int n = 0; n < SequenceRenderer::numNotes; ++n)
            published[static_cast<size_t> (c * SequenceRenderer::numNotes + n)].store (
                scratch[static_cast<size_t> (c)][static_cast<size_t> (n)] != 0 ? 1 : 0,
                std::memory_order_relaxed);
    publishCount.fetch_add (1, std::memory_order_release);
}

// Copies one byte per note, ordered by channel and then note, so the destination must have room
// for all of them. A copy counts only if the counter was even and is unchanged afterwards: one
// begun at 4 that ends at 6 is repeated.
void MidiSequencePlayer::copySoundingNotes (std::uint8_t* destination) const
{
    for (;;)
    {
        const auto before = publishCount.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
        {
            std::this_thread::yield();
            continue;
        }
        for (size_t i = 0; i < published.size(); ++i)
            destination[i] = published[i].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (publishCount.load (std::memory_order_relaxed) == before)
            return;
    }
}

void MidiSequencePlayer::setSequence (const juce::MidiMessageSequence& sequence)
{
    renderer->setSequence (sequence);
    // Raised after the renderer has the sequence, so the block that sees the flag does not silence
    // ahead of the change.
    sequenceChanged.exchange (true);
}

void MidiSequencePlayer::setPosition (double seconds)
{
    renderer->setPlayPosition (seconds);
}

void MidiSequencePlayer::setTimeScale (double scale)
{
    renderer->setStretchFactor (scale);
}

void MidiSequencePlayer::setLevel (float level)
{
    renderer->setVelocityFactor (level);
}

// Runs on the message thread. Several requests may arrive as one call, so the callback should read
// the current notes rather than count calls.
void MidiSequencePlayer::handleAsyncUpdate()
{
    if (onSoundingNotesChanged)
        onSoundingNotesChanged();
}
} // namespace ostrel::Vendrall
