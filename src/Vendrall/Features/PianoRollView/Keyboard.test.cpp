/*
 * Checks the keyboard beside the piano roll at two levels. The first tests call static functions
 * with fixed sizes and ranges and compare exact rectangles, states and colours. The fixture's
 * tests show a real keyboard in a window, read pixels of its rendered image and drive drags with
 * pointer events. Both levels meet in keysInView, which works out key positions from the live
 * keyboard's size, so the pixel tests know where to look. The drag tests follow two ranges: the
 * preview, which moves with the pointer, and the committed one, which changes on release.
 */
#include "PianoRollTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <gtest/gtest.h>

#include <map>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;

// C1 to C7 over 864 pixels: every lane exactly 12 pixels, its borders on whole pixels.
constexpr int keyboardWidth = 61, keyboardHeight = 864;
// With this tuning note 24 (C1) lies at about 32.7 Hz and note 60 (C4) at about 261.6 Hz; the
// ranges in hertz below can be read against these.
const MusicTheory::Frequency a440 (440.0);

// The result points into the caller's vector, so the vector must outlive it; a note that was not
// collected gives null.
const Keyboard::KeyRecord* findKey (const std::vector<Keyboard::KeyRecord>& keys, int noteNumber)
{
    for (const auto& key : keys)
        if (key.noteNumber == noteNumber)
            return &key;
    return nullptr;
}

// Three white keys share the five lanes from C to E, 60 pixels, so each is 20 high: D is 4 + 12 +
// 4. Four share the seven lanes from F to B, 84 pixels, so each is 21 high: G is 6 + 12 + 3. The
// two reaches into one black lane add up to 12, as C's 8 and D's 4 do.
TEST (KeyboardKeys, WhiteKeysReachIntoTheirNeighboursLanesByLetter)
{
    const auto keys = Keyboard::collectKeys (keyboardWidth, keyboardHeight, wholeRange(), a440, {});
    // Octaves 1 to 6; C7 lies at the range's end and starts no octave.
    ASSERT_EQ (keys.size(), 72u);

    // Pixels above (higher) and below the key's own lane: the lane's share by letter, floored.
    const std::map<int, std::pair<float, float>> reach{
        {0, {8.0f, 0.0f}}, {2, {4.0f, 4.0f}}, {4, {0.0f, 8.0f}}, {5, {9.0f, 0.0f}},
        {7, {6.0f, 3.0f}}, {9, {3.0f, 6.0f}}, {11, {0.0f, 9.0f}}};
    const Keyboard::KeyRecord* lowerWhite = nullptr;
    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.pitch.toString());
        EXPECT_EQ (key.lane.getHeight(), 12.0f);
        EXPECT_EQ (key.lane.getWidth(), 59.0f);
        // Lanes stack from C1 (its middle at the bottom edge) upwards, 12 pixels a semitone.
        EXPECT_EQ (key.lane.getBottom(),
                   static_cast<float> (keyboardHeight + 6 - 12 * (key.noteNumber - 24)));
        // Black keys must leave the loop here: the reach table has entries for white keys only,
        // and at() throws for any other index.
        if (key.isBlack)
        {
            EXPECT_EQ (key.bounds, juce::Rectangle<float> (0.0f, key.lane.getY(), 44.0f, 12.0f));
            continue;
        }
        const auto [above, below] = reach.at (key.pitch.getPitchClass().getChromaIndex());
        EXPECT_EQ (key.bounds.getY(), key.lane.getY() - above);
        EXPECT_EQ (key.bounds.getBottom(), key.lane.getBottom() + below);
        EXPECT_EQ (key.bounds.getWidth(), 59.0f);
        // White keys tile the keyboard: each starts where the one below it ends.
        if (lowerWhite != nullptr)
        {
            // Holds only while the white keys come in rising order, since lowerWhite is simply the
            // white key visited before this one.
            EXPECT_EQ (key.bounds.getBottom(), lowerWhite->bounds.getY());
        }
        lowerWhite = &key;
    }
}

TEST (KeyboardKeys, OnlyKeysInViewAndTheirStates)
{
    // A range ending below C2: only the octave of C1 is collected, and of it what reaches into the view.
    const auto low = Keyboard::collectKeys (keyboardWidth, 200, hz (30.0, 60.0), a440, {});
    // Without this the loop would pass on an empty result and prove nothing.
    ASSERT_FALSE (low.empty());
    for (const auto& key : low)
    {
        EXPECT_EQ (key.pitch.getOctave(), 1) << key.pitch.toString();
        // A key counts as in view when its bounds, not its lane, overlap the height: a white key
        // whose lane lies outside may still reach in.
        EXPECT_LT (key.bounds.getY(), 200.0f);
        EXPECT_GT (key.bounds.getBottom(), 0.0f);
    }

    std::array<bool, 128> sounding{};
    // Note 62 is both sounding and previewed, so it shows which state wins.
    sounding[61] = sounding[62] = true;
    // The expected states are 0 for a plain key, 1 for the previewed one and 2 for a sounding one.
    // Note 64 is neither and must stay 0 in both cases.
    struct Case
    {
        bool playing;
        int state61, state62, state64;
    };
    // The previewed key (62) shows as previewed whether or not the song plays; sounding only while playing.
    for (const auto& c : {Case{false, 0, 1, 0}, Case{true, 2, 1, 0}})
    {
        const auto keys =
            Keyboard::collectKeys (keyboardWidth, 480, hz (200.0, 800.0), a440, {62, &sounding, c.playing});
        // Notes 61 to 64 lie at about 277 to 330 Hz, well inside the 200 to 800 Hz range, so
        // findKey has a record to return for each.
        EXPECT_EQ (findKey (keys, 61)->state, c.state61);
        EXPECT_EQ (findKey (keys, 62)->state, c.state62);
        EXPECT_EQ (findKey (keys, 64)->state, c.state64);
    }
}

// For the first colour, 0x59 is 89: 255 - 166 x 5/7 is 136.4, which gives 136 or 0x88. Black tells
// truncation from rounding: 72.86 must become 72 (0x48), not 73.
TEST (KeyboardKeys, SoundingWhiteKeysMoveTwoSeventhsToWhite)
{
    // 255 - (255 - c) x 5/7, truncated, per channel; alpha stays.
    EXPECT_EQ (Keyboard::towardsWhite (juce::Colour (0xff596580u)), juce::Colour (0xff8891a4u));
    EXPECT_EQ (Keyboard::towardsWhite (juce::Colour (0x80000000u)), juce::Colour (0x80484848u));
    EXPECT_EQ (Keyboard::towardsWhite (juce::Colours::white), juce::Colours::white);
}

// Starts each test with a loaded song, a view of exactly two octaves (200 to 800 Hz) and the light
// theme. Tests that read palette colours without setting a theme rely on that last step.
struct KeyboardTest : PianoRollTest
{
    KeyboardTest()
    {
        showPianoRoll (false);
        loadSong();
        // Two octaves over the window's height: lanes of about 20 pixels.
        showRanges ({10.0, 20.0}, hz (200.0, 800.0));
        model().settings.colourTheme.set (Model::ColourTheme::light);
    }

    FrequencyRange previewRange() { return viewState().spectrogramRangePreview.get(); }
    FrequencyRange committedRange() { return viewState().spectrogramRange.get(); }
    // The width of a range in octaves, 2 for 200 to 800 Hz. Panning by a musical interval leaves
    // it unchanged, so it measures zooming alone.
    static double octaves (FrequencyRange r) { return std::log2 (r.getEnd().getHz() / r.getStart().getHz()); }

    // The reference points into the vector passed in, so callers keep that vector in a local
    // variable.
    const Keyboard::KeyRecord& key (const std::vector<Keyboard::KeyRecord>& keys, int noteNumber)
    {
        const auto* found = findKey (keys, noteNumber);
        jassert (found != nullptr);
        return *found;
    }

    // Uses the preview range, since a drag changes that one first, and passes no note states: the
    // result serves for geometry, not for colours.
    std::vector<Keyboard::KeyRecord> keysInView()
    {
        return Keyboard::collectKeys (keyboard().getWidth(), keyboard().getHeight(), previewRange(), a440,
                                      {});
    }

    /** Sounding notes 61 and 65 (a black and a white key), the previewed note 62. */
    void setNoteStates (bool playing)
    {
        std::array<std::uint8_t, Model::EngineState::noteStatesSize> block{};
        block[61] = block[65] = 1;
        auto& engine = file().getEngineState();
        engine.setNoteStates (block.data());
        engine.setPreviewNote (62);
        engine.setPlaying (playing);
        uitest::pump (20);
    }
};

TEST_F (KeyboardTest, KeysShowPreviewedAndSoundingColoursInBothThemes)
{
    // Collected once for all four cases: neither the theme nor the note states enter the geometry.
    const auto keys = keysInView();
    // At x 52 the probe lies right of the black keys, which end at 44, and left of the white keys'
    // edge at 59. The notes probed are not C, so no label gets in the way.
    const auto whiteProbe = [&] (int note)
    { return juce::Point<int> (52, juce::roundToInt (key (keys, note).lane.getCentreY())); };
    // At x 20 the probe is well inside a black key's 44 pixels.
    const auto blackProbe = [&] (int note)
    { return juce::Point<int> (20, juce::roundToInt (key (keys, note).lane.getCentreY())); };

    struct Case
    {
        int theme;
        bool playing;
    };
    for (const auto& c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}})
    {
        SCOPED_TRACE (juce::String (c.theme) + (c.playing ? " playing" : " stopped"));
        model().settings.colourTheme.set (static_cast<Model::ColourTheme> (c.theme));
        setNoteStates (c.playing);
        const auto image = uitest::render (keyboard());
        const auto pixel = [&] (juce::Point<int> p) { return image.getPixelAt (p.x, p.y); };

        const auto byId = [this] (int id) { return keyboard().findColour (id); };
        const bool dark = c.theme == 1;
        // The dark theme is checked against fixed colours, the light one against the palette as
        // the keyboard resolves it, so these must be looked up after the theme is set.
        const auto whiteFill =
            dark ? juce::Colour (0xffa3abbfu) : byId (Appearance::Palette::windowBackgroundColourId);
        const auto whitePreviewed =
            dark ? juce::Colour (0xff4d88ffu) : byId (Appearance::Palette::accentColourId);
        // The dark value is what towardsWhite makes of 0xff596580, the colour a sounding black key
        // has in that theme.
        const auto whiteSounding = dark
                                       ? juce::Colour (0xff8891a4u)
                                       : Keyboard::towardsWhite (byId (Appearance::Palette::dimTextColourId));
        const auto blackFill = dark ? juce::Colour (0xff3e4759u) : byId (Appearance::Palette::panelColourId);
        const auto blackSounding =
            dark ? juce::Colour (0xff596580u) : byId (Appearance::Palette::textColourId);

        // Note 62 keeps the preview colour in all four cases, while 61 and 65 change only when
        // playing. Notes 63 and 64 are neither previewed nor sounding and show that the colours
        // stay on their own keys.
        EXPECT_EQ (pixel (whiteProbe (62)), whitePreviewed);
        EXPECT_EQ (pixel (whiteProbe (64)), whiteFill);
        EXPECT_EQ (pixel (whiteProbe (65)), c.playing ? whiteSounding : whiteFill);
        EXPECT_EQ (pixel (blackProbe (61)), c.playing ? blackSounding : blackFill);
        EXPECT_EQ (pixel (blackProbe (63)), blackFill);

        keepScreenshot (uitest::render (window()), juce::String ("pianoroll-") + (dark ? "dark" : "light") +
                                                       (c.playing ? "-playing" : "") + ".png");
    }
}

// Compares against the light theme's fill, which the fixture has set.
TEST_F (KeyboardTest, OnlyCKeysCarryALabel)
{
    const auto keys = keysInView();
    const auto image = uitest::render (keyboard());
    const auto fill = keyboard().findColour (Appearance::Palette::windowBackgroundColourId);
    // Pixels off the key's fill in the right half of the key's own lane, borders left out.
    const auto inked = [&] (int note)
    {
        // A white key's own lane holds no black key, so columns 30 to 55 show only its fill and a
        // possible label, although black keys are 44 wide.
        const auto lane = key (keys, note).lane.toNearestInt();
        int count = 0;
        for (int y = lane.getY() + 2; y < lane.getBottom() - 2; ++y)
            for (int x = 30; x < 56; ++x)
                count += image.getPixelAt (x, y) != fill ? 1 : 0;
        return count;
    };
    // The C keys within 200 to 800 Hz: about 262 and 523 Hz.
    for (const int c : {60, 72})
        EXPECT_GT (inked (c), 10) << c;
    for (const int other : {62, 64, 65, 67, 69, 71, 74})
        EXPECT_EQ (inked (other), 0) << other;
}

TEST_F (KeyboardTest, ADragPreviewsAndTheReleaseCommits)
{
    const auto start = at (keyboard(), 30, keyboard().getHeight() / 2);
    const auto before = committedRange();

    // Right zooms in around the pointer's height, down pans towards higher frequencies.
    pressAt (start);
    // The last step ends at (60, 30), the point where the button is released below, so the release
    // adds no movement and the dragged range can be compared with the committed one.
    for (int i = 1; i <= 5; ++i)
        dragTo (start + juce::Point<float> (12.0f * i, 6.0f * i));
    ASSERT_TRUE (keyboard().isDragging());
    const auto dragged = previewRange();
    EXPECT_LT (octaves (dragged), octaves (before) - 0.1);
    EXPECT_GT (dragged.getEnd().getHz(), 0.0);
    // Until the release only the preview may differ.
    EXPECT_TRUE (sameRange (committedRange(), before));

    releaseAt (start + juce::Point<float> (60.0f, 30.0f));
    EXPECT_FALSE (keyboard().isDragging());
    EXPECT_NEAR (committedRange().getStart().getHz(), dragged.getStart().getHz(), 1e-9);
    EXPECT_NEAR (committedRange().getEnd().getHz(), dragged.getEnd().getHz(), 1e-9);
    EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
}

// Press and release at one point must not start a drag. The previews are compared at once, without
// pumping, because nothing should have moved them.
TEST_F (KeyboardTest, AClickChangesNothing)
{
    const auto before = committedRange();
    const auto start = at (keyboard(), 30, 100);
    pressAt (start);
    releaseAt (start);
    EXPECT_FALSE (keyboard().isDragging());
    EXPECT_TRUE (sameRange (committedRange(), before));
    EXPECT_TRUE (previewsEqualRanges());
}

TEST_F (KeyboardTest, DraggingFarLeftStopsZoomingOut)
{
    const auto start = at (keyboard(), 30, keyboard().getHeight() / 2);
    pressAt (start);
    // The first movement starts the drag, measured from there.
    dragTo (start + juce::Point<float> (1.0f, 0.0f));
    // Just right of the far point the band spans C1 to C7; beyond it the pointer changes nothing more.
    dragTo (at (keyboard(), -keyboard().getWidth() + 1, keyboard().getHeight() / 2));
    const auto widest = previewRange();
    EXPECT_NEAR (widest.getStart().getHz(), SpectrogramController::getLowestFrequency().getHz(), 1e-3);
    EXPECT_NEAR (widest.getEnd().getHz(), SpectrogramController::getHighestFrequency().getHz(), 1e-3);
    // The far point itself, one keyboard width left of the edge, and two points beyond it.
    // Comparing with the widest range seen catches any further change, not just one past the
    // limits.
    for (const int x : {-keyboard().getWidth(), -200, -1000})
    {
        dragTo (at (keyboard(), x, keyboard().getHeight() / 2));
        EXPECT_TRUE (sameRange (previewRange(), widest)) << x;
    }
    releaseAt (at (keyboard(), -1000, keyboard().getHeight() / 2));
    EXPECT_TRUE (sameRange (committedRange(), widest));
    EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
