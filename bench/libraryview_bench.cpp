// The library view's cover loading: 500 generated JPEG covers (600 x 600, as songs' embedded pictures
// often are) decoded and scaled to 150 x 150 through list entries on the application's pool, until the
// last entry has its picture on the message thread; beside one thread doing the same decoding and
// scaling in a loop. On four or more cores the pool should take at most half the loop's time.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/LibraryView/GroupedItemList.h>
#include <model/ModelTestSupport.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
using Item = Features::LibraryView::GroupedItemList::Item;

constexpr int numCovers = 500;
constexpr int coverSide = 600;

struct Covers
{
    Covers()
    {
        juce::Random random (42);
        for (int i = 0; i < numCovers; ++i)
        {
            // A gradient and a few discs: enough detail that the decoder does real work.
            juce::Image image (juce::Image::RGB, coverSide, coverSide, true);
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (random.nextInt()).withAlpha (1.0f), 0, 0,
                                                     juce::Colour (random.nextInt()).withAlpha (1.0f),
                                                     coverSide, coverSide, false));
            g.fillAll();
            for (int d = 0; d < 6; ++d)
            {
                g.setColour (juce::Colour (random.nextInt()).withAlpha (1.0f));
                g.fillEllipse (random.nextFloat() * coverSide, random.nextFloat() * coverSide, 120.0f,
                               120.0f);
            }
            juce::MemoryOutputStream stream;
            juce::JPEGImageFormat().writeImageToStream (image, stream);
            LibraryItem item;
            item.id = juce::String (i);
            item.cover = stream.getMemoryBlock();
            items.push_back (std::move (item));
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    std::vector<LibraryItem> items;
};

Covers& covers()
{
    static Covers instance;
    return instance;
}

void BM_EntriesOnTheApplicationsPool (benchmark::State& state)
{
    auto& c = covers();
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<Item>> entries;
        entries.reserve (c.items.size());
        for (const auto& item : c.items)
            entries.push_back (std::make_unique<Item> (*c.application, item, juce::Image()));
        const bool done = ostrel::modeltest::dispatchUntil (
            [&entries]
            {
                for (const auto& e : entries)
                    if (!e->isCoverLoaded())
                        return false;
                return true;
            });
        if (!done)
            state.SkipWithError ("covers did not load");
    }
    state.counters["poolThreads"] = c.application->getThreadPool().getNumThreads();
}
BENCHMARK (BM_EntriesOnTheApplicationsPool)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_OneThreadInALoop (benchmark::State& state)
{
    auto& c = covers();
    for (auto _ : state)
        for (const auto& item : c.items)
            benchmark::DoNotOptimize (Item::decodeCover (item.cover));
}
BENCHMARK (BM_OneThreadInALoop)->Unit (benchmark::kMillisecond)->UseRealTime();

} // namespace
