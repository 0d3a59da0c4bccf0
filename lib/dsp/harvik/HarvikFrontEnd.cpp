/*
 * Turns blocks of audio into two series of pitch frames, treble and bass, and folds these into
 * chroma frames of 24 values. process mixes the channels to mono, resamples the mix and cuts it
 * into overlapping frames, which are extracted on the calling thread or handed to a helper in
 * batches. Batch results enter the series only when completeBatch joins the helper, so
 * frameCounter and the series stay in frame order. finish pads and extracts the remaining audio
 * and estimates the tuning, which createChromaSeries then uses for folding.
 */
#include <dsp/harvik/HarvikFrontEnd.h>

#include <dsp/features/FrameFeatures.h>
#include <dsp/resample/ResampleCore.h>
#include <dsp/vector/Assert.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace
{
using Harvik::PitchGrid::frameLength;
using Harvik::PitchGrid::hop;

// The frame source starts half a frame of zeros ahead, so frame i is centred on sample 512 i.
constexpr int leadIn = frameLength / 2;
// A long song has some 60000 frames: a look at the stop request every 256 costs nothing.
constexpr int framesBetweenStopLooks = 256;
// Where fewer than a quarter of the frames within 4 s either side hold a clear bass note, the song
// has no bass there, and what sounds below C3 in a frame without one is the drums' pitch (a kick's
// and toms' bodies, spread over several notes), no chord's: the treble fold leaves those bins out.
// (Folded, they named a pad's B minor G major beside a kick on G.)
constexpr float bassSecondsEitherSide = 4.0f;
constexpr float bassShareOfABassPart = 0.25f;
constexpr int lowestChordNote = 48;     // MIDI, C3
constexpr int lowestPitchGridNote = 20; // MIDI, G#0, bin 0

// The time of the frame's centre in seconds, since the lead-in puts that centre on sample hop *
// frame.
float getFrameTime (int frame)
{
    return static_cast<float> (hop * frame) / Harvik::PitchGrid::sampleRate;
}

// Folds the bins into 12 pitch classes and divides by the sum of magnitudes unless the plain
// sum is 0 (an all-zero fold stays zero).
void foldNormalised (SimpleChroma& folder, const Vector<float>& bins, Vector<float>& chroma)
{
    folder.process (bins);
    folder.getChroma (chroma);
    float sum = 0.0f;
    float sumAbs = 0.0f;
    for (int k = 0; k < chroma.getLength(); ++k)
    {
        sum += chroma[k];
        sumAbs += std::fabs (chroma[k]);
    }
    // sumAbs is at least as large as the size of sum, so a nonzero sum rules out a division by
    // zero. Values 2, 1, 1 become 0.5, 0.25, 0.25.
    if (sum != 0.0f)
        ostfMulC (chroma.getData(), 1.0f / sumAbs, chroma.getLength());
}
} // namespace

void HarvikFrontEnd::ResamplerDeleter::operator() (CResampleBase* core) const
{
    CResampleBase::destroyInstance (&core);
}

HarvikFrontEnd::HarvikFrontEnd (float sampleRateIn, int fileSizeInFrames, int numChannelsIn)
    : sampleRate (sampleRateIn), numChannels (numChannelsIn),
      tuningEstimation (Harvik::PitchGrid::getLowestFrequency(), Harvik::PitchGrid::binsPerSemitone, 0)
{
    // The negated comparison also turns away NaN, which a test for <= 0 would let through.
    if (!(sampleRate > 0.0f))
        throw std::invalid_argument ("fSampleRate");
    if (fileSizeInFrames < 1)
        throw std::invalid_argument ("iFileSizeInFrames");
    if (numChannels < 1)
        throw std::invalid_argument ("iNumOfChannels");

    ostfInitCpuDispatch (-1);
    monoBuffer.setSize (blockSize, true);

    CResampleBase* core = nullptr;
    if (CResampleBase::createInstance (&core, resamplerQuality, blockSize, 1, CResampleBase::kTypeFloat, 1) !=
            0 ||
        core == nullptr)
        throw std::bad_alloc();
    resampler.reset (core);

    // One full block at the new rate plus 256 spare samples. An input at half the grid's rate
    // doubles the block, so the buffer has to grow as the input rate falls.
    resampledCapacity =
        static_cast<int> (Harvik::PitchGrid::sampleRate * static_cast<float> (blockSize) / sampleRate) + 256;
    resampled.setSize (resampledCapacity, true);
    frameBuffer.setSize (frameLength, true);
    // Room for a batch's span: with two threads, frames are cut only once a batch is there.
    if (!frameSource.init (1, batchSpan, leadIn, true))
        throw std::bad_alloc();

    // The helper's extraction builds its tables (milliseconds) on the helper meanwhile.
    try
    {
        helper = std::make_unique<HelperThread>();
        helperExtraction = std::make_unique<Harvik::PitchExtraction>();
        helper->post (&HarvikFrontEnd::initialiseHelperExtraction, this);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: every frame is extracted on the calling thread, as with one.
        helper.reset();
        // With helper null, process takes its single-thread branch and the batch methods return
        // early or are not called.
        helperExtraction.reset();
    }

    pitchExtraction.init();
    allocateSeries (fileSizeInFrames);
    tuningEstimation.init (pitchExtraction.getTrebleBinFrequency (0), pitchExtraction.getBinsPerSemitone(),
                           pitchExtraction.getNumTrebleBins());

    for (Batch& batch : batches)
    {
        batch.samples.setSize (batchSpan, true);
        batch.treble.setSize (batchFrames * pitchExtraction.getNumTrebleBins(), true);
        batch.bass.setSize (batchFrames * pitchExtraction.getNumBassBins(), true);
    }
    // The helper's tables must be finished before the first batch is posted, because extractBatch
    // uses helperExtraction without checking it.
    if (helper != nullptr)
        helper->join();
}

void HarvikFrontEnd::initialiseHelperExtraction (void* context, int)
{
    auto& self = *static_cast<HarvikFrontEnd*> (context);
    // exchange returns the old value, so only the first caller sees false and runs init, however
    // many workers enter here.
    if (!self.helperExtractionClaimed.exchange (true))
        self.helperExtraction->init();
}

HarvikFrontEnd::~HarvikFrontEnd() = default;

bool HarvikFrontEnd::setExtractionThreads (int numThreads)
{
    if (numThreads != 1 && numThreads != 2)
        return false;
    // Frames already posted or buffered are extracted and appended first, so the change of thread
    // count neither loses frames nor changes their order.
    drainBatches();
    if (numThreads == 1)
    {
        // The thread goes before the extraction object that its work refers to.
        helper.reset();
        helperExtraction.reset();
    }
    else if (helper == nullptr)
    {
        // Both objects are built in locals and moved in at the end: if either step throws, the
        // members stay null and extraction goes on with one thread.
        auto extraction = std::make_unique<Harvik::PitchExtraction>();
        extraction->init();
        auto thread = std::make_unique<HelperThread>();
        helperExtraction = std::move (extraction);
        helper = std::move (thread);
    }
    return true;
}

void HarvikFrontEnd::allocateSeries (int fileSizeInFrames)
{
    const int numTreble = pitchExtraction.getNumTrebleBins();
    const int numBass = pitchExtraction.getNumBassBins();
    const double expected = std::ceil (static_cast<double> (Harvik::PitchGrid::sampleRate) / sampleRate *
                                       static_cast<double> (fileSizeInFrames));
    // One frame per hop plus one for the start: 512000 resampled samples at a hop of 512 give
    // 1001. The cap keeps the conversion to int in range for very long files.
    const int capacity = static_cast<int> (std::min (expected / hop + 1.0, 1.0e9));

    trebleSeries.init (capacity, seriesGrowth, numTreble);
    bassSeries.init (capacity, seriesGrowth, numBass);
    currentTreble.setSize (numTreble, true);
    currentBass.setSize (numBass, true);

    // The info holds the bin frequencies, which createChromaSeries reads back to build its
    // folders.
    auto* trebleInfo = new PitchResultInfo (numTreble);
    trebleSeries.setInfo (trebleInfo);
    pitchExtraction.copyTrebleBinFrequencies (trebleInfo->getFrequencies());
    auto* bassInfo = new PitchResultInfo (numBass);
    bassSeries.setInfo (bassInfo);
    pitchExtraction.copyBassBinFrequencies (bassInfo->getFrequencies());
}

bool HarvikFrontEnd::process (const float* const* channels, int numFrames)
{
    // monoBuffer holds blockSize samples, so a larger block is refused before anything is changed.
    // An empty block counts as success.
    if (numFrames > blockSize)
        return false;
    if (numFrames <= 0)
        return true;

    float* mono = monoBuffer.getData();
    ostfZero (mono, numFrames);
    // Summed, not averaged: a signal in both channels enters at twice its amplitude.
    for (int c = 0; c < numChannels; ++c)
        ostfAdd (mono, channels[c], numFrames);

    const int produced = CResampleBase::process (resampler.get(), mono, resampled.getData(), sampleRate,
                                                 Harvik::PitchGrid::sampleRate, 1, numFrames);
    const float* input = resampled.getData();
    frameSource.setInput (&input, produced);
    float* frame = frameBuffer.getData();
    // With a helper, nothing is cut until a whole batch's span is buffered; shorter remainders
    // wait for later blocks or for drainBatches.
    if (helper != nullptr)
        while (frameSource.getNumFramesAvailable() >= batchSpan)
            postBatch (batchFrames);
    else
        while (frameSource.getNumFramesAvailable() >= frameLength)
        {
            // The whole frame is read but only one hop is consumed, so the next frame overlaps
            // this one by frameLength - hop samples.
            frameSource.peek (&frame, frameLength);
            frameSource.advance (hop);
            processFrame();
        }
    // The rest is kept before the resampled buffer is overwritten by the next block.
    frameSource.flushInput();
    return true;
}

void HarvikFrontEnd::extractBatch (void* context, int worker)
{
    auto& self = *static_cast<HarvikFrontEnd*> (context);
    Harvik::PitchExtraction& extraction = worker == 0 ? self.pitchExtraction : *self.helperExtraction;
    // postBatch flips filling before it posts, so the batch to work on is the other one.
    Batch& batch = self.batches[1 - self.filling];
    const int numTreble = self.pitchExtraction.getNumTrebleBins();
    const int numBass = self.pitchExtraction.getNumBassBins();
    // Frames are claimed one at a time, so neither thread waits on a fixed share.
    for (int i = batch.next.fetch_add (1); i < batch.count; i = batch.next.fetch_add (1))
    {
        // Frames overlap in the input, but each index has its own output sections, so the two
        // threads never write to the same values.
        const auto frame = batch.samples.getSection (i * self.hop, self.frameLength);
        auto treble = batch.treble.getSection (i * numTreble, numTreble);
        auto bass = batch.bass.getSection (i * numBass, numBass);
        extraction.extract (frame, treble, bass);
    }
}

void HarvikFrontEnd::postBatch (int numFrames)
{
    // The previous batch is joined and appended first, which keeps the series in order and leaves
    // the helper free for a new job.
    completeBatch();
    Batch& batch = batches[filling];
    float* samples = batch.samples.getData();
    // Overlapping frames share samples: three frames need 2 * hop + frameLength, not three frame
    // lengths.
    frameSource.peek (&samples, (numFrames - 1) * hop + frameLength);
    frameSource.advance (numFrames * hop);
    batch.count = numFrames;
    batch.next.store (0);
    // count, next and filling must all be set before the post, because the helper may start
    // reading them at once.
    filling = 1 - filling;
    helper->post (&HarvikFrontEnd::extractBatch, this);
}

void HarvikFrontEnd::completeBatch()
{
    if (helper == nullptr || !helper->isPosted())
        return;
    helper->join();

    Batch& batch = batches[1 - filling];
    const int numTreble = pitchExtraction.getNumTrebleBins();
    const int numBass = pitchExtraction.getNumBassBins();
    // Appended by index, whichever thread extracted the frame and whenever it was done.
    for (int i = 0; i < batch.count; ++i)
    {
        const float time = getFrameTime (frameCounter);
        trebleSeries.addFrame (batch.treble.getData() + i * numTreble, time);
        bassSeries.addFrame (batch.bass.getData() + i * numBass, time);
        ++frameCounter;
    }
    batch.count = 0;
}

// Leaves no batch outstanding and, with a helper, fewer than frameLength samples buffered.
// Incomplete frames stay in frameSource for later input or for finish.
void HarvikFrontEnd::drainBatches()
{
    completeBatch();
    if (helper == nullptr)
        return;
    frameSource.flushInput();
    for (int available = frameSource.getNumFramesAvailable(); available >= frameLength;
         available = frameSource.getNumFramesAvailable())
    {
        // Counts the complete frames: frameLength + 2 * hop + 10 samples hold three, and the 10
        // left over do not start a fourth. The cap is what a batch has room for.
        postBatch (std::min ((available - frameLength) / hop + 1, batchFrames));
        completeBatch();
    }
}

// Appends straight to the series, so no batch may be outstanding, or its earlier frames would be
// added after this one.
void HarvikFrontEnd::processFrame()
{
    pitchExtraction.extract (frameBuffer, currentTreble, currentBass);
    const float time = getFrameTime (frameCounter);
    trebleSeries.addFrame (currentTreble.getData(), time);
    bassSeries.addFrame (currentBass.getData(), time);
    ++frameCounter;
}

void HarvikFrontEnd::finish (const ostf::StopRequest& stop)
{
    // After this less than one frame of audio is buffered, so the rest fits into frameBuffer.
    drainBatches();
    float* frame = frameBuffer.getData();
    frameSource.flushInput();
    const int buffered = frameSource.readBuffered (&frame);
    ostfZero (frame + buffered, frameLength - buffered);

    // Counts the frames whose centre is not past the end of the audio. With leadIn + 2 * hop
    // samples buffered there are three; with leadIn or fewer there is one, so even a run without
    // input yields a frame.
    const int numTailFrames = std::max ((buffered - leadIn) / hop + 1, 1);
    for (int i = 0; i < numTailFrames; ++i)
    {
        if (i > 0)
        {
            // Slides the window by one hop and fills the end with zeros, as no more audio follows.
            std::copy (frame + hop, frame + frameLength, frame);
            ostfZero (frame + frameLength - hop, hop);
        }
        processFrame();
    }

    // The tuning of the mean treble frame.
    Vector<float> mean (trebleSeries.getNumValues());
    const int numFrames = trebleSeries.getNumFrames();
    for (int i = 0; i < numFrames; ++i)
    {
        // A stop leaves by exception, so tuningFrequency keeps its earlier value while the tail
        // frames are already in the series.
        if (i % framesBetweenStopLooks == 0)
            stop.throwIfRequested();
        trebleSeries.getValues (i, currentTreble.getData());
        ostfAdd (mean.getData(), currentTreble.getData(), mean.getLength());
    }
    if (numFrames > 0)
        ostfMulC (mean.getData(), 1.0f / static_cast<float> (numFrames), mean.getLength());
    // Replaces a value set earlier through setTuningFrequency, so a tuning chosen by the caller
    // has to be set after finish.
    tuningFrequency = tuningEstimation.estimate (mean);
}

bool HarvikFrontEnd::setTuningFrequency (float frequency)
{
    // Compared in double precision against a quarter tone either side of 440 Hz.
    const double lowest = 440.0 * std::pow (2.0, -1.0 / 24.0);
    // The accepted range is about 427.47 to 452.89 Hz.
    const double highest = 440.0 * std::pow (2.0, 1.0 / 24.0);
    const double f = frequency;
    // Negated so that NaN is refused; the tuning in use then stays as it was.
    if (!(f >= lowest && f <= highest))
        return false;
    tuningFrequency = frequency;
    return true;
}

CTimeSeries<float>* HarvikFrontEnd::createChromaSeries (const ostf::StopRequest& stop) const
{
    const int numFrames = trebleSeries.getNumFrames();
    auto series = std::make_unique<CTimeSeries<float>>();
    // The caller owns the returned series. It comes back without frames when either pitch series
    // lacks its bin frequencies.
    series->init (numFrames, seriesGrowth, numChromaValues);

    const auto* trebleInfo = dynamic_cast<const PitchResultInfo*> (trebleSeries.getInfo());
    const auto* bassInfo = dynamic_cast<const PitchResultInfo*> (bassSeries.getInfo());
    if (trebleInfo == nullptr || bassInfo == nullptr)
        return series.release();
    SimpleChroma trebleFolder (trebleInfo->getFrequencies(), tuningFrequency);
    SimpleChroma bassFolder (bassInfo->getFrequencies(), tuningFrequency);

    Vector<float> treble (trebleSeries.getNumValues());
    Vector<float> bass (bassSeries.getNumValues());
    Vector<float> trebleChroma (12);
    Vector<float> bassChroma (12);
    float frameValues[numChromaValues];

    // Each frame's bass note, and how many frames before it hold one.
    std::vector<int> bassNotes (static_cast<size_t> (numFrames));
    // Running totals make the count for any window one subtraction. Bass notes 40, -1, 43 give 0,
    // 1, 1, 2, so frames 1 to 2 hold 2 - 1 = 1. They need a pass of their own because the window
    // also looks ahead.
    std::vector<int> bassFramesBefore (static_cast<size_t> (numFrames) + 1, 0);
    for (int i = 0; i < numFrames; ++i)
    {
        if (i % framesBetweenStopLooks == 0)
            stop.throwIfRequested();
        bassSeries.getValues (i, bass.getData());
        const auto at = static_cast<size_t> (i);
        bassNotes[at] = Harvik::findBassNote (bass.getData(), bass.getLength());
        bassFramesBefore[at + 1] = bassFramesBefore[at] + (bassNotes[at] >= 0 ? 1 : 0);
    }
    const auto framesEitherSide =
        static_cast<int> (bassSecondsEitherSide * Harvik::PitchGrid::sampleRate / static_cast<float> (hop));
    // C3 lies 28 semitones above bin 0, so the bins below it number 28 * binsPerSemitone.
    const int lowestChordBin = (lowestChordNote - lowestPitchGridNote) * Harvik::PitchGrid::binsPerSemitone;

    for (int i = 0; i < numFrames; ++i)
    {
        if (i % framesBetweenStopLooks == 0)
            stop.throwIfRequested();
        // Works on copies: the changes below do not reach the stored series, which can be folded
        // again with another tuning.
        trebleSeries.getValues (i, treble.getData());
        bassSeries.getValues (i, bass.getData());
        const int bassNote = bassNotes[static_cast<size_t> (i)];
        Harvik::removeBassThirds (bassNote, treble);
        if (bassNote < 0)
        {
            // The window is cut at both ends of the song, and the share is taken of the frames
            // really in it. In a window of 100 frames, 24 with a bass note clear the low bins and
            // 25 keep them.
            const int from = std::max (0, i - framesEitherSide);
            const int to = std::min (numFrames, i + framesEitherSide + 1);
            const int withBass =
                bassFramesBefore[static_cast<size_t> (to)] - bassFramesBefore[static_cast<size_t> (from)];
            if (static_cast<float> (withBass) < bassShareOfABassPart * static_cast<float> (to - from))
                std::fill (treble.getData(), treble.getData() + std::min (lowestChordBin, treble.getLength()),
                           0.0f);
        }
        foldNormalised (trebleFolder, treble, trebleChroma);
        // A frame without a bass note has no bass chroma: normalised, a kick's falling pitch or a
        // note's tail would name a bass, and a song without one would lose its treble's chords to it.
        if (bassNote < 0)
            bassChroma.setZero();
        else
            foldNormalised (bassFolder, bass, bassChroma);
        // Values 0 to 11 are the treble chroma and 12 to 23 the bass chroma.
        std::copy (trebleChroma.getData(), trebleChroma.getData() + 12, frameValues);
        std::copy (bassChroma.getData(), bassChroma.getData() + 12, frameValues + 12);
        series->addFrame (frameValues, trebleSeries.getTime (i));
    }
    return series.release();
}

bool HarvikFrontEnd::copySeries (const CTimeSeries<float>& source, CTimeSeries<float>& destination)
{
    const int numFrames = source.getNumFrames();
    // The destination must be empty and sized exactly for the source, with a capacity of 1 for an
    // empty source. A mismatch is refused before anything is written.
    if (destination.getNumFrames() != 0 || destination.getCapacity() != std::max (numFrames, 1) ||
        destination.getNumValues() != source.getNumValues())
        return false;
    const auto* info = dynamic_cast<const PitchResultInfo*> (source.getInfo());
    Vector<float> values (source.getNumValues());
    for (int i = 0; i < numFrames; ++i)
    {
        source.getValues (i, values.getData());
        destination.addFrame (values.getData(), source.getTime (i));
    }
    // The destination gets its own copy of the info, so the two series do not share one.
    destination.setInfo (info != nullptr ? new PitchResultInfo (*info) : nullptr);
    return true;
}

bool HarvikFrontEnd::copyTrebleSeries (CTimeSeries<float>& destination) const
{
    return copySeries (trebleSeries, destination);
}

bool HarvikFrontEnd::copyBassSeries (CTimeSeries<float>& destination) const
{
    return copySeries (bassSeries, destination);
}

void HarvikFrontEnd::loadSeries (CTimeSeries<float>& series, const CTimeSeries<float>& source)
{
    const int numFrames = source.getNumFrames();
    const auto* info = dynamic_cast<const PitchResultInfo*> (source.getInfo());
    VENDRALL_ASSERT (info != nullptr);
    series.init (numFrames, 1, source.getNumValues());
    Vector<float> values (source.getNumValues());
    for (int i = 0; i < numFrames; ++i)
    {
        source.getValues (i, values.getData());
        series.addFrame (values.getData(), source.getTime (i));
    }
    // A source without pitch information still gets an info with its number of values, so
    // createChromaSeries does not take its early return.
    series.setInfo (info != nullptr ? new PitchResultInfo (*info)
                                    : new PitchResultInfo (source.getNumValues()));
}

void HarvikFrontEnd::loadTrebleSeries (const CTimeSeries<float>& source)
{
    // Outstanding frames go into the old series, which is then replaced. Left pending, they would
    // be appended to the loaded one.
    drainBatches();
    loadSeries (trebleSeries, source);
}

// createChromaSeries takes its frame count from the treble series and reads the bass at the same
// indices, so both should be loaded from the same analysis. Loading does not estimate the tuning
// anew.
void HarvikFrontEnd::loadBassSeries (const CTimeSeries<float>& source)
{
    drainBatches();
    loadSeries (bassSeries, source);
}
