#include <Vendrall/Engine/Playback/LoopRenderer.h>

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Playback/SongPlayback.h>
#include <Vendrall/Model/Model.h>

#include <algorithm>

namespace ostrel::Vendrall
{
namespace
{

/** Hands the player the reader opened when the rendering was set up, once. */
class CapturedReaderFactory final : public AudioFormatReaderFactory
{
public:
    explicit CapturedReaderFactory (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}

    juce::URL getURL() const override { return {}; }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, CancellationToken token,
                            std::function<void (const FileMetadata&)>) override
    {
        token.finish();
    }
    void prepareAsync (juce::ThreadPool&, CancellationToken token,
                       std::function<void (const juce::Result&)>) override
    {
        token.finish();
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override { return std::move (reader); }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return std::move (reader); }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};
} // namespace

LoopRenderSettings LoopRenderSettings::capture (Model::Model& model)
{
    LoopRenderSettings s;
    auto& file = model.file;
    auto& engineState = file.getEngineState();
    s.playing = engineState.isPlaying();
    const auto loop = engineState.loopBounds.get();
    s.loopStart = loop.getStart().inSeconds();
    s.loopEnd = loop.getEnd().inSeconds();
    s.sampleRate = file.sampleRate.get().getHz();

    // As the engine sets its own processors: float parameters, like theirs.
    s.stretchFactor = static_cast<float> (SongPlayback::stretchFactor (file));
    s.pitchFactor = static_cast<float> (SongPlayback::pitchFactor (model));

    const auto& focus = engineState.getFocus();
    s.includeFocus = SongPlayback::focusMode (focus) == SongPlayback::focusActive;
    const auto band = SongPlayback::focusBand (focus, file.sampleRate.get());
    s.freqLow = static_cast<float> (band.getStart());
    s.freqHigh = static_cast<float> (band.getEnd());
    const auto azimuth = focus.azimuthRange.get();
    s.azimuthLeft = static_cast<float> (azimuth.getStart());
    s.azimuthRight = static_cast<float> (azimuth.getEnd());
    s.invert = focus.isInverted();

    if (auto* factory = file.getAudioFormatReaderFactory())
        s.reader = factory->createPreparedReader();
    return s;
}

//==============================================================================
LoopRenderer::LoopRenderer (LoopRenderSettings settingsIn, const juce::File& targetIn,
                            CancellationToken tokenIn)
    : settings (std::move (settingsIn)), target (targetIn), token (std::move (tokenIn)),
      source (std::make_unique<CapturedReaderFactory> (std::move (settings.reader))),
      filePlayer (settings.stretcherFactory != nullptr
                      ? std::make_unique<FilePlayerProcessor> (settings.stretcherFactory)
                      : std::make_unique<FilePlayerProcessor>())
{
    block.clear();
}

LoopRenderer::~LoopRenderer()
{
    if (focusPrepared)
        focus.releaseResources();
    // Deleting the writer flushes and closes the file.
    writer = nullptr;
    filePlayer->releaseResources();
    token.finish();
}

juce::String LoopRenderer::couldNotOpen() const
{
    return juce::translate ("errorCouldNotOpenFile") + ": " + target.getFullPathName();
}

juce::int64 LoopRenderer::getPassLength() const
{
    const auto bounds = filePlayer->getPlayBounds();
    const double stretch = filePlayer->getStretchParameter().get();
    return static_cast<juce::int64> ((bounds.second - bounds.first) * stretch * filePlayer->getSampleRate());
}

juce::String LoopRenderer::open()
{
    if (settings.playing)
        return "Can't export while playing";

    // Without a song there is no rate to write at; the target stays as it is.
    if (!(settings.sampleRate > 0.0))
        return couldNotOpen();

    // A folder is never replaced by the file.
    if (target.isDirectory())
        return couldNotOpen();

    // The user's file goes only once the new one is complete and on the disk beside it, through the one
    // door; what an earlier export of this same file cut off by a kill left beside it goes first.
    removeLeftoversOfWriteTo (target);
    output = std::make_unique<SafeFileWriter> (target);
    auto stream = output->createForwardingStream();
    if (stream == nullptr)
        return couldNotOpen();

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), settings.sampleRate, numChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return couldNotOpen();
    stream.release(); // the writer owns it now

    filePlayer->prepareToPlay (settings.sampleRate, blockSize);
    filePlayer->setReaderFactory (source.get());
    filePlayer->setPlayBounds (settings.loopStart, settings.loopEnd);
    filePlayer->getStretchParameter() = settings.stretchFactor;
    filePlayer->getPitchParameter() = settings.pitchFactor;

    if (settings.includeFocus)
    {
        focus.prepareToPlay (settings.sampleRate, blockSize);
        focusPrepared = true;
        focus.getFreqLowParameter() = settings.freqLow;
        focus.getFreqHighParameter() = settings.freqHigh;
        focus.getAzimuthLeftParameter() = settings.azimuthLeft;
        focus.getAzimuthRightParameter() = settings.azimuthRight;
        focus.getInvertParameter() = settings.invert;
    }

    filePlayer->setLooping (true);
    filePlayer->setPauseLength (0.0);
    filePlayer->setPlaying (true);
    return {};
}

juce::String LoopRenderer::render()
{
    if (writer == nullptr)
        return couldNotOpen();

    // The processors' delay is dropped from the front; the file then holds exactly one pass. It ends when
    // the pass is written, not at the player's loop restart, which a delay of more than a block would
    // reach before the end of the pass has come out.
    juce::int64 skip =
        filePlayer->getLatencySamples() + (settings.includeFocus ? focus.getLatencySamples() : 0);
    juce::int64 remaining = std::max<juce::int64> (getPassLength(), 0);
    juce::MidiBuffer midi;
    bool blockIsClear = true;

    while (remaining > 0 && !token.isCancellationRequested())
    {
        if (!blockIsClear)
            block.clear();
        blockIsClear = false;

        if (filePlayer->isPlaying())
            filePlayer->processBlock (block, midi);
        if (settings.includeFocus)
            focus.processBlock (block, midi);

        if (skip < blockSize)
        {
            const auto count = static_cast<int> (std::min<juce::int64> (blockSize - skip, remaining));
            if (!writer->writeFromAudioSampleBuffer (block, static_cast<int> (skip), count))
                return couldNotOpen();
            skip = 0;
            remaining -= count;
        }
        else
        {
            skip -= blockSize;
        }
    }

    // Deleting the writer completes the header; the door checks, syncs and renames the file.
    writer = nullptr;
    if (!output->commit())
        return couldNotOpen();
    return {};
}

juce::String renderLoopToFile (LoopRenderSettings settings, const juce::File& target, CancellationToken token)
{
    LoopRenderer renderer (std::move (settings), target, std::move (token));
    const auto error = renderer.open();
    if (error.isNotEmpty())
        return error;
    return renderer.render();
}

} // namespace ostrel::Vendrall
