/*
 * Checks the peak picker on noise and sines, and the harmonic sum on a made-up partial series
 * whose result can be worked out by hand. Picker tests go from samples through toBlock() into
 * checkAndProcess() and look at the list that listFor() sized from the prepared node. The
 * calculator tests fill peak lists directly and need no picker. The checks around processing are
 * tested along the way: preparation before use, matching sizes, and exceptions where canProcess()
 * reports an error.
 */
#include <Vendrall/Processors/PeakAlgorithms.h>

#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace ostrel;
using ostrel::Vendrall::HarmonicSumSpectrumCalculator;
using ostrel::Vendrall::PeakPicker;
using PeakList = ostrel::Vendrall::PeakSpectrum;

constexpr float sampleRateHz = 44100.0f;
constexpr int blockSize = 4096;
// 44100 / 4096, about 10.77 Hz.
constexpr double binHz = sampleRateHz / blockSize;

Parameters pickerParameters()
{
    Parameters parameters;
    parameters["sampleRate"] = any (sampleRateHz);
    parameters["blockSize"] = any (blockSize);
    return parameters;
}

Vector<float> toBlock (const std::vector<float>& samples)
{
    Vector<float> block (blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[i] = samples[static_cast<size_t> (i)];
    return block;
}

Vector<float> sineBlock (double hz)
{
    return toBlock (ostftest::sine (ostftest::Tone().hz (hz).rate (sampleRateHz).gain (0.5), blockSize));
}

// The node must be prepared first, as its output requirements depend on the block size.
PeakList listFor (const Algorithm<Vector<float>, PeakList>& node)
{
    return PeakList (node.getMaxOutputRequirements());
}

// Searches only the peaks in use. An empty list gives 0, which is no valid index there, so callers
// make sure of a peak first.
int strongest (const PeakList& peaks)
{
    return static_cast<int> (
        std::max_element (peaks.magnitudes.getData(), peaks.magnitudes.getData() + peaks.numPeaks) -
        peaks.magnitudes.getData());
}

TEST (PeakPicker, LimitsOfA4096Block)
{
    PeakPicker picker;
    EXPECT_EQ (picker.getTypeName(), "PeakPicker");
    picker.prepare (pickerParameters(), true);
    EXPECT_EQ (picker.getInputRequirements().getFixedValue(), blockSize);
    // Inner bins 1 to 2046 can be maxima, and two neighbours cannot both be, which leaves 2046 / 2
    // = 1023.
    EXPECT_EQ (picker.getMaxOutputRequirements().maxNumPeaks.value(), 1023);
    PeakList peaks = listFor (picker);

    // Noise has maxima everywhere: never more than every other inner bin, none outside bins 1 ... 2046
    // (the parabola moves a peak by at most half a bin).
    picker.checkAndProcess (toBlock (ostftest::noise (ostftest::Noise().seeded (7), blockSize)), peaks);
    EXPECT_GT (peaks.numPeaks, 500);
    EXPECT_LE (peaks.numPeaks, 1023);
    EXPECT_GE (peaks.frequencies[0], 0.5 * binHz);
    EXPECT_LE (peaks.frequencies[peaks.numPeaks - 1], 2046.5 * binHz);
    for (int i = 1; i < peaks.numPeaks; ++i)
        ASSERT_LT (peaks.frequencies[i - 1], peaks.frequencies[i]) << "ascending";

    struct Case
    {
        double bin;
        bool found;
    };
    // Sine positions in bins: 100.3 lies between bins and must be found to a tenth of a bin, about
    // 1.1 Hz; 2046 is the last bin that can hold a peak, 2047 the first that cannot.
    for (const Case c : {Case{4.0, true}, Case{100.3, true}, Case{2046.0, true}, Case{2047.0, false}})
    {
        SCOPED_TRACE (c.bin);
        picker.checkAndProcess (sineBlock (c.bin * binHz), peaks);
        ASSERT_GT (peaks.numPeaks, 0);
        const float top = peaks.frequencies[strongest (peaks)];
        if (c.found)
            EXPECT_NEAR (top, c.bin * binHz, 0.1 * binHz);
        else // the last bin has no upper neighbour, so it is never a maximum
            EXPECT_LT (top, 2046.5 * binHz);
    }
}

TEST (PeakPicker, RefusesWrongBlocksAndMissingParameters)
{
    PeakPicker picker ("picker");
    PeakList peaks;
    // The size the prepared picker will ask for, so that later only the short block can cause the
    // refusal.
    peaks.allocate (1023);
    Vector<float> shortBlock (blockSize - 1);
    EXPECT_EQ (picker.canProcess (shortBlock, peaks).getMessage(), "was not prepared");

    picker.prepare (pickerParameters(), true);
    EXPECT_FALSE (picker.canProcess (shortBlock, peaks).isOk());
    // A longer list is refused as well: the picker wants exactly 1023, where the harmonic sum
    // accepts spare room.
    PeakList wrongList;
    wrongList.allocate (2048);
    const CheckResult wrong = picker.canProcess (sineBlock (440.0), wrongList);
    EXPECT_EQ (wrong.getMessage(), "invalid output: maxNumPeaks doesn't match");
    EXPECT_THROW (picker.checkAndProcess (shortBlock, peaks), AlgorithmExceptions::CannotProcess);

    // There is no fallback for the sample rate, unlike the calculator's parameters, which an empty
    // set leaves at their defaults.
    Parameters withoutRate;
    withoutRate["blockSize"] = any (blockSize);
    PeakPicker other;
    EXPECT_THROW (other.prepare (withoutRate), AlgorithmExceptions::CannotPrepare);
}

// Peaks of a 220 Hz tone with ten partials of amplitude 1/h, and a weak 1500 Hz stray.
void harmonicSeries (PeakList& peaks)
{
    std::vector<std::pair<float, float>> list;
    for (int h = 1; h <= 10; ++h)
        list.emplace_back (220.0f * static_cast<float> (h), 1.0f / static_cast<float> (h));
    list.emplace_back (1500.0f, 0.01f);
    // Sorted into the order the picker delivers: 220 Hz comes first and the stray lands at index
    // 6, between 1320 and 1540 Hz.
    std::sort (list.begin(), list.end());
    peaks.allocate (32);
    peaks.setNumPeaks (static_cast<int> (list.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        peaks.frequencyStorage[static_cast<int> (i)] = list[i].first;
        peaks.magnitudeStorage[static_cast<int> (i)] = list[i].second;
    }
}

TEST (HarmonicSumSpectrumCalculator, CreditsTheSeriesToItsFundamental)
{
    HarmonicSumSpectrumCalculator calculator;
    EXPECT_EQ (calculator.getTypeName(), "HarmonicSumSpectrumCalculator");
    Parameters parameters;
    parameters["maxF0FrequencyInHz"] = any (1200.0f);
    parameters["numIterations"] = any (15);
    calculator.prepare (parameters, false);

    PeakList input, output;
    harmonicSeries (input);
    output.allocate (32);
    // A stale count of 3, which process() must replace with the input's 11.
    output.setNumPeaks (3);
    output.magnitudeStorage[20] = 5.0f; // beyond the input's peaks: left alone
    calculator.checkAndProcess (input, output);

    ASSERT_EQ (output.numPeaks, input.numPeaks);
    for (int i = 0; i < input.numPeaks; ++i)
        EXPECT_EQ (output.frequencies[i], input.frequencies[i]);
    // Every partial of 220 Hz belongs to the 220 Hz candidate (the stray is 45 cents off 7 x 220), so it
    // wins every round and takes half of what its partials still hold, until at most 1 % of the input's
    // energy is left; the stray's share never goes.
    double series = 0.0;
    for (int h = 1; h <= 10; ++h)
        series += 1.0 / h;
    const double stray = 0.01;
    const double stopLevel = 0.01 * (series + stray);
    double left = series;
    int rounds = 0;
    // The series sums to about 2.929 and the stop level is about 0.0294. After seven halvings
    // 0.0229 + 0.01 is still above it; after eight 0.0114 + 0.01 is below, so the limit of 15
    // rounds is not reached.
    while (left + stray > stopLevel && rounds < 15)
    {
        left *= 0.5;
        ++rounds;
    }
    EXPECT_EQ (rounds, 8);
    // What the fundamental collected is what the series lost, about 2.9175.
    EXPECT_NEAR (output.magnitudes[0], series - left, 1e-5);
    for (int i = 1; i < output.numPeaks; ++i)
        EXPECT_EQ (output.magnitudes[i], 0.0f) << output.frequencies[i];
    EXPECT_EQ (output.magnitudeStorage[20], 5.0f);
}

TEST (HarmonicSumSpectrumCalculator, ParameterRules)
{
    struct Case
    {
        float minF0, maxF0;
        float expectedMin, expectedMax;
    };
    // In the second case the minimum exceeds the maximum and is pulled down to it; in the third a
    // negative maximum becomes 0 and takes the minimum along.
    for (const Case c : {Case{20.0f, 5000.0f, 20.0f, 5000.0f}, Case{2000.0f, 1200.0f, 1200.0f, 1200.0f},
                         Case{20.0f, -5.0f, 0.0f, 0.0f}})
    {
        HarmonicSumSpectrumCalculator calculator;
        Parameters parameters;
        parameters["minF0FrequencyInHz"] = any (c.minF0);
        parameters["maxF0FrequencyInHz"] = any (c.maxF0);
        calculator.prepare (parameters, false);
        EXPECT_EQ (calculator.getCalculator().getConfig().minF0FrequencyInHz, c.expectedMin);
        EXPECT_EQ (calculator.getCalculator().getConfig().maxF0FrequencyInHz, c.expectedMax);
    }
    HarmonicSumSpectrumCalculator defaults;
    defaults.prepare (Parameters(), false);
    const auto& config = defaults.getCalculator().getConfig();
    EXPECT_EQ (config.minF0FrequencyInHz, 20.0f);
    EXPECT_EQ (config.maxF0FrequencyInHz, 5000.0f);
    EXPECT_EQ (config.partialReduction, 0.5f);
    EXPECT_EQ (config.numIterations, 30);
    // These two are not parameters of the node; onPrepare() leaves them at the values
    // HarmonicSumSettings::Config starts with.
    EXPECT_EQ (config.numPartials, 40);
    EXPECT_EQ (config.maxNumPeaks, 2048);
}

TEST (HarmonicSumSpectrumCalculator, OutputMustHoldTheInputPeaks)
{
    HarmonicSumSpectrumCalculator calculator;
    PeakList input, output;
    input.allocate (20);
    input.setNumPeaks (20);
    output.allocate (20);
    EXPECT_EQ (calculator.canProcess (input, output).getMessage(), "was not prepared");
    calculator.prepare (Parameters(), false);
    EXPECT_TRUE (calculator.canProcess (input, output).isOk());
    output.allocate (8);
    const CheckResult check = calculator.canProcess (input, output);
    EXPECT_FALSE (check.isOk());
    EXPECT_EQ (check.getMessage(), "maximum number of output peaks is less than the number of input peaks. "
                                   "number of input peaks: 20, maximum number of output peaks: 8");
    EXPECT_THROW (calculator.checkAndProcess (input, output), AlgorithmExceptions::CannotProcess);
    // The output is still 8 long; fewer input peaks are enough to make it fit.
    input.setNumPeaks (8);
    EXPECT_TRUE (calculator.canProcess (input, output).isOk());
}

} // namespace
