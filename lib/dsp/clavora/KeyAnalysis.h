#pragma once

// The signal path of the key detector: blocks are averaged to mono, converted to 11025 Hz and
// cut into frames of 4096 samples every 512. Each frame that is not nearly silent becomes a
// 256-bin pitch vector (the chord recogniser's treble path), added up twice: as it is, for the
// tuning estimate, and normalised to unit sum, for the key. Only the sums are kept, so memory
// does not grow with the song. All buffers are allocated at construction; process allocates
// nothing.

#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/Vector.h>

#include <memory>

class CResampleBase;

namespace ostClavora
{
class Downmix
{
public:
    // Throws std::invalid_argument ("iNumberOfChannels") for a count of 0 or less.
    explicit Downmix (int numChannels);
    virtual ~Downmix() = default;

    // out = the mean of the channels over numFrames samples.
    void process (const float* const* channels, int numFrames, float* out) const;

    int getNumChannels() const { return numChannels; }

private:
    int numChannels;
};

class Resample
{
public:
    static constexpr int quality = 6;

    // Throws std::invalid_argument ("fInputSampleRate", "fOutputSampleRate",
    // "iMaximumNumberOfInputFrames") for values of 0 or less, std::bad_alloc when the core
    // cannot be made.
    Resample (float inputRate, float outputRate, int maxInputFrames);
    virtual ~Resample();

    Resample (const Resample&) = delete;
    Resample& operator= (const Resample&) = delete;

    // int(max input frames x output rate / input rate) + 256, in single precision.
    int getMaxOutputFrames() const;
    // Converts numFrames samples (at most the maximum) into out; returns the count produced.
    int process (const float* in, int numFrames, Vector<float>& out);

private:
    float inputRate;
    float outputRate;
    int maxInputFrames;
    CResampleBase* core = nullptr;
};

// The treble path of the chord recogniser's pitch extraction, set up by its constructor.
class PitchExtraction
{
public:
    PitchExtraction();
    virtual ~PitchExtraction() = default;

    void extract (const Vector<float>& frame, Vector<float>& out) { analysis.extract (frame, out); }

    float getSampleRate() const { return Harvik::PitchGrid::sampleRate; }
    int getFrameLength() const { return Harvik::PitchGrid::frameLength; }
    int getNumBins() const { return analysis.getNumBins(); }
    const Vector<float>& getBinFrequencies() const { return analysis.getBinFrequencies(); }

private:
    Harvik::TreblePitchAnalysis analysis;
};

class KeyAnalysis
{
public:
    // Frames whose RMS lies below 2^-15 (about -90 dBFS) are skipped.
    static constexpr float silenceThreshold = 3.0517578e-05f;

    KeyAnalysis (float sampleRate, int blockSize);
    ~KeyAnalysis();

    KeyAnalysis (const KeyAnalysis&) = delete;
    KeyAnalysis& operator= (const KeyAnalysis&) = delete;

    // A mono block of at most the block size.
    void process (const float* mono, int numFrames);
    // Folds the normalised sum into 12 values (C ... B) summing to 1 (all zero when nothing was
    // analysed) and returns the tuning estimated from the raw sum. Changes nothing.
    float finish (Vector<float>& chroma) const;
    // Starts both sums again; buffered samples and the resampler's history stay.
    void reset();

    int getNumAnalysedFrames() const { return numAnalysedFrames; }

private:
    void analyseFrame();

    const int blockSize;
    PitchExtraction pitchExtraction;
    Vector<float> binFrequencies;
    Vector<float> current;
    Vector<float> rawSum;
    Vector<float> normalisedSum;
    CBuffSrc frameSource;
    Vector<float> frameBuffer;
    const int hop = Harvik::PitchGrid::hop;
    Resample resample;
    Vector<float> resampled;
    std::unique_ptr<TuningFrequencyEstimation> tuningEstimation;
    int numAnalysedFrames = 0;
};
} // namespace ostClavora
