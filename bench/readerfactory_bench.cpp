// Hashing a 200 MB song file: the reader factory's content hash beside GNU md5sum over the same
// file in the same run (the file stays in the page cache for both). Target: at most 1.5x md5sum.

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace
{
// Both benchmarks read one file of pseudo-random bytes, which bigFile makes on its first call,
// before the timed loop of whichever benchmark asks first.
constexpr juce::int64 kFileBytes = 200ll * 1024 * 1024;

const juce::File& bigFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("vendrall_hash_bench.bin");
        // Only the size is compared, so a file left by an earlier run is reused even if the code
        // generating its contents has changed.
        if (f.getSize() != kFileBytes)
        {
            // JUCE opens an existing file for appending, so the old contents must be cut off
            // first.
            juce::FileOutputStream out (f);
            out.setPosition (0);
            out.truncate();
            std::mt19937 random (1);
            std::vector<uint32_t> chunk (1 << 16);
            // A chunk is 65536 * 4 = 262144 bytes, and 800 of them make exactly kFileBytes. A
            // chunk size that did not divide it would overshoot, and the file would be rebuilt on
            // each start.
            for (juce::int64 written = 0; written < kFileBytes;
                 written += static_cast<juce::int64> (chunk.size() * 4))
            {
                for (auto& word : chunk)
                    word = random();
                out.write (chunk.data(), chunk.size() * 4);
            }
        }
        return f;
    }();
    return file;
}

void BM_ContentHash (benchmark::State& state)
{
    juce::AudioFormatManager manager;
    const auto& file = bigFile();
    for (auto _ : state)
    {
        // A new factory per run keeps a hash stored in an earlier one from being reused.
        auto factory = ostrel::Vendrall::LocalAudioFormatReaderFactory::create (manager, juce::URL (file),
                                                                                file.getParentDirectory());
        benchmark::DoNotOptimize (factory->getContentHash());
    }
    state.SetBytesProcessed (state.iterations() * kFileBytes);
}

void BM_Md5sum (benchmark::State& state)
{
    const auto command = "md5sum '" + bigFile().getFullPathName().toStdString() + "' > /dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize (std::system (command.c_str()));
    state.SetBytesProcessed (state.iterations() * kFileBytes);
}
} // namespace

BENCHMARK (BM_Md5sum)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ContentHash)->Unit (benchmark::kMillisecond)->UseRealTime();
