#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <utility>

class CTensiloProV3If;

namespace ostrel::Vendrall
{
class AudioFormatReaderFactory;

/** The song's source in the playback graph: reads the working copy through a transport, stretches
    and transposes it in pieces of at most 1024 frames, keeps the play bounds (wrapping or ending
    there), pauses after each pass of a loop, holds the sound at one spot while scrubbing, and is
    the graph's play head, so every other processor learns the song position from it.

    Control operations run on the message thread; `processBlock`, `getPosition` and the two hooks
    run on the audio thread. Everything the two threads share is an atomic or lives under a short
    spin lock; a seek is applied to the transport by the audio thread at its next block. */
class FilePlayerProcessor : public AudioProcessorBase, public juce::AudioPlayHead
{
public:
    /** Makes and releases the stretch engine; tests hand in their own. */
    struct StretcherFactory
    {
        virtual ~StretcherFactory() = default;
        virtual int create (CTensiloProV3If*& instance, int maxFramesPerBlock, int numChannels,
                            float sampleRate, int mode, float minRatio);
        virtual void destroy (CTensiloProV3If* instance);
    };

    FilePlayerProcessor();
    explicit FilePlayerProcessor (std::shared_ptr<StretcherFactory> stretcherFactory);
    ~FilePlayerProcessor() override;

    /** Audio thread: a loop pass and the pause after it are over; gets the block about to play. */
    std::function<void (juce::AudioBuffer<float>&)> onLoopRestart;
    /** Audio thread: playback ran past the play end while not looping. */
    std::function<void()> onEndReached;

    const juce::String getName() const override;
    /** Throws std::runtime_error "could not create Tensilo instance" and keeps the previous stretcher
        when the engine cannot be made. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The player is the play head; it never takes one. */
    void setPlayHead (juce::AudioPlayHead*) override {}

    juce::Optional<PositionInfo> getPosition() const override;
    /** The song time of the output this long before the current one (at the current stretch), never
        before the last start or seek: the position heard when the output reaches the speaker that much
        later than the player renders it. Scrubbing and the pause after a pass as getPosition. */
    double getPositionBehind (double outputSeconds) const;

    void setReaderFactory (AudioFormatReaderFactory* factory);
    /** The song's reader factory; null without a song. */
    AudioFormatReaderFactory* getReaderFactory() const;
    void setPlayBounds (double start, double end);
    /** Play start and play end, as set. */
    std::pair<double, double> getPlayBounds() const;
    void setPosition (double seconds);
    /** Exchanges, atomically, the hold position (where a held playback stands); returns the previous one. */
    double exchangeHoldPosition (double seconds);
    void setPlaying (bool shouldPlay);
    bool isPlaying() const;
    void setLooping (bool shouldLoop);
    void setPauseLength (double seconds);
    void setScrubbing (bool shouldScrub);
    void setScrubPosition (double seconds);
    /** Wall-clock seconds the last scrub block took. */
    double getScrubRenderTime() const;

    /** Output duration ÷ song duration (2 plays at half speed), 0.1 … 10. */
    juce::AudioParameterFloat& getStretchParameter() const { return *stretch; }
    /** Frequency factor (2 is one octave up), 0.1 … 10. */
    juce::AudioParameterFloat& getPitchParameter() const { return *pitch; }

    /** Where the silence after a loop wrap inside a block of n samples begins: where the wrap
        falls, n × before ÷ (before + after); 0 when both are 0. */
    static int wrapSplitPoint (double secondsBeforeWrap, double secondsAfterWrap, int n);

private:
    juce::AudioParameterFloat* stretch; // owned by the processor's parameter list
    juce::AudioParameterFloat* pitch;

    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayerProcessor)
};
} // namespace ostrel::Vendrall
