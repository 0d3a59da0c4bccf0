#include <dsp/clavora/KeyAnalysis.h>

#include <dsp/features/FrameFeatures.h>
#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/VectorLib.h>

#include <cmath>
#include <new>
#include <stdexcept>

namespace ostClavora
{
namespace
{
using Harvik::PitchGrid::frameLength;
constexpr int leadIn = frameLength / 2;

float sumOfMagnitudes (const Vector<float>& v)
{
    double sum = 0.0;
    for (int k = 0; k < v.getLength(); ++k)
        sum += std::fabs (v[k]);
    return static_cast<float> (sum);
}

bool allFinite (const Vector<float>& v)
{
    for (int k = 0; k < v.getLength(); ++k)
        if (!std::isfinite (v[k]))
            return false;
    return true;
}
} // namespace

Downmix::Downmix (int numChannelsIn) : numChannels (numChannelsIn)
{
    if (numChannels <= 0)
        throw std::invalid_argument ("iNumberOfChannels");
}

void Downmix::process (const float* const* channels, int numFrames, float* out) const
{
    ostfZero (out, numFrames);
    for (int c = 0; c < numChannels; ++c)
        ostfAdd (out, channels[c], numFrames);
    ostfMulC (out, 1.0f / static_cast<float> (numChannels), numFrames);
}

//==============================================================================
Resample::Resample (float inputRateIn, float outputRateIn, int maxInputFramesIn)
    : inputRate (inputRateIn), outputRate (outputRateIn), maxInputFrames (maxInputFramesIn)
{
    if (!(inputRate > 0.0f))
        throw std::invalid_argument ("fInputSampleRate");
    if (!(outputRate > 0.0f))
        throw std::invalid_argument ("fOutputSampleRate");
    if (maxInputFrames <= 0)
        throw std::invalid_argument ("iMaximumNumberOfInputFrames");
    if (CResampleBase::createInstance (&core, quality, maxInputFrames, 1, CResampleBase::kTypeFloat, 1) !=
            0 ||
        core == nullptr)
        throw std::bad_alloc();
}

Resample::~Resample()
{
    CResampleBase::destroyInstance (&core);
}

int Resample::getMaxOutputFrames() const
{
    return static_cast<int> (static_cast<float> (maxInputFrames) * outputRate / inputRate) + 256;
}

int Resample::process (const float* in, int numFrames, Vector<float>& out)
{
    return CResampleBase::process (core, in, out.getData(), inputRate, outputRate, 1, numFrames);
}

//==============================================================================
PitchExtraction::PitchExtraction()
{
    analysis.init();
}

//==============================================================================
KeyAnalysis::KeyAnalysis (float sampleRate, int blockSizeIn)
    : blockSize (blockSizeIn), resample (sampleRate, Harvik::PitchGrid::sampleRate, blockSizeIn)
{
    ostfInitCpuDispatch (-1);
    const int numBins = pitchExtraction.getNumBins();
    binFrequencies.setSize (numBins, false);
    binFrequencies.copyFrom (pitchExtraction.getBinFrequencies());
    current.setSize (numBins, true);
    rawSum.setSize (numBins, true);
    normalisedSum.setSize (numBins, true);
    frameBuffer.setSize (frameLength, true);
    resampled.setSize (resample.getMaxOutputFrames(), true);
    tuningEstimation = std::make_unique<TuningFrequencyEstimation> (
        binFrequencies[0], Harvik::PitchGrid::binsPerSemitone, numBins);
    if (!frameSource.init (1, frameLength, leadIn, true))
        throw std::bad_alloc();
}

KeyAnalysis::~KeyAnalysis() = default;

void KeyAnalysis::process (const float* mono, int numFrames)
{
    if (numFrames <= 0)
        return;
    const int produced = resample.process (mono, numFrames, resampled);
    const float* input = resampled.getData();
    frameSource.setInput (&input, produced);
    float* frame = frameBuffer.getData();
    // No zero-padded tail: a frame that would reach beyond the song is never analysed.
    while (frameSource.getNumFramesAvailable() >= frameLength)
    {
        frameSource.peek (&frame, frameLength);
        frameSource.advance (hop);
        analyseFrame();
    }
    frameSource.flushInput();
}

void KeyAnalysis::analyseFrame()
{
    double energy = 0.0;
    for (int i = 0; i < frameLength; ++i)
        energy += static_cast<double> (frameBuffer[i]) * frameBuffer[i];
    const float rms = static_cast<float> (std::sqrt (energy / frameLength));
    if (silenceThreshold > rms)
        return;

    pitchExtraction.extract (frameBuffer, current);
    // A frame with a non-finite value (damaged input) would poison both sums for good.
    if (!allFinite (current))
        return;
    ostfAdd (rawSum.getData(), current.getData(), current.getLength());
    if (current.sum() != 0.0f)
        ostfMulC (current.getData(), 1.0f / sumOfMagnitudes (current), current.getLength());
    ostfAdd (normalisedSum.getData(), current.getData(), current.getLength());
    ++numAnalysedFrames;
}

float KeyAnalysis::finish (Vector<float>& chroma) const
{
    const float tuning = tuningEstimation->estimate (rawSum);
    SimpleChroma folder (binFrequencies, tuning);
    folder.process (normalisedSum);
    folder.getChroma (chroma);
    float sum = 0.0f;
    for (int k = 0; k < chroma.getLength(); ++k)
        sum += chroma[k];
    if (sum != 0.0f)
        ostfMulC (chroma.getData(), 1.0f / sumOfMagnitudes (chroma), chroma.getLength());
    return tuning;
}

void KeyAnalysis::reset()
{
    normalisedSum.setZero();
    rawSum.setZero();
    current.setZero();
    numAnalysedFrames = 0;
}
} // namespace ostClavora
