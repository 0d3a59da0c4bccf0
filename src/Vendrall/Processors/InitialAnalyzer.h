#pragma once

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/BeatsSectionsAndChordsProcessor.h>
#include <Vendrall/Processors/LevelProcessors.h>
#include <Vendrall/Processors/SpectrumProcessors.h>

#include <dsp/musictheory/Frequency.h>
#include <dsp/musictheory/Key.h>
#include <ui/async/CancellationToken.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The first analysis of a newly opened song in one pass over its decoded audio: level, key and tuning,
    beats, bars, sections and chords, spectrogram, normalisation spectrum and coloured waveform, nine
    block processors on workers of their own. The result reaches the callback once, on the message
    thread, unless the token's source was cancelled: either the analysis or an error result (only
    errorMessage set) when the song cannot be read or the pass could not be completed.
*/
class InitialAnalyzer
{
public:
    static constexpr int blockSize = 1024;
    /**
        Blocks the driver may read ahead of the slowest processor (about 24 s of audio at 44.1 kHz,
        8 MiB of stereo copies): the engines' costs per block vary a lot, and the beat tracker analyses
        a 30 s window at once every 30 s; with a shallow ring every other worker waits through that
        burst, and the workers sleep and wake far more often (measured: the pass 0.66-0.80 s with 64
        blocks, 0.45-0.52 s with 1024, on 8 cores).
    */
    static constexpr int blocksInFlight = 1024;

    struct AnalysisResult
    {
        AnalysisResult();
        AnalysisResult (AnalysisResult&&) noexcept;
        AnalysisResult& operator= (AnalysisResult&&) noexcept;
        ~AnalysisResult();

        BeatsSectionsAndChordsProcessor::IntermediateResults analysis;
        MusicTheory::Frequency tuningFrequency;
        MusicTheory::Key initialKey{MusicTheory::PitchClass::none, MusicTheory::KeyType::major};
        juce::String errorMessage;
        double rmsLevel = 0.0;
        std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
        float waveformGain = 1.0f;
        std::vector<SpectrogramFrame> spectrogram;
        std::unique_ptr<NormalizationSpectrum> normalizationSpectrum;
        juce::ValueTree intermediateResults;
    };

    using ResultCallback = std::function<void (AnalysisResult)>;

    /** Builds the nine processors for a readable song; tests may swap in their own. */
    using ProcessorFactory = std::function<std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> (
        double sampleRate, int numChannels, long long length, AnalysisResult& result,
        juce::WaitableEvent& keyReady, const CancellationToken& token)>;

    /** The factory must outlive the job. */
    InitialAnalyzer (AudioFormatReaderFactory& readerFactory, CancellationToken token,
                     ResultCallback onResult);

    /** Adds the job to the pool, with the processors of the factory when one is given (else the
        application's); nothing when the callback is empty. */
    static void start (juce::ThreadPool& pool, AudioFormatReaderFactory& readerFactory,
                       CancellationToken token, ResultCallback onResult,
                       ProcessorFactory processorFactory = {});

    /** The job body, on a pool thread. */
    void run();

    /** The application's nine processors, in their order. */
    static std::vector<std::unique_ptr<AudioBlockProcessor::Processor>>
    makeProcessors (double sampleRate, int numChannels, long long length, AnalysisResult& result,
                    juce::WaitableEvent& keyReady, const CancellationToken& token);

    void setProcessorFactory (ProcessorFactory factory) { processorFactory = std::move (factory); }

private:
    void analyse (AnalysisResult& result);

    AudioFormatReaderFactory* readerFactory;
    CancellationToken token;
    ResultCallback onResult;
    ProcessorFactory processorFactory;
};

} // namespace ostrel::Vendrall
