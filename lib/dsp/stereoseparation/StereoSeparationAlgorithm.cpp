/*
 * Builds a chain of overlap-add wrapper, FFT-domain wrapper and separator, and supplies the one
 * parameter map that prepares all of it. Audio enters through process, which hands each hop to the
 * overlap-add wrapper; block requirements and latency are read from that wrapper too, so this
 * class keeps no sizes of its own. The FFT size follows from the sample rate alone.
 */
#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>

#include <dsp/framework/FftDomainAlgorithmWrapper.h>
#include <dsp/framework/FftNormalizationMethod.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WindowFunctions.h>

namespace ostrel
{

namespace
{
namespace SP = StandardParameters;

// Sample-rate bands (lower edges, Hz) and the FFT size of each; below the first band 2048.
struct Band
{
    float lowerEdge;
    int blockSize;
};
// Must stay sorted from the highest edge down, because getBlockSize takes the first band that
// matches.
constexpr Band kBands[] = {{256000.0f, 32768}, {128000.0f, 16384}, {64000.0f, 8192}, {32000.0f, 4096}};
constexpr int kSmallestBlockSize = 2048;
} // namespace

StereoSeparationAlgorithm::StereoSeparationAlgorithm()
    : Algorithm ("StereoSeparationAlgorithm", ""), overlapAdd (""),
      separator (new FrequencyAzimuthSeparator())
{
    declareParameter (SP::stereoSeparationSampleRate);
    addChild (overlapAdd, ChildFlags::allSet());
    auto* domain = new FftDomainAlgorithmWrapper ("");
    // Ownership passes down the chain with the true flags: overlapAdd owns domain, and domain owns
    // separator. The separator member is therefore just a shortcut and must not be deleted here.
    overlapAdd.setAlgorithm (domain, true);
    domain->setAlgorithm (separator, true);
}

StereoSeparationAlgorithm::~StereoSeparationAlgorithm()
{
    // Members are destroyed before the Algorithm base, so overlapAdd is taken out of the children
    // while both still exist.
    removeChild (overlapAdd);
}

int StereoSeparationAlgorithm::getBlockSize (float sampleRate)
{
    // 44100 Hz falls below the first three edges and reaches 32000, giving 4096. A rate exactly on
    // an edge belongs to the upper band.
    for (const auto& band : kBands)
        if (!(sampleRate < band.lowerEdge))
            return band.blockSize;
    return kSmallestBlockSize;
}

Parameters StereoSeparationAlgorithm::makeWrapperParameters (float sampleRate) const
{
    const int blockSize = getBlockSize (sampleRate);
    Parameters parameters;
    parameters["channelLayout"] = any (ChannelLayoutReference (SurroundChannelLayout::Stereo));
    parameters["blockSize"] = any (blockSize);
    // Half a block per hop, so 4096 samples at 44.1 kHz advance by 2048.
    parameters["hopSize"] = any (blockSize / 2);
    // Tapered frames in and out; the scoped key keeps the FFT's own "analysisWindow" rectangular.
    parameters[overlapAdd.getName() + "::analysisWindow"] = any (WindowFunction (hannWindow));
    parameters["synthesisWindow"] = any (WindowFunction (hannWindow));
    parameters["zeroPadFactor"] = any (1);
    parameters["analysisWindow"] = any (WindowFunction (rectangularWindow));
    parameters["normalizationMethod"] = any (FftNormalizationMethod::WindowSum);
    parameters["sampleRate"] = any (sampleRate);
    // Equal to the block size because the zero-pad factor is 1. Changing that factor means
    // changing this entry with it, or the separator's bins no longer match the transform.
    parameters["fftLength"] = any (blockSize);
    return parameters;
}

Specification<StereoSeparationAlgorithm::Buffer> StereoSeparationAlgorithm::getMaxInputRequirements() const
{
    return overlapAdd.getMaxInputRequirements();
}

Specification<StereoSeparationAlgorithm::Buffer> StereoSeparationAlgorithm::getInputRequirements() const
{
    return overlapAdd.getInputRequirements();
}

Specification<StereoSeparationAlgorithm::Buffer> StereoSeparationAlgorithm::getMaxOutputRequirements() const
{
    return overlapAdd.getMaxOutputRequirements();
}

Specification<StereoSeparationAlgorithm::Buffer> StereoSeparationAlgorithm::getOutputRequirements() const
{
    return overlapAdd.getOutputRequirements();
}

void StereoSeparationAlgorithm::process (const Buffer& input, Buffer& output)
{
    // The checked call is used so that calling process directly with a block of the wrong length
    // still throws.
    overlapAdd.checkAndProcess (input, output);
}

int StereoSeparationAlgorithm::getLatency() const
{
    return overlapAdd.getLatency();
}

} // namespace ostrel
