#pragma once

// Onset detector of the beat tracker. Works on the mono mix frame by frame: a magnitude spectrum
// per hop, a spectral flux that ignores bins whose energy merely persists, a smoothing filter and
// an adaptive peak picker with a decaying re-trigger mask. finish() merges onsets closer than
// 50 ms into the strongest of them and maps the strengths into 0 ... 0.95.
//
// Everything is allocated at creation through the vector library; process() and finish() only
// compute. Blocks of any length are accepted: they are taken in pieces that fit the input buffer.
// Status codes: 0, 1000001 (creation failed), 5000003 (bad argument), 5000004 (sample rate below
// 11025 Hz), 5000005 (no channel).

#include <dsp/batuvel/BeatMarks.h>

#include <atomic>
#include <memory>

class CostfFFT_If;
class HelperThread;

namespace ostOnsetTracking
{
// Direct-form FIR filter: one step shifts the delay line, puts the new sample in front and sums
// coefficient x delay over all taps.
class CFIRFilter : public ostBatuvel::OstfAllocated
{
public:
    CFIRFilter (const float* coefficients, int n);
    ~CFIRFilter();

    CFIRFilter (const CFIRFilter&) = delete;
    CFIRFilter& operator= (const CFIRFilter&) = delete;

    float step (float x);
    void filter (const float* in, float* out, int count);
    void filterInPlace (float* buffer, int count);
    void clear();
    int getLength() const { return m_length; }

private:
    float* m_coefficients = nullptr;
    float* m_delay = nullptr;
    int m_length = 0;
};

int createFIRFilter (CFIRFilter*& out, const float* coefficients, int n);
} // namespace ostOnsetTracking

class COnsetTracking : public ostBatuvel::OstfAllocated
{
public:
    static constexpr int kMarksCapacity = 8192;

    // 5000003 for a rate below 11025 Hz or no channel; builds a one-band detector.
    static int createInstance (COnsetTracking*& out, float sampleRate, int channels);
    static int destroyInstance (COnsetTracking*& instance);
    static const char* getVersion() { return ostBatuvel::kVersion; }
    static const char* getBuildDate() { return ostBatuvel::kBuildDate; }

    virtual ~COnsetTracking();
    virtual int process (const float* const* channels, int frames) = 0;
    virtual int finish() = 0;
    virtual int reset() { return ostBatuvel::kOk; }

    BeatMark* getOnsetMarks();
    int getNumOnsets() const { return m_onsets->getNumMarks(); }
    COnsetMarks* getOnsetList() { return m_onsets; }

    int addOnset (int position, float strength) { return m_onsets->addOnset (position, strength); }
    float getOnsetStrength (int i) const { return m_onsets->getStrength (i); }
    int getOnsetPosition (int i) const { return m_onsets->getPosition (i); }
    int clearOnsets() { return m_onsets->reset(); }

protected:
    COnsetTracking();

    COnsetMarks* m_onsets = nullptr;
};

class COnsetTrackingIntern : public COnsetTracking
{
public:
    static constexpr int kMaxBands = 10;
    static constexpr int kExtraInput = 32768;   // input room beyond one frame
    static constexpr int kMeanBatch = 4;        // frames whose means are summed side by side
    static constexpr float kMeanFactor = 1.28f; // threshold over the running mean
    static constexpr float kRatio = 0.8f;
    static constexpr float kHeightFraction = 0.7f;
    static constexpr int kDefaultStatisticsMs = 6000;
    // Frames whose spectra are computed together with a helper: about 0.4 s of audio at 44.1 kHz,
    // enough that the hand-over costs little beside the work.
    static constexpr int kSpectrumBatch = 64;

    // bandEdges: bandCount - 1 inner borders in Hz (ignored for one band).
    COnsetTrackingIntern (int sampleRate, int channels, int mode, int bandCount, const int* bandEdges,
                          int statisticsMs);
    ~COnsetTrackingIntern() override;

    int process (const float* const* channels, int frames) override;
    int finish() override;
    int reset() override;

    // 1 (the default): each frame is analysed as it is cut. 2: the frames' spectra (about two
    // thirds of the work) are computed in batches shared with a helper thread while the next batch
    // is cut, and the onset detection then goes through them in order, so the onsets are the same
    // to the bit, but they trail the input by up to two batches until flush() or finish(). Frames
    // cut so far are analysed first. False, changing nothing, for any other count; throws
    // std::bad_alloc or std::system_error when the helper or its batches cannot be made.
    bool setSpectrumThreads (int numThreads);
    int getSpectrumThreads() const { return m_helper != nullptr ? 2 : 1; }
    // Analyses every frame cut so far, so the onsets are complete up to the input's end.
    void flush();

    // Mono mix only, no analysis; return the frames taken (as many as fit).
    int appendInterleaved (const float* frames, int count);
    int appendPlanar (const float* const* channels, int count);
    // Drops n samples from the front of the input and counts them as consumed.
    int discardInput (int n);

    int getFftSize() const { return m_fftSize; }
    int getHop() const { return m_hop; }
    int getBinWidth() const { return m_binWidth; }
    int getHistoryLength() const { return m_historyLength; }
    int getHistoryDelay() const { return m_historyLength / 2; }
    int getKernelLength() const { return m_kernelLength; }
    const float* getKernel() const { return m_kernel; }
    int getMaskLength() const { return m_maskLength; }
    const float* getMask() const { return m_mask; }
    int getMinimumDistance() const { return m_minDistance; }
    int getStatisticsInterval() const { return m_statisticsInterval; }
    int getNumBands() const { return m_numBands; }
    int getBandStart (int band) const { return m_bands[band].firstBin; }
    int getBandEnd (int band) const { return m_bands[band].lastBin; }
    int getInputCapacity() const { return m_inputCapacity; }
    int getFramesAnalysed() const { return m_frameCount; }

private:
    struct Band
    {
        int firstBin = 0;
        int lastBin = 0;
        ostOnsetTracking::CFIRFilter* filter = nullptr;
        float* history = nullptr; // L smoothed detection values, oldest first
        float mean = 0.0f;
        float lastMinimum = 0.0f;
        float lastAcceptedPeak = 0.0f;
        float lastOnsetValue = 0.0f;
        int lastOnsetFrame = 0;
        float acceptedSum = 0.0f;
        int acceptedCount = 0;
        float rejectedSum = 0.0f;
        int rejectedCount = 0;
    };

    // Where count more samples go after the unconsumed ones; moves those to the front first when the
    // buffer's end is too near.
    float* makeRoom (int count);
    int appendMono (const float* const* channels, int offset, int count);
    void analyseFrames();
    // sum: the frame's samples added in order from its first, in double precision.
    void analyseFrame (double sum);

    // A batch of consecutive frames cut from the input and, once computed, their spectra.
    struct SpectrumBatch
    {
        COnsetTrackingIntern* owner = nullptr;
        float* samples = nullptr; // the samples the frames span: frame i from i x m_hop
        float* spectra = nullptr; // kSpectrumBatch x m_bins
        float peaks[kSpectrumBatch] = {};
        int peakIndices[kSpectrumBatch] = {};
        long long consumed[kSpectrumBatch] = {}; // m_consumed when the frame was cut
        int count = 0;
        std::atomic<int> nextGroup{0}; // the next kMeanBatch frames to take, by either thread
    };
    // The peak of the frame's first hop, then its magnitude spectrum into spectrum (m_bins values, the
    // frame itself allowed); the frame is used up.
    void computeSpectrum (float* frame, double sum, CostfFFT_If& fft, float* spectrum, float& peak,
                          int& peakIndex) const;
    // Everything after the spectrum, on m_spectra (two frames back, previous, current).
    void detectOnset (float peak, int peakIndex, long long consumedAtFrame);
    // The helper's job: (batch, 0) runs on the calling thread, (batch, 1) on the helper.
    static void computeBatch (void* batch, int worker);
    void cutIntoBatch();
    // Joins the batch handed to the helper and detects the onsets of its frames in order.
    void completeBatchInFlight();
    void detectBatch (SpectrumBatch& batch);
    void releaseBatches();
    float detection (const Band& band) const;
    void locateCandidate();
    float pickPeak (Band& band);
    void clearState();
    void release();

    int m_sampleRate;
    int m_channels;
    int m_mode;
    int m_fftSize;
    int m_hop;
    int m_bins;
    int m_binWidth;
    int m_inputCapacity;
    int m_historyLength;
    int m_kernelLength;
    int m_maskLength;
    int m_minDistance;        // samples
    int m_distanceFrames;     // m_minDistance / hop
    int m_statisticsInterval; // samples
    int m_peakHistoryLength;
    int m_numBands;

    float* m_input = nullptr;
    int m_start =
        0;          // the first unconsumed input sample; consumed samples are dropped only when room runs out
    int m_fill = 0; // unconsumed samples from m_start
    float* m_spectra[3] = {}; // two frames back, previous, current (N floats each)
    float* m_kernel = nullptr;
    float* m_mask = nullptr;
    float* m_peakValues = nullptr;
    int* m_peakPositions = nullptr;
    Band m_bands[kMaxBands];
    CostfFFT_If* m_fft = nullptr;

    int m_frameCount = 0;              // frames whose onsets were detected
    int m_framesCut = 0;               // frames taken from the input (more than m_frameCount while batched)
    long long m_consumed = 0;          // samples dropped from the input so far
    long long m_statisticsCounter = 0; // samples since the statistics were last averaged
    float m_currentMaximum = 0.0f;
    float m_previousOnsetMaximum = 1.0f;
    int m_candidate = 0;

    // With a helper: the batch being cut and the one handed to the helper (null when none is).
    std::unique_ptr<HelperThread> m_helper;
    CostfFFT_If* m_helperFft = nullptr;
    SpectrumBatch m_batches[2];
    float* m_frameScratch[2] = {}; // a frame to transform, one per thread
    SpectrumBatch* m_cutting = nullptr;
    SpectrumBatch* m_inFlight = nullptr;
};

int createOnsetTracker (COnsetTracking*& out, int sampleRate, int channels, int mode, int bandCount,
                        const int* bandEdges, int statisticsMs);
int destroyOnsetTracker (COnsetTracking*& tracker);
