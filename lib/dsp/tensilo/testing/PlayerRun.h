#pragma once

// The stretch engine driven as the file player drives it, over a whole signal: per block freeze
// off, the factors with the stretch kept, exactly the frames asked for; when the input cannot
// cover the next block, flushBuffer until it answers -1. Header only, for the tests and the
// benchmarks.

#include <dsp/tensilo/CTensiloProV3If.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace ostftest
{
struct PlayerRun
{
    std::vector<std::vector<float>> out; // blocks, then the flushed tail
    std::size_t consumed = 0;            // input frames taken
    std::size_t blockFrames = 0;         // output frames of the blocks, before the flush
    int failedStatus = 0;                // the first non-zero status of a call, if any
    int flushCalls = 0;
};

inline PlayerRun runAsPlayer (CTensiloProV3If& engine, const std::vector<std::vector<float>>& in, int block,
                              float stretch, float semitones)
{
    const std::size_t channels = in.size();
    const std::size_t length = in.empty() ? 0 : in[0].size();
    PlayerRun run;
    run.out.assign (channels, {});
    std::vector<std::vector<float>> chunk (channels, std::vector<float> (static_cast<std::size_t> (block)));
    std::vector<const float*> inRows (channels);
    std::vector<float*> outRows (channels);
    for (std::size_t c = 0; c < channels; ++c)
        outRows[c] = chunk[c].data();
    auto keep = [&] (int frames)
    {
        for (std::size_t c = 0; c < channels; ++c)
            run.out[c].insert (run.out[c].end(), chunk[c].begin(), chunk[c].begin() + frames);
    };
    auto check = [&] (int status)
    {
        if (status != 0 && run.failedStatus == 0)
            run.failedStatus = status;
        return status == 0;
    };
    const float pitch = static_cast<float> (std::pow (2.0, semitones / 12.0));
    for (;;)
    {
        if (!check (engine.setFreeze (false, false)))
            break;
        float p = pitch;
        if (!check (engine.setFactorsKeepStretch (stretch, &p, false)))
            break;
        const int need = engine.getFramesNeeded (block);
        if (need < 0)
        {
            check (need);
            break;
        }
        if (run.consumed + static_cast<std::size_t> (need) > length)
            break;
        for (std::size_t c = 0; c < channels; ++c)
            inRows[c] = in[c].data() + run.consumed;
        if (!check (engine.processData (inRows.data(), need, outRows.data())))
            break;
        run.consumed += static_cast<std::size_t> (need);
        keep (block);
    }
    run.blockFrames = run.out.empty() ? 0 : run.out[0].size();
    // A bound on the calls, so that a flush that never ends shows as a fault instead of a hang.
    const std::size_t maxCalls = 16 + 4 * (length + 1) / static_cast<std::size_t> (block);
    for (std::size_t i = 0; i < maxCalls; ++i)
    {
        ++run.flushCalls;
        const int n = engine.flushBuffer (outRows.data());
        if (n < 0)
            break;
        keep (n);
    }
    return run;
}
} // namespace ostftest
