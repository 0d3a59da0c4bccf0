#pragma once

#include <model/WritingDoor.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/FocusProcessor.h>
#include <ui/async/CancellationToken.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ostrel::Vendrall
{
class AudioFormatReaderFactory;

/**
    Everything a loop rendering takes from the song's state. It is captured on the message thread when an
    export starts, so the rendering on a pool thread reads nothing that the user, the engine or a newly
    opened song can change under it; the song's audio comes as a reader opened at
    capture time, which keeps reading the same file even when the working copy is replaced later.
*/
struct LoopRenderSettings
{
    bool playing = false;
    double loopStart = 0.0, loopEnd = 0.0; // seconds of song time
    double sampleRate = 0.0;               // the song's own rate, not the device's
    float stretchFactor = 1.0f, pitchFactor = 1.0f;

    /** Only when the focus is active (on and not bypassed); display only and bypassed leave it out. */
    bool includeFocus = false;
    float freqLow = 0.0f, freqHigh = 20000.0f, azimuthLeft = -1.0f, azimuthRight = 1.0f;
    bool invert = false;

    /** None without a song (the file is then silence). */
    std::unique_ptr<juce::AudioFormatReader> reader;
    /** The stretch engine's maker; null for the real one (tests hand in their own). */
    std::shared_ptr<FilePlayerProcessor::StretcherFactory> stretcherFactory;

    /** Message thread: the document's playing flag, effective loop bounds, rate and working copy, and the
        stretch, pitch and focus values the engine plays the song with (SongPlayback). It only reads the
        model. */
    static LoopRenderSettings capture (Model::Model& model);
};

/**
    Renders one pass of the loop as the player plays it (stretched, transposed, focused when the focus is
    active) into a WAV file of 2 channels and 24 bits at the song's own rate, with a file player and a
    focus processor of its own, block by block and faster than real time. The engine's graph is never
    touched.

    One object is one rendering: open(), then render(); the destructor finishes (closes the file and
    releases the token) whatever happened before. Any thread, one at a time.
*/
class LoopRenderer
{
public:
    static constexpr int numChannels = 2;
    static constexpr int bitsPerSample = 24;
    static constexpr int blockSize = 512;

    LoopRenderer (LoopRenderSettings settings, const juce::File& target, CancellationToken token);
    ~LoopRenderer();

    /** Checks the state, opens a WAV file beside the target and sets up the processors; an error text,
        empty when rendering may start. */
    juce::String open();
    /** Writes the pass, then puts the file in the target's place (also when cancelled, with what was
        written); an error text, empty on success and on cancellation. On an error the target keeps its
        old content. */
    juce::String render();

    /** The number of output frames one pass of the loop lasts. */
    juce::int64 getPassLength() const;

    FilePlayerProcessor& getFilePlayer() noexcept { return *filePlayer; }
    FocusProcessor& getFocus() noexcept { return focus; }

private:
    juce::String couldNotOpen() const;

    LoopRenderSettings settings;
    const juce::File target;
    CancellationToken token;
    std::unique_ptr<AudioFormatReaderFactory> source;
    std::unique_ptr<FilePlayerProcessor> filePlayer;
    FocusProcessor focus;
    std::unique_ptr<SafeFileWriter> output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioBuffer<float> block{numChannels, blockSize};
    bool focusPrepared = false;

    JUCE_DECLARE_NON_COPYABLE (LoopRenderer)
};

/** open() and render() of one LoopRenderer: an error text, empty on success. Any thread. */
juce::String renderLoopToFile (LoopRenderSettings settings, const juce::File& target,
                               CancellationToken token);

} // namespace ostrel::Vendrall
