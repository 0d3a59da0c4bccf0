#pragma once

#include <Vendrall/Processors/SpectrumProcessors.h>

#include <dsp/musictheory/Frequency.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

namespace Model
{
class File;
class Analysis;
} // namespace Model

/** What one high-resolution spectrogram is computed for: a stretch of the song in seconds and the
    focus (the stereo and frequency region the playback isolates). */
struct HighResSpectrogramSettings
{
    double startTime = 0.0;
    double endTime = 0.0;
    bool focusEnabled = false;
    bool focusInverted = false;
    MusicTheory::Frequency lowFrequency;
    MusicTheory::Frequency highFrequency;
    double azimuthLow = 0.0; // -1 hard left ... +1 hard right
    double azimuthHigh = 0.0;
};

/** The two frame lists of one computation, frame for frame on the same times. */
struct HighResSpectrogramFrames
{
    /** Per hop, every spectral peak below 3500 Hz. */
    std::vector<SpectrogramFrame> peaks;
    /** Per hop, as many entries as peaks: the strongest harmonic sums first (frequency, sum), strongest
        first, then entries of frequency and magnitude 0. */
    std::vector<SpectrogramFrame> fundamentals;
};

namespace HighResSpectrogram
{
constexpr int blockSize = 4096;
constexpr int hopSize = 256;
constexpr int leadIn = blockSize - hopSize; // read before the range so the first block is full
constexpr int extraLength = 2 * blockSize;  // read past the range length
constexpr float highestPeakHz = 3500.0f;
constexpr float highestFundamentalHz = 1200.0f;
constexpr int numIterations = 15;
constexpr float partialReduction = 0.5f;
constexpr int maxFundamentals = 8;
constexpr int maxFocusedFundamentals = 1;

/** The focus pan range moved inside [-1, 1] with its width kept; [-1, 1] when it is 2 or wider. */
std::pair<double, double> panRangeInside (double low, double high);

/** First sample read and samples read for a range of a song of songLength samples. */
std::pair<juce::int64, juce::int64> readSpan (const HighResSpectrogramSettings& settings, double sampleRate,
                                              juce::int64 songLength);

/**
    Runs the whole chain over the reader: optional focus (stereo separation, pulled in hops of 256),
    mono mix, 4096-sample blocks every 256 samples, peak picking and harmonic sums. shouldExit is asked
    before every hop and after the last; when it answers true nothing is delivered and the result is
    false. An equal focus band becomes the band up to half the sample rate, written back into the
    settings. Throws what a node raises (std::exception); std::bad_alloc when memory runs out.
*/
bool compute (juce::AudioFormatReader& reader, HighResSpectrogramSettings& settings,
              const std::function<bool()>& shouldExit, HighResSpectrogramFrames& result);
} // namespace HighResSpectrogram

/**
    Computes the high-resolution spectrogram of a stretch of the open song in the background, for the
    spectrogram display, and hands both frame lists to the document's analysis on the message thread
    (which then tells its listeners).

    update, stop and destruction run on the message thread and wait, without time limit, until a running
    computation has returned; the computation looks at the exit request before every hop. A result that
    a later update or stop has overtaken is dropped, also when it was already posted. The working-copy
    reader is made on the message thread by update, so a run never touches a reader factory that opening
    another song replaces; the document starting to reset stops the run.
*/
class HighResSpectrogramProcessor : public juce::Thread
{
public:
    /** The document must outlive the processor. */
    explicit HighResSpectrogramProcessor (Model::File& document);
    ~HighResSpectrogramProcessor() override;

    /** Stops a running computation, copies the zoomed stretch and the focus from the document and starts
        again; without a prepared working copy nothing starts. */
    void update();
    /** Stops a running computation; its result is never delivered. */
    void stop();

    /** The settings of the last update (message thread). */
    const HighResSpectrogramSettings& getSettings() const noexcept { return settings; }

    void run() override;

private:
    class DocumentWatcher;
    struct Delivery;
    class ResultMessage;

    void buildHarmonicPeakChain();

    Model::File& document;
    HighResSpectrogramSettings settings;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<Delivery> delivery;
    int generation = 0;
    std::unique_ptr<DocumentWatcher> watcher;
};

} // namespace ostrel::Vendrall
