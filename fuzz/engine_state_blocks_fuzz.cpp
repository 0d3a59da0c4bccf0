// The analysis engines' stored-state blocks as outside bytes (they come back from a project file,
// and a correction restores the engines from them instead of the audio): the bar and section
// engine and the chord recogniser must refuse a block they cannot use, and after taking one they
// must analyse, answer and save it again in a form that restores to the same block.
//
// The first byte chooses: bit 0 the engine (bar and section engine, chord recogniser); bit 1
// whether the harness writes the block's header itself (magic and counts that fit the rest, so
// the search reaches the values) or the bytes are the whole block; the next bytes choose counts
// and analysis options.

#include <dsp/batuvel/Batuvel.h>
#include <dsp/harvik/CHarvik.h>
#include <dsp/harvik/HarvikIf.h>
#include <dsp/stavix/Stavix.h>
#include <dsp/stavix/StavixEngine.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "engine_state_blocks_fuzz: %s\n", what);
    std::abort();
}

void putWord (Bytes& out, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<std::uint8_t> (word >> (8 * i)));
}

constexpr float kRate = 44100.0f;
constexpr int kChannels = 2;
// Seconds per frame of the bar engine's feature series (512 samples at 11025 Hz).
constexpr double kFeatureSeconds = 512.0 / 11025.0;

// Eighth-note beats at 120 quarter notes per minute over the given length, as the tracker would
// hand them to the bar engine.
CBatuvelResultIf* regularBeats (double seconds)
{
    CBatuvelResultIf* beats = nullptr;
    if (!CBatuvelResultIf::createInstance (beats) || beats == nullptr)
        fail ("no beat result");
    const int count = std::clamp (static_cast<int> (seconds / 0.25) + 1, 1, 1 << 16);
    beats->allocateBeats (count);
    for (int i = 0; i < count; ++i)
        beats->setBeat (i, 0.25f * static_cast<float> (i), 120.0f, 0);
    beats->setTempo (120.0f);
    beats->setBeatsPerBar (8);
    beats->setDownbeatIndex (0);
    return beats;
}

void barEngine (const Bytes& block, std::uint8_t options)
{
    StavixIf* engine = nullptr;
    if (StavixIf::createInstance (engine, kRate, kChannels) != 0)
        fail ("no bar engine");
    if (engine->restoreState (block.data(), static_cast<unsigned int> (block.size())) == 0)
    {
        const auto saved = engine->saveState();
        StavixIf* again = nullptr;
        StavixIf::createInstance (again, kRate, kChannels);
        if (again->restoreState (saved.data(), static_cast<unsigned int> (saved.size())) != 0 ||
            again->saveState() != saved)
            fail ("a bar engine's block did not restore to itself");
        StavixIf::destroyInstance (again);

        const double frames =
            static_cast<double> (block.size() - ostStavix::kStateHeaderBytes) / (4.0 * 29.0);
        CBatuvelResultIf* beats = regularBeats (frames * kFeatureSeconds);
        if (engine->analyze (beats, (options & 1) != 0, 1 + (options >> 1) % 40) == 0)
        {
            StavixResultIf* result = nullptr;
            if (StavixResultIf::createInstance (result) && result != nullptr)
            {
                engine->getResult (result);
                for (int i = 0; i < result->getNumSections(); ++i)
                    result->getSection (i);
                StavixResultIf::destroyInstance (result);
            }
            engine->getFirstDownbeatIndex();
            engine->getBestMatchingUnitAt (1.0f);
            engine->getMatchingTime (0.5f, 2.0f);
        }
        CBatuvelResultIf::destroyInstance (beats);
    }
    StavixIf::destroyInstance (engine);
}

void chordRecogniser (const Bytes& block, std::uint8_t options)
{
    HarvikIf* engine = nullptr;
    if (HarvikIf::createInstance (engine, kRate, static_cast<int> (kRate), kChannels) != 0)
        fail ("no chord recogniser");
    if (engine->restoreState (block.data(), static_cast<std::uint32_t> (block.size())) == 0)
    {
        const auto saved = engine->saveState();
        HarvikIf* again = nullptr;
        HarvikIf::createInstance (again, kRate, static_cast<int> (kRate), kChannels);
        if (again->restoreState (saved.data(), static_cast<std::uint32_t> (saved.size())) != 0 ||
            again->saveState() != saved)
            fail ("a chord recogniser's block did not restore to itself");
        HarvikIf::destroyInstance (again);

        engine->setMode (options % 3 == 2 ? 1 : options % 3);
        std::vector<float> beatTimes;
        for (int i = 0; i < 120; ++i)
            beatTimes.push_back (0.25f * static_cast<float> (i));
        if (engine->decode ((options & 4) != 0 ? &beatTimes : nullptr) == 0)
        {
            HarvikResultIf* result = nullptr;
            if (HarvikResultIf::createInstance (result) && result != nullptr)
            {
                engine->getResult (result, (options & 8) != 0);
                for (int i = 0; i < result->getNumChords(); ++i)
                {
                    result->getChord (i);
                    result->getAlternatives (i);
                }
                HarvikResultIf::destroyInstance (result);
            }
        }
    }
    HarvikIf::destroyInstance (engine);
}

// A block whose header fits the values that follow it: counts from the first bytes, then as many
// whole frames as the rest holds.
Bytes framedBarBlock (const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t frameBytes = 4 * 29;
    const std::size_t frames = size / frameBytes;
    Bytes block;
    putWord (block, ostStavix::kStateMagic);
    putWord (block, ostStavix::kStateVersion);
    putWord (block, static_cast<std::uint32_t> (frames));
    block.insert (block.end(), data, data + frames * frameBytes);
    return block;
}

Bytes framedChordBlock (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return {};
    const std::uint32_t a = 1u + data[0] % 48u, b = 1u + data[1] % 24u;
    data += 2;
    size -= 2;
    const std::size_t fixed = 4 + 4 * (a + b); // the tuning, then both frequency lists
    const std::size_t frameBytes = 4 * (1 + a + b);
    if (size < fixed)
        return {};
    const std::size_t frames = (size - fixed) / frameBytes;
    Bytes block;
    putWord (block, static_cast<std::uint32_t> (CHarvik::stateMagic));
    putWord (block, 1);
    putWord (block, a);
    putWord (block, b);
    putWord (block, static_cast<std::uint32_t> (frames));
    block.insert (block.end(), data, data + fixed + frames * frameBytes);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool chords = (data[0] & 1) != 0;
    const bool framed = (data[0] & 2) != 0;
    const std::uint8_t options = data[1];
    data += 2;
    size -= 2;
    Bytes block = framed ? (chords ? framedChordBlock (data, size) : framedBarBlock (data, size))
                         : Bytes (data, data + size);
    if (chords)
        chordRecogniser (block, options);
    else
        barEngine (block, options);
    return 0;
}
