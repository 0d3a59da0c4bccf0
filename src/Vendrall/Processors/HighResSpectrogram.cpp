/*
 * Computes spectral peaks and the strongest fundamentals, frame by frame, for the visible time
 * range of a song, and hands them to the analysis. compute() pulls stereo audio hop by hop,
 * through the stereo separation if focus is on, mixes it to mono and sends blocks of it through
 * peak picking and harmonic sums. The processor runs this on its own thread: update() ends the
 * previous run, copies the view and focus settings, takes a new reader and starts the thread. A
 * finished run posts its frames as a message, which applies them only if the shared Delivery still
 * carries the generation the run started with.
 */
#include <Vendrall/Processors/HighResSpectrogram.h>

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Processors/PeakAlgorithms.h>

#include <dsp/framework/Hopping.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/PullWrapper.h>
#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace ostrel::Vendrall
{

namespace HighResSpectrogram
{

namespace
{
using Buffer = MultiChannel<Vector<float>>;

// The framework names float parameters "...InDb" and frequencies as floats.
constexpr float focusAttenuationInDb = 120.0f;
// A focus band starting this low counts as open downwards for the fundamentals.
constexpr double openLowEdgeHz = 60.0;
constexpr float lowestFocusedFundamentalHz = 1.0f;

// Frame k is stamped (s0 - 1792 + 256 (k + 1)) / rate: the centre of the block's newest 3584 samples.
constexpr juce::int64 frameCentreOffset = blockSize / 2 - hopSize;
// The first frames lie before the read position: k = 0 gives readStart - 1536 and k = 6 gives
// readStart itself. A span that starts at sample 0 therefore has negative times for k below 6.
double frameTime (juce::int64 readStart, int k, double sampleRate)
{
    return static_cast<double> (readStart - frameCentreOffset +
                                static_cast<juce::int64> (hopSize) * (k + 1)) /
           sampleRate;
}
} // namespace

// Shifts a pan range into -1 to 1 and keeps its width: 0.8 to 1.2 becomes 0.6 to 1.0, and -1.3 to
// -0.9 becomes -1.0 to -0.6. A width of 2 or more gives the full range.
std::pair<double, double> panRangeInside (double low, double high)
{
    const double width = high - low;
    if (width >= 2.0)
        return {-1.0, 1.0};
    const double lower = low < -1.0 ? -1.0 : std::min (1.0 - width, low);
    // With high below low the width is negative; the maximum then makes the range empty instead of
    // reversed.
    return {lower, std::max (lower, lower + width)};
}

// Returns the first sample to read and the number of samples. The read begins leadIn samples
// before the range, or at 0 if the song has fewer there, and stops at the end of the song.
std::pair<juce::int64, juce::int64> readSpan (const HighResSpectrogramSettings& settings, double sampleRate,
                                              juce::int64 songLength)
{
    const auto start = static_cast<juce::int64> (std::llround (settings.startTime * sampleRate));
    const juce::int64 readStart = std::max<juce::int64> (start - leadIn, 0);
    const auto rangeLength =
        static_cast<juce::int64> (std::llround ((settings.endTime - settings.startTime) * sampleRate));
    // extraLength counts from readStart, not from the range's start, so unless something is
    // clamped the span ends extraLength - leadIn samples after the range. A range beyond the song,
    // or one that ends well before it starts, comes out as length 0.
    const juce::int64 length =
        std::min (rangeLength + extraLength, std::max<juce::int64> (songLength - readStart, 0));
    return {readStart, std::max<juce::int64> (length, 0)};
}

// Returns false when asked to stop, and result may then hold only some of the frames. Throws if
// the separation rejects a parameter or asks for an impossible input length. settings is changed
// in place when its frequency range is empty.
bool compute (juce::AudioFormatReader& reader, HighResSpectrogramSettings& settings,
              const std::function<bool()>& shouldExit, HighResSpectrogramFrames& result)
{
    const double sampleRate = reader.sampleRate;
    const auto rate = static_cast<float> (sampleRate);
    const bool focusing = settings.focusEnabled;
    const bool singleFundamental = settings.focusEnabled && !settings.focusInverted;

    const auto [azimuthLower, azimuthUpper] = panRangeInside (settings.azimuthLow, settings.azimuthHigh);
    // Equal edges select no band, so they are taken to mean the whole spectrum from 0 to half the
    // sample rate.
    if (settings.lowFrequency.getHz() == settings.highFrequency.getHz())
    {
        settings.lowFrequency = MusicTheory::Frequency (0.0);
        settings.highFrequency = MusicTheory::Frequency (sampleRate / 2.0);
    }
    // The raised edge serves both the separation's selection and the lowest fundamental searched:
    // a focus from 50 Hz starts at 1 Hz, one from 80 Hz stays at 80. An inverted focus keeps its
    // edge, as the band is then what gets removed.
    auto selectionLow = static_cast<float> (settings.lowFrequency.getHz());
    if (singleFundamental && settings.lowFrequency.getHz() <= openLowEdgeHz)
        selectionLow = lowestFocusedFundamentalHz;

    // Declared before the wrapper that points to it, so it is destroyed after it.
    StereoSeparationAlgorithm separation;
    PullWrapper focus;
    focus.setAlgorithm (&separation, false);
    Hopping hopping;
    PeakPicker picker;
    HarmonicSumSpectrumCalculator harmonicSums;

    if (focusing)
    {
        Parameters parameters = separation.makeWrapperParameters (rate);
        parameters["maxOutputBlockSize"] = any (hopSize);
        focus.prepare (parameters, false);
        const StereoSeparationIf::FrequencyAzimuthRectangle selection{
            FloatRange (selectionLow, static_cast<float> (settings.highFrequency.getHz())),
            FloatRange (static_cast<float> (azimuthLower), static_cast<float> (azimuthUpper))};
        // The list is built before the loop starts, so all three parameters are set before the
        // first result is checked.
        for (const auto& check :
             {focus.setRuntimeParameter ("selection", any (selection)),
              focus.setRuntimeParameter ("selectionShouldBeInverted", any (settings.focusInverted)),
              focus.setRuntimeParameter ("attenuationInDb", any (focusAttenuationInDb))})
            if (!check.isOk())
                throw AlgorithmExceptions::InvalidArgument (&focus, check.getMessage());
    }

    Parameters chain;
    chain["sampleRate"] = any (rate);
    chain["blockSize"] = any (blockSize);
    chain["hopSize"] = any (hopSize);
    chain["maxF0FrequencyInHz"] = any (highestFundamentalHz);
    chain["numIterations"] = any (numIterations);
    chain["partialReduction"] = any (partialReduction);
    if (singleFundamental)
        chain["minF0FrequencyInHz"] = any (selectionLow);
    hopping.prepare (chain, true);
    picker.prepare (chain, true);
    harmonicSums.prepare (chain, false);

    // Buffers, all made before the first hop.
    const int inputCapacity = focusing ? focus.getMaxInputRequirements().elements.getFixedValue() : hopSize;
    juce::AudioBuffer<float> audio (2, inputCapacity);
    audio.clear();
    // Refers to the channels of audio: section.read fills audio, and the hop is then taken from
    // here with no copy between. Resizing audio would break that link.
    const Buffer stereo (SurroundChannelLayout::Stereo, inputCapacity, audio.getArrayOfWritePointers(),
                         false);
    Buffer focused;
    if (focusing)
        focus.getOutputRequirements().allocate (focused);
    const int monoLength = focusing ? focus.getOutputRequirements().elements.getFixedValue() : hopSize;
    Vector<float> mono (monoLength);
    Vector<float> block (blockSize);
    const Specification<PeakSpectrum> peakShape = picker.getMaxOutputRequirements();
    PeakSpectrum picked (peakShape);
    PeakSpectrum sums (peakShape);
    PeakSpectrum strongest (peakShape);

    const auto [readStart, length] = readSpan (settings, sampleRate, reader.lengthInSamples);
    // The last argument leaves ownership of reader with the caller.
    juce::AudioSubsectionReader section (&reader, readStart, length, false);
    const double duration = hopSize / sampleRate;
    const int maxSelected = singleFundamental ? maxFocusedFundamentals : maxFundamentals;

    // Rounded up, so 1000 samples with hops of 256 reserve 4 frames. It only sizes the
    // reservation; with focus on, the input per hop can differ from hopSize.
    const auto hops = static_cast<size_t> ((length + hopSize - 1) / hopSize);
    result.peaks.reserve (hops);
    result.fundamentals.reserve (hops);

    juce::int64 read = 0;
    // k advances on every pass, also when a frame without peaks is skipped, so the later frames
    // keep their right times.
    for (int k = 0; read < length; ++k)
    {
        if (shouldExit())
            return false;

        // The separation is asked again before each hop, because the amount it needs may change;
        // it must stay within the buffer made above.
        const int n = focusing ? focus.getInputRequirements().elements.getFixedValue() : hopSize;
        if (n < 0)
            throw AlgorithmExceptions::InvalidArgument (nullptr, "length must be greater or equal than 0");
        if (n > inputCapacity)
            throw AlgorithmExceptions::InvalidArgument (nullptr, "section is out of bounds");
        // Past the end of the span the subsection reads silence.
        section.read (&audio, 0, n, read, true, true);
        // May pass length on the last hop, whose missing samples were read as silence; the loop
        // then ends.
        read += n;

        const Buffer input = stereo.getSection (0, n);
        if (focusing)
        {
            focus.checkAndProcess (input, focused);
            focused.downmixToMono (mono);
        }
        else
        {
            input.downmixToMono (mono);
        }
        hopping.checkAndProcess (mono, block);
        picker.checkAndProcess (block, picked);
        harmonicSums.checkAndProcess (picked, sums);

        // The peaks ascend, so those below the limit come first.
        const int below = static_cast<int> (std::lower_bound (picked.frequencies.getData(),
                                                              picked.frequencies.getData() + picked.numPeaks,
                                                              highestPeakHz) -
                                            picked.frequencies.getData());
        // Skips the frame in both lists, so entry i of peaks and entry i of fundamentals belong to
        // the same time.
        if (below == 0)
            continue;

        const double time = frameTime (readStart, k, sampleRate);
        result.peaks.emplace_back (time, duration, picked.frequencies.getSection (0, below),
                                   picked.magnitudes.getSection (0, below));
        // strongest is reused for every hop, so its size is set anew and the old frequencies are
        // cleared before the selection. With fewer peaks than maxSelected, no more than below are
        // asked for.
        strongest.setNumPeaks (below);
        strongest.frequencies.setZero();
        sums.selectStrongest (below, std::min (maxSelected, below), strongest);
        result.fundamentals.emplace_back (time, duration, strongest.frequencies, strongest.magnitudes);
    }
    // A stop requested during the last hop still counts, so a complete but unwanted result is
    // dropped too.
    return !shouldExit();
}

} // namespace HighResSpectrogram

// ---------------------------------------------------------------------------------------------------
// Results reach the analysis only on the message thread, and only while no later update or stop has
// happened: the generation names the update that started the computation.
struct HighResSpectrogramProcessor::Delivery
{
    // Set to null when the processor is destroyed. Messages still in the queue share this object
    // and find the null there instead of reaching for the processor.
    Model::Analysis* analysis = nullptr;
    // Raised by every stop(). Neither field is locked, so stop() and the destructor must be called
    // on the message thread, where messageCallback() reads them.
    int generation = 0;
};

class HighResSpectrogramProcessor::ResultMessage : public juce::CallbackMessage
{
public:
    ResultMessage (std::shared_ptr<Delivery> target, int generationOfRun, HighResSpectrogramFrames&& frames)
        : delivery (std::move (target)), generation (generationOfRun), result (std::move (frames))
    {
    }

    void messageCallback() override
    {
        // A run started at generation 5 may post just before the next update() raises it to 6; its
        // message then arrives with 5 and is ignored.
        if (delivery->analysis == nullptr || delivery->generation != generation)
            return;
        auto& analysis = *delivery->analysis;
        // Both sets are replaced before the listeners are told, so they never see peaks of one run
        // beside sums of another.
        analysis.getHighResolutionPeaks() =
            std::make_shared<Model::Analysis::SpectrogramFrames> (std::move (result.peaks));
        analysis.getHarmonicSums() =
            std::make_shared<Model::Analysis::SpectrogramFrames> (std::move (result.fundamentals));
        analysis.notifyListeners();
        // Until now the piano roll drew the coarse spectrogram; what it draws next is final.
        juce::Logger::writeToLog ("High-resolution spectrogram ready");
    }

private:
    std::shared_ptr<Delivery> delivery;
    int generation;
    HighResSpectrogramFrames result;
};

// Registered with the file for exactly its own lifetime. Since stop() waits for the thread, the
// run has let go of its reader by the time fileResetting() returns.
class HighResSpectrogramProcessor::DocumentWatcher : public Model::File::Listener
{
public:
    DocumentWatcher (Model::File& file, HighResSpectrogramProcessor& owner)
        : document (file), processor (owner)
    {
        document.addListener (this);
    }
    ~DocumentWatcher() override { document.removeListener (this); }

    // The song whose reader the run holds is going away.
    void fileResetting() override { processor.stop(); }

private:
    Model::File& document;
    HighResSpectrogramProcessor& processor;
};

HighResSpectrogramProcessor::HighResSpectrogramProcessor (Model::File& file)
    : juce::Thread ("Update high-res spectrogram"), document (file), delivery (std::make_shared<Delivery>())
{
    // A plain pointer into the file, which must therefore outlive the processor.
    delivery->analysis = &document.getAnalysis();
    watcher = std::make_unique<DocumentWatcher> (document, *this);
}

HighResSpectrogramProcessor::~HighResSpectrogramProcessor()
{
    // The watcher goes first so that no reset can call into a half-destroyed processor. The thread
    // must then end before the members it uses are destroyed.
    watcher.reset();
    stop();
    delivery->analysis = nullptr;
}

void HighResSpectrogramProcessor::stop()
{
    signalThreadShouldExit();
    // The analysis asks whether to stop at every frame it computes, and hands its result over without
    // waiting for the message thread.
    waitForThreadToExit (-1);
    // Comes after the wait, so that a result posted by the ending run is outdated as well. The
    // reader is also released only now, because the run itself moves it out of the member.
    ++delivery->generation;
    reader.reset();
}

void HighResSpectrogramProcessor::update()
{
    // The run reads and may change settings, so they can be overwritten only once it has ended.
    stop();

    settings.startTime = document.getViewState().zoomBounds.get().getStart();
    settings.endTime = document.getViewState().zoomBounds.get().getEnd();
    auto& focus = document.getEngineState().getFocus();
    settings.focusEnabled = focus.isEnabled();
    settings.focusInverted = focus.isInverted();
    settings.lowFrequency = focus.frequencyRange.get().getStart();
    settings.highFrequency = focus.frequencyRange.get().getEnd();
    settings.azimuthLow = focus.azimuthRange.get().getStart();
    settings.azimuthHigh = focus.azimuthRange.get().getEnd();

    if (auto* factory = document.getAudioFormatReaderFactory())
        reader = factory->createPreparedReader();
    // Without a reader nothing starts, and the analysis keeps the frames it had.
    if (reader == nullptr)
        return;
    // Stored before the thread starts, so the run can pass it on without reading the shared
    // counter.
    generation = delivery->generation;
    startThread();
}

void HighResSpectrogramProcessor::run()
{
    buildHarmonicPeakChain();
}

void HighResSpectrogramProcessor::buildHarmonicPeakChain()
{
    // Deleted when the run ends, whatever way it ends.
    const std::unique_ptr<juce::AudioFormatReader> songReader = std::move (reader);
    if (songReader == nullptr)
        return;
    // Failures are logged here and do not leave the thread. No message is posted then, so the
    // analysis keeps its earlier frames.
    try
    {
        HighResSpectrogramFrames frames;
        if (!HighResSpectrogram::compute (
                *songReader, settings, [this] { return threadShouldExit(); }, frames))
            return;
        (new ResultMessage (delivery, generation, std::move (frames)))->post();
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("High-resolution spectrogram failed: " + juce::String (e.what()));
    }
    catch (...)
    {
        juce::Logger::writeToLog ("High-resolution spectrogram failed: unknown exception");
    }
}

} // namespace ostrel::Vendrall
