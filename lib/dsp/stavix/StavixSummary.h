#pragma once

// Beat- and unit-synchronous summaries of the feature series (StavixFeatSummary) and the
// stateless section finder (StavixSummaryPost): novelty peaks, grid boundaries, labels by mutual
// best matches.

#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/StopRequest.h>

#include <vector>

namespace ostStavix
{
// Cosine distance 1 - a.b / (|a| |b|); 0.5 when a norm is 0.
float cosineDistance (const float* a, const float* b, int n);

// For every grid time the frame series.findNearestFrame gives (the first of the smallest distances),
// found by binary search where the series' times never fall.
std::vector<int> findNearestFrames (const CTimeSeries<float>& series, const float* times, int count);

class StavixFeatSummary
{
public:
    static constexpr int kLimitedLags = 0; // lag matrix of K rows
    static constexpr int kFullLags = 1;    // full lag matrix, read back as similarity

    StavixFeatSummary (int mode, int kernelSize, float kernelWidth);

    // Samples the series at the grid times (nearest frame), centres the frames and fills the
    // distance matrix in lag form.
    void feed (const CTimeSeries<float>& series, const float* gridTimes, int count, bool padding);
    int getNoveltyLength();
    // Appends one novelty value per position, timed by the grid.
    void computeNovelty (CTimeSeries<float>& out) const;
    // The grid position that novelty value 0 describes: the kernel's centre lies K/2 positions after
    // the value's own grid time unless the summary was padded by as much.
    int getNoveltyOffset() const { return m_kernelSize / 2 - m_padding; }
    int getKernelSize() const { return m_kernelSize; }
    void getMatrixSize (int* rows, int* columns) const;
    // Rows are lags; row r holds (rows - r) values. Full-lag summaries hand out similarities.
    void getMatrix (CTBuffer<float>& out) const;
    const CTBuffer<float>& getKernel() const { return m_kernel; }
    const CTBuffer<float>& getGridFrames() const { return m_grid; }
    // Looked at by feed and getMatrix every kRowsBetweenStopLooks rows (they throw ostf::Stopped): a full
    // lag matrix of a long song has some 5000 rows of as many pairs.
    void setStopRequest (ostf::StopRequest request) { m_stop = request; }
    static constexpr int kRowsBetweenStopLooks = 16;

private:
    int m_mode;
    int m_kernelSize;
    float m_kernelWidth;
    int m_noveltyLength = 0;
    int m_count = 0;
    int m_padding = 0;
    CTBuffer<float> m_times;
    CTBuffer<float> m_grid; // T rows of N centred features
    CTBuffer<float> m_matrix;
    CTBuffer<float> m_kernel;
    ostf::StopRequest m_stop;
};

namespace StavixSummaryPost
{
// Zeroes every row of a buffer made without clearing, looking at the stop request between rows
// (ostf::Stopped).
void clearRows (CTBuffer<float>& buffer, const ostf::StopRequest& stop);
// Centred moving average with shrinking ends, over a causal (span - 1)-tap mean.
void smoothMovingAverage (float* out, const float* x, int n, int span);
// Peak saliences of a novelty curve: out holds n values (the last is not counted as a frame).
void pickPeaks (float* out, const float* novelty, int n, int span);
// The `count` largest peaks, each clearing `radius` frames around it, at their indices.
void selectTopPeaks (float* out, const float* peaks, int n, int count, int radius);
// Boundaries on grid lines of `step` units; returns their number. Unit 0 always starts.
int placeBoundaries (CTimeSeries<float>& strengths, CTimeSeries<int>& units, const float* top,
                     const float* times, int d, int step, float threshold, bool quantise);
// Section range [lo, hi) of unit u.
void sectionRange (const int* starts, int sections, int units, int u, int* lo, int* hi);
int findBestMatchOutside (int u, int lo, int hi, const CTBuffer<float>& similarity, int units);
int findBestMatchInside (int u, int lo, int hi, const CTBuffer<float>& similarity, int units);
int findRoot (int* parent, int i);
// Best-matching unit per unit; with relabel, section labels by linked partner sections, numbered
// in order of first appearance; returns the label count (0 without relabel). Each unit's search goes
// through every other unit: the stop request is looked at every 64 units (ostf::Stopped).
int labelSections (int* bestMatch, int* labels, const int* starts, int sections,
                   const CTBuffer<float>& similarity, int units, bool relabel,
                   const ostf::StopRequest& stop = {});
} // namespace StavixSummaryPost
} // namespace ostStavix
