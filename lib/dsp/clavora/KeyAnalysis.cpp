/*
 * Turns mono blocks into a tuning frequency and a normalised chroma. Samples are resampled to the
 * pitch grid's rate and cut into frames a hop apart, and each frame that is neither silent nor
 * damaged is added to two sums: rawSum yields the tuning, normalisedSum the chroma folded with
 * that tuning. With a helper thread, two batches alternate, one free to be filled while the other
 * is extracted. Extraction may finish in any order, but accumulation follows frame order, so the
 * sums equal those of the one-thread path.
 */
#include <dsp/clavora/KeyAnalysis.h>

#include <dsp/features/FrameFeatures.h>
#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <system_error>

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

// A NaN level compares false and so does not count as silent; such a frame is left to the finite
// check in accumulate.
bool isSilent (const float* frame)
{
    double energy = 0.0;
    for (int i = 0; i < frameLength; ++i)
        energy += static_cast<double> (frame[i]) * frame[i];
    const float rms = static_cast<float> (std::sqrt (energy / frameLength));
    return KeyAnalysis::silenceThreshold > rms;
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
    // The constructor refuses counts of 0 or less, so the division is sound. Two channels at 0.5
    // and 0.3 give 0.8 * 0.5 = 0.4.
    ostfMulC (out, 1.0f / static_cast<float> (numChannels), numFrames);
}

//==============================================================================
Resample::Resample (float inputRateIn, float outputRateIn, int maxInputFramesIn)
    : inputRate (inputRateIn), outputRate (outputRateIn), maxInputFrames (maxInputFramesIn)
{
    // Written as a negated comparison so that NaN is refused too, which a test for <= 0 would let
    // through.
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
    // The length after the rate change plus 256 frames of headroom: 16384 frames from 44100 to
    // 11025 Hz give 4096 + 256 = 4352.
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
    bass.setSize (analysis.getNumBassBins(), true);
}

// Fills out and returns the bass note. Each call overwrites the bass member, so two threads must
// not share one object; the helper has its own.
int PitchExtraction::extract (const Vector<float>& frame, Vector<float>& out)
{
    analysis.extract (frame, out, bass);
    return Harvik::findBassNote (bass.getData(), bass.getLength());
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
    // Room for a batch's span: with two threads, frames are cut only once a batch is there.
    if (!frameSource.init (1, batchSpan, leadIn, true))
        throw std::bad_alloc();

    // Both batches get their full size here, so posting one needs no new buffers. Row i of output
    // starts at i * numBins.
    for (Batch& batch : batches)
    {
        batch.samples.setSize (batchSpan, true);
        batch.output.setSize (batchFrames * numBins, true);
    }
    try
    {
        setExtractionThreads (2);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: every frame is extracted on the calling thread, as with one.
    }
}

KeyAnalysis::~KeyAnalysis() = default;

bool KeyAnalysis::setExtractionThreads (int numThreads)
{
    if (numThreads != 1 && numThreads != 2)
        return false;
    // Waiting frames are added before the mode changes, which keeps them in song order.
    drainBatches();
    if (numThreads == 1)
    {
        // The helper goes first, since its thread uses helperExtraction.
        helper.reset();
        helperExtraction.reset();
    }
    else if (helper == nullptr)
    {
        // Both objects are made before either member is set. If the thread cannot be started,
        // helper stays null and the engine keeps working with one thread, which the constructor
        // relies on.
        auto extraction = std::make_unique<PitchExtraction>();
        auto thread = std::make_unique<HelperThread>();
        helperExtraction = std::move (extraction);
        helper = std::move (thread);
    }
    return true;
}

void KeyAnalysis::process (const float* mono, int numFrames)
{
    if (numFrames <= 0)
        return;
    const int produced = resample.process (mono, numFrames, resampled);
    const float* input = resampled.getData();
    frameSource.setInput (&input, produced);
    float* frame = frameBuffer.getData();
    // No zero-padded tail: a frame that would reach beyond the song is never analysed.
    if (helper != nullptr)
        while (frameSource.getNumFramesAvailable() >= batchSpan)
            postBatch (batchFrames);
    else
        while (frameSource.getNumFramesAvailable() >= frameLength)
        {
            frameSource.peek (&frame, frameLength);
            // Moves on by one hop, not by a whole frame, so the next frame starts a hop after this
            // one.
            frameSource.advance (hop);
            analyseFrame();
        }
    frameSource.flushInput();
}

// Job run by both workers on the posted batch. postBatch has already flipped filling, so that
// batch is at 1 - filling, and filling must not change again until the join.
void KeyAnalysis::extractBatch (void* context, int worker)
{
    auto& self = *static_cast<KeyAnalysis*> (context);
    PitchExtraction& extraction = worker == 0 ? self.pitchExtraction : *self.helperExtraction;
    Batch& batch = self.batches[1 - self.filling];
    // With a count of 3, the counter hands out 0, 1 and 2 once each and ends the loop from 3 on,
    // so each output row has a single writer.
    const int numBins = self.current.getLength();
    // Frames are claimed one at a time, so neither thread waits on a fixed share.
    for (int i = batch.next.fetch_add (1); i < batch.count; i = batch.next.fetch_add (1))
    {
        const auto frame = batch.samples.getSection (i * Harvik::PitchGrid::hop, frameLength);
        const auto index = static_cast<size_t> (i);
        // Stored for sounding frames as well, because the batch is reused and would otherwise keep
        // the flag of an earlier frame.
        batch.silent[index] = isSilent (frame.getData());
        if (batch.silent[index])
            continue;
        auto out = batch.output.getSection (i * numBins, numBins);
        batch.bassNote[index] = extraction.extract (frame, out);
    }
}

// The caller must make sure that numFrames - 1 hops plus one frame length of samples are
// available; 3 frames need two hops and a frame length.
void KeyAnalysis::postBatch (int numFrames)
{
    // Must come before the flip below: it collects the batch at 1 - filling, and the helper has to
    // be free for the next post.
    completeBatch();
    Batch& batch = batches[filling];
    float* samples = batch.samples.getData();
    frameSource.peek (&samples, (numFrames - 1) * hop + frameLength);
    frameSource.advance (numFrames * hop);
    batch.count = numFrames;
    batch.next.store (0);
    // Count, counter and flip are all set before the post, as extractBatch reads them as soon as
    // it runs.
    filling = 1 - filling;
    helper->post (&KeyAnalysis::extractBatch, this);
}

// Waits for the posted batch and adds its frames on the calling thread; does nothing when none is
// posted. Float addition depends on order, so walking the frames by index is what keeps the sums
// identical to the last bit.
void KeyAnalysis::completeBatch()
{
    if (helper == nullptr || !helper->isPosted())
        return;
    helper->join();

    Batch& batch = batches[1 - filling];
    const int numBins = current.getLength();
    for (int i = 0; i < batch.count; ++i)
    {
        if (batch.silent[static_cast<size_t> (i)])
            continue;
        // Copied because accumulate works on current and changes it in place.
        std::copy (batch.output.getData() + i * numBins, batch.output.getData() + (i + 1) * numBins,
                   current.getData());
        accumulate (batch.bassNote[static_cast<size_t> (i)]);
    }
    batch.count = 0;
}

// Brings the sums up to date with every whole frame received. Without a helper nothing is pending,
// as process analyses each frame at once.
void KeyAnalysis::drainBatches()
{
    completeBatch();
    if (helper == nullptr)
        return;
    frameSource.flushInput();
    for (int available = frameSource.getNumFramesAvailable(); available >= frameLength;
         available = frameSource.getNumFramesAvailable())
    {
        // Counts the whole frames left: one frame length plus 2.5 hops gives 2 + 1 = 3. Anything
        // above batchFrames waits for the next round.
        postBatch (std::min ((available - frameLength) / hop + 1, batchFrames));
        completeBatch();
    }
}

void KeyAnalysis::analyseFrame()
{
    if (isSilent (frameBuffer.getData()))
        return;
    accumulate (pitchExtraction.extract (frameBuffer, current));
}

void KeyAnalysis::accumulate (int bassNote)
{
    // A frame with a non-finite value (damaged input) would poison both sums for good.
    if (!allFinite (current))
        return;
    // Added before the bass thirds are removed and the frame is scaled, so louder frames weigh
    // more in the tuning estimate.
    ostfAdd (rawSum.getData(), current.getData(), current.getLength());
    Harvik::removeBassThirds (bassNote, current);
    // Scales the magnitudes to add up to 1, giving loud and quiet frames equal weight: 0.3 and 0.1
    // become 0.75 and 0.25. The test keeps an all-zero frame from being divided by zero.
    if (current.sum() != 0.0f)
        ostfMulC (current.getData(), 1.0f / sumOfMagnitudes (current), current.getLength());
    ostfAdd (normalisedSum.getData(), current.getData(), current.getLength());
    ++numAnalysedFrames;
}

// Waiting frames are included first, and the tuning comes before the folding because the folder
// needs it. The sums are not cleared, so more input can follow.
float KeyAnalysis::finish (Vector<float>& chroma)
{
    drainBatches();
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
    // Waits for the helper and uses up the whole frames still pending, so that none of them
    // reaches the sums after they are cleared. A remainder shorter than a frame stays in the
    // source.
    drainBatches();
    normalisedSum.setZero();
    rawSum.setZero();
    current.setZero();
    numAnalysedFrames = 0;
}
} // namespace ostClavora
