/*
 * Lays out and draws the piano keys against a frequency range, and turns drags on them into pan
 * and zoom of that range. collectKeys computes shape and state of the visible keys; paint calls it
 * afresh each time with the preview range, tuning and engine note states, so no layout is cached
 * and a repaint is enough after a change. Drags arrive through Impl's mouse listener, pass through
 * the base class's drag offset and reach SpectrogramController as a previewed range, then as an
 * applied one on release. The changed preview range comes back as a property notification, which
 * repaints the keys.
 */
#include "Keyboard.h"

#include "ZoomCursor.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PixelRounding.h>
#include <Vendrall/Appearance/SemitoneLanes.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Model/Model.h>
#include <dsp/musictheory/Scale.h>
#include <ui/components/ColoredBox.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using MusicTheory::Frequency;
using MusicTheory::Pitch;
using TouchGestures::ComponentWithAnimatableDragOffset;

// Drag-offset mode of a keyboard drag: vertical offset and vertical scale.
constexpr int dragMode =
    ComponentWithAnimatableDragOffset::moveVertically | ComponentWithAnimatableDragOffset::scaleVertically;
constexpr int cursorSize = 34;
// Key widths are the lane's width less this, a gap to the spectrogram.
constexpr int keyGap = 2;
constexpr float blackKeyWidth = 0.75f; // of the lane
// Corner radii as parts of the key width; at the whole C1-C7 range half of them.
constexpr float blackRadius = 0.06f, whiteRadius = 0.11f;
constexpr float maxLabelHeight = 14.0f;
constexpr float labelHeightPerLane = 0.9f;
// Out of 255, so about 15% opaque. The type matters: juce::Colour::withAlpha reads a uint8 as 0 to
// 255 but a float as 0 to 1.
constexpr juce::uint8 outlineAlpha = 38;

/** How far a white key reaches into the lanes above (higher) and below it, in lane heights, by chroma. */
struct Reach
{
    float above, below;
};
// White keys share the black lane between them, so the upper reach of one and the lower reach of
// the next add up to 1: C takes 2/3 of the C sharp lane and D the remaining 1/3, F takes 3/4 of
// the F sharp lane and G 1/4. Where no black key lies between, at E-F and B-C, both reaches are 0.
// Changing one value means changing its partner, or the keys overlap or leave a gap.
Reach getReach (int chroma)
{
    switch (chroma)
    {
    case 0:
        return {2.0f / 3.0f, 0.0f}; // C
    case 2:
        return {1.0f / 3.0f, 1.0f / 3.0f}; // D
    case 4:
        return {0.0f, 2.0f / 3.0f}; // E
    case 5:
        return {0.75f, 0.0f}; // F
    case 7:
        return {0.5f, 0.25f}; // G
    case 9:
        return {0.25f, 0.5f}; // A
    case 11:
        return {0.0f, 0.75f}; // B
    // Black keys stay within their own lane; collectKeys asks for the reach of white keys only.
    default:
        return {0.0f, 0.0f};
    }
}

float round (float value)
{
    return static_cast<float> (Appearance::roundToPixel (value));
}

/** The lane of a MIDI pitch: 50 cents either side, from the number half-way to each neighbour, as the
    semitone lanes place it, so key and lane share their borders. */
juce::Rectangle<float> getLane (int midi, int width, int height, juce::Range<Frequency> range,
                                Frequency tuning)
{
    // Equal temperament with MIDI note 69 at the tuning frequency. At 440 Hz, note 69 runs from
    // border (68.5), about 427.5 Hz, to border (69.5), about 452.9 Hz.
    const auto border = [&] (double midiNumber)
    { return Frequency (tuning.getHz() * std::pow (2.0, (midiNumber - 69.0) / 12.0)); };
    const juce::Rectangle<int> area (0, 0, width, height);
    // Higher frequencies lie further up, so the upper border gives the smaller y. The top of note
    // 69 and the bottom of note 70 both come from border (69.5) and round to the same pixel, so
    // neighbouring lanes neither overlap nor leave a gap.
    const int top = getRoundedYForFrequency (border (midi + 0.5), area, range);
    const int bottom = getRoundedYForFrequency (border (midi - 0.5), area, range);
    return {0.0f, static_cast<float> (top), static_cast<float> (width - keyGap),
            static_cast<float> (bottom - top)};
}

// Only the two right-hand corners are rounded; the left ones stay square against the keyboard's
// edge.
juce::Path makeKeyShape (juce::Rectangle<float> r, float radius)
{
    juce::Path path;
    path.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, false, true,
                              false, true);
    return path;
}

// Returns the black radius first, then the white one. Both shrink linearly with the share of the
// full range in view, measured in Hz. With a width of 52, w is 50: the radii are 1.5 and 2.75 over
// the full range and approach 3 and 5.5 when zoomed far in.
std::pair<float, float> getRadii (int width, juce::Range<Frequency> range)
{
    const double full = SpectrogramController::getHighestFrequency().getHz() -
                        SpectrogramController::getLowestFrequency().getHz();
    const double s = (range.getEnd().getHz() - range.getStart().getHz()) / full;
    const auto m = static_cast<float> (1.0 - s * 0.5);
    const auto w = static_cast<float> (width - keyGap);
    return {w * blackRadius * m, w * whiteRadius * m};
}
} // namespace

//==============================================================================
class Keyboard::Impl : public juce::MouseListener,
                       private ModelPropertyListener,
                       private Model::EngineState::Listener
{
public:
    Impl (Keyboard& keyboardToUse, Application& applicationToUse)
        : keyboard (keyboardToUse), application (applicationToUse), model (applicationToUse.getModel())
    {
        // The array member has no initialiser, so its elements are indeterminate until this fill.
        soundingNotes.fill (false);
        keyboard.addMouseListener (this, true);
        engineState().addListener (this);
        auto& view = model.file.getViewState();
        // Both ranges lead to the same repaint, though paint reads only the preview range.
        listenTo (view.spectrogramRange, view.spectrogramRangePreview);
    }

    // Undoes the three registrations of the constructor. It still reaches the engine state through
    // the model, so the application and its model must outlive the keyboard.
    ~Impl() override
    {
        keyboard.removeMouseListener (this);
        engineState().removeListener (this);
        unlistenAll();
    }

    void paint (juce::Graphics& g)
    {
        const auto range = model.file.getViewState().spectrogramRangePreview.get();
        const auto tuning = model.file.getAnalysis().tuningFrequency.get();
        const int w = keyboard.getWidth(), h = keyboard.getHeight();
        if (w <= keyGap || h <= 0 || !isUsableFrequencyRange (range) || !(tuning.getHz() > 0.0))
            return;

        const auto colours = getColours (keyboard, static_cast<int> (model.settings.colourTheme.get()));
        // The pointer to soundingNotes is only read during this call; the returned records hold
        // plain state numbers.
        const auto keys = collectKeys (
            w, h, range, tuning, {engineState().getPreviewNote(), &soundingNotes, engineState().isPlaying()});
        const auto [black, white] = getRadii (w, range);

        // The order of the passes matters: all white outlines first, so that fills cover their
        // inner parts, then white keys with their labels, and black keys last because they lie on
        // top of the white ones.
        g.setColour (colours.whiteOutline);
        for (const auto& key : keys)
            if (!key.isBlack)
            {
                // Stretches a copy of the shape by one pixel to the right, keeping the left edge,
                // top and bottom in place. The right-hand stroke then falls outside the key's own
                // fill and stays visible.
                auto outline = key.shape;
                outline.applyTransform (juce::AffineTransform::fromTargetPoints (
                    key.bounds.getTopLeft(), key.bounds.getTopLeft(), key.bounds.getTopRight(),
                    key.bounds.getTopRight().translated (1.0f, 0.0f), key.bounds.getBottomLeft(),
                    key.bounds.getBottomLeft()));
                g.strokePath (outline, juce::PathStrokeType (1.0f));
            }

        for (const auto& key : keys)
            if (!key.isBlack)
            {
                drawKey (g, key, colours.white, white);
                // Only the C keys carry a label, one per octave.
                if (key.pitch.getPitchClass().getChromaIndex() == 0)
                    drawLabel (g, key, colours);
            }

        for (const auto& key : keys)
            if (key.isBlack)
                drawKey (g, key, colours.black, black);
    }

    // Presents a one-pointer drag as a two-point gesture: a fixed point one keyboard width left of
    // the keyboard, and the pointer, both at the pointer's height. Vertical movement shifts both
    // points, and horizontal movement changes the distance between them, which drives the zoom.
    // With the keyboard at screen x 100 and 50 wide, the fixed point is at 50; moving the pointer
    // from 125 to 200 doubles the distance from 75 to 150.
    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto pointer = e.getScreenPosition();
        const juce::Point<int> a (keyboard.getScreenX() - keyboard.getWidth(), pointer.y);
        // Left of the fixed point the pointer is clamped onto it, so the distance never turns
        // around; at zero distance there is no scale to derive and the event is skipped.
        const juce::Point<int> b (juce::jmax (pointer.x, a.x), pointer.y);
        if (a == b)
            return;
        // Must come before the preview, which reads the resulting scale and offset back from the
        // component.
        ComponentWithAnimatableDragOffset::setDragOffset (&keyboard, {a, b}, dragMode);
        if (auto* spectrogram = application.getController<SpectrogramController>())
            spectrogram->previewRowAsRange (ComponentWithAnimatableDragOffset::getScale (&keyboard).y,
                                            ComponentWithAnimatableDragOffset::getOffset (&keyboard).y);
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        auto* dragComponent = ComponentWithAnimatableDragOffset::findEnclosing (&keyboard);
        // A plain click also ends in mouseUp; without a drag under way no range is applied.
        if (dragComponent == nullptr || !dragComponent->isDragging())
            return;
        dragComponent->resetDragOffset();
        if (auto* spectrogram = application.getController<SpectrogramController>())
            spectrogram->applyRowAsRange (dragComponent->getScale().y, dragComponent->getOffset().y);
    }

    SpectrogramController* getSpectrogramController() const
    {
        return application.getController<SpectrogramController>();
    }

    void propertyChanged (const ModelPropertySpec&) override { keyboard.repaint(); }
    void previewNoteChanged (int) override { keyboard.repaint(); }
    // Copies the states, so the caller's pointer is not needed after the call. It must point to at
    // least 128 entries; any non-zero value counts as sounding.
    void noteStatesChanged (const std::uint8_t* states) override
    {
        for (size_t i = 0; i < soundingNotes.size(); ++i)
            soundingNotes[i] = states[i] != 0;
        keyboard.repaint();
    }

private:
    Model::EngineState& engineState() { return model.file.getEngineState(); }

    static void drawKey (juce::Graphics& g, const KeyRecord& key, const KeyColours& colours, float radius)
    {
        // The state doubles as the index into the colour arrays, so it must stay within 0 to 2.
        const auto state = static_cast<size_t> (key.state);
        const auto& b = key.bounds;
        g.setColour (colours.fill[state]);
        g.fillPath (key.shape);
        g.setColour (colours.topLine[state]);
        // This line and the bottom one stop a corner radius short of the right edge, so they do
        // not stick out past the rounded corners.
        g.fillRect (juce::Rectangle<float> (b.getX(), b.getY(), b.getWidth() - radius, 1.0f));
        g.setColour (colours.bottomLine[state]);
        g.fillRect (juce::Rectangle<float> (b.getX(), b.getBottom() - 1.0f, b.getWidth() - radius, 1.0f));
    }

    static void drawLabel (juce::Graphics& g, const KeyRecord& key, const Colours& colours)
    {
        const auto& lane = key.lane;
        // The text follows the lane height up to a limit: a lane of 8 pixels gives (8 + 2) * 0.9 =
        // 9, one of 14 would give 14.4 and is held at 14.
        g.setFont (juce::jmin (maxLabelHeight, (lane.getHeight() + 2.0f) * labelHeightPerLane));
        g.setColour (key.state == 1 ? colours.previewedLabel : colours.label);
        g.drawText (key.pitch.toString(),
                    juce::Rectangle<float> (lane.getX(), lane.getY() - 2.0f,
                                            juce::jmax (lane.getWidth() - 3.0f, 0.0f),
                                            juce::jmax (lane.getHeight() + 2.0f, 0.0f)),
                    juce::Justification::centredRight, false);
    }

    Keyboard& keyboard;
    Application& application;
    Model::Model& model;
    // Last states reported by the engine. Entries may remain true after playback stops;
    // collectKeys ignores them unless isPlaying is set.
    std::array<bool, 128> soundingNotes;
};

//==============================================================================
Keyboard::Keyboard (Application& application)
    : ComponentWithAnimatableDragOffset (moveVertically | moveHorizontally | scaleVertically, true, true)
{
    impl = std::make_unique<Impl> (*this, application);
    setMouseCursor (makeZoomCursor (cursorSize));
}

Keyboard::~Keyboard()
{
    // Resetting clears the pointer before Impl's destructor runs, so a call to constrainDragOffset
    // from there would find null instead of a half-destroyed object.
    impl = nullptr;
}

void Keyboard::paint (juce::Graphics& g)
{
    impl->paint (g);
}

void Keyboard::constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>& newScale)
{
    // Only called while the implementation lives: drags come through its mouse listener.
    if (auto* spectrogram = impl != nullptr ? impl->getSpectrogramController() : nullptr)
    {
        // The limits work on doubles, so the vertical values go through copies and are written
        // back. The horizontal components stay as they are, and without a controller nothing is
        // constrained.
        double zoom = newScale.y, offset = newOffset.y;
        spectrogram->constrainZoom (zoom, offset);
        newScale.y = static_cast<float> (zoom);
        newOffset.y = static_cast<float> (offset);
    }
}

std::vector<Keyboard::KeyRecord> Keyboard::collectKeys (int width, int height, juce::Range<Frequency> range,
                                                        Frequency tuning, const NoteStates& states)
{
    std::vector<KeyRecord> keys;
    if (width <= keyGap || height <= 0 || !isUsableFrequencyRange (range) || !(tuning.getHz() > 0.0))
        return keys;

    const auto [blackRadiusPx, whiteRadiusPx] = getRadii (width, range);
    const auto& scale = MusicTheory::ChromaticScale::chromatic;
    const auto first = scale.getNumeral (0);
    // Goes up octave by octave from the C of octave 1, whatever the start of the range; keys below
    // the view are built and then dropped by the visibility test further down.
    for (Pitch c (MusicTheory::PitchClass::C, 1); c.getFrequency (tuning).getHz() < range.getEnd().getHz();
         c = c.transpose (MusicTheory::Interval::perfectOctave))
    {
        for (int i = 0; i < scale.getNumNumerals(); ++i)
        {
            KeyRecord key{c.transpose (first.getIntervalTo (scale.getNumeral (i))), {}, {}, {}, false, 0, 0};
            key.noteNumber = key.pitch.getMidiNoteNumber();
            // A key is black when its pitch class is spelled with an accidental.
            key.isBlack = key.pitch.getPitchClass().getAccidentals() != 0;
            key.lane = getLane (key.noteNumber, width, height, range, tuning);
            const auto& lane = key.lane;

            juce::Rectangle<float> r;
            if (key.isBlack)
            {
                r = {round (lane.getX()), round (lane.getY()), round (lane.getWidth() * blackKeyWidth),
                     round (lane.getHeight())};
            }
            else
            {
                const auto reach = getReach (key.pitch.getPitchClass().getChromaIndex());
                // Flooring both edges, rather than rounding a height, lets neighbours meet. With
                // lanes 20 high and C's lane from 100 to 120, C's top is 100 - 13.33, floored to
                // 86; D's lane ends at 80 and its bottom is 80 + 6.67, also floored to 86.
                const float top = std::floor (lane.getY() - lane.getHeight() * reach.above);
                const float bottom = std::floor (lane.getBottom() + lane.getHeight() * reach.below);
                r = {round (lane.getX()), top, round (lane.getWidth()), bottom - top};
            }
            key.shape = makeKeyShape (r, key.isBlack ? blackRadiusPx : whiteRadiusPx);
            key.bounds = key.shape.getBounds();
            // Tests the key's shape, not its lane: a white key whose lane is out of view can still
            // reach into it. Keys that merely touch an edge are dropped.
            if (!(key.bounds.getY() < static_cast<float> (height) && key.bounds.getBottom() > 0.0f))
                continue;

            // The preview wins over playback, so a note that is both gets state 1. The index check
            // keeps notes outside the 128 entries from being looked up.
            if (key.noteNumber == states.previewNote)
                key.state = 1;
            else if (states.isPlaying && states.sounding != nullptr && key.noteNumber >= 0 &&
                     key.noteNumber < static_cast<int> (states.sounding->size()) &&
                     (*states.sounding)[static_cast<size_t> (key.noteNumber)])
                key.state = 2;
            keys.push_back (std::move (key));
        }
    }
    return keys;
}

// A channel of 89 is 166 away from white; 5/7 of that is 118.57, so the result is 136.43,
// truncated to 136. White itself is unchanged.
juce::Colour Keyboard::towardsWhite (juce::Colour colour)
{
    // 5/7 of each channel's distance from white remains, as a float, truncated.
    const auto channel = [] (juce::uint8 c)
    { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (c)) * 0.71428573f); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                         colour.getAlpha());
}

Keyboard::Colours Keyboard::getColours (const juce::Component& component, int colourTheme)
{
    Colours colours;
    const auto byId = [&component] (int id) { return component.findColour (id); };
    if (colourTheme == 1)
    {
        const auto fixed = [] (juce::uint32 argb) { return juce::Colour (argb); };
        // The rows are fill, top line and bottom line, and the columns the states plain, previewed
        // and sounding. The order must match KeyColours and the state numbers, here and in the
        // three tables below.
        colours.white = {{fixed (0xffa3abbf), fixed (0xff4d88ff), towardsWhite (fixed (0xff596580))},
                         {fixed (0xffb8c2d9), fixed (0xff73a1ff), fixed (0xffb8c2d9)},
                         {fixed (0xff8d94a6), fixed (0xff2e5aaf), fixed (0xff8d94a6)}};
        colours.black = {{fixed (0xff3e4759), fixed (0xff3d6dcc), fixed (0xff596580)},
                         {fixed (0xff505c73), fixed (0xff457ae6), fixed (0xff505c73)},
                         {fixed (0xff2d3340), fixed (0xff365fb3), fixed (0xff2d3340)}};
    }
    else
    {
        colours.white = {
            {byId (Appearance::Palette::windowBackgroundColourId), byId (Appearance::Palette::accentColourId),
             towardsWhite (byId (Appearance::Palette::dimTextColourId))},
            {byId (Appearance::Palette::panelTextColourId),
             byId (Appearance::Palette::subdivisionLineColourId),
             byId (Appearance::Palette::panelTextColourId)},
            {byId (Appearance::Palette::evenRowColourId), byId (Appearance::Palette::laneColourId),
             byId (Appearance::Palette::evenRowColourId)}};
        colours.black = {
            {byId (Appearance::Palette::panelColourId), byId (Appearance::Palette::laneColourId),
             byId (Appearance::Palette::textColourId)},
            {byId (Appearance::Palette::textColourId), byId (Appearance::Palette::alternateLaneColourId),
             byId (Appearance::Palette::textColourId)},
            {byId (Appearance::Palette::activeColourId), byId (Appearance::Palette::deepAccentColourId),
             byId (Appearance::Palette::activeColourId)}};
    }
    // The label colours and the outline are set after the branch, so they do not depend on the
    // fixed table; the ordinary label still follows the component's colour ids in theme 1.
    colours.label = byId (Appearance::Palette::alternateLaneColourId);
    colours.previewedLabel = juce::Colours::white;
    colours.whiteOutline = juce::Colours::white.withAlpha (outlineAlpha);
    return colours;
}

} // namespace ostrel::Vendrall::Features::PianoRollView
