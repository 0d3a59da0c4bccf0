/*
 * Samples a feature series at grid times, measures how unlike the sampled frames are, and turns
 * that into section boundaries and labels. The distances sit in a lag matrix: the row is the gap
 * between two frames, the column the earlier frame plus any padding. Feeding fills it, the novelty
 * length is then fixed, and only after that can the novelty curve be read off. The free functions
 * below work on plain buffers: they smooth and pick peaks, put boundaries on a grid, and join
 * sections whose units resemble each other. The long matrix and matching loops look regularly for
 * a stop request and leave by exception.
 */
#include <dsp/stavix/StavixSummary.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ostStavix
{
// One minus the cosine of the angle: 0 for the same direction, 1 for (1, 0) against (0, 1), 2 for
// opposite vectors. If either vector is all zero the angle is undefined and the answer is 0.5,
// even for a vector against itself.
float cosineDistance (const float* a, const float* b, int n)
{
    double dot = 0.0, na = 0.0, nb = 0.0;
    for (int i = 0; i < n; ++i)
    {
        dot += static_cast<double> (a[i]) * b[i];
        na += static_cast<double> (a[i]) * a[i];
        nb += static_cast<double> (b[i]) * b[i];
    }
    const double norms = std::sqrt (na) * std::sqrt (nb);
    if (norms == 0.0)
        return 0.5f;
    return static_cast<float> (1.0 - dot / norms);
}

// The distance is |time - frame time| in single precision. Over frame times that never fall, the
// rounded differences never fall either, so the distances fall and then rise: a binary search finds
// the two frames either side of the time, and the first frame of an equal distance before them;
// other series are searched frame by frame.
std::vector<int> findNearestFrames (const CTimeSeries<float>& series, const float* times, int count)
{
    constexpr float largest = std::numeric_limits<float>::max();
    const int numFrames = series.getNumFrames();
    const float* frameTimes = series.getTimeBuffer()[0];
    bool rising = true;
    // One NaN, infinite or falling frame time anywhere rules out the binary search for the whole
    // call, as its ordering argument no longer holds.
    for (int i = 0; i < numFrames && rising; ++i)
        rising = std::isfinite (frameTimes[i]) && (i == 0 || frameTimes[i - 1] <= frameTimes[i]);

    std::vector<int> frames (static_cast<size_t> (std::max (count, 0)));
    for (int t = 0; t < count; ++t)
    {
        const float time = times[t];
        if (!rising || !std::isfinite (time) || time == largest || numFrames == 0)
        {
            frames[static_cast<size_t> (t)] = series.findNearestFrame (time);
            continue;
        }
        const auto difference = [frameTimes, time] (int i) { return frameTimes[i] - time; };
        // The first frame at or after the time.
        int lo = 0, hi = numFrames;
        // Frames below lo are before the time, frames from hi on are at or after it; lo ends at
        // numFrames when the whole series lies before the time.
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (difference (mid) < 0.0f)
                lo = mid + 1;
            else
                hi = mid;
        }
        int best = -1;
        float bestDistance = largest;
        if (lo > 0)
        {
            // The first of the frames before the time that share the closest one's difference.
            int before = lo - 1;
            // Equal differences form a run, and the earliest frame of it must win. With frame
            // times 0, 1, 1, 3 and time 2, lo is 3 and the walk goes from frame 2 back to frame 1.
            while (before > 0 && difference (before - 1) == difference (lo - 1))
                --before;
            const float distance = std::fabs (difference (before));
            if (distance < bestDistance)
            {
                best = before;
                bestDistance = distance;
            }
        }
        // Strictly less, so a tie stays with the earlier frame: in the example above both
        // distances are 1 and frame 1 is kept.
        if (lo < numFrames && std::fabs (difference (lo)) < bestDistance)
            best = lo;
        frames[static_cast<size_t> (t)] = best < 0 ? 0 : best;
    }
    return frames;
}

// Builds a checkerboard kernel with a Gaussian taper. For size 32 and width 2.5 the weight g runs
// from about 0.04 at the edge (c = -2.5) to about 0.99 beside the centre (c = -0.156). The size is
// taken to be even, so that the second half mirrors the first entry for entry.
StavixFeatSummary::StavixFeatSummary (int mode, int kernelSize, float kernelWidth)
    : m_mode (mode), m_kernelSize (kernelSize), m_kernelWidth (kernelWidth)
{
    const int k = kernelSize;
    const int half = k / 2;
    std::vector<float> g (static_cast<size_t> (k));
    for (int j = 0; j < half; ++j)
    {
        const float c = static_cast<float> (j - half) * kernelWidth / static_cast<float> (half);
        g[static_cast<size_t> (j)] = std::pow (2.7182817f, -0.5f * c * c);
    }
    for (int j = half; j < k; ++j)
        g[static_cast<size_t> (j)] = g[static_cast<size_t> (k - 1 - j)];
    m_kernel.init (k, k, true);
    for (int j = 0; j < k; ++j)
        for (int l = 0; l < k; ++l)
        {
            // Pairs on the same side of the centre count positive, pairs across it negative;
            // computeNovelty flips the sign of the sum.
            const bool sameHalf = (j >= half) == (l >= half);
            m_kernel[j][l] =
                (sameHalf ? 1.0f : -1.0f) * g[static_cast<size_t> (j)] * g[static_cast<size_t> (l)];
        }
}

// Replaces the grid, the times and the matrix of any earlier call. Padding puts half a kernel of
// zero columns before the first frame, so that the kernel can be centred on frame 0.
void StavixFeatSummary::feed (const CTimeSeries<float>& series, const float* gridTimes, int count,
                              bool padding)
{
    m_padding = padding ? m_kernelSize / 2 : 0;
    m_count = std::max (count, 0);
    const int n = series.getNumValues();
    m_times.init (1, m_count, true);
    std::copy (gridTimes, gridTimes + m_count, m_times[0]);
    m_grid.init (std::max (m_count, 1), n, true);
    std::vector<double> mean (static_cast<size_t> (n), 0.0);
    const auto frames = findNearestFrames (series, gridTimes, m_count);
    for (int t = 0; t < m_count; ++t)
    {
        const int f = frames[static_cast<size_t> (t)];
        series.getValues (f, m_grid[t]);
        for (int v = 0; v < n; ++v)
            mean[static_cast<size_t> (v)] += m_grid[t][v];
    }
    // Taking away the mean over the grid makes the angles compare departures from the average
    // frame; without it a large part common to all frames would push every distance towards 0. A
    // single frame becomes all zero and gets distance 0.5 to itself.
    if (m_count >= 1)
        for (int t = 0; t < m_count; ++t)
            for (int v = 0; v < n; ++v)
                m_grid[t][v] -= static_cast<float> (mean[static_cast<size_t> (v)] / m_count);

    const int columns = m_padding + m_count;
    // Frames i and i + k meet at row k, column m_padding + i: with padding 16, frames 5 and 8 are
    // at [3][21]. Limited lags keep just the rows the kernel reads.
    const int rows = m_mode == kLimitedLags ? m_kernelSize : columns;
    // A full lag matrix of a long song is some hundred megabytes, whose first touch alone takes a while.
    m_matrix.init (std::max (rows, 1), std::max (columns, 1), false);
    // Cells without a frame pair, such as the padding columns, keep the zero written here, and
    // computeNovelty sums over them.
    StavixSummaryPost::clearRows (m_matrix, m_stop);
    const int band = m_mode == kLimitedLags ? m_kernelSize : 0;
    // cosineDistance pair by pair, with each frame's norm taken once and four pairs at a time (each
    // sum in its own order, so every distance is the same to the bit).
    std::vector<double> norms (static_cast<size_t> (m_count));
    for (int t = 0; t < m_count; ++t)
    {
        double squares = 0.0;
        for (int v = 0; v < n; ++v)
            squares += static_cast<double> (m_grid[t][v]) * m_grid[t][v];
        norms[static_cast<size_t> (t)] = std::sqrt (squares);
    }
    // Must keep the zero-norm answer of cosineDistance, 0.5, for the two to agree.
    const auto distance = [&norms] (double dot, int i, int j)
    {
        const double product = norms[static_cast<size_t> (i)] * norms[static_cast<size_t> (j)];
        return product == 0.0 ? 0.5f : static_cast<float> (1.0 - dot / product);
    };
    // With limited lags the loop ends a kernel size before the last frame, so each column it fills
    // has all its lags: 100 frames and size 32 fill frames 0 to 67. With full lags, frame i has
    // m_count - i of them, lag 0 included.
    for (int i = 0; i + band < m_count; ++i)
    {
        if (i % kRowsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        const int lags = band != 0 ? band : m_count - i;
        const float* a = m_grid[i];
        int k = 0;
        for (; k + 4 <= lags; k += 4)
        {
            const float* b0 = m_grid[i + k];
            const float* b1 = m_grid[i + k + 1];
            const float* b2 = m_grid[i + k + 2];
            const float* b3 = m_grid[i + k + 3];
            double d0 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
            for (int v = 0; v < n; ++v)
            {
                const double x = a[v];
                d0 += x * b0[v];
                d1 += x * b1[v];
                d2 += x * b2[v];
                d3 += x * b3[v];
            }
            m_matrix[k][m_padding + i] = distance (d0, i, i + k);
            m_matrix[k + 1][m_padding + i] = distance (d1, i, i + k + 1);
            m_matrix[k + 2][m_padding + i] = distance (d2, i, i + k + 2);
            m_matrix[k + 3][m_padding + i] = distance (d3, i, i + k + 3);
        }
        // The up to three lags left over: of 10 lags, 0 to 7 go in two groups of four and 8 and 9
        // come here.
        for (; k < lags; ++k)
        {
            const float* b = m_grid[i + k];
            double dot = 0.0;
            for (int v = 0; v < n; ++v)
                dot += static_cast<double> (a[v]) * b[v];
            m_matrix[k][m_padding + i] = distance (dot, i, i + k);
        }
    }
}

// Call after feed and before computeNovelty, which loops up to the length stored here. For 100
// frames and size 32 the result is 83 with padding (116 - 33) and also without (100 - 33 + 16).
// Short input gives a negative length, and computeNovelty then adds nothing.
int StavixFeatSummary::getNoveltyLength()
{
    const int columns = m_padding + m_count;
    m_noveltyLength = columns - m_kernelSize - 1 + (m_padding == 0 ? m_kernelSize / 2 : 0);
    return m_noveltyLength;
}

// Appends to out without clearing it. With padding, column n + K/2 holds frame n, the first frame
// of the kernel's second half, so value n measures the change at frame n and carries its time.
void StavixFeatSummary::computeNovelty (CTimeSeries<float>& out) const
{
    const int k = m_kernelSize;
    const int h = m_padding == 0 ? k / 2 : 0;
    for (int n = 0; n < m_noveltyLength - h; ++n)
    {
        // The kernel weighs the upper triangle of the K x K block of frame pairs at column n.
        double v = 0.0;
        // Row d, column n + j is the pair of block positions j and j + d, hence the kernel index
        // [j][j + d]. Each pair is stored once, so half of the symmetric kernel is enough.
        for (int j = 0; j < k; ++j)
            for (int d = 0; d < k - j; ++d)
                v += static_cast<double> (m_matrix[d][n + j]) * m_kernel[j][j + d];
        // The sum is within-side distance minus cross-side distance. Negated, it is high where
        // each side is alike in itself but differs from the other.
        out.addFrame (static_cast<float> (-v), m_times[0][std::min (n, m_count - 1)]);
    }
}

void StavixFeatSummary::getMatrixSize (int* rows, int* columns) const
{
    *rows = m_matrix.getNumChannels();
    *columns = m_matrix.getLength();
}

// Full lags come out as similarities (distance 0.25 becomes 0.75), limited lags as plain
// distances. Just the cells with r + c < rows are written; the others in out keep their old
// contents.
void StavixFeatSummary::getMatrix (CTBuffer<float>& out) const
{
    const int rows = m_matrix.getNumChannels();
    for (int r = 0; r < rows && r < out.getNumChannels(); ++r)
    {
        if (r % kRowsBetweenStopLooks == 0)
            m_stop.throwIfRequested();
        for (int c = 0; c < rows - r && c < m_matrix.getLength(); ++c)
            out[r][c] = m_mode == kFullLags ? 1.0f - m_matrix[r][c] : m_matrix[r][c];
    }
}

// ---------------------------------------------------------------------------------------------

namespace StavixSummaryPost
{
// Zeroes row by row so that a stop request is noticed during a large clear; when it throws, the
// rows not yet reached keep their old contents.
void clearRows (CTBuffer<float>& buffer, const ostf::StopRequest& stop)
{
    for (int r = 0; r < buffer.getNumChannels(); ++r)
    {
        if (r % StavixFeatSummary::kRowsBetweenStopLooks == 0)
            stop.throwIfRequested();
        std::fill (buffer[r], buffer[r] + std::max (buffer.getLength(), 1), 0.0f);
    }
}

// Centred moving average whose window shrinks at both ends. With span 8 and 100 values, f is 3 and
// the middle averages the 7 values from i - 3 to i + 3. Since x is still read after out is
// written, the two must not overlap.
void smoothMovingAverage (float* out, const float* x, int n, int span)
{
    if (n <= 0)
        return;
    int w = std::min (span, n);
    if (w % 2 == 0)
        w -= 1;
    const int f = std::max ((w - 1) / 2, 0);
    const int taps = std::max (span - 1, 1);
    // The window ending at i. It is cut at the start of x, but the divisor stays taps.
    auto causal = [&] (int i)
    {
        double sum = 0.0;
        for (int j = 0; j < taps && i - j >= 0; ++j)
            sum += x[i - j];
        return static_cast<float> (sum / taps);
    };
    auto meanOf = [&] (int from, int count)
    {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += x[from + i];
        return static_cast<float> (sum / std::max (count, 1));
    };
    for (int i = 0; i < n; ++i)
    {
        // Near an end the window is the widest one symmetric about i: x[0] alone for i = 0, the
        // first three values for i = 1, and likewise mirrored at the end.
        if (i < f)
            out[i] = meanOf (0, 2 * i + 1);
        else if (i < n - f)
            out[i] = causal (std::min (i + f, n - 1));
        else
        {
            const int j = n - 1 - i;
            out[i] = meanOf (n - (2 * j + 1), 2 * j + 1);
        }
    }
}

// Keeps local maxima of the squared positive novelty that exceed twice their moving average,
// scaled so that the largest is 1. A peak of 3 squares to 9; with a local average of 2 the
// threshold is 4 and 5 remains before scaling.
void pickPeaks (float* out, const float* novelty, int n, int span)
{
    std::vector<float> x (novelty, novelty + n), m (static_cast<size_t> (n));
    for (float& v : x)
        v = std::max (v, 0.0f) * std::max (v, 0.0f);
    smoothMovingAverage (m.data(), x.data(), n, span);
    for (float& v : m)
        v *= 2.0f;
    // Starting from the threshold itself makes everything that isn't a peak cancel to 0 in the
    // subtraction below. The first and last values are never peaks, and neither is a flat top, as
    // both comparisons are strict.
    std::copy (m.begin(), m.end(), out);
    for (int i = 1; i + 1 < n; ++i)
        if (x[static_cast<size_t> (i)] > x[static_cast<size_t> (i - 1)] &&
            x[static_cast<size_t> (i)] > x[static_cast<size_t> (i + 1)])
            out[i] = x[static_cast<size_t> (i)];
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        out[i] = std::max (out[i] - m[static_cast<size_t> (i)], 0.0f);
        largest = std::max (largest, out[i]);
    }
    if (largest > 0.0f)
        for (int i = 0; i < n; ++i)
            out[i] /= largest;
}

// Greedy choice: take the largest value, blank radius positions on either side, repeat count
// times. Rounds left over once all is blank record value 0 at index 0, which pickPeaks also leaves
// at 0.
void selectTopPeaks (float* out, const float* peaks, int n, int count, int radius)
{
    std::vector<float> v (peaks, peaks + n);
    std::vector<std::pair<float, int>> records;
    for (int r = 0; r < count && n > 0; ++r)
    {
        // The first of equal largest values, as the vector library's maximum search promises (its
        // accelerated levels do not keep that promise for ties, so the search is done here).
        const int index = static_cast<int> (std::max_element (v.begin(), v.end()) - v.begin());
        records.emplace_back (v[static_cast<size_t> (index)], index);
        for (int i = std::max (0, index - radius); i <= std::min (n - 1, index + radius); ++i)
            v[static_cast<size_t> (i)] = 0.0f;
    }
    std::fill (out, out + n, 0.0f);
    for (const auto& [value, index] : records)
        out[index] = value;
}

// Appends a boundary at unit 0 with the threshold as its strength, then one for each peak above
// the threshold, moved to a multiple of step. Two peaks may land on the same line; both are
// appended and counted.
int placeBoundaries (CTimeSeries<float>& strengths, CTimeSeries<int>& units, const float* top,
                     const float* times, int d, int step, float threshold, bool quantise)
{
    step = std::max (step, 1);
    const int lines = std::max (d / step, 1);
    int count = 0;
    strengths.addFrame (threshold, times[0]);
    units.addFrame (0, times[0]);
    ++count;
    for (int i = 1; i < d - step; ++i)
    {
        if (!(top[i] > threshold))
            continue;
        int g = 0;
        if (quantise)
        {
            // The nearest grid line to the middle of unit i; a tie takes the lower one.
            const int lower = static_cast<int> (std::floor ((i + 0.5) / step)) * step;
            const int upper = lower + step;
            // With step 4, unit 5 (middle 5.5) goes to 4 and unit 6 (middle 6.5) to 8. With step
            // 3, unit 4 is 1.5 from both lines and goes to 3.
            g = (i + 0.5) - lower <= upper - (i + 0.5) ? lower : upper;
        }
        else
        {
            // Without quantising, a peak off the grid moves up to the next line: step 4 takes unit
            // 5 to 8 and leaves 8 where it is.
            g = i % step == 0 ? i : (i / step + 1) * step;
        }
        // Rounding up may pass the last whole group: 18 units in steps of 4 make 4 lines, so 12 is
        // the highest start.
        g = std::min (g, (lines - 1) * step);
        strengths.addFrame (top[i], times[g]);
        units.addFrame (g, times[g]);
        ++count;
    }
    return count;
}

// The half-open range [lo, hi) around unit u; starts must ascend. With starts 0, 8, 20 and 32
// units, unit 8 gives [8, 20) and unit 25 gives [20, 32). Units before the first start form a
// range of their own.
void sectionRange (const int* starts, int sections, int units, int u, int* lo, int* hi)
{
    if (sections <= 0)
    {
        *lo = 0;
        *hi = units;
    }
    else if (u < starts[0])
    {
        *lo = 0;
        *hi = starts[0];
    }
    else if (u >= starts[sections - 1])
    {
        *lo = starts[sections - 1];
        *hi = units;
    }
    else
    {
        int s = 0;
        while (s + 1 < sections && starts[s + 1] <= u)
            ++s;
        *lo = starts[s];
        *hi = starts[s + 1];
    }
}

// Looks at units before lo, then at units from hi up to units - 2. The strict comparison leaves
// ties with the lowest index. Without a candidate the result is 0, which can't be told from a real
// match with unit 0.
int findBestMatchOutside (int u, int lo, int hi, const CTBuffer<float>& similarity, int units)
{
    float best = -1e24f;
    int index = 0;
    for (int j = 0; j < lo && j < u; ++j)
        if (similarity[u - j][j] > best)
        {
            best = similarity[u - j][j];
            index = j;
        }
    for (int k = std::max (hi - u, 0); k <= units - u - 2; ++k)
        if (similarity[k][u] > best)
        {
            best = similarity[k][u];
            index = u + k;
        }
    return index;
}

int findBestMatchInside (int u, int lo, int hi, const CTBuffer<float>& similarity, int units)
{
    float best = -1e24f;
    int index = 0;
    auto consider = [&] (int j)
    {
        if (j < 0 || j >= units || j == u)
            return;
        // Each pair is stored once, under its earlier unit, so the order of u and j decides the
        // column.
        const float s = j < u ? similarity[u - j][j] : similarity[j - u][u];
        if (s > best)
        {
            best = s;
            index = j;
        }
    };
    if (u < lo)
        for (int j = lo; j < units; ++j) // the range up to the last unit of the song
            consider (j);
    else if (u >= hi)
        for (int j = lo; j < hi; ++j)
            consider (j);
    else if (u == lo)
        for (int j = u + 1; j < hi; ++j)
            consider (j);
    else
        for (int j = lo; j <= u - 2; ++j)
            consider (j);
    return index;
}

// Follows links to a root and points every section on the way at it. The -1 marks a section
// already on the current path: meeting it again means the links form a loop, and that section
// becomes the root. The caller must therefore mark its starting section first.
int findRoot (int* parent, int i)
{
    if (parent[i] == -1)
    {
        parent[i] = i;
        return i;
    }
    const int a = parent[i];
    parent[i] = -1;
    const int r = findRoot (parent, a);
    parent[i] = r;
    return r;
}

// Fills bestMatch for every unit in any case. Labels are written only when relabel is set and
// there are sections; otherwise the result is 0 and labels stays untouched.
int labelSections (int* bestMatch, int* labels, const int* starts, int sections,
                   const CTBuffer<float>& similarity, int units, bool relabel, const ostf::StopRequest& stop)
{
    constexpr int unitsBetweenStopLooks = 64;
    std::vector<int> partner (static_cast<size_t> (std::max (units, 1)), 0);
    for (int u = 0; u < units; ++u)
    {
        if (u % unitsBetweenStopLooks == 0)
            stop.throwIfRequested();
        int lo = 0, hi = 0;
        sectionRange (starts, sections, units, u, &lo, &hi);
        const int d = findBestMatchOutside (u, lo, hi, similarity, units);
        bestMatch[u] = d;
        // The partner is the section that holds d (a section's first unit belongs to it).
        int s = 0;
        for (int k = 0; k < sections; ++k)
            if (starts[k] <= d)
                s = k;
        partner[static_cast<size_t> (u)] = s;
    }
    if (!relabel || sections <= 0)
        return 0;

    // Each section links to the section most of its units match best; chains of links are one
    // label.
    std::vector<int> parent (static_cast<size_t> (sections), 0);
    std::vector<float> histogram (static_cast<size_t> (sections));
    for (int s = 0; s < sections; ++s)
    {
        std::fill (histogram.begin(), histogram.end(), 0.0f);
        const int from = starts[s];
        const int to = s + 1 < sections ? starts[s + 1] : units;
        for (int u = from; u < to; ++u)
            histogram[static_cast<size_t> (partner[static_cast<size_t> (u)])] += 1.0f;
        // The first of equal counts: the lowest section index.
        parent[static_cast<size_t> (s)] =
            static_cast<int> (std::max_element (histogram.begin(), histogram.end()) - histogram.begin());
    }
    for (int s = 0; s < sections; ++s)
    {
        const int old = parent[static_cast<size_t> (s)];
        parent[static_cast<size_t> (s)] = -1;
        // For links 0 to 2 and 2 to 0, section 0 is marked, 2 leads back to it, and both end with
        // root 0. Without the mark the recursion would go round once more.
        parent[static_cast<size_t> (s)] = findRoot (parent.data(), old);
    }
    std::vector<int> number (static_cast<size_t> (sections), 0);
    int next = 0;
    for (int s = 0; s < sections; ++s)
    {
        const int root = parent[static_cast<size_t> (s)];
        // Zero means not numbered yet, so labels start at 1 in order of first appearance: roots 0,
        // 1, 0, 3 give labels 1, 2, 1, 3 and a return value of 3.
        if (number[static_cast<size_t> (root)] == 0)
            number[static_cast<size_t> (root)] = ++next;
        labels[s] = number[static_cast<size_t> (root)];
    }
    return next;
}
} // namespace StavixSummaryPost
} // namespace ostStavix
