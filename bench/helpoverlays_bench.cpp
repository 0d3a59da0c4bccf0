// The tooltip mode's work for one pointer move, on the frame it must fit (5 % of a 60 Hz frame, 833 us):
// the component under the pointer (getComponentAt) and the texts for that place (findTooltipContent),
// on a window of 1,000 components, beside the lookup JUCE's own tooltip window makes for a move (the
// component under the pointer, then the nearest tooltip client with a tooltip).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/HelpOverlays/TooltipContent.h>
#include <Vendrall/Overlays/TooltipIds.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::HelpOverlays;

constexpr int width = 1920, height = 1080;
// 10 panels of 10 rows of 9 controls: 1,000 components with the panels, rows and the window.
constexpr int panels = 10, rows = 10, controls = 9;

struct Window
{
    Window()
    {
        root.setBounds (0, 0, width, height);
        root.setVisible (true);
        const int panelWidth = width / panels, rowHeight = height / rows,
                  controlWidth = panelWidth / controls;
        for (int p = 0; p < panels; ++p)
        {
            auto& panel = own (root, juce::Rectangle<int> (p * panelWidth, 0, panelWidth, height));
            // A region of the overview level, as the views mark their bars.
            setTooltipId (panel, "tooltipBottomBar", TooltipMode::overview);
            for (int r = 0; r < rows; ++r)
            {
                auto& row = own (panel, juce::Rectangle<int> (0, r * rowHeight, panelWidth, rowHeight));
                for (int c = 0; c < controls; ++c)
                {
                    const juce::Rectangle<int> area (c * controlWidth, 4, controlWidth - 2, rowHeight - 8);
                    // Every third control is explained by its id, every third by its own tooltip, the
                    // rest by nothing: the search climbs to the panel and asks the siblings on the way.
                    if (c % 3 == 0)
                        setTooltipId (own (row, area), "tooltipTempoEditor", TooltipMode::detailed);
                    else if (c % 3 == 1)
                        ownButton (row, area).setTooltip ("Plain tip");
                    else
                        own (row, area);
                }
            }
        }
    }

    juce::Component& own (juce::Component& parent, juce::Rectangle<int> bounds)
    {
        components.push_back (std::make_unique<juce::Component>());
        auto& c = *components.back();
        c.setBounds (bounds);
        parent.addAndMakeVisible (c);
        return c;
    }

    juce::TextButton& ownButton (juce::Component& parent, juce::Rectangle<int> bounds)
    {
        auto button = std::make_unique<juce::TextButton> ("b");
        auto& b = *button;
        b.setBounds (bounds);
        parent.addAndMakeVisible (b);
        components.push_back (std::move (button));
        return b;
    }

    /** A pointer path across the whole window, one point per move. */
    juce::Point<int> nextPoint()
    {
        step = (step + 1) % 997;
        return {(step * 37) % width, (step * 61) % height};
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    juce::Component root;
    std::vector<std::unique_ptr<juce::Component>> components;
    int step = 0;
};

Window& window()
{
    static Window instance;
    return instance;
}

void BM_TooltipModePointerMove (benchmark::State& state)
{
    auto& w = window();
    int explained = 0;
    for (auto _ : state)
    {
        const auto p = w.nextPoint();
        auto* c = w.root.getComponentAt (p);
        const auto content = findTooltipContent (*w.application, c, false, w.root.localPointToGlobal (p));
        explained += content.title.isNotEmpty() ? 1 : 0;
        benchmark::DoNotOptimize (content.component);
    }
    state.counters["components"] = static_cast<double> (w.components.size() + 1);
    state.counters["explainedShare"] =
        static_cast<double> (explained) / static_cast<double> (state.iterations());
}
BENCHMARK (BM_TooltipModePointerMove)->Unit (benchmark::kMicrosecond);

void BM_JuceTooltipLookup (benchmark::State& state)
{
    auto& w = window();
    for (auto _ : state)
    {
        auto* c = w.root.getComponentAt (w.nextPoint());
        juce::String tip;
        for (; c != nullptr && tip.isEmpty(); c = c->getParentComponent())
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
                tip = client->getTooltip();
        benchmark::DoNotOptimize (tip);
    }
}
BENCHMARK (BM_JuceTooltipLookup)->Unit (benchmark::kMicrosecond);

} // namespace
