/*
 * Wraps a peak analyser and a harmonic-sum calculator as algorithms with declared parameters.
 * PeakPicker turns a block of samples into a peak list, which is the input type of
 * HarmonicSumSpectrumCalculator. In both, the constructor declares what onPrepare() later reads,
 * and onPrepare() sets up the wrapped object that process() uses, so preparation has to come
 * first.
 */
#include <Vendrall/Processors/PeakAlgorithms.h>

#include <dsp/framework/StandardParameters.h>

#include <algorithm>
#include <limits>
#include <string>

namespace ostrel
{
// The definition behind the header's extern template declaration; without it, users of this base
// class would not link.
template class Algorithm<Vendrall::PeakSpectrum, Vendrall::PeakSpectrum>;
} // namespace ostrel

namespace ostrel::Vendrall
{

namespace SP = StandardParameters;

namespace
{
constexpr int noZeroPadding = 1;
constexpr int hannWithoutZeroEnds = 2;
} // namespace

PeakPicker::PeakPicker (const std::string& instanceName) : Algorithm ("PeakPicker", instanceName)
{
    declareParameter (SP::peakPickerSampleRate);
    declareParameter (SP::peakPickerBlockSize);
}

PeakPicker::~PeakPicker() = default;

void PeakPicker::onPrepare (const Parameters& parameters)
{
    const float sampleRate = parameters.getValue (SP::peakPickerSampleRate, this);
    const int blockSize = parameters.getValue (SP::peakPickerBlockSize, this);
    // No limit of our own: the analyser stops at half the sample rate.
    analyser.init (sampleRate, blockSize, noZeroPadding, hannWithoutZeroEnds,
                   std::numeric_limits<float>::max());
}

void PeakPicker::release()
{
    analyser.release();
}

NumElementsSpecification PeakPicker::getInputRequirements() const
{
    return NumElementsSpecification (analyser.getBlockSize());
}

Specification<PeakSpectrum> PeakPicker::getOutputRequirements() const
{
    Specification<PeakSpectrum> specification;
    specification.maxNumPeaks = analyser.getMaxNumPeaks();
    return specification;
}

void PeakPicker::process (const Vector<float>& input, PeakSpectrum& output)
{
    // The analyser writes into the full-length storage because the number of peaks is known only
    // afterwards; setNumPeaks() then sets how much of it counts.
    const int count = analyser.process (output.frequencyStorage, output.magnitudeStorage, input);
    output.setNumPeaks (count);
}

HarmonicSumSpectrumCalculator::HarmonicSumSpectrumCalculator (const std::string& instanceName)
    : Algorithm ("HarmonicSumSpectrumCalculator", instanceName)
{
    declareParameter (SP::harmonicSumMinF0FrequencyInHz);
    declareParameter (SP::harmonicSumMaxF0FrequencyInHz);
    declareParameter (SP::harmonicSumPartialReduction);
    declareParameter (SP::harmonicSumNumIterations);
}

HarmonicSumSpectrumCalculator::~HarmonicSumSpectrumCalculator() = default;

void HarmonicSumSpectrumCalculator::onPrepare (const Parameters& parameters)
{
    HarmonicSumSettings::Config config;
    // The maximum is settled first, since the minimum is held to it: a minimum of 2000 with a
    // maximum of 1200 gives 1200 for both, and a maximum of -5 gives 0 for both.
    config.maxF0FrequencyInHz =
        std::max (parameters.getValue (SP::harmonicSumMaxF0FrequencyInHz, this), 0.0f);
    config.minF0FrequencyInHz =
        std::min (parameters.getValue (SP::harmonicSumMinF0FrequencyInHz, this), config.maxF0FrequencyInHz);
    config.partialReduction = parameters.getValue (SP::harmonicSumPartialReduction, this);
    config.numIterations = parameters.getValue (SP::harmonicSumNumIterations, this);
    calculator.prepare (config);
}

CheckResult HarmonicSumSpectrumCalculator::canProcess (const PeakSpectrum& input,
                                                       const PeakSpectrum& output) const
{
    CheckResult result = Algorithm::canProcess (input, output);
    // Capacity is compared with the peaks in use, not with the input's capacity: 20 peaks do not
    // fit a list of 8, but the same input cut to 8 peaks does.
    if (output.getCapacity() < input.numPeaks)
        result.addError ("maximum number of output peaks is less than the number of input peaks. "
                         "number of input peaks: " +
                         std::to_string (input.numPeaks) +
                         ", maximum number of output peaks: " + std::to_string (output.getCapacity()));
    return result;
}

void HarmonicSumSpectrumCalculator::process (const PeakSpectrum& input, PeakSpectrum& output)
{
    // The length is set before the copy and the clearing, which then reach only the peaks in use;
    // storage beyond them keeps its values. An input without peaks gives an empty output.
    output.setNumPeaks (input.numPeaks);
    if (output.numPeaks == 0)
        return;
    output.frequencies.copyFrom (input.frequencies);
    output.magnitudes.setZero();
    calculator.calculate (input.frequencies, input.magnitudes, output.magnitudes);
}

} // namespace ostrel::Vendrall
