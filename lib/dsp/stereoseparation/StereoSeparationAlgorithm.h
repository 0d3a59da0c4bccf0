#pragma once

#include <dsp/stereoseparation/FrequencyAzimuthSeparator.h>

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/Parameters.h>
#include <dsp/framework/WeightedOverlapAdd.h>

#include <dsp/vector/Vector.h>

namespace ostrel
{

/** The playback focus: stereo in, stereo out, with one region of the frequency × stereo-position plane
    passed or removed. An overlap-add wrapper (tapered Hann frames of N samples every N/2) around an
    FFT-domain wrapper around the frequency-azimuth separator; N doubles per sample-rate band (see
    getBlockSize), so a frame lasts 64 to 128 ms, and the latency is N/2.

    Runs on the audio thread: everything is sized in prepare; a hop allocates nothing. The focus processor
    sets the selection through getSeparator() (typed, allocation-free) before each hop and reads the points
    from there; the keyed runtime parameters and aux output also reach the separator through the node
    tree. */
class StereoSeparationAlgorithm : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                                  public AlgorithmExtensions::IntroducesLatency
{
public:
    using Buffer = MultiChannel<Vector<float>>;

    StereoSeparationAlgorithm();
    StereoSeparationAlgorithm (const StereoSeparationAlgorithm&) = delete;
    StereoSeparationAlgorithm& operator= (const StereoSeparationAlgorithm&) = delete;
    ~StereoSeparationAlgorithm() override;

    /** The FFT size N for a sample rate: 2048 below 32 kHz, doubling at 32, 64, 128 and 256 kHz. */
    static int getBlockSize (float sampleRate);

    /** Everything the composition needs to be prepared at the rate; callers add what wrappers around the
        algorithm need. */
    Parameters makeWrapperParameters (float sampleRate) const;

    Specification<Buffer> getMaxInputRequirements() const override;
    Specification<Buffer> getInputRequirements() const override;
    Specification<Buffer> getMaxOutputRequirements() const override;
    Specification<Buffer> getOutputRequirements() const override;

    /** One hop (N/2 samples) per channel, stereo; throws CannotProcess naming the overlap-add wrapper for any
        other block. */
    void process (const Buffer& input, Buffer& output) override;

    /** N/2 once prepared. */
    int getLatency() const override;

    FrequencyAzimuthSeparator& getSeparator() { return *separator; }
    const FrequencyAzimuthSeparator& getSeparator() const { return *separator; }

private:
    WeightedOverlapAddWrapper overlapAdd;
    FrequencyAzimuthSeparator* separator; // owned, through the FFT-domain wrapper, by overlapAdd
};

} // namespace ostrel
