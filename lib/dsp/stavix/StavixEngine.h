#pragma once

// ostStavix::Stavix, the bar and section engine behind StavixIf.

#include <dsp/stavix/Stavix.h>
#include <dsp/stavix/StavixSummary.h>

#include <dsp/features/FrameFeatures.h>
#include <dsp/resample/FastResample.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/BuffSrc.h>

#include <cstddef>

class CostfFFT_If;

namespace ostStavix
{
enum Status
{
    kOk = 0,
    kNoMemory = 1,
    kBadArgument = 2,
    kNotInitialised = 3,
    kFeaturesNotReady = 4,
    kUnsuitable = 5,
    kBadState = 6,
    kAlreadyAnalysed = 7,
    kStopped = 8,
};

static constexpr std::uint32_t kStateMagic = 0x0074736F; // "ost\0" read as a little-endian word
static constexpr std::uint32_t kStateVersion = 10104;
static constexpr int kStateHeaderBytes = 12;

class StavixResult : public StavixResultIf
{
public:
    int getNumSections() const override { return m_count; }
    Section getSection (int index) const override;
    // Sizes for count sections (zeroed) and copies labels and start times.
    void fill (const int* labels, const float* times, int count);

private:
    int m_count = 0;
    CTBuffer<float> m_times;
    CTBuffer<int> m_labels;
};

class Stavix : public StavixIf
{
public:
    static constexpr float kAnalysisRate = 11025.0f;
    static constexpr int kFrameSize = 4096;
    static constexpr int kHop = 512;
    static constexpr int kTimeOffset = 2048;
    static constexpr int kSourceCapacity = 16384;
    static constexpr int kMaxResamplerBlock = 32768;
    static constexpr int kKernelSize = 32;
    static constexpr float kKernelWidth = 2.5f;
    static constexpr int kSeriesStep = 2000;

    Stavix() = default;
    ~Stavix() override;

    static void* operator new (std::size_t size);
    static void operator delete (void* p);

    int initialise (float sampleRate, int channels);

    int process (const float* const* channels, int frames) override;
    int finishProcessing() override;
    int analyze (const CBatuvelResultIf* beats, bool keepDownbeat, int maxSections) override;
    int getFirstDownbeatIndex() const override { return m_analysed ? m_firstDownbeat : -1; }
    float getBestMatchingUnitAt (float time) const override;
    float getMatchingTime (float fromTime, float toTime) const override;
    int getResult (StavixResultIf* result) const override;
    void saveState (void* destination) const override;
    int getStateSize() const override;
    int restoreState (const void* data, unsigned int size) override;
    void setStopRequest (ostf::StopRequest request) override { m_stop = request; }
    using StavixIf::saveState;

    int getNumFeatures() const { return m_numFeatures; }
    const CTimeSeries<float>& getFeatureSeries() const { return m_series; }
    int getUnitGrouping() const { return m_unitGrouping; }
    int getNumUnits() const { return m_numUnits; }
    int getMaxSections() const { return m_maxSections; }
    // Half the channel sum of n frames, whatever the channel count.
    static void downmix (const float* const* frames, int channels, int n, float* mono);

private:
    void reset();
    void computeFrame (int count);
    int processPiece (const float* const* channels, int frames);
    int findSections (const CTimeSeries<float>& novelty);
    // The body of analyze; a stop request leaves it with ostf::Stopped from the summaries' passes.
    int analyzeSong (const CBatuvelResultIf* beats, bool keepDownbeat, int maxSections);
    void postProcess();
    void removeSection (int i);
    void mergeRepeatedLabels();

    bool m_initialised = false;
    bool m_featuresReady = false;
    bool m_analysed = false;
    float m_sampleRate = 0.0f;
    int m_channels = 0;
    int m_numFeatures = 0;
    int m_frameCounter = 0;
    int m_maxSections = 65536;
    ostf::StopRequest m_stop;

    CScopedPtr<CBuffSrc> m_source;
    CScopedPtr<CFastResample> m_resampler;
    CScopedPtr<MFCC> m_mfcc;
    CScopedPtr<LogBassEnergy> m_bassEnergy;
    CScopedPtr<RMS> m_rms;
    CostfFFT_If* m_fft = nullptr;

    CTBuffer<float> m_resampled;            // channels x 16384
    CTBuffer<float> m_analysisFrame;        // channels x 16384
    CTBuffer<float> m_mono;                 // 1 x 16384
    CTBuffer<const float*> m_pieceChannels; // the caller's channels, moved to a piece
    CTBuffer<float> m_window;               // 1 x 4096
    CTBuffer<float> m_feature;              // 1 x N
    CTimeSeries<float> m_series;
    // Onset strength per frame (the spectrum's rise since the frame before, below 172 Hz, to
    // 1.08 kHz and above), for the downbeat's choices; not part of the stored state.
    CTimeSeries<float> m_flux;
    CTBuffer<float> m_previousSpectrum; // the magnitudes of the frame before

    // Last analysis.
    CScopedPtr<StavixFeatSummary> m_beatSummary;
    CScopedPtr<StavixFeatSummary> m_unitSummary;
    CScopedPtr<StavixFeatSummary> m_similaritySummary;
    int m_numBeats = 0;
    CTBuffer<float> m_beatTimes;
    int m_numUnits = 0;
    CTBuffer<float> m_unitTimes;
    int m_unitGrouping = 1;
    int m_firstDownbeat = 0;
    int m_labelCount = 0;
    int m_sectionCount = 0;
    CShrinkableTBuffer<int> m_labels;
    CShrinkableTBuffer<float> m_sectionTimes;
    CShrinkableTBuffer<int> m_sectionStarts;
    CShrinkableTBuffer<float> m_strengths;
    CTBuffer<float> m_similarity;
    CTBuffer<int> m_bestMatch;
};
} // namespace ostStavix
