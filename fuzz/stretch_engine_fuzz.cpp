// The stretch engine's public calls in any order with any arguments, the way a careless player
// might make them: the engine must refuse what it cannot do and never touch memory outside the
// rows the caller sized for maxFramesPerBlock output frames and the input it was told about.

#include "FuzzInput.h"

#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using vendrallfuzz::FuzzInput;

namespace
{
struct Engine
{
    CTensiloProV3If* p = nullptr;
    ~Engine() { CTensiloProV3If::destroyInstance (p); }
};

using Rows = std::vector<std::vector<float>>;

std::vector<float*> pointers (Rows& rows)
{
    std::vector<float*> p;
    for (auto& r : rows)
        p.push_back (r.data());
    return p;
}

// Input of `frames` frames per channel: a sine, or the fuzzer's own values (any float).
Rows makeInput (FuzzInput& in, int channels, int frames)
{
    Rows rows (static_cast<size_t> (channels),
               std::vector<float> (static_cast<size_t> (std::max (frames, 1))));
    const bool raw = in.flag();
    for (auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = raw && (i % 97) == 0 ? in.anyFloat() : 0.3f * std::sin (0.05f * static_cast<float> (i));
    return rows;
}
// The caller's input buffer holds getMaxFramesNeeded frames: a larger need would have it read
// beyond its buffer, so it is a fault of the engine.
int checkedNeed (int need, int maxInput)
{
    if (need > maxInput)
    {
        std::fprintf (stderr, "getFramesNeeded answered %d, getMaxFramesNeeded %d\n", need, maxInput);
        std::abort();
    }
    return need;
}

// One block from `need` input frames, the number the engine asked for.
void processBlock (CTensiloProV3If& engine, FuzzInput& in, int channels, int need, int maxInput, float** out)
{
    need = checkedNeed (need, maxInput);
    if (need < 0)
        return;
    Rows input = makeInput (in, channels, need);
    std::vector<const float*> inPtr;
    for (auto& r : input)
        inPtr.push_back (r.data());
    engine.processData (inPtr.data(), need, out);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzInput in (data, size);
    const int mode = in.integer (0, 4);
    const int block = in.integer (1, 1024);
    const int channels = in.integer (1, 2);
    const float rate = in.flag() ? in.pick ({8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f})
                                 : in.real (7000.0f, 100000.0f);
    const float minRatio = in.flag() ? 0.1f : in.real (0.01f, 1.0f);

    Engine e;
    if (CTensiloProV3If::createInstance (e.p, block, channels, rate, mode, minRatio) != 0 || e.p == nullptr)
        return 0;

    // The caller's output rows hold maxFramesPerBlock frames, as the contract asks.
    Rows out (static_cast<size_t> (channels), std::vector<float> (static_cast<size_t> (block)));
    auto outPtr = pointers (out);
    const int maxInput = std::max (e.p->getMaxFramesNeeded(), 0);

    for (int step = 0; step < 64 && !in.empty(); ++step)
    {
        switch (in.integer (0, 10))
        {
        case 0:
        {
            float pitch = in.real (0.25f, 4.0f);
            e.p->setFactorsKeepStretch (in.real (0.1f, 10.0f), &pitch, in.flag());
            break;
        }
        case 1:
        {
            float stretch = in.real (0.1f, 10.0f);
            e.p->setFactorsKeepPitch (&stretch, in.real (0.25f, 4.0f), in.flag());
            break;
        }
        case 2:
        case 3:
        {
            const int wanted = in.integer (-2, 2 * block);
            processBlock (*e.p, in, channels, e.p->getFramesNeeded (wanted), maxInput, outPtr.data());
            break;
        }
        case 4:
            processBlock (*e.p, in, channels, e.p->getFramesNeeded(), maxInput, outPtr.data());
            break;
        case 5:
            for (int k = 0; k < 8 && e.p->flushBuffer (outPtr.data()) > 0; ++k)
            {
            }
            break;
        case 6:
            e.p->reset();
            break;
        case 7:
            e.p->setFreeze (in.flag(), in.flag());
            break;
        case 8:
            e.p->setStereoMode (in.integer (-1, 3));
            break;
        case 9:
            e.p->setFormantFactor (in.real (0.25f, 4.0f));
            e.p->setEnvelopeOrder (in.integer (-1, 300));
            break;
        default:
            e.p->getLatency();
            e.p->getNumBufferedFrames();
            break;
        }
    }
    return 0;
}
