// Cost per 512-sample stereo host block of the framework's block adaptation:
// - the push wrapper around an identity algorithm of 2048-sample blocks (FIFO copies only);
// - the playback focus chain with an identity spectral algorithm (push wrapper → weighted overlap-add
//   2048/1024 with Hann windows → FFT domain → identity), beside a hand-written overlap-add on FFTW's
//   r2c / c2r plans doing the same windowing, transforms and normalisation.

#include <dsp/framework/FftDomainAlgorithmWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WeightedOverlapAdd.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using namespace ostrel;
namespace SP = ostrel::StandardParameters;
using Buffer = MultiChannel<Vector<float>>;
using Spectrum = MultiChannel<ComplexVector>;

// FftwOverlapAdd needs this to divide hopSize exactly, because it compares its fill count with
// hopSize for equality. Here two host blocks make one hop.
constexpr int hostBlock = 512;  // a common audio-host buffer
constexpr int frameSize = 2048; // the focus block size at 48 kHz
constexpr int hopSize = frameSize / 2;
constexpr int numChannels = 2;

/** Copies stereo blocks of frameSize samples. */
class Identity : public Algorithm<Buffer, Buffer>
{
public:
    Identity() : Algorithm ("Identity", "") {}
    // Fixing the length at 2048 is what forces the push wrapper to adapt: it has to gather 2048 /
    // 512 = 4 host blocks for each call of process.
    Specification<Buffer> getInputRequirements() const override
    {
        Specification<Buffer> specification;
        specification.elements.setFixed (frameSize);
        specification.channels.setFixed (numChannels);
        return specification;
    }
    Specification<Buffer> getOutputRequirements() const override { return getInputRequirements(); }
    void process (const Buffer& input, Buffer& output) override
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }
};

// Leaves the bins unchanged, so what the chain benchmark measures is the cost of the wrappers
// around it: buffering, windowing and transforms.
class SpectrumIdentity : public Algorithm<Spectrum, Spectrum>
{
public:
    SpectrumIdentity() : Algorithm ("SpectrumIdentity", "") {}
    void process (const Spectrum& input, Spectrum& output) override
    {
        // A complex element is two floats, hence the factor 2 in the byte count.
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         2 * sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }
};

// The generator is seeded on each call, so every benchmark sees the same samples. It runs on from
// one channel to the next, so the channels differ.
void fillNoise (Buffer& buffer)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getLength(); ++i)
            buffer.getElement (c, i) = distribution (random);
}

// Settings shared by both push wrapper benchmarks. They announce a fixed block size, so the
// buffers passed to checkAndProcess must hold exactly hostBlock samples.
Parameters pushParameters()
{
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, SurroundChannelLayout::Stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, hostBlock);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, true);
    return parameters;
}

// One iteration is one host block, a quarter of the algorithm's frame. The reported time is
// therefore an average over calls that complete a frame and calls that do not.
void BM_PushWrapperIdentity (benchmark::State& state)
{
    PushWrapper wrapper;
    wrapper.setAlgorithm (new Identity(), true);
    wrapper.prepare (pushParameters(), true);
    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    fillNoise (input);
    for (auto _ : state)
    {
        wrapper.checkAndProcess (input, output);
        benchmark::DoNotOptimize (output.getChannel (0).getData());
    }
    // Items are sample positions, not samples summed over channels: a stereo block counts as 512.
    state.SetItemsProcessed (state.iterations() * hostBlock);
    state.SetLabel ("per host block");
}
BENCHMARK (BM_PushWrapperIdentity);

void BM_FocusChainIdentity (benchmark::State& state)
{
    // The chain is built from the inside out, each wrapper receiving the algorithm it encloses,
    // and only the outermost one is prepared and called.
    auto* domain = new FftDomainAlgorithmWrapper ("domain");
    domain->setAlgorithm (new SpectrumIdentity(), true);
    auto* overlapAdd = new WeightedOverlapAddWrapper ("wola");
    overlapAdd->setAlgorithm (domain, true);
    PushWrapper push ("focus");
    push.setAlgorithm (overlapAdd, true);

    Parameters parameters = pushParameters();
    parameters.set (SP::overlapAddBlockSize, frameSize);
    parameters.set (SP::overlapAddHopSize, hopSize);
    // The prefix in the key is the name given to the overlap-add wrapper above, so the two strings
    // must change together.
    parameters["wola::analysisWindow"] = any (WindowFunction (hannWindow));
    parameters.set (SP::overlapAddSynthesisWindow, hannWindow);
    // The overlap-add stage already applies the Hann window. A second one here would window each
    // frame twice and no longer match the FFTW reference.
    parameters.set (SP::fftAnalysisWindow, rectangularWindow);
    parameters.set (SP::fftZeroPadFactor, 1);
    parameters.set (SP::fftNormalizationMethod, FftNormalizationMethod::WindowSum);
    push.prepare (parameters, true);

    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    fillNoise (input);
    for (auto _ : state)
    {
        push.checkAndProcess (input, output);
        benchmark::DoNotOptimize (output.getChannel (0).getData());
    }
    state.SetItemsProcessed (state.iterations() * hostBlock);
    state.SetLabel ("per host block");
}
BENCHMARK (BM_FocusChainIdentity);

/** The same overlap-add written directly on FFTW: Hann analysis and synthesis windows, forward and inverse
    real transforms of 2048 points, overlap-add, division by the overlapped window products. */
class FftwOverlapAdd
{
public:
    FftwOverlapAdd()
    {
        frame = fftwf_alloc_real (frameSize);
        spectrum = fftwf_alloc_complex (frameSize / 2 + 1);
        // Planning with FFTW_MEASURE overwrites both arrays, so it comes before any audio is
        // placed in them. The plans stay tied to these two buffers, which is why runHop copies
        // every frame into them.
        forward = fftwf_plan_dft_r2c_1d (frameSize, frame, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d (frameSize, spectrum, frame, FFTW_MEASURE);

        Vector<float> hann (frameSize);
        hannWindow (hann);
        window.assign (hann.getData(), hann.getData() + frameSize);
        // Steady-state sum of analysis × synthesis products over the two blocks covering a position.
        weight.resize (hopSize);
        // Stored as a reciprocal so that runHop only multiplies. Where both windows are 0.5 the
        // products sum to 0.5 and the weight is 2; where one is 0 and the other 1, the weight is
        // 1.
        for (int i = 0; i < hopSize; ++i)
            weight[static_cast<std::size_t> (i)] =
                1.0f / (window[static_cast<std::size_t> (i)] * window[static_cast<std::size_t> (i)] +
                        window[static_cast<std::size_t> (i + hopSize)] *
                            window[static_cast<std::size_t> (i + hopSize)]);
        // Zeroed history stands for silence before the first input, and the zeroed hop is what the
        // first call outputs, before any frame has been computed.
        for (auto& channel : channels)
        {
            channel.history.assign (frameSize, 0.0f);
            channel.sum.assign (frameSize, 0.0f);
            channel.hop.assign (hopSize, 0.0f);
        }
    }
    // The plans refer to the buffers, so they go first. Memory from fftwf_alloc_* has to be
    // released with fftwf_free.
    ~FftwOverlapAdd()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (frame);
        fftwf_free (spectrum);
    }
    // The object owns raw plans and buffers; a copied one would release them a second time.
    FftwOverlapAdd (const FftwOverlapAdd&) = delete;
    FftwOverlapAdd& operator= (const FftwOverlapAdd&) = delete;

    // Takes and returns exactly hostBlock samples per channel. Every second call completes a hop
    // and computes a frame before output is copied. The first input sample leaves at the start of
    // the fourth call, a delay of 3 * 512 = 1536 samples.
    void process (const float* const* input, float* const* output)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& channel = channels[static_cast<std::size_t> (c)];
            // New samples go into the second half of the history, at offset 1024 and then 1536;
            // the first half holds the previous hop.
            std::memcpy (channel.history.data() + hopSize + filled, input[c], sizeof (float) * hostBlock);
        }
        // Advanced once, after the loop, because both channels share the count.
        filled += hostBlock;
        if (filled == hopSize)
        {
            for (auto& channel : channels)
                runHop (channel);
            filled = 0;
            readPosition = 0;
        }
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (output[c], channels[static_cast<std::size_t> (c)].hop.data() + readPosition,
                         sizeof (float) * hostBlock);
        readPosition += hostBlock;
    }

private:
    struct Channel
    {
        std::vector<float> history; // the last frameSize samples
        // Overlap accumulator: the first half gets its last contribution from the current frame,
        // the second half still waits for the next one.
        std::vector<float> sum;
        // Finished output, read in two host blocks before the next hop replaces it.
        std::vector<float> hop;
    };

    // Expects a full history. Turns it into one hop of output, then shifts both history and sum by
    // a hop for the next frame.
    void runHop (Channel& channel)
    {
        for (int i = 0; i < frameSize; ++i)
            frame[i] = channel.history[static_cast<std::size_t> (i)] * window[static_cast<std::size_t> (i)];
        fftwf_execute (forward);
        fftwf_execute (inverse);
        // FFTW transforms are unnormalised: forward followed by inverse multiplies the signal by
        // 2048, which this undoes.
        const float scale = 1.0f / frameSize;
        for (int i = 0; i < frameSize; ++i)
            channel.sum[static_cast<std::size_t> (i)] +=
                frame[i] * scale * window[static_cast<std::size_t> (i)];
        for (int i = 0; i < hopSize; ++i)
            channel.hop[static_cast<std::size_t> (i)] =
                channel.sum[static_cast<std::size_t> (i)] * weight[static_cast<std::size_t> (i)];
        std::memmove (channel.sum.data(), channel.sum.data() + hopSize, sizeof (float) * hopSize);
        // The next frame is added with +=, so the vacated half must start at zero.
        std::fill (channel.sum.begin() + hopSize, channel.sum.end(), 0.0f);
        std::memmove (channel.history.data(), channel.history.data() + hopSize,
                      sizeof (float) * (frameSize - hopSize));
    }

    // Scratch space shared by all channels, so runHop has to finish one channel before starting
    // another.
    float* frame = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
    std::vector<float> window;
    std::vector<float> weight;
    Channel channels[numChannels];
    // Samples per channel gathered since the last hop; 0 or 512 between calls.
    int filled = 0;
    int readPosition = 0;
};

void BM_FftwOverlapAddReference (benchmark::State& state)
{
    FftwOverlapAdd overlapAdd;
    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    fillNoise (input);
    float* in[numChannels];
    float* out[numChannels];
    // The pointers are fetched once, outside the timing, so the buffers must keep their storage
    // throughout the loop.
    input.getChannelPointers (in, numChannels);
    output.getChannelPointers (out, numChannels);
    for (auto _ : state)
    {
        overlapAdd.process (in, out);
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * hostBlock);
    state.SetLabel ("per host block");
}
BENCHMARK (BM_FftwOverlapAddReference);

} // namespace
