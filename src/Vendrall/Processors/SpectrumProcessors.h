#pragma once

#include <ui/async/ParallelBlockProcessor.h>

#include <dsp/features/PeakSpectrum.h>
#include <dsp/framework/FftAlgorithms.h>
#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

using AudioBlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

/**
    One analysis frame of a peak spectrogram: the centre time of its window, its duration and its
    peaks. Every frame owns its peak storage; copies never share it, moves hand it over.
*/
class SpectrogramFrame
{
public:
    /** Copies the peaks in use from the two views (of equal length). */
    SpectrogramFrame (double time, double duration, const Vector<float>& frequencies,
                      const Vector<float>& magnitudes);
    SpectrogramFrame (const SpectrogramFrame& other);
    SpectrogramFrame& operator= (const SpectrogramFrame& other);
    /** The source keeps its time and duration but no peaks; it may only be destroyed or assigned to. */
    SpectrogramFrame (SpectrogramFrame&& other) noexcept;
    SpectrogramFrame& operator= (SpectrogramFrame&& other) noexcept;
    ~SpectrogramFrame();

    double getTime() const { return time; }
    double getDuration() const { return duration; }
    bool hasPeaks() const { return peaks != nullptr; }
    int getNumPeaks() const { return peaks != nullptr ? peaks->frequencies.getLength() : 0; }
    /** Hz and linear magnitudes; only for a frame that holds peaks. */
    Vector<float>& getFrequencies() const { return peaks->frequencies; }
    Vector<float>& getMagnitudes() const { return peaks->magnitudes; }

private:
    // A view of values the frame holds; like a section it owns nothing unless it is resized.
    class PeakView : public Vector<float>
    {
    public:
        void show (float* values, int count)
        {
            samples = values;
            length = count;
        }
    };
    // One block of plain heap memory per frame, frequencies then magnitudes: frames are made one per hop
    // while the analysis runs, and an aligned block from the vector library costs far more to take from
    // a heap full of other blocks.
    struct Peaks
    {
        std::unique_ptr<float[]> storage;
        PeakView frequencies;
        PeakView magnitudes;
    };
    static std::unique_ptr<Peaks> copyOf (const Vector<float>& frequencies, const Vector<float>& magnitudes);

    double time;
    double duration;
    std::unique_ptr<Peaks> peaks;
};

/**
    A coarse peak spectrogram of the mono mix: one frame per block of the hop (1024 samples), each the
    peaks below 3500 Hz of the newest 4096 samples. The frames lie on a fixed grid: frame k is centred
    at (1024 (k + 1) - 2048) / sample rate.
*/
class SpectrogramProcessor : public AudioBlockProcessor::Processor
{
public:
    static constexpr int fftLength = 4096, hop = 1024;
    static constexpr float maxFrequencyHz = 3500.0f;

    SpectrogramProcessor (double sampleRate, std::vector<SpectrogramFrame>& spectrogram);

    /** Blocks must not be longer than the hop. */
    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    double sampleRate;
    int samplesSeen = 0;
    Vector<float> window{fftLength};
    PeakSpectrum analyser;
    Vector<float> frequencies, magnitudes;
    std::vector<SpectrogramFrame> frames;
    std::vector<SpectrogramFrame>& output;
};

/**
    A song's weighted average magnitude spectrum, and the gain that brings a frequency band up to the
    level of the whole spectrum (at most 2).
*/
class NormalizationSpectrum
{
public:
    static constexpr float maximumGain = 2.0f;

    /** Weighs bin i >= 1 of the magnitude sum by (i + 1) / i. */
    NormalizationSpectrum (double sampleRate, int blockSize, const Vector<float>& magnitudeSum);
    NormalizationSpectrum (const NormalizationSpectrum& other);
    NormalizationSpectrum& operator= (const NormalizationSpectrum&) = delete;

    /** 1 for equal edges; the edges lie between 0 Hz and half the sample rate. */
    float gainForBand (double lowHz, double highHz) const;

    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }
    float getTotal() const { return total; }
    const Vector<float>& getValues() const { return values; }

private:
    double sampleRate;
    int blockSize;
    float total = 0.0f;
    Vector<float> values;
};

/** Sums the magnitude spectra of every channel of every block (blocks of at most 1024 samples). */
class NormalizationSpectrumProcessor : public AudioBlockProcessor::Processor
{
public:
    static constexpr int blockSize = 1024;

    NormalizationSpectrumProcessor (double sampleRate, std::unique_ptr<NormalizationSpectrum>& spectrum);

    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    double sampleRate;
    Fft fft;
    Vector<float> input{blockSize};
    ComplexVector fftOutput;
    Vector<float> magnitudes, magnitudeSum;
    std::unique_ptr<NormalizationSpectrum>& output;
};

} // namespace ostrel::Vendrall
