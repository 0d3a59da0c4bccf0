/*
 * Plays a song through a time-stretch engine, as normal playback with loop pauses or as a held
 * spot while scrubbing. A block goes from process to renderNormal or renderScrub, is cut into
 * pieces by renderInto, and each piece pulls its song input through feed and readInput from the
 * transport. Control calls only leave atomics and a locked copy of seek and bounds behind; process
 * picks them up at the start of the next block. Song time comes from the engine's own progress
 * since its last reset, added to the seek position and wrapped into the play bounds. Nothing is
 * rendered until prepareToPlay has built an engine.
 */
#include <Vendrall/Processors/FilePlayerProcessor.h>

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/SaturatingArithmetic.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace ostrel::Vendrall
{
namespace
{
// The engine's input and output pointers are set up for channels 0 and 1 by hand in feed, so this
// number cannot change alone.
constexpr int kPlayerChannels = 2;
constexpr int kMaxStretcherFrames = 1024; // the engine's largest output block per call
constexpr int kStretcherMode = 0;         // the hybrid core: vocoder with PSOLA on the upper band
constexpr float kStretcherMinRatio = 0.1f;
// About 4.5 ms at 44.1 kHz.
constexpr int kWrapFadeSamples = 200; // fade out before a wrap and in after the pause, inaudibly short
// After a scrub jump the engine asks for input until it is primed; a bound keeps a stretcher that
// never stops asking from holding the audio thread.
constexpr int kMaxPrimingCalls = 64;
} // namespace

int FilePlayerProcessor::StretcherFactory::create (CTensiloProV3If*& instance, int maxFramesPerBlock,
                                                   int numChannels, float sampleRate, int mode,
                                                   float minRatio)
{
    return CTensiloProV3If::createInstance (instance, maxFramesPerBlock, numChannels, sampleRate, mode,
                                            minRatio);
}

void FilePlayerProcessor::StretcherFactory::destroy (CTensiloProV3If* instance)
{
    CTensiloProV3If::destroyInstance (instance);
}

struct FilePlayerProcessor::Impl
{
    // The stretch engine with the input buffer sized for it; destroyed as one.
    struct StretcherHolder
    {
        // Shared, so the factory that made the instance is still there to destroy it, whatever
        // happens to the player's own pointer.
        std::shared_ptr<StretcherFactory> factory;
        CTensiloProV3If* instance = nullptr;
        // The largest output piece per engine call; renderInto cuts blocks to this length.
        int maxFrames = 0;
        juce::AudioBuffer<float> input;

        ~StretcherHolder()
        {
            // A null instance means creation failed, and then there is nothing to give back to the
            // factory.
            if (instance != nullptr)
                factory->destroy (instance);
        }
    };

    // The seek position and the bounds as one consistent copy.
    struct Bounds
    {
        double seek = 0.0, start = 0.0, end = 0.0;

        // x = seek − start + elapsed, wrapped into the bounds once at or after their start; a
        // count-in before the start stays unwrapped.
        double positionAt (double elapsedSeconds) const
        {
            // With bounds 10 to 14 s and a seek to 12 s, 5 s of elapsed song give x = 7, wrapped
            // to 3, so the position is 13 s. A seek to 8 s with 1 s elapsed gives x = −1 and the
            // position 9 s, still in the count-in.
            double x = seek - start + elapsedSeconds;
            if (x >= 0.0)
            {
                const double length = end - start;
                // An empty or reversed range reports its start; fmod with a length of 0 would give
                // NaN.
                x = length > 0.0 ? std::fmod (x, length) : 0.0;
            }
            return start + x;
        }
    };

    enum class RenderMode
    {
        // Renders into the scratch buffer only, so that a later crossFade can blend this sound
        // out.
        intoInternal,
        crossFade,
        intoOutput
    };

    Impl (FilePlayerProcessor& o, std::shared_ptr<StretcherFactory> f)
        : owner (o), stretcherFactory (std::move (f))
    {
    }

    // The transport holds a plain pointer to the reader source, so it lets go while both still
    // exist.
    ~Impl() { transport.setSource (nullptr); }

    Bounds readBounds() const
    {
        // Callers take one copy and work with it, so the start and end of two different
        // setPlayBounds calls cannot mix within a calculation.
        const juce::SpinLock::ScopedLockType lock (positionLock);
        return bounds;
    }

    // Message thread (or audio thread when scrubbing ends): the next block starts here.
    void requestPosition (double seconds)
    {
        {
            const juce::SpinLock::ScopedLockType lock (positionLock);
            bounds.seek = seconds;
        }
        // The flag is raised last: an audio thread that sees it also finds the new seek position.
        elapsed.store (0.0);
        resetPending.store (true);
    }

    // Audio thread: the stretcher starts a new stream at the seek position.
    void applyReset()
    {
        // Called from process, so the engine is reset on the same thread that feeds it.
        holder->instance->reset();
        // Zeroed again here because a block that was running during the request may have stored
        // its own progress after requestPosition wrote 0.
        elapsed.store (0.0);
        if (sampleRate > 0.0)
            transport.setNextReadPosition (
                PlayBoundsMasker::toSamplePosition (readBounds().seek, sampleRate));
    }

    void attach()
    {
        // Runs after a new song and after a new sample rate, since either can change whether a
        // conversion is needed. Without a song the rate is 0 and the transport gets no source,
        // which makes it deliver silence.
        const double sourceRate =
            readerSource != nullptr ? readerSource->getAudioFormatReader()->sampleRate : 0.0;
        // A looping source keeps the transport from stopping itself at the end of the file; what
        // happens at the play end is decided in readInput.
        if (readerSource != nullptr)
            readerSource->setLooping (true);
        // Without a rate conversion the transport reads the file directly, sample for sample.
        transport.setSource (readerSource.get(), 0, nullptr, sourceRate != sampleRate ? sourceRate : 0.0,
                             kPlayerChannels);
        // Setting a source leaves the transport stopped. It then runs all the time, and the
        // playing flag decides in process whether anything is read from it.
        transport.start();
    }

    // Song input for the stretcher, with the play bounds applied: the part past the end fades out
    // and either continues from the start (faded in) or ends playback.
    void readInput (int frames, const Bounds& b)
    {
        auto& input = holder->input;
        if (frames <= 0)
            return;
        // Playback ended in an earlier piece of this block. The remaining pieces get silence, and
        // onEndReached is not called a second time.
        if (endedInBlock)
        {
            input.clear (0, frames);
            return;
        }
        const std::int64_t start = PlayBoundsMasker::toSamplePosition (b.start, sampleRate);
        // An end before the start is raised to the start, so the range is empty rather than
        // negative.
        const std::int64_t end = std::max (start, PlayBoundsMasker::toSamplePosition (b.end, sampleRate));
        const std::int64_t readPosition = transport.getNextReadPosition();
        const std::int64_t readEnd = saturatingAdd (readPosition, frames);

        if (readEnd <= end)
        {
            // The transport ramps a gain change over the next block it reads. If the last read
            // faded out, this one fades in; otherwise the gain stays at 1 and the samples pass
            // unchanged.
            transport.setGain (1.0f);
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&input, 0, frames));
            return;
        }

        // The frames still inside the bounds. With an end of 2200, a read position of 2024 and 512
        // frames wanted, 176 are read here and the other 336 come from the start or are silence. A
        // position already past the end gives 0.
        const auto before =
            static_cast<int> (std::clamp<std::int64_t> (end - std::max (readPosition, start), 0, frames));
        // Gain 0 makes the transport fade this read from its previous gain down to silence.
        transport.setGain (0.0f);
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&input, 0, before));
        if (looping.load())
        {
            // The jump back happens inside one engine input block, so the engine receives an
            // unbroken stream and is not reset at a loop wrap.
            transport.setNextReadPosition (start);
            transport.setGain (1.0f);
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&input, before, frames - before));
            return;
        }
        // Takes effect at the next block; process has already passed its check, so the current
        // block is still rendered to its end.
        playing.store (false);
        endedInBlock = true;
        input.clear (before, frames - before);
        if (owner.onEndReached)
            owner.onEndReached();
    }

    void feed (int frames, juce::AudioBuffer<float>& target, int offset, const Bounds& b)
    {
        auto& input = holder->input;
        // With 0 frames nothing is read, but the engine is still called to write its output.
        readInput (frames, b);
        const float* in[kPlayerChannels] = {input.getReadPointer (0), input.getReadPointer (1)};
        float* out[kPlayerChannels] = {target.getWritePointer (0, offset),
                                       target.getWritePointer (1, offset)};
        if (holder->instance->processData (in, frames, out) != CTensiloProV3If::kOk)
            target.clear (offset, holder->maxFrames);
    }

    void renderInto (juce::AudioBuffer<float>& target, int n, const Bounds& b)
    {
        // Cuts the block into pieces the engine accepts: 2500 frames at a maximum of 1024 become
        // 1024, 1024 and 452.
        for (int offset = 0; offset < n;)
        {
            const int length = std::min (holder->maxFrames, n - offset);
            const int need = holder->instance->getFramesNeeded (length);
            // A negative answer, or one larger than the input buffer, must not reach the read. The
            // piece becomes silence and the song position stays where it is.
            if (need < 0 || need > holder->input.getNumSamples())
                target.clear (offset, length);
            else
                feed (need, target, offset, b);
            offset += length;
        }
    }

    void render (juce::AudioBuffer<float>& output, RenderMode mode, const Bounds& b)
    {
        const int n = output.getNumSamples();
        if (mode == RenderMode::intoOutput)
        {
            renderInto (output, n, b);
            return;
        }
        // The scratch buffer has the block size announced to prepareToPlay; m keeps the reads and
        // writes inside it when a block is larger.
        const int m = std::min (n, internal.getNumSamples());
        // The old sound has to be added before renderInto overwrites the scratch buffer with the
        // new one. Both ramps add to the output, so the caller must clear it first. Halfway
        // through the block each sound has weight 0.5.
        if (mode == RenderMode::crossFade)
            for (int c = 0; c < kPlayerChannels; ++c)
                output.addFromWithRamp (c, 0, internal.getReadPointer (c), m, 1.0f, 0.0f);
        renderInto (internal, m, b);
        if (mode == RenderMode::crossFade)
            for (int c = 0; c < kPlayerChannels; ++c)
                output.addFromWithRamp (c, 0, internal.getReadPointer (c), m, 0.0f, 1.0f);
    }

    // The song time the stretcher's output has reached since its last reset: its latency
    // measure counts the input frames analysed, less what still waits in its output, which is
    // the input position of the sample it delivered last.
    double deliveredSeconds() const { return std::max (0, holder->instance->getLatency()) / sampleRate; }

    // Pitch is read from its parameter at each call, while the stretch is the caller's choice: the
    // parameter in normal playback, 1 when a scrub spot is set up.
    void setFactors (float stretchFactor)
    {
        float pitchFactor = owner.pitch->get();
        holder->instance->setFactorsKeepStretch (stretchFactor, &pitchFactor, false);
    }

    // Works in three stages that span several blocks. A block in which the position falls back has
    // passed the wrap: it is silenced from there on and starts the pause. The following blocks
    // stay silent and count the pause. The first block after it calls onLoopRestart and fades the
    // song in again.
    void renderNormal (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        bool pauseEnded = false;
        if (pausing.load())
        {
            // The time is checked before the block is added, so a pause ends on a block boundary,
            // at the first block that starts at or after its length. With length 0 only the rest
            // of the wrap block is silent.
            if (pauseElapsed < pauseLength.load())
            {
                buffer.clear();
                pauseElapsed += n / sampleRate;
                return;
            }
            pausing.store (false);
            if (owner.onLoopRestart)
                owner.onLoopRestart (buffer);
            pauseEnded = true;
        }

        // Scrubbing leaves the engine frozen, so normal playback releases it before rendering.
        holder->instance->setFreeze (false, false);
        setFactors (owner.stretch->get());

        const Bounds b = readBounds();
        // This position and the one after the render use the same copy of seek and bounds;
        // otherwise the two could not be compared to find a wrap.
        const double before = b.positionAt (elapsed.load());
        render (buffer, RenderMode::intoOutput, b);
        // Taken from the engine instead of counted from n, because the stretch and the engine's
        // delay make song time differ from output time.
        elapsed.store (deliveredSeconds());

        if (pauseEnded)
            for (int c = 0; c < kPlayerChannels; ++c)
                buffer.applyGainRamp (c, 0, std::min (n, kWrapFadeSamples), 0.0f, 1.0f);

        const double after = b.positionAt (elapsed.load());
        // Going forward, the position can only fall by wrapping. With bounds 1000 to 2200 and 512
        // frames, going from 2024 to 1336 splits the block 176 to 336, so the silence starts at
        // sample 176. A playback that ended here has no next pass and starts no pause.
        if (after < before && !endedInBlock)
        {
            const int split = wrapSplitPoint (b.end - before, after - b.start, n);
            // A wrap fewer than 200 samples into the block gets a shorter fade: at 176 it runs
            // from sample 0.
            const int fadeStart = std::max (split - kWrapFadeSamples, 0);
            for (int c = 0; c < kPlayerChannels; ++c)
                buffer.applyGainRamp (c, fadeStart, split - fadeStart, 1.0f, 0.0f);
            buffer.clear (split, n - split);
            // The silence left in this block already counts towards the pause.
            pauseElapsed = (n - split) / sampleRate;
            pausing.store (true);
        }
    }

    // While the spot stays the same, each block renders the frozen engine from the same song
    // position. A move first catches how the old spot would go on, then restarts and primes the
    // engine at the new one, and fades from one to the other within a single block.
    void renderScrub (juce::AudioBuffer<float>& buffer)
    {
        const double startMs = juce::Time::getMillisecondCounterHiRes();
        const int n = buffer.getNumSamples();
        auto& engine = *holder->instance;
        engine.setFreeze (true, false);
        const Bounds b = readBounds();

        auto mode = RenderMode::intoOutput;
        const double spot = scrubPosition.load();
        // An exact comparison is enough, since the remembered value is a copy of an earlier one.
        if (spot != lastScrubPosition)
        {
            lastScrubPosition = spot;
            // Must come before the reset, which discards the old sound. The result waits in the
            // scratch buffer for the cross-fade.
            render (buffer, RenderMode::intoInternal, b);
            engine.setFreeze (false, false);
            engine.reset();
            setFactors (1.0f);
            // Two blocks of lead-in, so the new spot sounds at once.
            if (sampleRate > 0.0)
                transport.setNextReadPosition (
                    PlayBoundsMasker::toSamplePosition (spot - 2.0 * n / sampleRate, sampleRate));
            // This output and that of the priming loop are thrown away by the clear below; they
            // only bring the engine into its state at the new spot.
            render (buffer, RenderMode::intoOutput, b);
            engine.setFreeze (true, false);
            for (int calls = 0; calls < kMaxPrimingCalls; ++calls)
            {
                const int need = engine.getFramesNeeded();
                // Ends the priming when the engine wants nothing more, or wants more than the
                // input buffer can hold.
                if (need <= 0 || need > holder->input.getNumSamples())
                    break;
                feed (need, buffer, 0, b);
            }
            // The cross-fade adds to the buffer, so the discarded lead-in must be gone.
            buffer.clear();
            mode = RenderMode::crossFade;
        }

        // The previous render moved the read position on. Putting it back for each block makes a
        // held spot read the same frames again.
        if (sampleRate > 0.0)
            transport.setNextReadPosition (PlayBoundsMasker::toSamplePosition (spot, sampleRate));
        render (buffer, mode, b);
        scrubRenderTime.store ((juce::Time::getMillisecondCounterHiRes() - startMs) * 0.001);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // Leaves the block as it came in, both when stopped and before an engine exists.
        if (!playing.load() || holder == nullptr)
            return;
        // Rendering writes two channels, so a narrower buffer can only be silenced.
        if (buffer.getNumChannels() < kPlayerChannels)
        {
            buffer.clear();
            return;
        }
        endedInBlock = false;

        // Read once, so the comparison and the stored state agree even if a new request arrives in
        // between.
        const bool requested = scrubbingRequested.load();
        const bool scrubChanged = requested != scrubbingActive.load();
        if (scrubChanged)
            scrubbingActive.store (requested);

        // The exchange takes each request once. A seek that arrives together with the end of
        // scrubbing wins over resuming at the scrubbed spot.
        if (resetPending.exchange (false))
            applyReset();
        else if (scrubChanged && !requested)
        {
            // Normal playback continues where scrubbing left off.
            requestPosition (scrubPosition.load());
            // requestPosition has raised the flag, but the reset is done right here; left
            // standing, it would start the song at this spot again in the next block.
            resetPending.store (false);
            applyReset();
        }

        if (scrubbingActive.load())
            renderScrub (buffer);
        else
            renderNormal (buffer);
    }

    FilePlayerProcessor& owner;
    std::shared_ptr<StretcherFactory> stretcherFactory;
    // Not owned; kept so that getReaderFactory can return it.
    AudioFormatReaderFactory* readerFactory = nullptr;
    // Only kept and exchanged for callers; rendering does not use it.
    std::atomic<double> holdPosition{0.0};
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;

    std::pair<double, double> playBounds; // message thread
    std::atomic<double> pauseLength{0.0};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{true};
    double sampleRate = 0.0;

    std::unique_ptr<StretcherHolder> holder;
    // Scratch for scrubbing: first the old spot's sound, then the new one.
    juce::AudioBuffer<float> internal;

    mutable juce::SpinLock positionLock; // held only to copy the three doubles
    Bounds bounds;
    // Song seconds, not output seconds, since the last reset.
    std::atomic<double> elapsed{0.0};
    std::atomic<bool> resetPending{false};

    std::atomic<bool> scrubbingRequested{false};
    std::atomic<bool> scrubbingActive{false}; // written by the audio thread only
    std::atomic<double> scrubPosition{0.0};
    double lastScrubPosition = 0.0;
    std::atomic<double> scrubRenderTime{0.0};

    double pauseElapsed = 0.0; // audio thread
    // Set at a wrap by the audio thread; cleared by it after the pause, or by setPlaying.
    std::atomic<bool> pausing{false};

    bool endedInBlock = false; // audio thread: the play end was passed in this block
};

FilePlayerProcessor::FilePlayerProcessor() : FilePlayerProcessor (std::make_shared<StretcherFactory>()) {}

FilePlayerProcessor::FilePlayerProcessor (std::shared_ptr<StretcherFactory> stretcherFactory)
    : AudioProcessorBase (stereoBuses())
{
    auto stretchParameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"StretchFactor", parameterVersion}, "StretchFactor",
        juce::NormalisableRange<float> (0.1f, 10.0f), 1.0f);
    auto pitchParameter = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID{"PitchFactor", parameterVersion}, "PitchFactor",
        juce::NormalisableRange<float> (0.1f, 10.0f), 1.0f);
    // The plain pointers are taken before release hands the parameters to the processor, which
    // then keeps them alive.
    stretch = stretchParameter.get();
    pitch = pitchParameter.get();
    addParameter (stretchParameter.release());
    addParameter (pitchParameter.release());
    impl = std::make_unique<Impl> (*this, std::move (stretcherFactory));
}

FilePlayerProcessor::~FilePlayerProcessor() = default;

const juce::String FilePlayerProcessor::getName() const
{
    return "FilePlayer";
}

void FilePlayerProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Everything that can fail is done on a local holder, before any member changes, so a throw
    // leaves the player as it was.
    auto holder = std::make_unique<Impl::StretcherHolder>();
    holder->factory = impl->stretcherFactory;
    holder->maxFrames = std::clamp (maximumExpectedSamplesPerBlock, 1, kMaxStretcherFrames);
    if (impl->stretcherFactory->create (holder->instance, holder->maxFrames, kPlayerChannels,
                                        static_cast<float> (sampleRate), kStretcherMode,
                                        kStretcherMinRatio) != CTensiloProV3If::kOk ||
        holder->instance == nullptr)
    {
        // Keeps the holder's destructor from passing a failed instance to the factory.
        holder->instance = nullptr;
        throw std::runtime_error ("could not create Tensilo instance");
    }
    const int inputFrames = std::max (holder->instance->getMaxFramesNeeded(), holder->maxFrames);
    holder->input.setSize (kPlayerChannels, inputFrames, false, false, true);

    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    impl->sampleRate = sampleRate;
    // The transport is read in pieces as large as the stretcher's input, so its rate converter is
    // sized for them and never grows on the audio thread.
    impl->transport.prepareToPlay (std::max (maximumExpectedSamplesPerBlock, inputFrames), sampleRate);
    // Needs the new sample rate, since it decides there whether the song must be converted.
    impl->attach();
    impl->elapsed.store (0.0);
    impl->holder = std::move (holder);
    // A new engine holds no song yet, so the next block starts over from the last requested
    // position, not from where playback had got to.
    impl->resetPending.store (true);
    impl->internal.setSize (kPlayerChannels, maximumExpectedSamplesPerBlock, false, false, true);
}

void FilePlayerProcessor::releaseResources()
{
    // Without a holder, process leaves its blocks untouched until the next prepareToPlay. The
    // reader source is kept, so that attach can connect it again.
    impl->holder.reset();
    impl->transport.releaseResources();
    impl->transport.setSource (nullptr);
}

void FilePlayerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    impl->process (buffer);
}

double FilePlayerProcessor::getPositionBehind (double outputSeconds) const
{
    if (impl->scrubbingActive.load())
        return impl->scrubPosition.load();
    if (impl->pausing.load())
        return impl->readBounds().end;
    // Output time becomes song time by dividing by the stretch: at stretch 2, 0.1 s of output is
    // 0.05 s of song.
    const double behind = outputSeconds / std::max (static_cast<double> (stretch->get()), 0.1);
    return impl->readBounds().positionAt (std::max (impl->elapsed.load() - behind, 0.0));
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FilePlayerProcessor::getPosition() const
{
    double seconds = 0.0;
    if (impl->scrubbingActive.load())
        seconds = impl->scrubPosition.load();
    else if (impl->pausing.load())
        seconds = impl->readBounds().end;
    else
        seconds = impl->readBounds().positionAt (impl->elapsed.load());

    PositionInfo info;
    info.setTimeInSeconds (seconds);
    info.setTimeInSamples (static_cast<juce::int64> (seconds * impl->sampleRate));
    info.setIsPlaying (impl->playing.load());
    info.setIsLooping (impl->looping.load());
    return info;
}

void FilePlayerProcessor::setReaderFactory (AudioFormatReaderFactory* factory)
{
    impl->readerFactory = factory;
    // The transport must let go of the old source before the assignment below deletes it.
    impl->transport.setSource (nullptr);
    std::unique_ptr<juce::AudioFormatReaderSource> source;
    // Without a factory, or when it gives no reader, the source stays null and the player runs on
    // silence.
    if (factory != nullptr)
        if (auto reader = factory->createPreparedReader())
            source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    impl->readerSource = std::move (source);
    impl->attach();
}

void FilePlayerProcessor::setPlayBounds (double start, double end)
{
    // Setting the same bounds again must not throw a running playback back to its start.
    if (start == impl->playBounds.first && end == impl->playBounds.second)
        return;
    impl->playBounds = {start, end};
    {
        const juce::SpinLock::ScopedLockType lock (impl->positionLock);
        impl->bounds.start = start;
        impl->bounds.end = end;
    }
    // New bounds also move playback to their start, so a caller who wants another position calls
    // setPosition afterwards.
    setPosition (start);
}

std::pair<double, double> FilePlayerProcessor::getPlayBounds() const
{
    return impl->playBounds;
}

AudioFormatReaderFactory* FilePlayerProcessor::getReaderFactory() const
{
    return impl->readerFactory;
}

double FilePlayerProcessor::exchangeHoldPosition (double seconds)
{
    return impl->holdPosition.exchange (seconds);
}

void FilePlayerProcessor::setPosition (double seconds)
{
    impl->requestPosition (seconds);
}

void FilePlayerProcessor::setPlaying (bool shouldPlay)
{
    // A start during a loop pause does not wait for the rest of it. The position is not changed
    // here.
    impl->pausing.store (false);
    impl->playing.store (shouldPlay);
}

bool FilePlayerProcessor::isPlaying() const
{
    return impl->playing.load();
}

void FilePlayerProcessor::setLooping (bool shouldLoop)
{
    impl->looping.store (shouldLoop);
}

void FilePlayerProcessor::setPauseLength (double seconds)
{
    impl->pauseLength.store (seconds);
}

void FilePlayerProcessor::setScrubbing (bool shouldScrub)
{
    // Only a request: process compares it with the active state at its next block and makes the
    // switch there.
    impl->scrubbingRequested.exchange (shouldScrub);
}

void FilePlayerProcessor::setScrubPosition (double seconds)
{
    impl->scrubPosition.exchange (seconds);
}

double FilePlayerProcessor::getScrubRenderTime() const
{
    return impl->scrubRenderTime.load();
}

int FilePlayerProcessor::wrapSplitPoint (double secondsBeforeWrap, double secondsAfterWrap, int n)
{
    // A negative time counts as 0, so the wrap cannot fall outside the block.
    const double before = std::max (0.0, secondsBeforeWrap);
    const double after = std::max (0.0, secondsAfterWrap);
    if (before + after <= 0.0)
        return 0;
    // With 0.25 s before and 0.75 s after the wrap, 512 samples split at 128; fractions are cut
    // off.
    return std::clamp (static_cast<int> (n * before / (before + after)), 0, n);
}
} // namespace ostrel::Vendrall
