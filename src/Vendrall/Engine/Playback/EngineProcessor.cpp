/*
 * Builds a fixed playback graph in which a song file, a metronome, a note synth and a chord branch
 * each pass through faders and range maskers before being summed at one limiter. Public setters
 * record the transport state in Impl, and applyPlayRange pushes the derived bounds to the file
 * player, the maskers and the sequence players. The file player leads: its loop and end callbacks
 * reposition the sequence players or stop play from the audio thread, which shares state with the
 * setters through atomics. prepareToPlay must run before processBlock, because it adds the output
 * node and sizes the buffers that a latency-compensated start needs.
 */
#include <Vendrall/Engine/Playback/EngineProcessor.h>

#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/NodeIds.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/Synth.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace ostrel::Vendrall
{
namespace
{
using IODevice = juce::AudioProcessorGraph::AudioGraphIOProcessor;

// Key under which add() stores a node's label; the constructor reads it back to build the
// published parameter names.
const juce::Identifier labelProperty{"label"};
// lowest(), not min(): for a double, min() is the smallest positive value, which would cut off
// everything at or before zero.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kClickSeconds = 0.02; // shortest click, in output time
constexpr int kMetronomeChannel = 16;
constexpr int kDownbeatNote = 72, kBeatNote = 60;
constexpr int kDownbeatType = 1;

// One parameter of a node's processor, published on the graph under "label|name".
class ParameterWrapper : public juce::AudioProcessorParameter
{
public:
    // Keeps a reference, so the wrapped parameter's processor must stay in the graph for as long
    // as the wrapper is used.
    ParameterWrapper (juce::AudioProcessorParameter& wrapped, juce::String nameText)
        : parameter (wrapped), name (std::move (nameText))
    {
    }

    float getValue() const override { return parameter.getValue(); }
    void setValue (float newValue) override { parameter.setValue (newValue); }
    float getDefaultValue() const override { return parameter.getDefaultValue(); }
    juce::String getName (int maximumStringLength) const override
    {
        return name.substring (0, maximumStringLength);
    }
    juce::String getLabel() const override { return parameter.getLabel(); }
    float getValueForText (const juce::String& text) const override
    {
        return parameter.getValueForText (text);
    }

private:
    juce::AudioProcessorParameter& parameter;
    const juce::String name;
};

// Calls the stored callback on the message thread; triggering it allocates nothing.
class StopNotifier : public juce::AsyncUpdater
{
public:
    // Holds a reference to the std::function rather than a copy, so a callback assigned after
    // construction is the one that gets called.
    explicit StopNotifier (std::function<void()>& c) : callback (c) {}
    // Cancels here, while the object is still whole: an update left pending would otherwise reach
    // a destroyed notifier.
    ~StopNotifier() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()>& callback;
};
} // namespace

// Holds the transport state and plain pointers to the processors. The setters use the ordinary
// fields, while the audio thread callbacks here read and write atomics, so a new field that both
// sides need must follow the same split.
class EngineProcessor::Impl : public juce::AudioProcessorParameter::Listener
{
public:
    explicit Impl (EngineProcessor& o) : owner (o), stopNotifier (o.onStop) {}

    // Creates a processor, hands its ownership to the graph and returns a plain pointer. The
    // pointer stays good because the nodes added this way remain until the destructor calls
    // clear(); releaseResources removes just the two I/O nodes.
    template <typename Processor> Processor* add (NodeId id, const char* label = nullptr)
    {
        auto processor = std::make_unique<Processor>();
        auto* raw = processor.get();
        auto node = owner.addNode (std::move (processor), id);
        jassert (node != nullptr);
        if (label != nullptr)
            node->properties.set (labelProperty, juce::String (label));
        return raw;
    }

    // Connects the left and right channels one to one. Both nodes must already be in the graph, as
    // the result of addConnection is not checked.
    void connectAudio (NodeId from, NodeId to)
    {
        for (int channel = 0; channel < 2; ++channel)
            owner.addConnection ({{from, channel}, {to, channel}});
    }

    void connectMidi (NodeId from, NodeId to)
    {
        owner.addConnection ({{from, juce::AudioProcessorGraph::midiChannelIndex},
                              {to, juce::AudioProcessorGraph::midiChannelIndex}});
    }

    // Exact comparison of doubles works because setPlayRange and setCursorPosition assign
    // playStart itself to the cursor when they move it to the start.
    bool atStart() const { return cursor == playStart; }

    double countInStart() const { return playStart - countInLength; }

    // Where every pass begins when the count-in repeats before it.
    double passStart() const
    {
        // With playStart 10 and a repeating count-in of 2, each pass begins at 8. If the cursor
        // stands at 12 instead, there is no count-in and passes begin at 10.
        return repeatCountIn && atStart() && countInLength != 0.0 ? countInStart() : playStart;
    }

    // The three sequence players keep their own positions, so every jump of the file player must
    // be repeated here or notes and clicks drift away from the song.
    void repositionSequencePlayers (double position)
    {
        metronomeSequencePlayer->setPosition (position);
        synthSequencePlayer->setPosition (position);
        chordSequencePlayer->setPosition (position);
    }

    // Pushes the stored range, pause, loop flag and count-in to the processors. Call it after
    // changing any of the fields it reads, including the cursor, since passStart depends on
    // whether the cursor is at the start.
    void applyPlayRange()
    {
        // Read before the new bounds are set, so that the choice of position below rests on where
        // play stood until now.
        double p = 0.0;
        if (const auto position = filePlayer->getPosition())
            p = position->getTimeInSeconds().orFallback (0.0);

        const double start = passStart();
        // Keeps the end from falling before the start when the range is empty or reversed.
        const double end = std::max (playEnd, start);
        filePlayer->setPlayBounds (start, end);
        filePlayer->setPauseLength (pauseAfterLoop);
        filePlayer->setLooping (looping);
        // The same start that the file player received, so that after a loop the sequence players
        // restart where the file does.
        loopRestartPoint.store (start);

        songMasker->setBounds (playStart, playEnd);
        synthMasker->setBounds (playStart, playEnd);
        chordMasker->setBounds (playStart, playEnd);
        // The metronome has no lower bound: it also sounds during a count-in.
        metronomeMasker->setBounds (kLowest, std::max (playEnd, kLowest));

        if (playing.load())
        {
            // Play goes on from its present place if the new range still holds it, and otherwise
            // jumps to the start. The end is exclusive: with a range of 10 to 20, position 12 is
            // kept, while 20 goes to 10.
            const double position = playStart <= p && p < playEnd ? p : playStart;
            filePlayer->setPosition (position);
            repositionSequencePlayers (position);
        }
    }

    // Two conditions share one mute parameter, so both enabling and scrubbing go through here;
    // setting the parameter elsewhere would be undone by the next call.
    void updateMetronomeMute() { metronomeFader->getMuteParameter() = !metronomeEnabled || scrubbing; }

    // Needed after a change to the clicks, accent base, resolution or stretch, since all four are
    // baked into the sequence.
    void rebuildMetronomeSequence()
    {
        metronomeSequencePlayer->setSequence (makeMetronomeSequence (
            clicks, accentBase, metronomeResolution, filePlayer->getStretchParameter().get()));
    }

    // Runs when the stretch parameter changes. The value is read from the parameter again because
    // the float passed in is normalised to 0 to 1. The click sequence is rebuilt too, as its note
    // lengths depend on the stretch.
    void parameterValueChanged (int, float) override
    {
        const double stretch = filePlayer->getStretchParameter().get();
        metronomeSequencePlayer->setTimeScale (stretch);
        synthSequencePlayer->setTimeScale (stretch);
        chordSequencePlayer->setTimeScale (stretch);
        rebuildMetronomeSequence();
    }

    void parameterGestureChanged (int, bool) override {}

    // Audio thread: a pass and its pause are over.
    void loopRestarted() { repositionSequencePlayers (loopRestartPoint.load()); }

    // Audio thread: the play end was passed without looping.
    void endReached()
    {
        playing.store (false);
        stopNotifier.triggerAsyncUpdate();
    }

    EngineProcessor& owner;
    StopNotifier stopNotifier;

    double cursor = 0.0;
    double playStart = 0.0, playEnd = 0.0;
    double pauseAfterLoop = 0.0;
    std::atomic<bool> playing{false};
    std::atomic<bool> startPending{false}; // the audio thread runs ahead at the next block
    std::atomic<double> aheadSeconds{0.0}; // output run ahead at the last start
    juce::AudioBuffer<float> aheadBuffer;  // sized when preparing: the audio thread never allocates
    juce::AudioBuffer<float> heldBuffer;   // the graph's output held back for the next block
    int heldFrames = 0, heldBlock = 0;     // audio thread (and preparing)
    juce::MidiBuffer aheadMidi;
    bool looping = true;
    bool scrubbing = false;
    double scrubNoteLevel = 1.0;
    bool metronomeEnabled = false;
    double countInLength = 0.0;
    bool repeatCountIn = false;
    std::vector<Click> clicks;
    int accentBase = 0;
    int metronomeResolution = 0;
    std::atomic<double> loopRestartPoint{0.0}; // read by the audio thread

    // Not owned: the graph owns these processors. They are null until the constructor body has
    // added the nodes, so nothing may call applyPlayRange or the other helpers before then.
    FilePlayerProcessor* filePlayer = nullptr;
    FocusProcessor* focus = nullptr;
    PlayBoundsMasker* songMasker = nullptr;
    FaderProcessor* songFader = nullptr;
    PlayBoundsMasker* metronomeMasker = nullptr;
    FaderProcessor* metronomeFader = nullptr;
    MidiSequencePlayer* metronomeSequencePlayer = nullptr;
    PlayBoundsMasker* synthMasker = nullptr;
    FaderProcessor* synthFader = nullptr;
    Synth* synth = nullptr;
    MidiSequencePlayer* synthSequencePlayer = nullptr;
    PlayBoundsMasker* chordMasker = nullptr;
    FaderProcessor* chordFader = nullptr;
    Synth* chordPrelistenSynth = nullptr;
    FaderProcessor* chordSequenceFader = nullptr;
    Synth* chordSequenceSynth = nullptr;
    MidiSequencePlayer* chordSequencePlayer = nullptr;
    Synth* metronomeSynth = nullptr;
    int focusMode = 0;
};

// The order matters: nodes come first, then the callbacks and connections that refer to them, then
// the published parameters, and last the calls that push the initial state. The audio output and
// MIDI input nodes are left to prepareToPlay.
EngineProcessor::EngineProcessor() : impl (std::make_unique<Impl> (*this))
{
    namespace ids = EngineNodeIds;
    auto& i = *impl;
    i.add<LimiterProcessor> (ids::limiter);
    i.songMasker = i.add<PlayBoundsMasker> (ids::songMasker);
    i.songFader = i.add<FaderProcessor> (ids::songFader, "FileFader");
    i.focus = i.add<FocusProcessor> (ids::focus);
    i.filePlayer = i.add<FilePlayerProcessor> (ids::filePlayer);
    i.metronomeMasker = i.add<PlayBoundsMasker> (ids::metronomeMasker);
    i.metronomeFader = i.add<FaderProcessor> (ids::metronomeFader, "MetronomeFader");
    i.metronomeSynth = i.add<Synth> (ids::metronomeSynth, "MetronomeSynth");
    i.metronomeSequencePlayer = i.add<MidiSequencePlayer> (ids::metronomeSequencePlayer);
    i.synthMasker = i.add<PlayBoundsMasker> (ids::synthMasker);
    i.synthFader = i.add<FaderProcessor> (ids::synthFader);
    i.synth = i.add<Synth> (ids::synth);
    i.synthSequencePlayer = i.add<MidiSequencePlayer> (ids::synthSequencePlayer);
    i.chordMasker = i.add<PlayBoundsMasker> (ids::chordMasker);
    i.chordFader = i.add<FaderProcessor> (ids::chordFader);
    i.chordPrelistenSynth = i.add<Synth> (ids::chordPrelistenSynth);
    i.chordSequenceFader = i.add<FaderProcessor> (ids::chordSequenceFader);
    i.chordSequenceSynth = i.add<Synth> (ids::chordSequenceSynth);
    i.chordSequencePlayer = i.add<MidiSequencePlayer> (ids::chordSequencePlayer);

    // The callbacks capture Impl by reference, which is why the destructor clears the graph while
    // impl still exists.
    i.filePlayer->onLoopRestart = [&i] (juce::AudioBuffer<float>&) { i.loopRestarted(); };
    i.filePlayer->onEndReached = [&i] { i.endReached(); };
    i.synthSequencePlayer->onSoundingNotesChanged = [this]
    {
        if (onSoundingNotesChanged)
            onSoundingNotesChanged();
    };

    // The note synth answers every channel but 2, which the chord prelisten synth answers alone.
    juce::BigInteger noteChannels;
    // Bits count from 0 and MIDI channels from 1, so bit 1 stands for channel 2.
    noteChannels.setRange (0, 16, true);
    noteChannels.clearBit (1);
    i.synth->setMidiChannels (noteChannels);
    juce::BigInteger prelistenChannels;
    prelistenChannels.setBit (1);
    i.chordPrelistenSynth->setMidiChannels (prelistenChannels);

    // The file player also serves as the graph's play head, so processors that ask the play head
    // for the time get the file player's position.
    juce::AudioProcessor::setPlayHead (i.filePlayer);

    // The song masker comes straight after the file player: behind the focus it would mask audio
    // that is older, by the focus latency, than the position the file player reports.
    i.connectAudio (ids::songFader, ids::limiter);
    i.connectAudio (ids::focus, ids::songFader);
    i.connectAudio (ids::songMasker, ids::focus);
    i.connectAudio (ids::filePlayer, ids::songMasker);
    i.connectMidi (ids::metronomeSequencePlayer, ids::metronomeSynth);
    i.connectAudio (ids::metronomeSynth, ids::metronomeFader);
    i.connectAudio (ids::metronomeFader, ids::metronomeMasker);
    i.connectAudio (ids::metronomeMasker, ids::limiter);
    i.connectMidi (ids::synthSequencePlayer, ids::synth);
    i.connectAudio (ids::synth, ids::synthFader);
    i.connectAudio (ids::synthFader, ids::synthMasker);
    i.connectAudio (ids::synthMasker, ids::limiter);
    i.connectAudio (ids::chordPrelistenSynth, ids::chordFader);
    i.connectMidi (ids::chordSequencePlayer, ids::chordSequenceSynth);
    i.connectAudio (ids::chordSequenceSynth, ids::chordSequenceFader);
    i.connectAudio (ids::chordSequenceFader, ids::chordFader);
    i.connectAudio (ids::chordFader, ids::chordMasker);
    i.connectAudio (ids::chordMasker, ids::limiter);

    // From here on a stretch change reaches parameterValueChanged, which uses all three sequence
    // players, so they must exist by now.
    i.filePlayer->getStretchParameter().addListener (impl.get());
    i.synth->getHarmonicsParameter() = 1.0f;

    // Covers the nodes added above; the I/O nodes do not exist yet. A label of "FileFader" and a
    // parameter named "Some Name" give "FileFader|SomeName", and a node without a label uses its
    // processor's name. addParameter takes ownership of the wrapper.
    for (auto* node : getNodes())
    {
        auto* processor = node->getProcessor();
        const auto label = node->properties.getWithDefault (labelProperty, processor->getName()).toString();
        for (auto* parameter : processor->getParameters())
            addParameter (new ParameterWrapper (
                *parameter, (label + "|" + parameter->getName (1000)).removeCharacters (" ")));
    }
    i.applyPlayRange();
    i.updateMetronomeMute();
}

// Turns clicks into note pairs and depends on its arguments alone. Event times are the clicks' own
// times; the sequence player applies the stretch through its time scale.
juce::MidiMessageSequence EngineProcessor::makeMetronomeSequence (const std::vector<Click>& clicks,
                                                                  int accentBase, int resolution,
                                                                  double stretch)
{
    // Lengthens the note when the stretch shrinks time: a stretch of 0.5 gives 0.04 s, which plays
    // as 0.02 s. At a stretch of 2 the quotient is 0.01, so the floor of 0.02 s applies.
    const double length = std::max (kClickSeconds / stretch, kClickSeconds);
    juce::MidiMessageSequence sequence;
    for (const auto& click : clicks)
    {
        // Resolution is the highest type still heard, and type 0 passes whatever the resolution.
        // With resolution 2, types 0, 1 and 2 sound and type 3 is dropped.
        if (click.type > resolution && click.type != 0)
            continue;
        const int note = click.type == kDownbeatType ? kDownbeatNote : kBeatNote;
        // Velocity is relative to accentBase, while the note depends on the type alone. With
        // accentBase 1, type 2 gets 88, type 3 gets 50 and the others 127.
        const int velocity = click.type == accentBase + 2 ? 50 : click.type == accentBase + 1 ? 88 : 127;
        sequence.addEvent (
            juce::MidiMessage::noteOn (kMetronomeChannel, note, static_cast<juce::uint8> (velocity)),
            click.time);
        sequence.addEvent (juce::MidiMessage::noteOff (kMetronomeChannel, note), click.time + length);
    }
    // Links each note-on to its note-off, which a MidiMessageSequence does not do by itself when
    // events are added.
    sequence.updateMatchedPairs();
    return sequence;
}

EngineProcessor::~EngineProcessor()
{
    // The listener goes first, while the file player that owns the parameter still exists; clear()
    // then drops the nodes before impl, to which their callbacks refer.
    impl->filePlayer->getStretchParameter().removeListener (impl.get());
    impl->stopNotifier.cancelPendingUpdate();
    clear();
}

// May run repeatedly: the I/O nodes are added just when absent, as on the first call or after
// releaseResources.
void EngineProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    namespace ids = EngineNodeIds;
    // Must come before the output node is added, because a graph I/O node takes its channel count
    // from the graph and the connection below needs two channels.
    setPlayConfigDetails (0, 2, sampleRate, maximumExpectedSamplesPerBlock);
    if (getNodeForId (ids::output) == nullptr)
    {
        addNode (createIOProcessor (IODevice::audioOutputNode), ids::output);
        impl->connectAudio (ids::limiter, ids::output);
    }
    if (getNodeForId (ids::midiInput) == nullptr)
    {
        addNode (createIOProcessor (IODevice::midiInputNode), ids::midiInput);
        impl->connectMidi (ids::midiInput, ids::synth);
        impl->connectMidi (ids::midiInput, ids::chordPrelistenSynth);
    }
    impl->focus->updateLatency (sampleRate, maximumExpectedSamplesPerBlock);
    juce::AudioProcessorGraph::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
    // These sizes set the largest block that processBlock can run ahead or hold back, so that it
    // never has to allocate.
    impl->aheadBuffer.setSize (2, maximumExpectedSamplesPerBlock);
    impl->heldBuffer.setSize (2, maximumExpectedSamplesPerBlock);
    // Frames held from an earlier configuration must not open the first block of the new one.
    impl->heldFrames = 0;
    impl->aheadMidi.ensureSize (2048);
}

// The graph has rendered ahead of the output since the last start, so the heard position is the
// file player's position less that lead.
double EngineProcessor::getHeardPosition() const
{
    return impl->filePlayer->getPositionBehind (impl->aheadSeconds.load());
}

// Renders one block. On a pending start it first runs the graph ahead by its latency and throws
// that output away, so that the new position sounds at once. If the latency is not a multiple of
// the block size, the surplus frames are carried from block to block in heldBuffer.
void EngineProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& i = *impl;
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // Whether the block can use the prepared buffers. If not, the graph renders straight into the
    // caller's buffer, and a pending start is used up without running ahead.
    const bool fits =
        n > 0 && n <= i.aheadBuffer.getNumSamples() && channels <= i.aheadBuffer.getNumChannels();
    // Whole blocks of the caller's size only: the focus separates fixed-size blocks alone.
    if (i.startPending.exchange (false) && i.playing.load() && fits)
    {
        // Refers to aheadBuffer's memory at exactly this block's size and copies nothing.
        juce::AudioBuffer<float> ahead (i.aheadBuffer.getArrayOfWritePointers(), channels, n);
        const int latency = getLatencySamples();
        const int aheadBlocks = latency / n;
        // The part of the latency short of a whole block: one block more runs ahead, and its last
        // frames are held back to open the output, so the start sounds at the block's first frame.
        const int held = latency % n == 0 ? 0 : n - latency % n;
        // With a latency of 1200 and blocks of 512, held is 336 and three blocks run, 1536 frames
        // in all. The first 1200 are latency, so the new position's audio begins at frame 176 of
        // the third block, and its last 336 frames are kept.
        for (int blocks = aheadBlocks + (held > 0 ? 1 : 0); blocks > 0; --blocks)
        {
            // Both buffers are cleared each time because the graph writes its output into them.
            // The caller's MIDI is left out here and goes to the one regular render below.
            ahead.clear();
            i.aheadMidi.clear();
            juce::AudioProcessorGraph::processBlock (ahead, i.aheadMidi);
        }
        for (int channel = 0; held > 0 && channel < channels; ++channel)
            i.heldBuffer.copyFrom (channel, 0, ahead, channel, n - held, held);
        i.heldFrames = held;
        i.heldBlock = n;
        const double rate = getSampleRate();
        // The held frames count as lead too: in the example 1536 frames, or 0.032 s at 48000 Hz.
        i.aheadSeconds.store (rate > 0.0 ? static_cast<double> (latency + held) / rate : 0.0);
    }
    if (i.heldFrames == 0)
    {
        juce::AudioProcessorGraph::processBlock (buffer, midi);
        return;
    }
    if (!fits || n != i.heldBlock)
    {
        // A block of another size (the device changed): the held frames go, at the cost of a jump.
        i.heldFrames = 0;
        juce::AudioProcessorGraph::processBlock (buffer, midi);
        return;
    }
    // The output lags the graph by the held frames: they open this block, and the graph's last
    // frames are held for the next.
    const int held = i.heldFrames;
    // The run-ahead above is finished with aheadBuffer, so it can serve as the render target here.
    juce::AudioBuffer<float> rendered (i.aheadBuffer.getArrayOfWritePointers(), channels, n);
    for (int channel = 0; channel < channels; ++channel)
        rendered.copyFrom (channel, 0, buffer, channel, 0, n);
    juce::AudioProcessorGraph::processBlock (rendered, midi);
    for (int channel = 0; channel < channels; ++channel)
    {
        // The old held frames must go out before the last line of the loop overwrites them. With
        // 336 held of 512, the output is those 336 plus the first 176 rendered frames, and the
        // remaining 336 are held next.
        buffer.copyFrom (channel, 0, i.heldBuffer, channel, 0, held);
        buffer.copyFrom (channel, held, rendered, channel, 0, n - held);
        i.heldBuffer.copyFrom (channel, 0, rendered, channel, n - held, held);
    }
}

// Removing the two I/O nodes also removes their connections; prepareToPlay restores both. The stop
// callback is queued for the message thread, not called from here.
void EngineProcessor::releaseResources()
{
    if (onStop)
        impl->stopNotifier.triggerAsyncUpdate();
    juce::AudioProcessorGraph::releaseResources();
    removeNode (EngineNodeIds::output);
    removeNode (EngineNodeIds::midiInput);
}

// Starts from the cursor, or from the count-in if the cursor is at the start. The playing flag is
// stored before startPending because processBlock clears the pending flag even when it finds play
// stopped, and the start would then be lost.
void EngineProcessor::setPlaying (bool shouldPlay)
{
    auto& i = *impl;
    i.playing.store (shouldPlay);
    if (shouldPlay)
    {
        // Unlike passStart, this ignores repeatCountIn, so the first pass has its count-in either
        // way. With playStart 10 and a count-in of 2, play starts at 8, and later passes start at
        // 8 or 10 depending on the flag.
        const double start = i.atStart() && i.countInLength != 0.0 ? i.countInStart() : i.cursor;
        i.filePlayer->setPosition (start);
        i.repositionSequencePlayers (start);
        i.startPending.store (true);
    }
    i.filePlayer->setPlaying (shouldPlay);
    i.updateMetronomeMute();
}

bool EngineProcessor::isPlaying() const
{
    return impl->playing.load();
}

bool EngineProcessor::setPlayRange (double start, double end, bool looping, double countInLength,
                                    bool repeatCountIn)
{
    auto& i = *impl;
    // Taken against the old range, so that the callback below fires just when the answer really
    // changes.
    const bool wasAtStart = i.atStart();
    // The end is exclusive: for a range of 4 to 8, a cursor at 8 moves to 4. With an empty range
    // the cursor always lands on the start.
    if (!(start <= i.cursor && i.cursor < end))
        i.cursor = start;
    i.playStart = start;
    i.playEnd = end;
    i.looping = looping;
    i.countInLength = countInLength;
    i.repeatCountIn = repeatCountIn;
    i.applyPlayRange();
    if (wasAtStart != i.atStart() && onPlayStartChanged)
        onPlayStartChanged();
    return i.atStart();
}

bool EngineProcessor::setPlayRange (double start, double end, bool looping)
{
    return setPlayRange (start, end, looping, impl->countInLength, impl->repeatCountIn);
}

// Moves the place where play will next start, not the running position, which applyPlayRange keeps
// if it lies in the range.
void EngineProcessor::setCursorPosition (double seconds)
{
    auto& i = *impl;
    if (seconds == i.cursor)
        return;
    const bool wasAtStart = i.atStart();
    // std::clamp requires its upper bound not to be below the lower one, hence the max for a
    // reversed range. Unlike in setPlayRange, the cursor may rest on the end itself.
    i.cursor = std::clamp (seconds, i.playStart, std::max (i.playStart, i.playEnd));
    i.applyPlayRange();
    if (wasAtStart != i.atStart() && onPlayStartChanged)
        onPlayStartChanged();
}

double EngineProcessor::getCursorPosition() const
{
    return impl->cursor;
}

// Moves the running position and leaves the cursor alone. The clamped value is written back, so
// the caller learns where play really went.
void EngineProcessor::setPlayPosition (double& seconds)
{
    auto& i = *impl;
    seconds = std::clamp (seconds, i.playStart, std::max (i.playStart, i.playEnd));
    i.filePlayer->setPosition (seconds);
    i.repositionSequencePlayers (seconds);
    // During play the new position sounds at once, as a start does: what the graph still holds of the
    // old one goes.
    if (i.playing.load())
        i.startPending.store (true);
}

void EngineProcessor::setPauseAfterLoop (double seconds)
{
    impl->pauseAfterLoop = seconds;
    impl->applyPlayRange();
}

void EngineProcessor::setCountIn (double length, bool repeat)
{
    impl->countInLength = length;
    impl->repeatCountIn = repeat;
    impl->applyPlayRange();
}

bool EngineProcessor::isAtPlayStart() const
{
    return impl->atStart();
}

void EngineProcessor::setMetronomeEnabled (bool enabled)
{
    impl->metronomeEnabled = enabled;
    impl->updateMetronomeMute();
}

void EngineProcessor::setMetronomeClicks (const std::vector<Click>& clicks, int accentBase)
{
    impl->clicks = clicks;
    impl->accentBase = accentBase;
    impl->rebuildMetronomeSequence();
}

void EngineProcessor::setMetronomeResolution (int resolution)
{
    impl->metronomeResolution = resolution;
    impl->rebuildMetronomeSequence();
}

EngineProcessor::Transport EngineProcessor::getTransport() const
{
    const auto& i = *impl;
    Transport t;
    t.cursor = i.cursor;
    t.playStart = i.playStart;
    t.playEnd = i.playEnd;
    t.looping = i.looping;
    t.countInLength = i.countInLength;
    t.repeatCountIn = i.repeatCountIn;
    t.pauseAfterLoop = i.pauseAfterLoop;
    t.metronomeEnabled = i.metronomeEnabled;
    t.metronomeResolution = i.metronomeResolution;
    t.accentBase = i.accentBase;
    t.scrubbing = i.scrubbing;
    t.scrubNoteLevel = i.scrubNoteLevel;
    return t;
}

// A reference to the stored list, so its contents change with the next setMetronomeClicks.
const std::vector<EngineProcessor::Click>& EngineProcessor::getMetronomeClicks() const
{
    return impl->clicks;
}

// Note and chord levels drop to the scrub level while scrubbing and return to 1 afterwards; the
// metronome is muted for as long as it lasts.
void EngineProcessor::setScrubbing (bool scrubbing)
{
    auto& i = *impl;
    i.filePlayer->setScrubbing (scrubbing);
    i.scrubbing = scrubbing;
    const auto level = static_cast<float> (scrubbing ? i.scrubNoteLevel : 1.0);
    i.synthSequencePlayer->setLevel (level);
    i.chordSequencePlayer->setLevel (level);
    i.updateMetronomeMute();
}

// Stored for the next setScrubbing call; a scrub already under way keeps its level.
void EngineProcessor::setScrubNoteLevel (double level)
{
    impl->scrubNoteLevel = level;
}

void EngineProcessor::setScrubPosition (double seconds)
{
    impl->filePlayer->setScrubPosition (seconds);
}

double EngineProcessor::getScrubRenderTime() const
{
    return impl->filePlayer->getScrubRenderTime();
}

void EngineProcessor::setSynthSequence (const juce::MidiMessageSequence& sequence)
{
    impl->synthSequencePlayer->setSequence (sequence);
}

void EngineProcessor::setChordSequence (const juce::MidiMessageSequence& sequence)
{
    impl->chordSequencePlayer->setSequence (sequence);
}

// Mutes the sequence's own fader, ahead of the shared chord fader, so prelistened chords still
// sound.
void EngineProcessor::setChordSequenceEnabled (bool enabled)
{
    impl->chordSequenceFader->getMuteParameter() = !enabled;
}

void EngineProcessor::setSynthTuning (double hertz)
{
    // Covers the three pitched synths and leaves the metronome's alone. They are always set
    // together, which lets getSynthTuning read just one.
    for (auto* s : {impl->synth, impl->chordSequenceSynth, impl->chordPrelistenSynth})
        s->getTuningParameter() = static_cast<float> (hertz);
}

double EngineProcessor::getSynthTuning() const
{
    return impl->synth->getTuningParameter().get();
}

// Mode 0 bypasses the focus node, mode 1 keeps it running for display only, and other values turn
// both off.
void EngineProcessor::setFocusMode (int mode)
{
    impl->focusMode = mode;
    if (auto* node = getNodeForId (EngineNodeIds::focus))
        node->setBypassed (mode == 0);
    impl->focus->setDisplayOnly (mode == 1);
}

int EngineProcessor::getFocusMode() const
{
    return impl->focusMode;
}

void EngineProcessor::setReaderFactory (AudioFormatReaderFactory* factory)
{
    impl->filePlayer->setReaderFactory (factory);
}

void EngineProcessor::getSoundingNotes (std::uint8_t* destination) const
{
    impl->synthSequencePlayer->copySoundingNotes (destination);
}

bool EngineProcessor::copyFocusDisplayData (std::vector<FocusProcessor::DisplayEntry>& destination) const
{
    return impl->focus->copyDisplayEntries (destination);
}

juce::AudioParameterFloat& EngineProcessor::getSongGain() const
{
    return impl->songFader->getGainParameter();
}
juce::AudioParameterBool& EngineProcessor::getSongMute() const
{
    return impl->songFader->getMuteParameter();
}
juce::AudioParameterFloat& EngineProcessor::getMetronomeGain() const
{
    return impl->metronomeFader->getGainParameter();
}
juce::AudioParameterFloat& EngineProcessor::getSynthGain() const
{
    return impl->synthFader->getGainParameter();
}
juce::AudioParameterBool& EngineProcessor::getSynthMute() const
{
    return impl->synthFader->getMuteParameter();
}
// This fader sits after the point where both chord synths join, so the gain applies to prelistened
// and sequenced chords alike.
juce::AudioParameterFloat& EngineProcessor::getChordGain() const
{
    return impl->chordFader->getGainParameter();
}
// Assigning a changed value notifies parameterValueChanged, which brings the sequence players and
// click lengths into line, so callers need no further step.
void EngineProcessor::setStretchFactor (double factor)
{
    impl->filePlayer->getStretchParameter() = static_cast<float> (factor);
}
double EngineProcessor::getStretchFactor() const
{
    return impl->filePlayer->getStretchParameter().get();
}
void EngineProcessor::setPitchFactor (double factor)
{
    impl->filePlayer->getPitchParameter() = static_cast<float> (factor);
}
double EngineProcessor::getPitchFactor() const
{
    return impl->filePlayer->getPitchParameter().get();
}
FocusProcessor& EngineProcessor::getFocus() const
{
    return *impl->focus;
}
FilePlayerProcessor& EngineProcessor::getFilePlayer() const
{
    return *impl->filePlayer;
}
} // namespace ostrel::Vendrall
