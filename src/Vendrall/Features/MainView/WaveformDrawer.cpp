/*
 * Draws the song's waveform for a time range as one filled shape. Each call reads the waveform
 * from the document, samples it into points of a top and a bottom edge, joins these into a closed
 * path and fills it with a gradient. The public class just forwards to Impl, which keeps the point
 * buffer between calls, so one drawer serves one draw at a time.
 */
#include "WaveformDrawer.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>

#include <cmath>
#include <vector>

namespace ostrel::Vendrall::Features::MainView
{

class WaveformDrawer::Impl final : private Model::File::Listener
{
public:
    explicit Impl (Application& app) : model (app.getModel())
    {
        // The callbacks keep their defaults: the drawer reads the document afresh on every call.
        model.file.addListener (this);
    }

    // The file must not be left with a dead listener, so the model has to outlive the drawer.
    ~Impl() override { model.file.removeListener (this); }

    void draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> timeRange,
               juce::Colour colour1, juce::Colour colour2, bool wholeHeight)
    {
        const auto& waveform = model.file.getAnalysis().getWaveform();
        if (waveform == nullptr)
            return;

        const double start = timeRange.getStart();
        const double end = timeRange.getEnd();
        const int halfWidth = area.getWidth() / 2;
        if (end <= start || halfWidth <= 0)
            return; // an empty range or an area too narrow for one point

        const double resolution = waveform->getSecondsPerWaveformSample();
        // At most one point per two pixels, and never finer than the waveform's own samples: 60 s
        // over 600 pixels gives 300 points, 0.2 s apart.
        const double step = juce::jmax (resolution, (end - start) / halfWidth);
        // Starts on a multiple of the step, so that the same moments are sampled while the range
        // scrolls. With start 10.3 and step 0.5, t is 10.0, and the first point lies a little left
        // of the area.
        double t = start - std::fmod (start, step);

        auto reader = waveform->createReader (static_cast<float> (t), static_cast<float> (step));
        points.clear();

        const double gain = model.file.getAnalysis().getWaveformGain();
        const double x0 = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        while (t < end)
        {
            // The waveform can end before the range does; the shape then stops at its last point.
            if (!reader->next())
                break;

            const auto& value = reader->getChannelSamples()[0];
            const double lo = value.getMin();
            const double hi = value.getMax();
            Point point;
            point.x = static_cast<float> (x0 + w * (t - start) / (end - start));
            if (wholeHeight)
            {
                point.top = static_cast<float> (y + h * (1.0 - hi * gain));
                point.bottom = static_cast<float> (y + h);
            }
            else
            {
                // Silence lies on the middle line: with a height of 100, a peak of 0.5 after gain
                // lands at 25 and a low of -0.5 at 75.
                point.top = static_cast<float> (y + h * (1.0 - hi * gain) * 0.5);
                point.bottom = static_cast<float> (y + h * (1.0 - lo * gain) * 0.5);
            }
            points.push_back (point);
            t += step;
        }

        if (points.empty())
            return;

        const float baseline =
            static_cast<float> (wholeHeight ? area.getBottom() : area.getY() + area.getHeight() / 2);
        juce::Path outline;
        outline.startNewSubPath (static_cast<float> (area.getX()), baseline);
        for (const auto& point : points)
            outline.lineTo (point.x, point.top);
        // Back from right to left along the bottom edge, so that the path encloses the waveform.
        for (auto it = points.rbegin(); it != points.rend(); ++it)
            outline.lineTo (it->x, it->bottom);
        outline.closeSubPath();

        // From the context's origin, not the area's top, as the callers' colours are laid out.
        g.setGradientFill (
            juce::ColourGradient (colour2, 0.0f, 0.0f, colour1, 0.0f, static_cast<float> (h), false));
        if (!g.getClipBounds().isEmpty())
            g.fillPath (outline);
    }

private:
    struct Point
    {
        float x = 0.0f, top = 0.0f, bottom = 0.0f;
    };

    Model::Model& model;
    std::vector<Point> points; // kept, so that a repaint allocates only the path
};

WaveformDrawer::WaveformDrawer (Application& application) : impl (std::make_unique<Impl> (application)) {}

WaveformDrawer::~WaveformDrawer() = default;

void WaveformDrawer::draw (juce::Graphics& g, juce::Rectangle<int> area, juce::Range<double> timeRange,
                           juce::Colour colour1, juce::Colour colour2, bool wholeHeight)
{
    impl->draw (g, area, timeRange, colour1, colour2, wholeHeight);
}

} // namespace ostrel::Vendrall::Features::MainView
