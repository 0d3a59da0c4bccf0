// The focus display's frame at 800 × 400 against its period (50 ms at 20 frames a second): the fade, the
// blur with the fade (blurAndFade) beside juce::ImageConvolutionKernel applying the same 3 × 3 kernel
// (the framework's Gaussian of radius 1, summing to 0.95) to the same picture, 2,000 dots, and the
// whole frame as the renderer's thread computes it. Target: our blur at most half the framework's time.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/FocusView/AnimatedFocusDisplay.h>
#include <Vendrall/Model/Model.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
using Features::FocusView::AnimatedFocusDisplay;
using Features::FocusView::PointInfo;

constexpr int width = 800, height = 400;
constexpr int numPoints = 2000;
constexpr float fadePer50ms = 0.95f;

struct Display
{
    Display()
    {
        Appearance::applyColourScheme (0, juce::LookAndFeel::getDefaultLookAndFeel());
        application->getModel().file.getAnalysis().rms.set (Model::Level::fromDecibels (-20.0));
        display.setSize (width, height);

        // Points spread over the whole display, around the song's level (−50 to −10 dB).
        juce::Random random (20261215);
        auto& points = display.getRenderer().pointInfos;
        for (int i = 0; i < numPoints; ++i)
            points.push_back (
                {50.0 * std::pow (160.0, random.nextDouble()), random.nextFloat() * 2.0f - 1.0f,
                 static_cast<float> (std::pow (10.0, (-50.0 + 40.0 * random.nextDouble()) / 20.0)), false});
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    AnimatedFocusDisplay display{*application};
};

Display& focusDisplay()
{
    static Display instance;
    return instance;
}

/** A picture full of smoke: every pixel inked, the blur's worst case. */
juce::Image makeSmoke()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Random random (7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour (static_cast<juce::uint8> (random.nextInt (256)),
                                            static_cast<juce::uint8> (random.nextInt (256)),
                                            static_cast<juce::uint8> (random.nextInt (256)),
                                            static_cast<juce::uint8> (1 + random.nextInt (255))));
    return image;
}

void BM_Fade (benchmark::State& state)
{
    auto image = makeSmoke();
    for (auto _ : state)
    {
        image.multiplyAllAlphas (0.999f);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_Fade)->Unit (benchmark::kMicrosecond);

void BM_BlurAndFade (benchmark::State& state)
{
    const auto source = makeSmoke();
    juce::Image destination (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        AnimatedFocusDisplay::SoftwareRenderer::blurAndFade (source, destination, fadePer50ms);
        benchmark::DoNotOptimize (destination.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_BlurAndFade)->Unit (benchmark::kMicrosecond);

void BM_JuceConvolutionKernel (benchmark::State& state)
{
    const auto source = makeSmoke();
    juce::Image destination (juce::Image::ARGB, width, height, true);
    juce::ImageConvolutionKernel kernel (3);
    kernel.createGaussianBlur (1.0f);
    kernel.setOverallSum (fadePer50ms);
    for (auto _ : state)
    {
        kernel.applyToImage (destination, source, destination.getBounds());
        benchmark::DoNotOptimize (destination.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_JuceConvolutionKernel)->Unit (benchmark::kMicrosecond);

void BM_DrawPoints (benchmark::State& state)
{
    auto& renderer = focusDisplay().display.getRenderer();
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        renderer.drawPoints (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["points"] = static_cast<double> (renderer.pointInfos.size());
}
BENCHMARK (BM_DrawPoints)->Unit (benchmark::kMicrosecond);

/** The renderer thread's frame: fade the previous frame, blur it into the next and draw the points. */
void BM_WholeFrame (benchmark::State& state)
{
    auto& renderer = focusDisplay().display.getRenderer();
    juce::Image display (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    juce::Image work (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    for (auto _ : state)
    {
        std::swap (display, work);
        work.multiplyAllAlphas (fadePer50ms);
        AnimatedFocusDisplay::SoftwareRenderer::blurAndFade (work, display, fadePer50ms);
        juce::Graphics g (display);
        renderer.drawPoints (g);
        benchmark::DoNotOptimize (display.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_WholeFrame)->Unit (benchmark::kMillisecond);

} // namespace
