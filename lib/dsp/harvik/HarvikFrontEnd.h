#pragma once

// The audio side of the chord recogniser: mixes each block to mono, converts it to 11025 Hz,
// cuts frames of 4096 samples every 512 and keeps a treble and a bass pitch vector per frame.
// After the last block it estimates the tuning (A4) and folds the frames into 24-value chroma
// frames (12 treble, 12 bass) on request. The two pitch series and the tuning are what the
// engine saves and restores.
//
// Everything is allocated at construction for blocks of up to 16384 frames; process allocates
// only when a series outgrows its capacity. One thread at a time.

#include <dsp/features/TuningFrequencyEstimation.h>
#include <dsp/harvik/PitchExtraction.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/Vector.h>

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

    // Throws std::invalid_argument ("fSampleRate", "iFileSizeInFrames", "iNumOfChannels") for a
    // rate of 0 or less, a length below 1 or a channel count below 1, std::bad_alloc when memory
    // runs out.
    HarvikFrontEnd (float sampleRate, int fileSizeInFrames, int numChannels);
    ~HarvikFrontEnd();

    HarvikFrontEnd (const HarvikFrontEnd&) = delete;
    HarvikFrontEnd& operator= (const HarvikFrontEnd&) = delete;

    // channels: the constructor's channel count of pointers to at least numFrames samples.
    // False, doing nothing, for more than maxBlockSize frames.
    bool process (const float* const* channels, int numFrames);
    // Analyses the buffered tail (zero-padded) and estimates the tuning. Once, after the last
    // block.
    void finish();

    // Accepted (true) within 440 x 2^(+-1/24) Hz, bounds included.
    bool setTuningFrequency (float frequency);
    float getTuningFrequency() const { return tuningFrequency; }

    int getNumFrames() const { return trebleSeries.getNumFrames(); }
    int getNumTrebleValues() const { return trebleSeries.getNumValues(); }
    int getNumBassValues() const { return bassSeries.getNumValues(); }

    // A new series (owned by the caller) of 24 values per frame: treble chroma then bass chroma,
    // each normalised to a unit sum of magnitudes unless it sums to 0.
    CTimeSeries<float>* createChromaSeries() const;

    // Append every frame to an empty caller series whose capacity is the frame count (at least
    // one slot) and whose values per frame match; the bin frequencies go with them. False,
    // changing nothing, otherwise.
    bool copyTrebleSeries (CTimeSeries<float>& destination) const;
    bool copyBassSeries (CTimeSeries<float>& destination) const;
    // Replace a series by a restored one, which must carry a PitchResultInfo.
    void loadTrebleSeries (const CTimeSeries<float>& source);
    void loadBassSeries (const CTimeSeries<float>& source);

    const CTimeSeries<float>& getTrebleSeries() const { return trebleSeries; }
    const CTimeSeries<float>& getBassSeries() const { return bassSeries; }

private:
    void processFrame();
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
};
