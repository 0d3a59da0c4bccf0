#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
/** The focus on the song: keeps (or, inverted, removes) what lies in a rectangle of frequency ×
    stereo position, through the stereo separation, and publishes the points the separation found
    for the focus display.

    Three modes: bypassed (the graph calls processBlockBypassed), display only and active. Bypassed
    and display only both give the input delayed by the reported latency, so the song stays aligned
    with the other chains, which the graph delays by the same amount; active gives the separation's
    output. The audio thread neither allocates, waits nor throws: the selection goes to the
    separator's typed setters when it changed, the display entries are reserved when preparing and
    published only when their lock is free, and a block the separation refuses leaves dry-delayed. */
class FocusProcessor : public AudioProcessorBase
{
public:
    struct DisplayEntry
    {
        double frequency = 0.0; // Hz
        float azimuth = 0.0f;   // -1 hard left … +1 hard right
        float value = 0.0f;     // the bin's mono amplitude
        bool flag = false;      // inside the selection
    };

    FocusProcessor();
    ~FocusProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Read by the audio thread at the next block. */
    void setDisplayOnly (bool displayOnly);
    /** Any thread but the audio thread: false at once, destination unchanged, while the audio thread
        publishes. */
    bool copyDisplayEntries (std::vector<DisplayEntry>& destination) const;
    /** Held while the entries are published or copied. */
    const juce::CriticalSection& getDisplayLock() const;

    /** The latency for this rate and block size, also when not prepared (the graph asks before it
        prepares its nodes). */
    void updateLatency (double sampleRate, int blockSize);

    juce::AudioParameterFloat& getFreqLowParameter() const { return *freqLow; }
    juce::AudioParameterFloat& getFreqHighParameter() const { return *freqHigh; }
    juce::AudioParameterFloat& getAzimuthLeftParameter() const { return *azimuthLeft; }
    juce::AudioParameterFloat& getAzimuthRightParameter() const { return *azimuthRight; }
    juce::AudioParameterBool& getInvertParameter() const { return *invert; }

private:
    juce::AudioParameterFloat* freqLow; // owned by the processor's parameter list
    juce::AudioParameterFloat* freqHigh;
    juce::AudioParameterFloat* azimuthLeft;
    juce::AudioParameterFloat* azimuthRight;
    juce::AudioParameterBool* invert;

    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusProcessor)
};
} // namespace ostrel::Vendrall
