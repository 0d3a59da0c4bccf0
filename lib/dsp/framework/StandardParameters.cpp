/*
 * Defines the framework's parameter descriptors and a few start-up constants as namespace-scope
 * objects, built from top to bottom while this unit is initialised. The kernel dispatch call comes
 * first. Descriptors that restrict their values receive a validator from one of three small
 * factories, or a directly built one; the rest carry no condition of their own.
 */
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/StartupConstants.h>

#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <memory>

namespace ostrel
{

namespace
{
// The kernel table must be complete before any object of this unit that could allocate samples exists,
// whatever order the units are initialised in.
[[maybe_unused]] const bool cpuDispatchInstalled = []
{
    // The constant exists only to run this call during static initialisation. It must stay the
    // first definition here, because objects of one unit are initialised in the order they are
    // defined.
    ostfInitCpuDispatch (-1);
    return true;
}();

// Returns a new validator on each call, since a unique_ptr cannot be shared between descriptors.
// The bound is exclusive: 0 is refused and 1 passes.
std::unique_ptr<Validator<int>> greaterThanZero()
{
    return std::make_unique<IsGreaterThan<int>> (0);
}

// Compares the function pointer itself, so only a null window is refused; the window is not
// called.
std::unique_ptr<Validator<WindowFunction>> notNull()
{
    return std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr);
}

std::unique_ptr<Validator<ChannelLayoutReference>> notEmptyLayout()
{
    return std::make_unique<IsNoEmptyChannelLayout>();
}
} // namespace

namespace StandardParameters
{

const OptionalParameter<float> harmonicSumMinF0FrequencyInHz ("minF0FrequencyInHz", 20.0f);
const OptionalParameter<float> harmonicSumMaxF0FrequencyInHz ("maxF0FrequencyInHz", 5000.0f);
const OptionalParameter<float> harmonicSumPartialReduction ("partialReduction", 0.5f);
const OptionalParameter<int> harmonicSumNumIterations ("numIterations", 30);

const Parameter<float> peakPickerSampleRate ("sampleRate");
const Parameter<int> peakPickerBlockSize ("blockSize");

const Parameter<ChannelLayoutReference> channelLayout ("channelLayout");

// A validator sees one value at a time, so it cannot compare hop with block.
// WeightedOverlapAddStep::checkParameters makes that comparison for overlap-add.
const Parameter<int> hoppingBlockSize ("blockSize", greaterThanZero());
const Parameter<int> hoppingHopSize ("hopSize", greaterThanZero());

const Parameter<ChannelLayoutReference> pullWrapperChannelLayout ("channelLayout", notEmptyLayout());
const Parameter<int> pullWrapperMaxOutputBlockSize ("maxOutputBlockSize", greaterThanZero());
const Parameter<int> pullWrapperOutputBlockSize ("outputBlockSize");

const Parameter<WindowFunction> fftAnalysisWindow ("analysisWindow", notNull());
const Parameter<int> fftBlockSize ("blockSize", greaterThanZero());
const OptionalParameter<FftNormalizationMethod::Enum> fftNormalizationMethod ("normalizationMethod",
                                                                              FftNormalizationMethod::None);
const OptionalParameter<int> fftZeroPadFactor ("zeroPadFactor", 1, greaterThanZero());

const Parameter<ChannelLayoutReference> pushWrapperChannelLayout ("channelLayout", notEmptyLayout());
const OptionalParameter<bool> pushWrapperExpectFixedBlockSize ("expectFixedBlockSize", false);
const Parameter<int> pushWrapperFixedOrMaxInputAndOutputBlockSize ("fixedOrMaxInputAndOutputBlockSize",
                                                                   greaterThanZero());

// Zero is a valid delay and also the default, so the bound is inclusive here, unlike in
// greaterThanZero; -1 is refused.
const OptionalParameter<int> delayInSamples ("delayInSamples", 0,
                                             std::make_unique<IsGreaterThanOrEqual<int>> (0));

const Parameter<ChannelLayoutReference> multiMonoFloatToComplexChannelLayout ("channelLayout");
const Parameter<ChannelLayoutReference> multiMonoComplexToFloatChannelLayout ("channelLayout");
const Parameter<ChannelLayoutReference> fftDomainChannelLayout ("channelLayout");

const Parameter<float> stereoSeparationSampleRate ("sampleRate");

const Parameter<int> monoAmplitudeEstimatorMagnitudeVectorLength ("magnitudeVectorLength", greaterThanZero());

const Parameter<ChannelLayoutReference> overlapAddChannelLayout ("channelLayout", notEmptyLayout());
const Parameter<int> overlapAddBlockSize ("blockSize", greaterThanZero());
const Parameter<int> overlapAddHopSize ("hopSize", greaterThanZero());
const Parameter<WindowFunction> overlapAddAnalysisWindow ("analysisWindow", notNull());
const Parameter<WindowFunction> overlapAddSynthesisWindow ("synthesisWindow", notNull());

// These four keys must stay equal to those of the overlapAdd group above: the wrapper stores
// values under its own descriptors, and the step reads them back through these.
const Parameter<int> overlapAddStepBlockSize ("blockSize", greaterThanZero());
const Parameter<int> overlapAddStepHopSize ("hopSize", greaterThanZero());
const Parameter<WindowFunction> overlapAddStepAnalysisWindow ("analysisWindow", notNull());
const Parameter<WindowFunction> overlapAddStepSynthesisWindow ("synthesisWindow", notNull());

} // namespace StandardParameters

namespace StartupConstants
{

const any emptyValue;
const std::string buildDate = "Oct 17 2023";
// Computed by a library call, so a static initialiser in another unit that runs earlier may still
// read 0.
const float ln2 = std::log (2.0f);
const FrequencyRange focusFrequencyRange{50.0, 8000.0};

} // namespace StartupConstants

} // namespace ostrel
