#pragma once

#include <dsp/framework/FftNormalizationMethod.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/Parameter.h>
#include <dsp/framework/WindowFunctions.h>

// The parameter descriptors of the framework's node classes. Each declaring class refers to its own
// objects; objects with the same key are distinct, and their defaults and validators apply only where they
// are declared. All live from static initialisation until exit.
namespace ostrel::StandardParameters
{

// Harmonic-sum spectrum calculator.
extern const OptionalParameter<float> harmonicSumMinF0FrequencyInHz;
extern const OptionalParameter<float> harmonicSumMaxF0FrequencyInHz;
extern const OptionalParameter<float> harmonicSumPartialReduction;
extern const OptionalParameter<int> harmonicSumNumIterations;

// Peak picker.
extern const Parameter<float> peakPickerSampleRate;
extern const Parameter<int> peakPickerBlockSize;

// Shared layout descriptor of multichannel nodes (multi-mono over float vectors, engine processors).
extern const Parameter<ChannelLayoutReference> channelLayout;

// Hopping.
extern const Parameter<int> hoppingBlockSize;
extern const Parameter<int> hoppingHopSize;

// Pull wrapper.
extern const Parameter<ChannelLayoutReference> pullWrapperChannelLayout;
extern const Parameter<int> pullWrapperMaxOutputBlockSize;
extern const Parameter<int> pullWrapperOutputBlockSize; // a runtime parameter

// FFT and inverse FFT.
extern const Parameter<WindowFunction> fftAnalysisWindow;
extern const Parameter<int> fftBlockSize;
extern const OptionalParameter<FftNormalizationMethod::Enum> fftNormalizationMethod;
extern const OptionalParameter<int> fftZeroPadFactor;

// Push wrapper.
extern const Parameter<ChannelLayoutReference> pushWrapperChannelLayout;
extern const OptionalParameter<bool> pushWrapperExpectFixedBlockSize;
extern const Parameter<int> pushWrapperFixedOrMaxInputAndOutputBlockSize;

// Delay.
extern const OptionalParameter<int> delayInSamples;

// Multi-mono wrappers and the FFT-domain wrapper.
extern const Parameter<ChannelLayoutReference> multiMonoFloatToComplexChannelLayout;
extern const Parameter<ChannelLayoutReference> multiMonoComplexToFloatChannelLayout;
extern const Parameter<ChannelLayoutReference> fftDomainChannelLayout;

// Stereo separation algorithm.
extern const Parameter<float> stereoSeparationSampleRate;

// Mono amplitude estimator.
extern const Parameter<int> monoAmplitudeEstimatorMagnitudeVectorLength;

// Weighted overlap-add wrapper.
extern const Parameter<ChannelLayoutReference> overlapAddChannelLayout;
extern const Parameter<int> overlapAddBlockSize;
extern const Parameter<int> overlapAddHopSize;
extern const Parameter<WindowFunction> overlapAddAnalysisWindow;
extern const Parameter<WindowFunction> overlapAddSynthesisWindow;

// Weighted overlap-add step.
extern const Parameter<int> overlapAddStepBlockSize;
extern const Parameter<int> overlapAddStepHopSize;
extern const Parameter<WindowFunction> overlapAddStepAnalysisWindow;
extern const Parameter<WindowFunction> overlapAddStepSynthesisWindow;

} // namespace ostrel::StandardParameters
