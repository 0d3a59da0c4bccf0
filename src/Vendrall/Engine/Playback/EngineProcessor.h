#pragma once

#include <Vendrall/Processors/FocusProcessor.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class AudioFormatReaderFactory;
class FilePlayerProcessor;

/** The song side of the playback engine as one processor graph: the file player with the focus
    and the song fader, the metronome, the note synth and the two chord chains, each behind a
    play-bounds masker, and the limiter on the sum. The file player is the graph's fixed play head.
    It keeps the transport (cursor, play range, looping, pause after each pass, count-in,
    metronome, scrubbing) and turns it into settings of the file player, the maskers and the MIDI
    sequence players. The song masker sits between the file player and the focus, so it masks the
    audio whose position the file player reports rather than audio the focus has delayed.

    Every operation runs on the message thread. From the audio thread, a loop restart repositions
    the sequence players through their non-waiting requests, and the end of the play range clears
    the atomic playing flag and posts the stop callback. */
class EngineProcessor : public juce::AudioProcessorGraph
{
public:
    /** A metronome click: song time and its grid point type (0 none, 1 downbeat, 2 quarter … 6
        sixty-fourth). */
    struct Click
    {
        double time = 0.0;
        int type = 0;
    };

    /** The transport as last set, for the engine's own decisions and for checks. */
    struct Transport
    {
        double cursor = 0.0;
        double playStart = 0.0, playEnd = 0.0;
        bool looping = true;
        double countInLength = 0.0;
        bool repeatCountIn = false;
        double pauseAfterLoop = 0.0;
        bool metronomeEnabled = false;
        int metronomeResolution = 0;
        int accentBase = 0;
        bool scrubbing = false;
        double scrubNoteLevel = 1.0;
    };

    EngineProcessor();
    ~EngineProcessor() override;

    /** The clicks not finer than the resolution (type 0 always) as notes on channel 16: 72 on a
        downbeat, else 60; velocity 50 for type accentBase + 2, 88 for accentBase + 1, else 127;
        each lasting max (0.02 ÷ stretch, 0.02) seconds of song time, so at least 20 ms of output. */
    static juce::MidiMessageSequence makeMetronomeSequence (const std::vector<Click>& clicks, int accentBase,
                                                            int resolution, double stretch);

    /** Message thread: playback ended (play end without looping, or the device stopped). */
    std::function<void()> onStop;
    /** The cursor moved onto or away from the play start. */
    std::function<void()> onPlayStartChanged;
    /** The note sequence's sounding notes changed. */
    std::function<void()> onSoundingNotesChanged;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** On the first block after a start or a seek during play, runs the graph ahead by its latency
        with that output discarded, so that the play position sounds at the block's first frame
        instead of after the latency; the file player's position, the loop passes and the clicks all
        run ahead alike. The focus takes whole blocks only, so the graph runs ahead by the whole
        blocks that cover the latency and the output lags it by the rest of the last one: those
        frames are held back and open the next block. That first block costs the blocks run ahead
        once more, which the device's queued periods absorb. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessorGraph::processBlock;
    /** The play position as heard: the file player's, less the output it runs ahead since the start. */
    double getHeardPosition() const;
    /** The file player stays the play head. */
    void setPlayHead (juce::AudioPlayHead*) override {}

    void setPlaying (bool shouldPlay);
    bool isPlaying() const;
    /** Returns whether the cursor is at the play start afterwards. */
    bool setPlayRange (double start, double end, bool looping, double countInLength, bool repeatCountIn);
    bool setPlayRange (double start, double end, bool looping);
    void setCursorPosition (double seconds);
    double getCursorPosition() const;
    /** Clamped to the play range and written back; the cursor stays. */
    void setPlayPosition (double& seconds);
    void setPauseAfterLoop (double seconds);
    void setCountIn (double length, bool repeat);
    bool isAtPlayStart() const;
    void setMetronomeEnabled (bool enabled);
    void setMetronomeClicks (const std::vector<Click>& clicks, int accentBase);
    void setMetronomeResolution (int resolution);
    Transport getTransport() const;
    const std::vector<Click>& getMetronomeClicks() const;
    void setScrubbing (bool scrubbing);
    void setScrubNoteLevel (double level);
    void setScrubPosition (double seconds);
    double getScrubRenderTime() const;
    void setSynthSequence (const juce::MidiMessageSequence& sequence);
    void setChordSequence (const juce::MidiMessageSequence& sequence);
    void setChordSequenceEnabled (bool enabled);
    void setSynthTuning (double hertz);
    /** The note synth's tuning (the three synths share it). */
    double getSynthTuning() const;
    /** 0 bypassed, 1 display only, 2 active. */
    void setFocusMode (int mode);
    int getFocusMode() const;
    void setReaderFactory (AudioFormatReaderFactory* factory);
    /** 16 channels × 128 notes of the note sequence, 1 where a note sounds. */
    void getSoundingNotes (std::uint8_t* destination) const;
    /** False at once when the focus is publishing. */
    bool copyFocusDisplayData (std::vector<FocusProcessor::DisplayEntry>& destination) const;

    // The parameters the engine and the loop renderer set.
    juce::AudioParameterFloat& getSongGain() const;
    juce::AudioParameterBool& getSongMute() const;
    juce::AudioParameterFloat& getMetronomeGain() const;
    juce::AudioParameterFloat& getSynthGain() const;
    juce::AudioParameterBool& getSynthMute() const;
    juce::AudioParameterFloat& getChordGain() const;
    /** The file player's "StretchFactor": output seconds per second of song time (2 plays at half speed). */
    void setStretchFactor (double factor);
    double getStretchFactor() const;
    /** The file player's "PitchFactor": 2 sounds an octave up. */
    void setPitchFactor (double factor);
    double getPitchFactor() const;
    FocusProcessor& getFocus() const;
    FilePlayerProcessor& getFilePlayer() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineProcessor)
};
} // namespace ostrel::Vendrall
