#pragma once

#include <dsp/features/HarmonicSum.h>
#include <dsp/features/PeakList.h>
#include <dsp/features/PeakSpectrum.h>
#include <dsp/framework/Algorithm.h>

#include <dsp/vector/Vector.h>

#include <string>

namespace ostrel
{
// One instantiation for every node from peak list to peak list (the harmonic sums and whatever follows).
extern template class Algorithm<Vendrall::PeakSpectrum, Vendrall::PeakSpectrum>;
} // namespace ostrel

namespace ostrel::Vendrall
{

/** The spectral peaks of one block: Hann window without its zero end points, FFT of the block's length,
    every bin up to half the sample rate. Parameters "sampleRate" (float) and "blockSize" (int); the
    peaks come out in ascending frequency order. */
class PeakPicker : public Algorithm<Vector<float>, PeakSpectrum>
{
public:
    explicit PeakPicker (const std::string& instanceName = {});
    ~PeakPicker() override;

    void onPrepare (const Parameters& parameters) override;
    void release() override;

    /** Exactly one block. */
    NumElementsSpecification getInputRequirements() const override;
    /** A list as long as the most peaks one block can have. */
    Specification<PeakSpectrum> getOutputRequirements() const override;

    void process (const Vector<float>& input, PeakSpectrum& output) override;

    const ::PeakSpectrum& getAnalyser() const { return analyser; }

private:
    ::PeakSpectrum analyser;
};

/** Rates every peak of a list as a fundamental: the output has the input's frequencies, with the
    harmonic sum of the input's magnitudes for that fundamental in place of each magnitude. Parameters
    "minF0FrequencyInHz" (20), "maxF0FrequencyInHz" (5000), "partialReduction" (0.5), "numIterations" (30). */
class HarmonicSumSpectrumCalculator : public Algorithm<PeakSpectrum, PeakSpectrum>
{
public:
    explicit HarmonicSumSpectrumCalculator (const std::string& instanceName = {});
    ~HarmonicSumSpectrumCalculator() override;

    void onPrepare (const Parameters& parameters) override;

    /** The typed checks, and an output that holds at least the input's peaks. */
    CheckResult canProcess (const PeakSpectrum& input, const PeakSpectrum& output) const override;
    void process (const PeakSpectrum& input, PeakSpectrum& output) override;

    const HarmonicSumSettings& getCalculator() const { return calculator; }

private:
    HarmonicSumSettings calculator;
};

} // namespace ostrel::Vendrall
