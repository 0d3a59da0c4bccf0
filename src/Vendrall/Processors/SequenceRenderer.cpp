/*
 * Turns a sorted note sequence into MIDI events for one audio block at a time. setSequence
 * prepares a sorted, paired copy and swaps it in under the lock; setPlayPosition only leaves an
 * atomic request. renderBlock tries the lock, applies the request, ends sounding notes if a reset
 * is pending, then compares the new position with the last one and plays forward, backward or not
 * at all. Sequence events go through sendEvent, which places them in the block and updates the
 * note states that the next reset relies on.
 */
#include "SequenceRenderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ostrel::Vendrall
{
namespace
{
bool isNoteOn (const juce::MidiMessage& m)
{
    // A note-on with velocity 0 does not count here; isNoteOff takes it instead, so no message is
    // both.
    return m.isNoteOn (false);
}
bool isNoteOff (const juce::MidiMessage& m)
{
    return m.isNoteOff (true);
}
bool isNoteMessage (const juce::MidiMessage& m)
{
    return isNoteOn (m) || isNoteOff (m);
}
int channelIndexOf (const juce::MidiMessage& m)
{
    return m.getRawData()[0] & 0x0f;
}
} // namespace

SequenceRenderer::SequenceRenderer()
{
    for (auto& row : noteStates)
        for (auto& state : row)
            state.store (0, std::memory_order_relaxed);
}

void SequenceRenderer::setPlayPosition (const double& position)
{
    // The position is stored before the flag is released, so the acquiring exchange in renderBlock
    // that sees the flag also sees this position or a later one.
    requestedPosition.store (position, std::memory_order_relaxed);
    positionRequested.store (true, std::memory_order_release);
}

void SequenceRenderer::setSequence (const juce::MidiMessageSequence& newSequence)
{
    // Everything that allocates happens here, outside the lock the audio thread tries.
    juce::MidiMessageSequence replacement (newSequence);
    replacement.sort();
    replacement.updateMatchedPairs();

    // Indices are taken after pairing because updateMatchedPairs can insert note-offs and shift
    // later events.
    std::unordered_map<const juce::MidiMessageSequence::MidiEventHolder*, int> indexOf;
    for (int i = 0; i < replacement.getNumEvents(); ++i)
        indexOf[replacement.getEventPointer (i)] = i;
    // Keyed by the note-off's index, so the backward walk can get from a note-off to its note-on;
    // noteOffObject only leads the other way.
    std::map<int, const juce::MidiMessageSequence::MidiEventHolder*> pairs;
    for (int i = 0; i < replacement.getNumEvents(); ++i)
    {
        const auto* event = replacement.getEventPointer (i);
        if (isNoteOn (event->message) && event->noteOffObject != nullptr)
            pairs[indexOf.at (event->noteOffObject)] = event;
    }

    {
        const juce::ScopedLock guard (sequenceLock);
        // The swap moves the event holders without copying them, so the pointers in the table
        // still match the sequence. Both must change under the same lock.
        sequence.swapWith (replacement);
        noteOnForNoteOff.swap (pairs);
        resetPending = true;
        nextEventIndex = 0;
        lastPosition = 0.0;
        positionRequested.store (false, std::memory_order_relaxed);
    }
    // The old sequence and table die here, after the lock.
}

SequenceRenderer::NoteStates& SequenceRenderer::copyNoteStates (NoteStates& destination) const
{
    // Each cell is read on its own, so a copy taken during a render can mix states from before and
    // after an event.
    for (size_t c = 0; c < numChannels; ++c)
        for (size_t n = 0; n < numNotes; ++n)
            destination[c][n] = noteStates[c][n].load (std::memory_order_relaxed);
    return destination;
}

void SequenceRenderer::sendEvent (EventSender& sender, const juce::MidiMessage& message, double time)
{
    // Late events land on sample 0 and events at the window end on the last sample. With 1000 Hz,
    // stretch 1 and a window from 0.25 to 0.375, time 0.3125 gives 62.5, cut to 62, while 0.375
    // gives 125, held at 124.
    const auto held = std::clamp (time, sender.windowStart, sender.windowEnd);
    auto offset = static_cast<int> ((held - sender.windowStart) * sender.samplesPerSongSecond);
    if (offset < 0)
        offset = 0;
    else if (offset > sender.numSamples - 1)
        offset = sender.numSamples - 1;

    const auto* data = message.getRawData();
    const auto channelIndex = channelIndexOf (message);
    const auto note = data[1] & 0x7f;
    const auto factor = velocityFactor.load (std::memory_order_relaxed);

    if (isNoteOn (message) && factor != 1.0f)
    {
        const auto scaled = std::clamp (message.getFloatVelocity() * factor, 0.0f, 1.0f);
        // The default rounding mode takes a tie to the even integer.
        const auto velocity = static_cast<int> (std::clamp (std::nearbyint (scaled * 127.0f), 0.0f, 127.0f));
        const std::uint8_t bytes[] = {static_cast<std::uint8_t> (0x90 + channelIndex),
                                      static_cast<std::uint8_t> (note), static_cast<std::uint8_t> (velocity)};
        sender.output.addEvent (bytes, 3, offset);
    }
    else
    {
        sender.output.addEvent (data, message.getRawDataSize(), offset);
    }

    // Stores the unscaled velocity: a quiet note scaled down to 0 still counts as sounding and
    // gets its note-off at the next reset.
    setNoteState (channelIndex, note, isNoteOn (message) ? data[2] : 0);
    sender.produced = true;
}

void SequenceRenderer::sendNoteOffIfSounding (juce::MidiBuffer& output, int channel, int note,
                                              std::uint8_t state)
{
    if (state == 0)
        return;
    // The channel is 1-based here, while the state table and the status byte count from 0.
    const std::uint8_t bytes[] = {static_cast<std::uint8_t> (0x80 + std::clamp (channel - 1, 0, 15)),
                                  static_cast<std::uint8_t> (note & 0x7f), 0};
    output.addEvent (bytes, 3, 0);
}

void SequenceRenderer::catchUpNote (EventSender& sender, const NotePair& pair)
{
    if (pair.noteOn != nullptr && pair.noteOff != nullptr &&
        pair.noteOff->message.getTimeStamp() > pair.noteOn->message.getTimeStamp())
        return; // the note ended before the window
    // The note-off goes first so that it ends an older note and not the one started next. Equal
    // time stamps also come here, and both messages are sent.
    if (pair.noteOff != nullptr)
        sendEvent (sender, pair.noteOff->message, pair.noteOff->message.getTimeStamp());
    if (pair.noteOn != nullptr)
        sendEvent (sender, pair.noteOn->message, pair.noteOn->message.getTimeStamp());
}

void SequenceRenderer::sendMirrored (EventSender& sender,
                                     const juce::MidiMessageSequence::MidiEventHolder* event)
{
    if (event != nullptr)
        sendEvent (sender, event->message,
                   sender.windowStart + sender.windowEnd - event->message.getTimeStamp());
}

bool SequenceRenderer::renderBlock (juce::MidiBuffer& output, const double& position, int numSamples)
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    // Written as a negation so that a NaN rate is refused too. Returning before the exchange below
    // keeps a position request for the next block.
    if (numSamples <= 0 || !(rate > 0.0))
        return false;

    const juce::ScopedTryLock guard (sequenceLock);
    if (!guard.isLocked())
        return false;

    if (positionRequested.exchange (false, std::memory_order_acquire))
    {
        lastPosition = requestedPosition.load (std::memory_order_relaxed);
        // Scanning restarts at the first event, so the forward branch can work out which notes
        // should already sound at the new position.
        nextEventIndex = 0;
        resetPending = true;
    }

    bool produced = false;
    if (resetPending)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < numNotes; ++n)
            {
                // These note-offs enter the buffer before this block's sequence events, so a note
                // restarted at sample 0 is not cut off again.
                sendNoteOffIfSounding (output, c + 1, n,
                                       noteStates[static_cast<size_t> (c)][static_cast<size_t> (n)]);
                setNoteState (c, n, 0);
            }
        resetPending = false;
        produced = true;
    }

    const auto numEvents = sequence.getNumEvents();
    if (numEvents == 0)
        return produced;

    const auto stretch = stretchFactor.load (std::memory_order_relaxed);
    // The position marks the end of the block. At 1000 Hz and stretch 2, 125 samples cover 0.0625
    // s of song.
    const auto span = numSamples / (stretch * rate);
    const auto windowStart = position - span;
    EventSender sender{windowStart, std::max (position, windowStart), numSamples, rate * stretch, output,
                       produced};
    const auto timeOf = [this] (int i) { return sequence.getEventPointer (i)->message.getTimeStamp(); };

    if (position > lastPosition)
    {
        // A fixed-size local table, so gathering the skipped events needs no allocation.
        NotePairTable pairs{};
        for (; nextEventIndex < numEvents && timeOf (nextEventIndex) < windowStart; ++nextEventIndex)
        {
            const auto* event = sequence.getEventPointer (nextEventIndex);
            const auto& m = event->message;
            auto& pair = pairs[static_cast<size_t> (channelIndexOf (m))]
                              [static_cast<size_t> (m.getRawData()[1] & 0x7f)];
            if (isNoteOn (m))
                pair.noteOn = event;
            else if (isNoteOff (m))
                pair.noteOff = event;
        }
        for (const auto& row : pairs)
            for (const auto& pair : row)
                catchUpNote (sender, pair);

        // The window includes its start and excludes the position, so an event exactly at the
        // position waits for the next forward block.
        for (; nextEventIndex < numEvents && timeOf (nextEventIndex) < position; ++nextEventIndex)
        {
            const auto& m = sequence.getEventPointer (nextEventIndex)->message;
            if (isNoteMessage (m))
                sendEvent (sender, m, m.getTimeStamp());
        }
    }
    else if (position < lastPosition)
    {
        // nextEventIndex is the first event not yet played, so the walk back begins one before it.
        int i = std::min (nextEventIndex, numEvents) - 1;
        for (; i >= 0 && timeOf (i) > position; --i)
        {
            const auto* event = sequence.getEventPointer (i);
            // Direction swaps the roles: passing a note-off backward starts its note, and passing
            // a note-on ends it. Events without a partner send nothing.
            if (isNoteOff (event->message))
            {
                const auto found = noteOnForNoteOff.find (i);
                if (found != noteOnForNoteOff.end())
                    sendMirrored (sender, found->second);
            }
            else if (isNoteOn (event->message))
            {
                sendMirrored (sender, event->noteOffObject);
            }
        }
        // i rests on the last event at or before the position, or on -1, so i + 1 is the first
        // later event.
        nextEventIndex = i + 1;
    }

    // Blocks that return early for a busy lock do not get here, so the next block sees the whole
    // gap and catches up.
    lastPosition = position;
    return produced;
}

} // namespace ostrel::Vendrall
