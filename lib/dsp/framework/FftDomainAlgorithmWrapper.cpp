/*
 * Runs a spectral algorithm on multichannel time-domain blocks. Preparing sizes two per-channel
 * stages from the channel layout and allocates the spectra between them; process then passes a
 * block through the forward stage, the wrapped algorithm and the inverse stage in that order. Both
 * spectra are members that each call overwrites. An algorithm has to be set before prepare.
 */
#include <dsp/framework/FftDomainAlgorithmWrapper.h>

#include <dsp/framework/StandardParameters.h>

#include <vector>

namespace ostrel
{

namespace SP = StandardParameters;

FftDomainAlgorithmWrapper::FftDomainAlgorithmWrapper (const std::string& instanceName)
    : Algorithm ("FftDomainAlgorithmWrapper", instanceName),
      AlgorithmWrapper (static_cast<AlgorithmBase&> (*this)), fft (""), ifft (""), fftStage ("FFT"),
      ifftStage ("IFFT")
{
    // The stages are registered as children, so the framework's check and prepare reach them
    // through checkChild and prepareChild.
    declareParameter (SP::fftDomainChannelLayout);
    addChild (fftStage, ChildFlags::allSet());
    addChild (ifftStage, ChildFlags::allSet());
}

FftDomainAlgorithmWrapper::~FftDomainAlgorithmWrapper() = default;

CheckResult FftDomainAlgorithmWrapper::checkParameters (const Parameters&)
{
    // Looks just for the algorithm; the transform parameters are checked through checkChild.
    if (!hasAlgorithm())
        return CheckResult (false, "no algorithm was set");
    return CheckResult (true);
}

CheckResult FftDomainAlgorithmWrapper::checkChild (const Parameters& parameters, AlgorithmBase& child)
{
    // The stages get their transforms only at prepare; until then the transforms answer for them.
    if (&child == &fftStage)
        return fft.check (parameters);
    if (&child == &ifftStage)
        return ifft.check (parameters);
    return Algorithm::checkChild (parameters, child);
}

void FftDomainAlgorithmWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &fftStage && &child != &ifftStage)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }
    // The layout is not covered by checkParameters, so a missing one surfaces as an exception from
    // this read.
    const auto numChannels = static_cast<std::size_t> (
        parameters.getValue (SP::fftDomainChannelLayout, this).get().getNumChannels());
    if (&child == &fftStage)
    {
        // Each channel's entry points to the same Fft, so stereo gives two pointers to one
        // transform. The false leaves ownership with this object, whose member it is.
        fftStage.setAlgorithms (std::vector<Algorithm<Vector<float>, ComplexVector>*> (numChannels, &fft),
                                false);
        fftStage.prepare (parameters, true);
        // Allocated after the stage's prepare, since its output size is not fixed earlier.
        fftStage.getOutputRequirements().allocate (inputSpectrum);
    }
    else
    {
        ifftStage.setAlgorithms (std::vector<Algorithm<ComplexVector, Vector<float>>*> (numChannels, &ifft),
                                 false);
        ifftStage.prepare (parameters, true);
        // Shaped by what the inverse stage expects, so the wrapped algorithm must produce that
        // many channels and bins.
        ifftStage.getInputRequirements().allocate (outputSpectrum);
    }
}

Specification<FftDomainAlgorithmWrapper::Buffer> FftDomainAlgorithmWrapper::getInputRequirements() const
{
    return fftStage.getInputRequirements();
}

Specification<FftDomainAlgorithmWrapper::Buffer> FftDomainAlgorithmWrapper::getOutputRequirements() const
{
    return ifftStage.getOutputRequirements();
}

void FftDomainAlgorithmWrapper::process (const Buffer& input, Buffer& output)
{
    fftStage.checkAndProcess (input, inputSpectrum);
    getAlgorithm().checkAndProcess (inputSpectrum, outputSpectrum);
    ifftStage.checkAndProcess (outputSpectrum, output);
}

WindowFunction FftDomainAlgorithmWrapper::getAnalysisWindow() const
{
    // Throws InvalidState until the transform has been prepared.
    return fft.getAnalysisWindow();
}

int FftDomainAlgorithmWrapper::getLatency() const
{
    // Asks the wrapped algorithm, so it works before prepare but throws InvalidState when none was
    // set.
    return AlgorithmExtensions::getLatency (&getAlgorithm());
}

} // namespace ostrel
