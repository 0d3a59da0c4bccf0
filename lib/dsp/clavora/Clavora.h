/*
 * Engine behind ClavoraIf that mixes each block to mono, feeds it to the key analysis and ranks
 * the keys on request. Both the mono buffer and the analysis are sized from the one block size
 * constant.
 */
#pragma once

#include <dsp/clavora/ClavoraIf.h>
#include <dsp/clavora/KeyAnalysis.h>
#include <dsp/clavora/KeyDictionary.h>

namespace ostClavora
{
class Clavora final : public ClavoraIf
{
public:
    static constexpr int blockSizeFrames = 16384;

    Clavora (float sampleRate, int numChannels);
    ~Clavora() override = default;

    Clavora (const Clavora&) = delete;
    Clavora& operator= (const Clavora&) = delete;

    int getBlockSize() const override { return blockSize; }
    int process (const float* const* channels, int numFrames) override;
    ClavoraResultIf& getResult (ClavoraResultIf& result, int profileSelector) override;
    void reset() override;

    const KeyAnalysis& getAnalysis() const { return analysis; }
    // See KeyAnalysis::setExtractionThreads (two by default).
    bool setExtractionThreads (int numThreads) { return analysis.setExtractionThreads (numThreads); }

    // Engines live in the vector library's memory.
    static void* operator new (std::size_t size);
    static void operator delete (void* p);

private:
    const int blockSize = blockSizeFrames;
    // Initialised in this order, so a refused channel count throws here before the analysis
    // allocates its buffers or starts a thread.
    Downmix downmix;
    Vector<float> monoBuffer;
    KeyAnalysis analysis;
    KeyDictionary dictionary;
};
} // namespace ostClavora
