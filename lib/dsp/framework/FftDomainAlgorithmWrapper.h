#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/AlgorithmWrapper.h>
#include <dsp/framework/FftAlgorithms.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/MultiMonoAlgorithmWrapper.h>

#include <dsp/vector/ComplexVector.h>

#include <string>

namespace ostrel
{

/** Lets a spectral algorithm work on time-domain blocks: every channel goes through one shared Fft, the
    spectral algorithm sees all channels' spectra together, and one shared Ifft brings them back. No framing
    or overlap-add of its own; it sits inside the weighted overlap-add wrapper. */
class FftDomainAlgorithmWrapper
    : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
      public AlgorithmWrapper<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>,
      public AlgorithmExtensions::AppliesAnalysisWindow,
      public AlgorithmExtensions::IntroducesLatency
{
public:
    using Buffer = MultiChannel<Vector<float>>;
    using Spectrum = MultiChannel<ComplexVector>;

    explicit FftDomainAlgorithmWrapper (const std::string& instanceName = {});
    FftDomainAlgorithmWrapper (const FftDomainAlgorithmWrapper&) = delete;
    FftDomainAlgorithmWrapper& operator= (const FftDomainAlgorithmWrapper&) = delete;
    ~FftDomainAlgorithmWrapper() override;

    CheckResult checkParameters (const Parameters& parameters) override;
    CheckResult checkChild (const Parameters& parameters, AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;

    Specification<Buffer> getInputRequirements() const override;
    Specification<Buffer> getOutputRequirements() const override;

    void process (const Buffer& input, Buffer& output) override;

    WindowFunction getAnalysisWindow() const override;
    /** The spectral algorithm's latency; the transforms add none. */
    int getLatency() const override;

    const Spectrum& getInputSpectrum() const { return inputSpectrum; }
    const Spectrum& getOutputSpectrum() const { return outputSpectrum; }

private:
    Fft fft;
    Ifft ifft;
    MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector> fftStage;
    MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>> ifftStage;
    Spectrum inputSpectrum;
    Spectrum outputSpectrum;
};

} // namespace ostrel
