/*
 * Runs a chord analysis in stages: audio blocks go through the front end, finish() closes the
 * signal, prepare() turns the front end's chroma into a mapper with emissions, and decode() lets
 * that mapper find the chords that getResult() copies out. Two members steer the order of calls:
 * state says how far the engine has come, and prepared says whether the mapper still fits the
 * settings. Setters clear prepared, so the next decode rebuilds the mapper. A finished analysis
 * can be written to a byte block and restored into another engine, which then continues from the
 * decode stage.
 */
#include <dsp/harvik/CHarvik.h>

#include <dsp/vector/VectorLib.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace
{
// Weight given to the no chord when a caller's dictionary lacks it.
constexpr float noChordDictionaryWeight = 0.5f;
constexpr int numHeaderWords = 6;

// Every word of the stored block is big-endian.
void writeWord (std::uint8_t*& p, std::uint32_t word)
{
    // Shifting instead of copying memory gives the same bytes on any host: 10402 is 0x28A2 and is
    // stored as 00 00 28 A2.
    p[0] = static_cast<std::uint8_t> (word >> 24);
    p[1] = static_cast<std::uint8_t> (word >> 16);
    p[2] = static_cast<std::uint8_t> (word >> 8);
    p[3] = static_cast<std::uint8_t> (word);
    p += 4;
}

void writeFloat (std::uint8_t*& p, float value)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    writeWord (p, bits);
}

std::uint32_t readWord (const std::uint8_t*& p)
{
    const std::uint32_t word = (static_cast<std::uint32_t> (p[0]) << 24) |
                               (static_cast<std::uint32_t> (p[1]) << 16) |
                               (static_cast<std::uint32_t> (p[2]) << 8) | static_cast<std::uint32_t> (p[3]);
    p += 4;
    return word;
}

float readFloat (const std::uint8_t*& p)
{
    const std::uint32_t bits = readWord (p);
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Bytes of a block with a treble values, b bass values and n frames: each frame holds a time and
// both value sets, and one frequency per value follows at the end. With a = 2, b = 1 and n = 1
// that is 24 + 4 * (2 + 1 + 1 + 2 + 1) = 52. saveState() must write exactly this much, because
// restoreState() compares the size for equality.
std::uint64_t blockSize (std::uint64_t a, std::uint64_t b, std::uint64_t n)
{
    return static_cast<std::uint64_t> (CHarvik::stateHeaderBytes) + 4 * (n * a + n * b + n + a + b);
}
} // namespace

//==============================================================================
int HarvikIf::createInstance (HarvikIf*& out, float sampleRate, int fileSizeInFrames, int numChannels)
{
    try
    {
        // If construction throws, the assignment never happens and the caller's pointer keeps its
        // old value.
        out = new CHarvik (sampleRate, fileSizeInFrames, numChannels);
        return kNoError;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        return kInvalidArgument;
    }
}

void HarvikIf::destroyInstance (HarvikIf*& engine)
{
    // The virtual destructor makes this delete use CHarvik::operator delete, so the memory goes
    // back to ostfFree. A null engine is accepted.
    delete engine;
    engine = nullptr;
}

const char* HarvikIf::getVersion()
{
    return "1.4.2-Vendrall+84e25cd";
}

const char* HarvikIf::getBuildDate()
{
    return "Oct 17 2023";
}

//==============================================================================
void* CHarvik::operator new (std::size_t size)
{
    void* p = ostfMalloc (static_cast<int> (size), 8);
    // Returning null from this operator would let the constructor run on no memory; the exception
    // becomes kOutOfMemory in createInstance().
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void CHarvik::operator delete (void* p)
{
    ostfFree (p);
}

CHarvik::CHarvik (float sampleRate, int fileSizeInFrames, int numChannels)
    : frontEnd (sampleRate, fileSizeInFrames, numChannels)
{
    ostfInitCpuDispatch (-1);
}

CHarvik::~CHarvik() = default;

int CHarvik::setTuningFrequency (float frequency)
{
    // Read before the setter overwrites it, so that setting the same tuning again keeps the
    // prepared emissions.
    const float previous = frontEnd.getTuningFrequency();
    if (!frontEnd.setTuningFrequency (frequency))
        return kInvalidArgument;
    if (frequency != previous)
        prepared = false;
    return kNoError;
}

int CHarvik::setKey (HarvikGlobals::Key newKey, float newKeyWeight)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(newKeyWeight >= 0.0f && newKeyWeight <= 1.0f))
        return kInvalidArgument;
    if (newKey != key || newKeyWeight != keyWeight)
        prepared = false;
    key = newKey;
    keyWeight = newKeyWeight;
    return kNoError;
}

int CHarvik::setBassWeight (float bassWeight)
{
    if (!(bassWeight >= 0.0f && bassWeight <= 1.0f))
        return kInvalidArgument;
    // The weight is kept as the treble share: a bass weight of 0.25 is stored as 0.75. Repeating a
    // call computes the same float, so the exact comparison finds no change.
    if (1.0f - bassWeight != trebleWeight)
        prepared = false;
    trebleWeight = 1.0f - bassWeight;
    return kNoError;
}

int CHarvik::setMode (int newMode)
{
    // Only the built-in vocabularies; 2 belongs to setDictionary.
    if (newMode != 0 && newMode != 1)
        return kInvalidArgument;
    if (newMode != mode)
        prepared = false;
    mode = newMode;
    return kNoError;
}

int CHarvik::setDictionary (const HarvikDictionaryIf& source)
{
    // The copy is completed before any member changes; if it throws, the previous dictionary and
    // mode remain.
    auto copy = std::make_unique<HarvikDictionary> (source);
    if (!copy->contains (HarvikGlobals::Chord()))
        copy->append (HarvikGlobals::Chord(), noChordDictionaryWeight);
    dictionary = std::move (copy);
    mode = 2;
    // Cleared without a comparison, so even an equal dictionary costs a new preparation.
    prepared = false;
    return kNoError;
}

int CHarvik::process (const float* const* channels, int numFrames)
{
    // Audio is accepted up to finish() or restoreState(); state never returns to 0 after either
    // succeeds, so a further signal needs a new engine.
    if (state < 0)
        return kInvalidState;
    if (isFinished())
        return kAlreadyFinished;
    try
    {
        return frontEnd.process (channels, numFrames) ? kNoError : kInvalidArgument;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
}

int CHarvik::finish()
{
    if (state < 0)
        return kInvalidState;
    if (isFinished())
        return kAlreadyFinished;
    prepared = false;
    try
    {
        frontEnd.finish (stop);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const ostf::Stopped&)
    {
        return kStopped;
    }
    // Reached when the front end got through without throwing. After a stop or a failed allocation
    // the state stays as it was, and decode() still answers kNotFinished.
    state = 1;
    return kNoError;
}

int CHarvik::decode (const std::vector<float>* beatTimes)
{
    if (state < 1)
        return kNotFinished;
    try
    {
        if (!prepared)
            prepare();
        // Until the beats are through, the mapper holds no decode to read.
        state = 1;
        // The request may have been replaced since the mapper was prepared, so the current one is
        // passed on before each decode.
        mapper->setStopRequest (stop);
        // If this throws, prepared stays true with state at 1: the next decode can reuse the
        // emissions and run just this step again. Null beatTimes decodes without beats.
        mapper->decodePrepared (beatTimes);
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const ostf::Stopped&)
    {
        return kStopped;
    }
    state = 2;
    return kNoError;
}

int CHarvik::prepareDecode()
{
    if (state < 1)
        return kNotFinished;
    try
    {
        // Runs even when the emissions are current, and so drops an earlier decode. A following
        // decode() with unchanged settings skips this work.
        prepare();
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const ostf::Stopped&)
    {
        return kStopped;
    }
    return kNoError;
}

void CHarvik::prepare()
{
    prepared = false;
    // The old mapper goes before the new work starts, so a throw below leaves no mapper rather
    // than an outdated one.
    mapper.reset();
    state = 1; // the last decode went with its mapper
    const std::unique_ptr<CTimeSeries<float>> chromagram (frontEnd.createChromaSeries (stop));
    mapper =
        std::make_unique<Chromagram2ChordSequenceMapper> (chromagram->getNumFrames(), mode, dictionary.get());
    mapper->setStopRequest (stop);
    mapper->prepare (*chromagram, Chromagram2ChordSequenceMapper::trebleOffset,
                     Chromagram2ChordSequenceMapper::bassOffset, trebleWeight, key, keyWeight);
    // Set last, so that a stop or a failed allocation on the way leaves the engine unprepared.
    prepared = true;
}

int CHarvik::getResult (HarvikResultIf* result, bool merge)
{
    if (state < 2 || mapper == nullptr)
        return kNotDecoded;
    // A null result and one of another implementation both give null here, and both are refused.
    auto* target = dynamic_cast<HarvikResult*> (result);
    if (target == nullptr)
        return kInvalidArgument;
    mapper->getResult (*target, merge);
    return kNoError;
}

int CHarvik::getTuningFrequency (float& frequency) const
{
    if (state <= 0)
        return kNotFinished;
    frequency = frontEnd.getTuningFrequency();
    return kNoError;
}

std::int64_t CHarvik::getStateSize() const
{
    // Zero means there is nothing to save yet; the vector form of saveState() then returns an
    // empty block.
    if (!isFinished())
        return 0;
    return static_cast<std::int64_t> (blockSize (static_cast<std::uint64_t> (frontEnd.getNumTrebleValues()),
                                                 static_cast<std::uint64_t> (frontEnd.getNumBassValues()),
                                                 static_cast<std::uint64_t> (frontEnd.getNumFrames())));
}

// The destination must have room for getStateSize() bytes, as no length is passed to check
// against. Before the analysis is finished nothing is written.
void CHarvik::saveState (void* destination) const
{
    if (!isFinished() || destination == nullptr)
        return;
    const int a = frontEnd.getNumTrebleValues();
    const int b = frontEnd.getNumBassValues();
    const int n = frontEnd.getNumFrames();

    auto* p = static_cast<std::uint8_t*> (destination);
    writeWord (p, static_cast<std::uint32_t> (stateMagic));
    writeWord (p, static_cast<std::uint32_t> (stateVersion));
    writeWord (p, static_cast<std::uint32_t> (a));
    writeWord (p, static_cast<std::uint32_t> (b));
    writeWord (p, static_cast<std::uint32_t> (n));
    writeFloat (p, frontEnd.getTuningFrequency());

    // Read straight from the front end: copying both series first cost most of the save.
    const auto& treble = frontEnd.getTrebleSeries();
    const auto& bass = frontEnd.getBassSeries();

    // One buffer serves both series in turn, hence the larger of the two sizes.
    std::vector<float> values (static_cast<size_t> (std::max (a, b)));
    for (int i = 0; i < n; ++i)
    {
        // One time is stored per frame, taken from the treble series; restoreState() gives it to
        // the bass frame as well.
        writeFloat (p, treble.getTime (i));
        treble.getValues (i, values.data());
        for (int k = 0; k < a; ++k)
            writeFloat (p, values[static_cast<size_t> (k)]);
        bass.getValues (i, values.data());
        for (int k = 0; k < b; ++k)
            writeFloat (p, values[static_cast<size_t> (k)]);
    }
    for (auto* series : {&treble, &bass})
    {
        const auto* info = dynamic_cast<const PitchResultInfo*> (series->getInfo());
        const int count = series->getNumValues();
        // A missing frequency is written as zero instead of being skipped, which keeps the block
        // at the size announced by getStateSize().
        for (int k = 0; k < count; ++k)
            writeFloat (p, info != nullptr && k < info->getFrequencies().getLength()
                               ? info->getFrequencies()[k]
                               : 0.0f);
    }
}

std::vector<std::uint8_t> CHarvik::saveState() const
{
    std::vector<std::uint8_t> block (static_cast<size_t> (getStateSize()));
    saveState (block.empty() ? nullptr : block.data());
    return block;
}

// Rebuilds the front end's series from a block. Each refusal comes before the first change to the
// engine, so a rejected block leaves an existing decode readable.
int CHarvik::restoreState (const void* block, std::uint32_t numBytes)
{
    // The header is read only once the block is known to hold it.
    if (block == nullptr || numBytes < static_cast<std::uint32_t> (stateHeaderBytes))
        return kInvalidStateBlock;
    const auto* p = static_cast<const std::uint8_t*> (block);
    const std::uint32_t magic = readWord (p);
    readWord (p); // the format version is not checked: older blocks read the same
    const std::uint32_t a = readWord (p);
    const std::uint32_t b = readWord (p);
    const std::uint32_t n = readWord (p);
    // The size must match exactly: a block one byte too long is refused like one cut short.
    if (magic != static_cast<std::uint32_t> (stateMagic) || blockSize (a, b, n) != numBytes)
        return kInvalidStateBlock;
    // A series needs at least one value per frame.
    if (a == 0 || b == 0)
        return kInvalidStateBlock;

    prepared = false;
    const float tuning = readFloat (p);
    // Both series are filled locally, in the order saveState() wrote them, and reach the front end
    // once the whole block has been read.
    CTimeSeries<float> treble;
    CTimeSeries<float> bass;
    treble.init (static_cast<int> (n), static_cast<int> (a));
    bass.init (static_cast<int> (n), static_cast<int> (b));
    std::vector<float> values (std::max (a, b));
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const float time = readFloat (p);
        for (std::uint32_t k = 0; k < a; ++k)
            values[k] = readFloat (p);
        treble.addFrame (values.data(), time);
        for (std::uint32_t k = 0; k < b; ++k)
            values[k] = readFloat (p);
        bass.addFrame (values.data(), time);
    }
    auto* trebleInfo = new PitchResultInfo (static_cast<int> (a));
    treble.setInfo (trebleInfo);
    for (std::uint32_t k = 0; k < a; ++k)
        trebleInfo->getFrequencies()[static_cast<int> (k)] = readFloat (p);
    auto* bassInfo = new PitchResultInfo (static_cast<int> (b));
    bass.setInfo (bassInfo);
    for (std::uint32_t k = 0; k < b; ++k)
        bassInfo->getFrequencies()[static_cast<int> (k)] = readFloat (p);

    frontEnd.setTuningFrequency (tuning); // out of range: the previous tuning stays
    frontEnd.loadTrebleSeries (treble);
    frontEnd.loadBassSeries (bass);
    // An engine that had decoded falls back to finished, so getResult() answers kNotDecoded until
    // the next decode.
    state = 1;
    return kNoError;
}

int CHarvik::getNumFrames() const
{
    // Counts the frames of the mapper, not of the front end, so it is 0 until a preparation has
    // built one.
    return mapper != nullptr ? mapper->getNumFrames() : 0;
}

int CHarvik::getNumStates() const
{
    return mapper != nullptr ? mapper->getNumStates() : 0;
}

void CHarvik::getStateProbabilities (float* const* out) const
{
    // Without a mapper the caller's arrays are left untouched.
    if (mapper != nullptr)
        mapper->getStateProbabilities (out);
}
