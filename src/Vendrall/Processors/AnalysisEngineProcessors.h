#pragma once

#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>
#include <Vendrall/Processors/LevelProcessors.h>

#include <dsp/clavora/ClavoraIf.h>
#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Key.h>
#include <ui/async/CancellationToken.h>

#include <memory>

namespace ostrel::Vendrall::Processors
{

/**
    Key and tuning of the song. Its finish step publishes the key (into the result and as "initialKey"
    of the results tree's child "ClavoraProcessor") and then signals the key-ready event, on every path
    out of it, so that the beats/sections/chords analysis, which waits for that event, can start.
*/
class Clavora : public AudioBlockProcessor::Processor
{
public:
    Clavora (float sampleRate, int numChannels, MusicTheory::Frequency& tuningFrequency,
             MusicTheory::Key& key, juce::WaitableEvent& keyReady, juce::ValueTree resultsTree,
             const CancellationToken& token);
    /** Takes the engine over (released with ClavoraIf::destroyInstance); throws for none. */
    Clavora (ClavoraIf* engine, MusicTheory::Frequency& tuningFrequency, MusicTheory::Key& key,
             juce::WaitableEvent& keyReady, juce::ValueTree resultsTree, const CancellationToken& token);
    ~Clavora() override;

    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    ClavoraIf* engine = nullptr;
    MusicTheory::Frequency& tuningOutput;
    MusicTheory::Key& keyOutput;
    juce::WaitableEvent& keyReady;
    juce::ValueTree resultsTree;
    const CancellationToken& token;

    JUCE_DECLARE_NON_COPYABLE (Clavora)
};

/**
    Beats, bars, sections and chords through the stored analysis state. Its finish step waits for the
    key, runs the state's analysis with it, and copies the state's tree into the results tree's child
    "BeatsPartsAndChordsProcessor" on the message thread. Every wait gives up once the token's source is
    cancelled (the step then throws, which ends the pass without a result).
*/
class BeatsSectionsAndChords : public AudioBlockProcessor::Processor
{
public:
    BeatsSectionsAndChords (std::shared_ptr<BeatsSectionsAndChordsProcessor> state,
                            BeatsSectionsAndChordsProcessor::IntermediateResults& output,
                            juce::WaitableEvent& keyReady, juce::ValueTree resultsTree,
                            const MusicTheory::Frequency& tuningFrequency, const MusicTheory::Key& key,
                            const CancellationToken& token);

    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    std::shared_ptr<BeatsSectionsAndChordsProcessor> state;
    BeatsSectionsAndChordsProcessor::IntermediateResults& output;
    juce::WaitableEvent& keyReady;
    juce::ValueTree resultsTree;
    const MusicTheory::Frequency& tuningFrequency;
    const MusicTheory::Key& key;
    const CancellationToken& token;
};

} // namespace ostrel::Vendrall::Processors
