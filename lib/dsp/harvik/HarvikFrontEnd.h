#pragma once

// The audio side of the chord recogniser: mixes each block to mono, converts it to 11025 Hz,
// cuts frames of 4096 samples every 512 and keeps a treble and a bass pitch vector per frame.
// After the last block it estimates the tuning (A4) and folds the frames into 24-value chroma
// frames (12 treble, 12 bass) on request. The two pitch series and the tuning are what the
// engine saves and restores.
//
// The pitch extraction of a frame depends on that frame alone, so by default frames are cut in
// batches (the samples they span, copied once) that a helper thread starts on at once, while
// this thread takes the next blocks; this thread then extracts what the helper has not reached
// (each thread with its own, identically built extraction) and appends the batch in frame
// order, so the series are the same to the bit as with one thread. The series therefore trail
// the input by up to two batches until finish.
//
// Everything (the helper thread included) is allocated at construction for blocks of up to
// 16384 frames; process allocates only when a series outgrows its capacity. One thread at a
// time drives it.

#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/HelperThread.h>
#include <dsp/vector/StopRequest.h>
#include <dsp/vector/Vector.h>

#include <atomic>
#include <memory>

class CResampleBase;

// The centre frequency in Hz of the pitch bin behind each value of a series' frames.
class PitchResultInfo : public CTimeSeries<float>::TimeSeriesInfo
{
public:
    explicit PitchResultInfo (int numValues) : frequencies (numValues) {}
    PitchResultInfo (const PitchResultInfo& other) : frequencies (other.frequencies.getLength())
    {
        frequencies.copyFrom (other.frequencies);
    }
    PitchResultInfo& operator= (const PitchResultInfo&) = delete;

    Vector<float>& getFrequencies() { return frequencies; }
    const Vector<float>& getFrequencies() const { return frequencies; }

private:
    Vector<float> frequencies;
};

class HarvikFrontEnd
{
public:
    static constexpr int maxBlockSize = 16384;
    static constexpr int resamplerQuality = 6;
    // Frames of growth when a series fills: int(11025 x 5 / 512 + 0.5), about five seconds.
    static constexpr int seriesGrowth = 108;
    static constexpr int numChromaValues = 24;
    // Frames extracted together: about 3 s of audio, few enough to keep the batches small and
    // many enough that the helper's wake-up, on a busy machine a good part of a millisecond,
    // costs little beside the work.
    static constexpr int batchFrames = 64;
    // The samples a full batch spans.
    static constexpr int batchSpan =
        (batchFrames - 1) * Harvik::PitchGrid::hop + Harvik::PitchGrid::frameLength;

    // Throws std::invalid_argument ("fSampleRate", "iFileSizeInFrames", "iNumOfChannels") for a
    // rate of 0 or less, a length below 1 or a channel count below 1, std::bad_alloc when memory
    // runs out.
    HarvikFrontEnd (float sampleRate, int fileSizeInFrames, int numChannels);
    ~HarvikFrontEnd();

    HarvikFrontEnd (const HarvikFrontEnd&) = delete;
    HarvikFrontEnd& operator= (const HarvikFrontEnd&) = delete;

    // 1: every frame is extracted on the calling thread; 2 (the default): batches are shared with
    // a helper thread. Frames already cut are appended first. False, changing nothing, for any
    // other count. Throws std::bad_alloc or std::system_error when the helper cannot be made.
    bool setExtractionThreads (int numThreads);
    int getExtractionThreads() const { return helper != nullptr ? 2 : 1; }

    // channels: the constructor's channel count of pointers to at least numFrames samples.
    // False, doing nothing, for more than maxBlockSize frames.
    bool process (const float* const* channels, int numFrames);
    // Appends the frames still in the batches, analyses the buffered tail (zero-padded) and
    // estimates the tuning. Once, after the last block.
    // Looks at the stop request as it goes through the frames (throws ostf::Stopped), once the helper
    // thread's batches are through.
    void finish (const ostf::StopRequest& stop = {});

    // Accepted (true) within 440 x 2^(+-1/24) Hz, bounds included.
    bool setTuningFrequency (float frequency);
    float getTuningFrequency() const { return tuningFrequency; }

    int getNumFrames() const { return trebleSeries.getNumFrames(); }
    int getNumTrebleValues() const { return trebleSeries.getNumValues(); }
    int getNumBassValues() const { return bassSeries.getNumValues(); }

    // A new series (owned by the caller) of 24 values per frame: treble chroma then bass chroma,
    // each normalised to a unit sum of magnitudes unless it sums to 0.
    CTimeSeries<float>* createChromaSeries (const ostf::StopRequest& stop = {}) const;

    // Append every frame to an empty caller series whose capacity is the frame count (at least
    // one slot) and whose values per frame match; the bin frequencies go with them. False,
    // changing nothing, otherwise.
    bool copyTrebleSeries (CTimeSeries<float>& destination) const;
    bool copyBassSeries (CTimeSeries<float>& destination) const;
    // Replace a series by a restored one, which must carry a PitchResultInfo (frames waiting in
    // the batches are appended first, so they are replaced too).
    void loadTrebleSeries (const CTimeSeries<float>& source);
    void loadBassSeries (const CTimeSeries<float>& source);

    const CTimeSeries<float>& getTrebleSeries() const { return trebleSeries; }
    const CTimeSeries<float>& getBassSeries() const { return bassSeries; }

private:
    void processFrame();
    // Cuts numFrames frames (all available) into the free batch and hands it to the helper,
    // after completing the one handed over before.
    void postBatch (int numFrames);
    // Extracts what the helper has not reached of the batch handed over, appends it in order.
    void completeBatch();
    // Completes the batch with the helper, then extracts every frame available, in batches.
    void drainBatches();
    static void extractBatch (void* context, int worker);
    // The helper's extraction builds its tables once, on whichever thread comes first.
    static void initialiseHelperExtraction (void* context, int worker);
    void allocateSeries (int fileSizeInFrames);
    static bool copySeries (const CTimeSeries<float>& source, CTimeSeries<float>& destination);
    static void loadSeries (CTimeSeries<float>& series, const CTimeSeries<float>& source);

    const int blockSize = maxBlockSize;
    const float sampleRate;
    const int numChannels;
    Vector<float> monoBuffer;
    struct ResamplerDeleter
    {
        void operator() (CResampleBase* core) const;
    };
    std::unique_ptr<CResampleBase, ResamplerDeleter> resampler;
    Vector<float> resampled;
    int resampledCapacity = 0;
    CBuffSrc frameSource;
    Vector<float> frameBuffer;
    const int frameLength = Harvik::PitchGrid::frameLength;
    const int hop = Harvik::PitchGrid::hop;
    Harvik::PitchExtraction pitchExtraction;
    CTimeSeries<float> trebleSeries;
    CTimeSeries<float> bassSeries;
    Vector<float> currentTreble;
    Vector<float> currentBass;
    int frameCounter = 0;
    TuningFrequencyEstimation tuningEstimation;
    float tuningFrequency = 0.0f;

    // Frame i's samples from i x hop, its pitch vectors at i x the bin counts.
    struct Batch
    {
        Vector<float> samples;
        Vector<float> treble;
        Vector<float> bass;
        int count = 0;
        std::atomic<int> next{0}; // the next frame to claim
    };
    Batch batches[2];
    int filling = 0; // the batch frames are cut into next; the other one may be with the helper
    std::unique_ptr<Harvik::PitchExtraction> helperExtraction;
    std::atomic<bool> helperExtractionClaimed{false};
    // Last: its thread is joined before the batch and the extractions it works on go.
    std::unique_ptr<HelperThread> helper;
};
