/*
 * Sends stereo audio through a selection in frequency and azimuth while a parallel delay line
 * carries the unprocessed input at the same latency. prepareToPlay sets up both paths;
 * processBlock then reads the parameters, passes changed values to the separator, fills the wet
 * buffer, publishes the points found and writes either the delayed or the separated signal over
 * the block. Bypassed blocks feed the delay alone and set a flag that makes the next processed
 * block reset the separation. The display entries are shared between threads under displayLock,
 * which the audio thread only tries to take, and displayOnly crosses threads as an atomic.
 */
#include <Vendrall/Processors/FocusProcessor.h>

#include <dsp/framework/Delay.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/MultiMonoAlgorithmWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
constexpr float kAttenuationInDb = 20.0f; // outside the azimuth range
constexpr float kTransitionLength = 0.5f; // azimuth units of the raised-sine edge
using Buffer = MultiChannel<Vector<float>>;
using Rectangle = StereoSeparationIf::FrequencyAzimuthRectangle;
} // namespace

struct FocusProcessor::Impl
{
    Impl() : dryDelay ("MultiMonoAlgorithmWrapper")
    {
        separation = new StereoSeparationAlgorithm();
        push.setAlgorithm (separation, true);
        dryDelay.setAlgorithms ({new Delay(), new Delay()}, true);
    }

    // Starts from the separation's own wrapper parameters and fixes the block size on top, which
    // is why processBlock pushes only blocks of exactly that size.
    Parameters separationParameters (double rate, int blockSize) const
    {
        Parameters parameters = separation->makeWrapperParameters (static_cast<float> (rate));
        parameters.set (StandardParameters::pushWrapperFixedOrMaxInputAndOutputBlockSize, blockSize);
        parameters.set (StandardParameters::pushWrapperExpectFixedBlockSize, true);
        return parameters;
    }

    // Views of the block, the wet and the dry buffers for n samples; nothing is allocated once the
    // views have their two channels.
    void pointViews (juce::AudioBuffer<float>& block, int n)
    {
        // The input view points into the caller's block itself, so it must be set again for every
        // block and read before that block is overwritten.
        input.setChannelPointers (SurroundChannelLayout::Stereo, n, block.getArrayOfWritePointers(), false);
        float* wetPointers[2] = {wet.getWritePointer (0), wet.getWritePointer (1)};
        wetView.setChannelPointers (SurroundChannelLayout::Stereo, n, wetPointers, false);
        float* dryPointers[2] = {dry.getWritePointer (0), dry.getWritePointer (1)};
        dryView.setChannelPointers (SurroundChannelLayout::Stereo, n, dryPointers, false);
    }

    // The dry path runs every block, so it holds the recent input whatever mode comes next.
    void delayDry (juce::AudioBuffer<float>& block, int n)
    {
        // The delay writes to the separate dry buffer first, because its input is the same memory
        // that the copy below replaces.
        dryDelay.process (input, dryView);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, dry, c, 0, n);
    }

    // Sends only what differs from the values last accepted; hasSelection at false forces both
    // setters. A remembered value changes only after its setter returns, so if one throws, a value
    // that still differs is tried again at the next block.
    void applySelection (Rectangle rectangle, bool inverted)
    {
        auto& separator = separation->getSeparator();
        if (!hasSelection || !(rectangle == selection))
        {
            separator.setSelection (rectangle);
            selection = rectangle;
        }
        if (!hasSelection || inverted != selectionInverted)
        {
            separator.setSelectionShouldBeInverted (inverted);
            selectionInverted = inverted;
        }
        hasSelection = true;
    }

    void publishPoints()
    {
        const auto* points = separation->getSeparator().getPointInfos();
        // When a reader holds the lock this update is dropped, and the earlier points stay until a
        // later block gets through.
        if (points == nullptr || !displayLock.tryEnter())
            return;
        // Reserved for every bin when preparing; more points than bins are left out.
        const auto count = std::min (points->size(), entries.capacity());
        // Stays within the reserved capacity, so nothing is reallocated on the audio thread: with
        // room for 2049 entries, 3000 points would give a count of 2049.
        entries.resize (count);
        for (size_t i = 0; i < count; ++i)
        {
            const auto& p = (*points)[i];
            entries[i] = {static_cast<double> (p.m_Frequency), p.m_Azimuth, p.m_Amplitude, p.m_IsSelected};
        }
        displayLock.exit();
    }

    StereoSeparationAlgorithm* separation; // owned by the push wrapper
    PushWrapper push;
    MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>> dryDelay;
    Buffer input, wetView, dryView;
    juce::AudioBuffer<float> wet, dry;
    double sampleRate = 0.0;
    // The length the push wrapper was prepared for; blocks of another length skip the separation.
    int blockSize = 0;
    std::atomic<bool> displayOnly{false};
    // Set by processBlockBypassed, cleared by the next processBlock once it has reset the push
    // wrapper.
    bool wasBypassed = false;
    // False from prepareToPlay until applySelection has run through once.
    bool hasSelection = false;
    Rectangle selection;
    bool selectionInverted = false;
    // Guards entries, both their contents and their reallocation in prepareToPlay.
    juce::CriticalSection displayLock;
    std::vector<DisplayEntry> entries;
};

FocusProcessor::FocusProcessor() : AudioProcessorBase (stereoBuses()), impl (std::make_unique<Impl>())
{
    // The processor's list takes ownership through release; the raw pointer returned stays valid
    // as long as the processor lives.
    auto makeFloat = [this] (const char* id, const char* name, float low, float high, float initial)
    {
        auto p =
            std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, parameterVersion}, name,
                                                         juce::NormalisableRange<float> (low, high), initial);
        auto* raw = p.get();
        addParameter (p.release());
        return raw;
    };
    freqLow = makeFloat ("FreqLow", "FrequenceRangeLow", 0.0f, 20000.0f, 0.0f);
    freqHigh = makeFloat ("FreqHigh", "FrequenceRangeHigh", 0.0f, 20000.0f, 20000.0f);
    azimuthLeft = makeFloat ("AzimuthLeft", "AzimuthRangeLeft", -1.0f, 1.0f, -1.0f);
    azimuthRight = makeFloat ("AzimuthRight", "AzimuthRangeRight", -1.0f, 1.0f, 1.0f);
    auto invertParameter = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID{"Invert", parameterVersion}, "InvertSelection", false);
    invert = invertParameter.get();
    addParameter (invertParameter.release());
}

FocusProcessor::~FocusProcessor() = default;

const juce::String FocusProcessor::getName() const
{
    return "Focus";
}

void FocusProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    setRateAndBufferSizeDetails (sampleRate, maximumExpectedSamplesPerBlock);
    impl->sampleRate = sampleRate;
    impl->blockSize = maximumExpectedSamplesPerBlock;
    // Comes first because the latency read below results from this preparation, and the dry delay
    // can be set up only once it is known.
    impl->push.prepare (impl->separationParameters (sampleRate, maximumExpectedSamplesPerBlock), true);
    auto& separator = impl->separation->getSeparator();
    separator.setAttenuationInDb (kAttenuationInDb);
    separator.setTransitionLength (kTransitionLength);
    // Makes the first block send the rectangle and the inversion again after this preparation.
    impl->hasSelection = false;

    const int latency = impl->push.getLatency();
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    Parameters delayParameters;
    // The same latency as the separation, so wet and dry match in time and a change of mode does
    // not shift the song.
    delayParameters.set (StandardParameters::delayInSamples, latency);
    delayParameters.set (StandardParameters::channelLayout,
                         ChannelLayoutReference (SurroundChannelLayout::Stereo));
    impl->dryDelay.prepare (delayParameters, true);

    impl->wet.setSize (2, maximumExpectedSamplesPerBlock);
    impl->dry.setSize (2, maximumExpectedSamplesPerBlock);
    {
        // The focus display's renderer thread copies the entries: they are never reallocated under it.
        const juce::ScopedLock sl (impl->displayLock);
        impl->entries.clear();
        // Taking the maximum before the cast reserves at least one entry and keeps a negative
        // count from becoming a huge size.
        impl->entries.reserve (static_cast<size_t> (std::max (separator.getNumBins(), 1)));
    }
    // Gives the views their two channels here instead of in the first audio block. The buffer ends
    // with this function, so the input view must be pointed elsewhere before use, as both process
    // functions do.
    juce::AudioBuffer<float> sizing (2, maximumExpectedSamplesPerBlock);
    impl->pointViews (sizing, maximumExpectedSamplesPerBlock);
}

void FocusProcessor::releaseResources()
{
    impl->dryDelay.unprepare();
    impl->push.unprepare();
}

void FocusProcessor::updateLatency (double sampleRate, int blockSize)
{
    if (impl->push.isPrepared())
    {
        if (impl->push.getLatency() != getLatencySamples())
            setLatencySamples (impl->push.getLatency());
        return;
    }
    // Prepares only to learn the latency and unprepares at once, so processBlock goes on returning
    // early until prepareToPlay has run.
    impl->push.prepare (impl->separationParameters (sampleRate, blockSize), true);
    const int latency = impl->push.getLatency();
    impl->push.unprepare();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void FocusProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    // Such a block is left exactly as it came, without the delay.
    if (!impl->push.isPrepared() || buffer.getNumChannels() < 2 || n > impl->wet.getNumSamples())
        return;

    const float nyquist = static_cast<float> (impl->sampleRate * 0.5);
    float low = std::clamp (freqLow->get(), 0.0f, nyquist);
    // At 32 kHz an upper edge of 20000 Hz becomes 16000 Hz.
    float high = std::min (freqHigh->get(), nyquist);
    float left = azimuthLeft->get();
    float right = azimuthRight->get();
    bool inverted = invert->get();
    // Equal edges stand for the whole range: 500 and 500 turn into 0 to Nyquist, all azimuths, not
    // inverted. The test follows the clamping, so 17000 and 20000 at 32 kHz, both held at 16000,
    // select everything too.
    if (std::abs (high - low) == 0.0f)
    {
        low = 0.0f;
        high = nyquist;
        left = -1.0f;
        right = 1.0f;
        inverted = false;
    }

    buffer.setNotClear();
    impl->pointViews (buffer, n);
    if (impl->wasBypassed)
    {
        // The separation still holds what it saw before the bypass.
        impl->push.reset();
        impl->wasBypassed = false;
    }
    bool processed = false;
    try
    {
        impl->applySelection (Rectangle{{low, high}, {left, right}}, inverted);
        // A shorter block, say 100 samples when 512 were prepared, leaves processed at false and
        // goes out as the delayed input.
        if (n == impl->blockSize)
        {
            impl->push.process (impl->input, impl->wetView);
            processed = true;
        }
    }
    catch (const std::exception&)
    {
        processed = false;
    }
    // Display only mode publishes too, since the mode merely decides which signal is written
    // below.
    if (processed)
        impl->publishPoints();

    const bool active = processed && !impl->displayOnly.load();
    // Must follow the separation, which reads the input from this block, and precede the wet copy,
    // which would otherwise be overwritten by the dry signal.
    impl->delayDry (buffer, n);
    if (active)
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, impl->wet, c, 0, n);
}

void FocusProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    if (!impl->dryDelay.isPrepared() || buffer.getNumChannels() < 2 || n > impl->dry.getNumSamples())
        return;
    buffer.setNotClear();
    impl->pointViews (buffer, n);
    impl->delayDry (buffer, n);
    // The separation did not see this block, so its held signal no longer joins up with what comes
    // next.
    impl->wasBypassed = true;
}

void FocusProcessor::setDisplayOnly (bool displayOnly)
{
    impl->displayOnly.store (displayOnly);
}

bool FocusProcessor::copyDisplayEntries (std::vector<DisplayEntry>& destination) const
{
    if (!impl->displayLock.tryEnter())
        return false;
    // The vector may allocate here while the lock is held; the audio thread then skips publishing
    // instead of waiting.
    destination.assign (impl->entries.begin(), impl->entries.end());
    impl->displayLock.exit();
    return true;
}

const juce::CriticalSection& FocusProcessor::getDisplayLock() const
{
    return impl->displayLock;
}
} // namespace ostrel::Vendrall
