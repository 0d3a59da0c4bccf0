/*
 * Runs the first full analysis of a song as one job on a thread pool. start queues the job; run
 * lets analyse send the whole file through a set of processors that write straight into one
 * AnalysisResult, then moves that result into the callback on the message thread and waits for it.
 * A cancelled job never calls back, and a failed one delivers a fresh result holding only an error
 * message. The token is finished when analyse is left, before the callback.
 */
#include <Vendrall/Processors/InitialAnalyzer.h>

#include <Vendrall/Engine/Files/AudioFileBlockProvider.h>
#include <Vendrall/Processors/AnalysisEngineProcessors.h>

#include <ui/async/MessageThreadWait.h>
#include <ui/core/MessageThreadCall.h>

#include <future>

namespace ostrel::Vendrall
{

namespace
{
const juce::Identifier intermediateResultsType ("intermediateResults");

/** Ends the token's operation when the analysis part of the job is left, whichever way. */
struct FinishOnExit
{
    CancellationToken& token;
    ~FinishOnExit() { token.finish(); }
};
} // namespace

// A fresh result, including the one that incomplete assigns after a failure, starts with an
// intermediateResults of this type.
InitialAnalyzer::AnalysisResult::AnalysisResult() : intermediateResults (intermediateResultsType) {}
InitialAnalyzer::AnalysisResult::AnalysisResult (AnalysisResult&&) noexcept = default;
InitialAnalyzer::AnalysisResult&
InitialAnalyzer::AnalysisResult::operator= (AnalysisResult&&) noexcept = default;
InitialAnalyzer::AnalysisResult::~AnalysisResult() = default;

// The factory is used later, on the pool thread in analyse, and has to exist until then.
// makeProcessors is the default set, which start replaces only when it is given another.
InitialAnalyzer::InitialAnalyzer (AudioFormatReaderFactory& factory, CancellationToken tokenToUse,
                                  ResultCallback callback)
    : readerFactory (&factory), token (std::move (tokenToUse)), onResult (std::move (callback)),
      processorFactory (&InitialAnalyzer::makeProcessors)
{
}

void InitialAnalyzer::start (juce::ThreadPool& pool, AudioFormatReaderFactory& readerFactory,
                             CancellationToken token, ResultCallback onResult,
                             ProcessorFactory processorFactory)
{
    if (!onResult)
        return;
    auto job = std::make_shared<InitialAnalyzer> (readerFactory, std::move (token), std::move (onResult));
    if (processorFactory)
        job->setProcessorFactory (std::move (processorFactory));
    // The lambda shares ownership of the job, which keeps it alive while it is queued and while it
    // runs.
    pool.addJob ([job] { job->run(); });
}

// The processors are given references to the fields of result, to keyReady and to the token, so
// these must outlive the pass that runs them.
std::vector<std::unique_ptr<AudioBlockProcessor::Processor>>
InitialAnalyzer::makeProcessors (double sampleRate, int numChannels, long long length, AnalysisResult& result,
                                 juce::WaitableEvent& keyReady, const CancellationToken& token)
{
    // The key engine and the beat, bar and chord engines build their tables (some milliseconds each)
    // side by side; without a thread to be had the key engine is built here afterwards.
    auto keyProcessor =
        std::async (std::launch::async | std::launch::deferred,
                    [&]
                    {
                        return std::make_unique<Processors::Clavora> (
                            static_cast<float> (sampleRate), numChannels, result.tuningFrequency,
                            result.initialKey, keyReady, result.intermediateResults, token);
                    });
    auto state = std::make_shared<BeatsSectionsAndChordsProcessor> (sampleRate, numChannels, length);

    std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
    processors.push_back (std::make_unique<RmsProcessor> (result.rmsLevel));
    // Joins the parallel construction after state has been built, and rethrows here if it failed;
    // analyse then catches that.
    processors.push_back (keyProcessor.get());
    processors.push_back (std::make_unique<Processors::BeatsSectionsAndChords> (
        state, result.analysis, keyReady, result.intermediateResults, result.tuningFrequency,
        result.initialKey, token));
    for (auto& engineProcessor : state->splitIntoProcessors())
        processors.push_back (std::move (engineProcessor));

    processors.push_back (std::make_unique<SpectrogramProcessor> (sampleRate, result.spectrogram));
    processors.push_back (
        std::make_unique<NormalizationSpectrumProcessor> (sampleRate, result.normalizationSpectrum));
    processors.push_back (
        std::make_unique<WaveformProcessor> (sampleRate, result.waveform, result.waveformGain));
    return processors;
}

void InitialAnalyzer::analyse (AnalysisResult& result)
{
    // Declared first and so destroyed last: the token is finished only after the reader and the
    // pass are gone, also on the early return.
    const FinishOnExit finishToken{token};

    auto reader = readerFactory->createPreparedReader();
    const bool readable = reader != nullptr && reader->sampleRate > 0.0 && reader->numChannels > 0 &&
                          reader->lengthInSamples > 0;
    if (!readable)
    {
        result.errorMessage = juce::translate ("errorCouldNotOpenFile") + ": '" +
                              readerFactory->getURL().toString (false) + "'";
        return;
    }

    // A pass that did not complete would leave an empty or half analysis that looks like a real one.
    const auto incomplete = [&result]
    {
        const auto message = juce::translate ("errorCouldNotCompleteOperation");
        result = AnalysisResult();
        result.errorMessage = message;
    };

    try
    {
        // These are read now because the reader is moved into the pass below and is null
        // afterwards.
        const double sampleRate = reader->sampleRate;
        const int numChannels = static_cast<int> (reader->numChannels);
        const long long length = reader->lengthInSamples;

        juce::WaitableEvent keyReady;
        bool completed = false;
        {
            // The inner block destroys the pass before incomplete may replace result, and before
            // keyReady goes. An exception unwinds it in the same order.
            AudioBlockProcessor pass (
                std::make_unique<AudioFileBlockProvider> (std::move (reader), blockSize), {}, blocksInFlight);
            for (auto& processor :
                 processorFactory (sampleRate, numChannels, length, result, keyReady, token))
                pass.addProcessor (std::move (processor));
            pauseIfTestAsks ("analysis pass", token);
            completed = pass.run (token);
        }
        // A cancelled pass keeps its partial result, since run drops it unread.
        if (!completed && !token.isCancellationRequested())
            incomplete();
    }
    catch (...)
    {
        incomplete();
    }
}

void InitialAnalyzer::run()
{
    AnalysisResult result;
    analyse (result);

    if (token.isCancellationRequested() || !onResult)
        return;

    // The callback may throw; the job is released all the same (the throw is logged there).
    auto& callback = onResult;
    // Capturing locals by reference works only because this call waits until the callback has
    // returned.
    callOnMessageThreadAndWait ([&callback, &result] { callback (std::move (result)); });
}

} // namespace ostrel::Vendrall
