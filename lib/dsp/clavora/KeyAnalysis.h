#pragma once

// The signal path of the key detector: blocks are averaged to mono, converted to 11025 Hz and
// cut into frames of 4096 samples every 512. Each frame that is not nearly silent becomes a
// 256-bin pitch vector (the chord recogniser's treble path), added up twice: as it is, for the
// tuning estimate, and normalised to unit sum, for the key. Only the sums are kept, so memory
// does not grow with the song. All buffers are allocated at construction; process allocates
// nothing.
//
// A frame's pitch vector depends on that frame alone, but the sums depend on the order they are
// added in. So by default frames are cut in batches (the samples they span, copied once) whose
// silence test and pitch extraction a helper thread starts on at once, while this thread takes
// the next blocks; this thread then does what the helper has not reached (each thread with its
// own, identically built extraction) and adds the vectors up in frame order: the sums are the
// same to the bit as with one thread.

#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/HelperThread.h>
#include <dsp/vector/Vector.h>

#include <array>
#include <atomic>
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

// The chord recogniser's pitch extraction, set up by its constructor: its treble vector for the key,
// its bass vector to find the bass note.
class PitchExtraction
{
public:
    PitchExtraction();
    virtual ~PitchExtraction() = default;

    // The chord engine's treble vector into out; returns the frame's bass note (Harvik::findBassNote),
    // for which the bass vector is computed and dropped.
    int extract (const Vector<float>& frame, Vector<float>& out);

    float getSampleRate() const { return Harvik::PitchGrid::sampleRate; }
    int getFrameLength() const { return Harvik::PitchGrid::frameLength; }
    int getNumBins() const { return analysis.getNumTrebleBins(); }
    const Vector<float>& getBinFrequencies() const { return analysis.getTrebleBinFrequencies(); }

private:
    Harvik::PitchExtraction analysis;
    Vector<float> bass;
};

class KeyAnalysis
{
public:
    // Frames whose RMS lies below 2^-15 (about -90 dBFS) are skipped.
    static constexpr float silenceThreshold = 3.0517578e-05f;
    // Frames extracted together: about 3 s of audio, few enough to keep the batches small and
    // many enough that the helper's wake-up, on a busy machine a good part of a millisecond,
    // costs little beside the work.
    static constexpr int batchFrames = 64;
    // The samples a full batch spans.
    static constexpr int batchSpan =
        (batchFrames - 1) * Harvik::PitchGrid::hop + Harvik::PitchGrid::frameLength;

    KeyAnalysis (float sampleRate, int blockSize);
    ~KeyAnalysis();

    KeyAnalysis (const KeyAnalysis&) = delete;
    KeyAnalysis& operator= (const KeyAnalysis&) = delete;

    // 1: every frame is analysed on the calling thread; 2 (the default): batches are shared
    // with a helper thread. Frames already cut are added first. False, changing nothing, for
    // any other count. Throws std::bad_alloc or std::system_error when the helper cannot be made.
    bool setExtractionThreads (int numThreads);
    int getExtractionThreads() const { return helper != nullptr ? 2 : 1; }

    // A mono block of at most the block size.
    void process (const float* mono, int numFrames);
    // Adds the frames still in the batches, then folds the normalised sum into 12 values (C ... B)
    // summing to 1 (all zero when nothing was analysed) and returns the tuning estimated from
    // the raw sum. Calling it again without new blocks gives the same answer.
    float finish (Vector<float>& chroma);
    // Starts both sums again (frames waiting in the batches are added first, so they go too);
    // buffered samples and the resampler's history stay.
    void reset();

    int getNumAnalysedFrames() const { return numAnalysedFrames; }

private:
    void analyseFrame();
    // Adds a pitch vector (current) to both sums unless it holds a non-finite value: whole to the
    // raw sum of the tuning, without the bass note's partials that sound its major third to the
    // normalised sum of the key.
    void accumulate (int bassNote);
    // Cuts numFrames frames (all available) into the free batch and hands it to the helper,
    // after completing the one handed over before.
    void postBatch (int numFrames);
    // Tests and extracts what the helper has not reached of the batch handed over, then adds
    // its frames in order.
    void completeBatch();
    // Completes the batch with the helper, then analyses every frame available, in batches.
    void drainBatches();
    static void extractBatch (void* context, int worker);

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

    // Frame i's samples from i x hop, its pitch vector at i x the bin count.
    struct Batch
    {
        Vector<float> samples;
        Vector<float> output;
        std::array<bool, batchFrames> silent{};
        std::array<int, batchFrames> bassNote{};
        int count = 0;
        std::atomic<int> next{0}; // the next frame to claim
    };
    Batch batches[2];
    int filling = 0; // the batch frames are cut into next; the other one may be with the helper
    std::unique_ptr<PitchExtraction> helperExtraction;
    // Last: its thread is joined before the batch and the extractions it works on go.
    std::unique_ptr<HelperThread> helper;
};
} // namespace ostClavora
