// The piano roll's spectrogram on the frames of a real analysis (the coarse spectrogram processor over a
// generated 10-minute song): a direct paint of 20 s into 1600 x 600 (target: within one 60 Hz frame,
// 16.7 ms) and a dragged frame stretched from the whole-song picture (target: a quarter frame, 4.2 ms),
// each beside cairo drawing the same bars or stretching the same picture with its fast filter (and the
// framework's own transformed image drawing, which the picture's stretch replaces); and the
// picture's rebuild for the whole song, its time and the resident memory it takes. Then the notes: one pan
// frame of 2,000 notes in 1600 x 600, laid out from the document and painted (target: within one 60 Hz
// frame), beside cairo placing and drawing the same rectangles.
//
// Counters: frames_60hz (run time / 16.7 ms), peaks (bars drawn per paint), image_mb (the picture's
// pixels), peak_rss_mb (resident growth of one rebuild, measured in a forked child).

#include "ResidentGrowth.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/PianoRollView/CachedSpectrogramImage.h>
#include <Vendrall/Features/PianoRollView/NotesLayer.h>
#include <Vendrall/Features/PianoRollView/SpectrogramDrawing.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Processors/SpectrumProcessors.h>
#include <dsp/vector/MathConstants.h>

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace
{
using namespace ostrel::Vendrall;
using Features::PianoRollView::CachedSpectrogramImage;
using ostrel::bench::peakMegabytes;
using Frames = Model::Analysis::SpectrogramFrames;
using FrequencyRange = juce::Range<ostrel::MusicTheory::Frequency>;

constexpr double sampleRate = 44100.0;
constexpr double songSeconds = 600.0;
constexpr double shownStart = 120.0, shownSeconds = 20.0;
constexpr int width = 1600, height = 600;
constexpr double frameMs = 1000.0 / 60.0;
constexpr double twoPi = ostf::MathConstants<double>::twoPi;

/** Chords of three voices with eight partials each, a new chord every two seconds, over a little noise,
    analysed block by block as the application's analysis pass does. */
const Frames& analysedSong()
{
    static const Frames frames = []
    {
        std::vector<SpectrogramFrame> result;
        SpectrogramProcessor processor (sampleRate, result);
        static constexpr double roots[] = {110.0, 146.8, 130.8, 98.0, 123.5, 164.8};
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        double phase[3] = {};
        juce::AudioBuffer<float> block (1, SpectrogramProcessor::hop);
        const auto total = static_cast<long> (songSeconds * sampleRate);
        for (long start = 0; start < total; start += SpectrogramProcessor::hop)
        {
            const int n = static_cast<int> (std::min<long> (SpectrogramProcessor::hop, total - start));
            block.setSize (1, n, false, false, true);
            auto* out = block.getWritePointer (0);
            for (int i = 0; i < n; ++i)
            {
                const auto chord = static_cast<size_t> ((start + i) / (2 * sampleRate)) % 6;
                const double freqs[3] = {roots[chord], roots[chord] * 1.26, roots[chord] * 1.5};
                double value = 0.0;
                for (int v = 0; v < 3; ++v)
                {
                    phase[v] += twoPi * freqs[v] / sampleRate;
                    for (int k = 1; k <= 8; ++k)
                        value += std::sin (k * phase[v]) / (k * 6.0);
                }
                out[i] = static_cast<float> (value) + noise (rng);
            }
            processor.process (block);
        }
        AudioBlockProcessor owner (nullptr, {});
        processor.finish (owner);
        return Frames (std::move (result));
    }();
    return frames;
}

/** Seconds per iteration over the 60 Hz frame: iterations x frame / time, inverted. */
void reportFrames (benchmark::State& state)
{
    state.counters["frames_60hz"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * frameMs / 1000.0,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

FrequencyRange wholeRange()
{
    return {SpectrogramController::getLowestFrequency(), SpectrogramController::getHighestFrequency()};
}

const juce::Colour peakColour (0xff2d6ad2u);

struct Application
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<ostrel::Vendrall::Application> application = ostrel::Vendrall::testing::makeApplication();
};

ostrel::Vendrall::Application& application()
{
    static Application instance;
    return *instance.application;
}

Model::Model& model()
{
    return application().getModel();
}

int countPeaks (const Frames& frames)
{
    int count = 0;
    for (const auto& frame : frames)
        if (frame.getTime() >= shownStart && frame.getTime() < shownStart + shownSeconds)
            count += frame.getNumPeaks();
    return count;
}

void BM_DirectPaint20s (benchmark::State& state)
{
    const auto& frames = analysedSong();
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        Features::PianoRollView::drawSpectrogram (g, image.getBounds(),
                                                  {shownStart, shownStart + shownSeconds}, frames,
                                                  wholeRange(), 0.0, juce::Colour (0x00ffffffu), peakColour);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["peaks"] = countPeaks (frames);
    reportFrames (state);
}
BENCHMARK (BM_DirectPaint20s)->Unit (benchmark::kMillisecond);

/** The same bars cairo draws: one rectangle per peak, the same colour and placement arithmetic. */
void BM_CairoPaint20s (benchmark::State& state)
{
    const auto& frames = analysedSong();
    const double mean = Features::PianoRollView::getMeanSpectrogramLevel (frames);
    const double low = std::log (wholeRange().getStart().getHz()),
                 high = std::log (wholeRange().getEnd().getHz());
    const auto y = [&] (double f)
    { return std::nearbyint (height * (1.0 - (std::log (f) - low) / (high - low))); };
    auto* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    auto* cr = cairo_create (surface);
    cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state)
    {
        cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint (cr);
        cairo_set_operator (cr, CAIRO_OPERATOR_OVER);
        double left = 0.0;
        for (const auto& frame : frames)
        {
            if (!(frame.getTime() >= shownStart && frame.getTime() < shownStart + shownSeconds))
                continue;
            const double right =
                std::nearbyint (width * (frame.getTime() + frame.getDuration() - shownStart) / shownSeconds);
            if (right == left)
                continue;
            for (int i = 0; i < frame.getNumPeaks(); ++i)
            {
                const double f = frame.getFrequencies()[i];
                if (f < wholeRange().getStart().getHz() || f >= wholeRange().getEnd().getHz())
                    continue;
                const double v = std::clamp (frame.getMagnitudes()[i] / mean * 0.2, 0.0, 1.0);
                const double q = std::pow (2.0, v * 0.25 / 12.0);
                const double top = y (f * q), bottom = y (f / q);
                cairo_set_source_rgba (cr, peakColour.getFloatRed(), peakColour.getFloatGreen(),
                                       peakColour.getFloatBlue(), v);
                cairo_rectangle (cr, left, top, right - left, bottom - top);
                cairo_fill (cr);
            }
            left = right;
        }
        cairo_surface_flush (surface);
        benchmark::DoNotOptimize (cairo_image_surface_get_data (surface)[0]);
    }
    cairo_destroy (cr);
    cairo_surface_destroy (surface);
    reportFrames (state);
}
BENCHMARK (BM_CairoPaint20s)->Unit (benchmark::kMillisecond);

const CachedSpectrogramImage& builtPicture()
{
    static CachedSpectrogramImage instance (model());
    static const bool built = [&]
    {
        instance.rebuild ({std::make_shared<Frames> (analysedSong()), songSeconds}, peakColour);
        return true;
    }();
    juce::ignoreUnused (built);
    return instance;
}

/** A dragged frame: 20 s of the picture over four octaves, stretched into the view. */
void BM_PictureDragFrame (benchmark::State& state)
{
    const auto& cached = builtPicture();
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const FrequencyRange fourOctaves (ostrel::MusicTheory::Frequency (65.4),
                                      ostrel::MusicTheory::Frequency (1046.5));
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        cached.draw (g, image.getBounds(), {shownStart + 0.37, shownStart + 0.37 + shownSeconds}, fourOctaves,
                     1.0);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    reportFrames (state);
}
BENCHMARK (BM_PictureDragFrame)->Unit (benchmark::kMillisecond);

/** The framework's own transformed drawing of the same source rectangle, low quality: what the picture's
    stretch replaces. */
void BM_JuceTransformedDragFrame (benchmark::State& state)
{
    const auto& cached = builtPicture();
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const FrequencyRange fourOctaves (ostrel::MusicTheory::Frequency (65.4),
                                      ostrel::MusicTheory::Frequency (1046.5));
    const double x0 = cached.getXForTime (shownStart + 0.37),
                 x1 = cached.getXForTime (shownStart + 0.37 + shownSeconds);
    const double y0 = cached.getPositionOfFrequency (fourOctaves.getEnd());
    const double y1 = cached.getPositionOfFrequency (fourOctaves.getStart());
    const auto transform =
        juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
            .getTransformToFit (juce::Rectangle<double> (x0, y0, x1 - x0, y1 - y0).toFloat(),
                                image.getBounds().toFloat());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (cached.getImage(), transform);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    reportFrames (state);
}
BENCHMARK (BM_JuceTransformedDragFrame)->Unit (benchmark::kMillisecond);

/** The same stretch by cairo: the same source rectangle of the same pixels, nearest-pixel filter. Cairo's
    surfaces end at 32,767 pixels, so it gets the columns around the source rectangle. */
void BM_CairoPictureDragFrame (benchmark::State& state)
{
    const auto& cached = builtPicture();
    const FrequencyRange fourOctaves (ostrel::MusicTheory::Frequency (65.4),
                                      ostrel::MusicTheory::Frequency (1046.5));
    const double left = cached.getXForTime (shownStart + 0.37);
    const int firstColumn = static_cast<int> (left);
    const double x0 = left - firstColumn,
                 x1 = cached.getXForTime (shownStart + 0.37 + shownSeconds) - firstColumn;
    auto image = cached.getImage(); // shares the pixels
    const juce::Image::BitmapData pixels (image, firstColumn, 0, static_cast<int> (x1) + 2, image.getHeight(),
                                          juce::Image::BitmapData::readOnly);
    auto* source = cairo_image_surface_create_for_data (pixels.data, CAIRO_FORMAT_ARGB32, pixels.width,
                                                        pixels.height, pixels.lineStride);
    const double y0 = cached.getPositionOfFrequency (fourOctaves.getEnd());
    const double y1 = cached.getPositionOfFrequency (fourOctaves.getStart());
    auto* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    auto* cr = cairo_create (surface);
    for (auto _ : state)
    {
        cairo_set_source_rgb (cr, 1.0, 1.0, 1.0);
        cairo_paint (cr);
        cairo_save (cr);
        cairo_scale (cr, width / (x1 - x0), height / (y1 - y0));
        cairo_translate (cr, -x0, -y0);
        cairo_set_source_surface (cr, source, 0.0, 0.0);
        cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_FAST);
        cairo_paint (cr);
        cairo_restore (cr);
        cairo_surface_flush (surface);
        benchmark::DoNotOptimize (cairo_image_surface_get_data (surface)[0]);
    }
    cairo_destroy (cr);
    cairo_surface_destroy (surface);
    cairo_surface_destroy (source);
    reportFrames (state);
}
BENCHMARK (BM_CairoPictureDragFrame)->Unit (benchmark::kMillisecond);

/** The whole-song picture of the 10-minute song, as the pool job draws it after an analysis. */
void BM_Rebuild10Minutes (benchmark::State& state)
{
    const auto frames = std::make_shared<Frames> (analysedSong());
    CachedSpectrogramImage cached (model());
    for (auto _ : state)
    {
        cached.rebuild ({frames, songSeconds}, peakColour);
        benchmark::DoNotOptimize (cached.getImage().getWidth());
    }
    const auto& image = cached.getImage();
    state.counters["image_mb"] =
        image.getWidth() * static_cast<double> (image.getHeight()) * 4.0 / (1024.0 * 1024.0);
    state.counters["peak_rss_mb"] = peakMegabytes (
        [&]
        {
            CachedSpectrogramImage fresh (model());
            fresh.rebuild ({frames, songSeconds}, peakColour);
        });
}
BENCHMARK (BM_Rebuild10Minutes)->Unit (benchmark::kMillisecond)->Iterations (3);

//==============================================================================
constexpr int numNotes = 2000;
constexpr double notesShown = 100.0;
// The notes' pitches cycle over three octaves from C3, inside the shown two octaves either side of C4.
constexpr int lowestNote = 48, noteSpan = 36;
const FrequencyRange notesRange (ostrel::MusicTheory::Frequency (65.4),
                                 ostrel::MusicTheory::Frequency (1046.5));

/** 2,000 notes of a twentieth of a second each, one after the other over 100 s, all in the view. */
struct NotesScene
{
    NotesScene()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        auto& file = model().file;
        file.getAnalysis().tuningFrequency.set (ostrel::MusicTheory::Frequency (440.0));
        file.getEditState().isInNoteEditMode.set (true);
        auto& view = file.getViewState();
        view.spectrogramRange.set (notesRange);
        view.spectrogramRangePreview.set (notesRange);
        view.zoomBounds.set ({0.0, notesShown});
        view.zoomBoundsPreview.set ({0.0, notesShown});
        auto& list = file.getAnalysis().notes;
        list.removeAll();
        for (int i = 0; i < numNotes; ++i)
            list.addNote (i * notesShown / numNotes,
                          ostrel::MusicTheory::Pitch::fromMidiNoteNumber (lowestNote + (i * 7) % noteSpan),
                          notesShown / numNotes);
        notes = std::make_unique<Features::PianoRollView::NotesLayer::NotesComponent> (application());
        notes->setBounds (0, 0, width, height);
    }

    ~NotesScene()
    {
        notes = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Features::PianoRollView::NotesLayer::NotesComponent> notes;
};

/** A pan frame: the previewed loop moves by half a second, every note is placed anew and painted. */
void BM_NotesPanFrame2000 (benchmark::State& state)
{
    NotesScene scene;
    auto& preview = model().file.getViewState().zoomBoundsPreview;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    double offset = 0.0;
    for (auto _ : state)
    {
        offset = offset == 0.0 ? 0.5 : 0.0;
        preview.set ({offset, offset + notesShown});
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        scene.notes->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    int shown = 0;
    for (const auto& note : scene.notes->getNoteComponents())
        shown += note->isVisible() ? 1 : 0;
    state.counters["notes_shown"] = shown;
    reportFrames (state);
}
BENCHMARK (BM_NotesPanFrame2000)->Unit (benchmark::kMillisecond);

/** The same frame by cairo: each note's rectangle from its start, length and pitch on the same axes, filled
    and outlined 2 pixels wide in the same colours. */
void BM_CairoNotesPanFrame2000 (benchmark::State& state)
{
    NotesScene scene;
    const auto fill = scene.lookAndFeel.findColour (Appearance::Palette::toggledOnFillColourId)
                          .withAlpha (static_cast<juce::uint8> (102));
    const auto outline = scene.lookAndFeel.findColour (Appearance::Palette::brightAccentColourId);
    const auto& list = model().file.getAnalysis().notes;
    const double low = std::log (notesRange.getStart().getHz()),
                 high = std::log (notesRange.getEnd().getHz());
    const double halfSemitone = std::pow (2.0, 50.0 / 1200.0);
    const auto y = [&] (double f)
    { return std::nearbyint (height * (1.0 - (std::log (f) - low) / (high - low))); };
    auto* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    auto* cr = cairo_create (surface);
    cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width (cr, 2.0);
    double offset = 0.0;
    for (auto _ : state)
    {
        offset = offset == 0.0 ? 0.5 : 0.0;
        cairo_set_source_rgb (cr, 0.0, 0.0, 0.0);
        cairo_paint (cr);
        for (const auto* note : list)
        {
            const double start = note->timestamp.get().inSeconds();
            const double end = std::max (start + note->length.get().inSeconds(), start);
            const double x0 = std::nearbyint ((start - offset) / notesShown * width);
            const double x1 = std::nearbyint ((end - offset) / notesShown * width);
            const double f = note->pitch.get().getFrequency (ostrel::MusicTheory::Frequency (440.0)).getHz();
            const double top = y (f * halfSemitone), bottom = y (f / halfSemitone);
            cairo_rectangle (cr, x0, top, std::max (x0, x1) - x0 + 1.0, bottom - top);
            cairo_set_source_rgba (cr, fill.getFloatRed(), fill.getFloatGreen(), fill.getFloatBlue(),
                                   fill.getFloatAlpha());
            cairo_fill_preserve (cr);
            cairo_set_source_rgb (cr, outline.getFloatRed(), outline.getFloatGreen(), outline.getFloatBlue());
            cairo_stroke (cr);
        }
        cairo_surface_flush (surface);
        benchmark::DoNotOptimize (cairo_image_surface_get_data (surface)[0]);
    }
    cairo_destroy (cr);
    cairo_surface_destroy (surface);
    reportFrames (state);
}
BENCHMARK (BM_CairoNotesPanFrame2000)->Unit (benchmark::kMillisecond);

} // namespace
