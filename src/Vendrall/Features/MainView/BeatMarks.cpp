/*
 * Turns the song's beat grid into a list of one-pixel rectangles plus a few filled areas, which
 * paint then draws. A new grid goes through updateBarNumberLabels, which sizes the per-bar arrays
 * before it calls updateMarks; a new range or size goes to updateMarks directly. That pass walks
 * the grid from right to left, collects marks, bar areas and label flags, and ends in applyLabels
 * and applyDrawing, the latter skipping the repaint when nothing differs. Clicks go the other way,
 * from pixel to time to the listeners.
 */
#include "BeatMarks.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <model/ListenerArray.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int timeLineHeight = 22;
constexpr int plainHeight = 18;
constexpr int baseLineAndShadowHeight = 4;
constexpr float barNumberFontHeight = 13.0f;
// Clicks this close to the left edge mean the range start.
constexpr int leftEdgeSnapWidth = 40;
// A subdivision shows once a beat is this many of its note divisions wide in pixels.
constexpr double thinningFactor = 1.5;

enum BeatMarkColourIds
{
    barColourId = Appearance::Palette::barLineColourId,
    beatColourId = Appearance::Palette::beatLineColourId,
    subdivisionColourId = Appearance::Palette::subdivisionLineColourId,
    oddBarSubdivisionColourId = Appearance::Palette::oddBarSubdivisionLineColourId,
    labelColourId = Appearance::Palette::gridLabelColourId,
    baseLineColourId = Appearance::Palette::subdivisionLineColourId,
    evenBarShadeColourId = Appearance::Palette::evenRowColourId,
    oddBarShadeColourId = Appearance::Palette::oddRowColourId,
    beforeFirstBarColourId = Appearance::Palette::oddRowColourId
};

int countDigits (int number)
{
    int digits = 1;
    // Widened to long long first because the absolute value of the smallest int does not fit an
    // int. 0 skips the loop and counts as one digit; 104 is divided twice and gives 3.
    for (auto n = std::abs (static_cast<long long> (number)); n >= 10; n /= 10)
        ++digits;
    return digits;
}
} // namespace

BeatMarks::BarNumberLabel::BarNumberLabel()
{
    label.setBorderSize ({});
    label.setMinimumHorizontalScale (0.5f);
    label.setJustificationType (juce::Justification::topLeft);
    label.setFont (juce::Font (barNumberFontHeight, juce::Font::plain));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

void BeatMarks::BarNumberLabel::setBarNumber (int number, juce::Colour colour)
{
    if (number == barNumber)
        return;

    barNumber = number;
    label.setText (juce::String (number), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    const auto& font = label.getFont();
    label.setBounds (2, 2, static_cast<int> (std::ceil (font.getStringWidthFloat (label.getText()))),
                     juce::roundToInt (font.getHeight()));
}

class BeatMarks::Impl final : public TimePositionManager,
                              public juce::MouseListener,
                              private Model::Grids::Listener,
                              private ModelPropertyListener
{
public:
    Impl (BeatMarks& ownerToUse, Application& app, Options optionsToUse)
        : owner (ownerToUse), application (app), model (app.getModel()), options (optionsToUse)
    {
        // Clicks land on the layer itself, wherever a label lies under them.
        owner.addMouseListener (this, true);
        // Sizes the per-bar arrays that updateMarks indexes. The model listeners are registered
        // after it, so no notification can ask for an update before the arrays exist.
        updateBarNumberLabels();
        listenTo (model.file.getViewState().zoomBoundsPreview, model.file.getEditState().isInCorrectionMode);
        model.file.getGrids().addListener (this);
    }

    ~Impl() override
    {
        // Detached from the grids first, so that no gridsChanged can rebuild the labels while they
        // are taken down.
        model.file.getGrids().removeListener (this);
        owner.removeAllChildren();
        owner.removeMouseListener (this);
        labels.clear();
        barEntries.clear();
        unlistenAll();
    }

    juce::Range<int> getPixelRange() const override { return {0, juce::jmax (0, owner.getWidth())}; }

    juce::Range<double> getTimeRange() const override
    {
        if (followsViewState)
            return model.file.getViewState().zoomBoundsPreview.get();
        return {fixedRange.getStart().inSeconds(), fixedRange.getEnd().inSeconds()};
    }

    void setGrid (int newResolution, int newTupletMode)
    {
        resolution = newResolution;
        tupletMode = newTupletMode;
        updateBarNumberLabels();
    }

    void setTimeRange (juce::Range<juce::RelativeTime> range, bool repaintPartially)
    {
        // Set before the comparison, so that passing the range already held still ends the
        // following of the view state.
        followsViewState = false;
        if (range == fixedRange)
            return;

        fixedRange = range;
        updateMarks();
        if (!repaintPartially)
            owner.repaint();
    }

    void updateBarNumberLabels()
    {
        const auto& grid = getGrid();
        size_t numBars = 0;
        // The n-th downbeat of the grid is bar index n in all the per-bar arrays, which lets
        // updateMarks find a point's bar by counting downbeats.
        for (const auto& point : grid.getPoints())
            if (point.getType() == Model::Grid::Point::Type::downbeat)
                ++numBars;

        barEntries.resize (numBars);
        // The labels join the layer here, hidden, and never leave it per update: each removal and
        // re-adding would cost round trips to the X server.
        const auto numLabels = options.showBarNumbers ? numBars : 0;
        while (labels.size() < numLabels)
        {
            labels.push_back (std::make_unique<BarNumberLabel>());
            owner.addChildComponent (*labels.back());
        }
        labels.resize (numLabels);
        labelShown.assign (numLabels, false);

        updateMarks();
        // Shrinking barEntries can drop a shaded bar without setting shadingChanged, which only
        // setBarEntry sets, so the repaint here does not depend on what updateMarks finds.
        owner.repaint();
    }

    // Recomputes marks, bar areas and labels for the current range and size. The per-bar arrays
    // must already match the grid's bar count. Visibility is only noted in labelShown until
    // applyLabels, so a label that stays in view is not hidden and shown again in between.
    void updateMarks()
    {
        newMarks.clear();
        shadingChanged = false;
        std::fill (labelShown.begin(), labelShown.end(), false);
        Fills fills;

        const auto range = getTimeRange();
        if (range.isEmpty())
        {
            // Nothing is in view, so no bar is shaded either.
            for (size_t i = 0; i < barEntries.size(); ++i)
                setBarEntry (i, barEntries[i].withWidth (0));
            applyLabels();
            applyDrawing (fills);
            return;
        }

        const Palette paletteA{{owner.findColour (barColourId), owner.findColour (beatColourId),
                                owner.findColour (subdivisionColourId)}};
        const Palette paletteB{{owner.findColour (barColourId), owner.findColour (subdivisionColourId),
                                owner.findColour (oddBarSubdivisionColourId)}};
        const auto labelColour = owner.findColour (labelColourId);

        auto area = owner.getLocalBounds();
        if (options.isTimeLine)
            area.setHeight (juce::jmax (0, owner.getHeight() - baseLineAndShadowHeight));

        // A song without a tempo gets bar lines only, rather than a division by it.
        const auto tempo = model.file.getAnalysis().tempo.get().getBeatsPerMinute();
        // The width of a beat in pixels: at 120 beats a minute, 4 seconds across 1000 pixels give
        // 0.5 / 4 * 1000 = 125.
        const double beatWidth = tempo > 0.0 ? (60.0 / tempo) / range.getLength() * area.getWidth() : 0.0;

        if (options.isTimeLine)
        {
            // With a height of 22 the marks' area is rows 0 to 17, the base line is row 18 and the
            // shadow takes rows 19 to 21.
            fills.baseLine = {area.getX(), area.getBottom(), area.getWidth(), 1};
            fills.baseLineColour = owner.findColour (baseLineColourId);
            fills.shadow = {area.getX(), area.getBottom() + 1, area.getWidth(), 3};
        }

        // True for any denominator other than 4, so in 6/8 the marks between bar lines get the
        // height and colour of quarters. The zoom threshold below still uses each point's own
        // division.
        const bool everyBeatIsAQuarter = model.file.getAnalysis().timeSignature.get().getDenominator() != 4;
        const int firstBarNumber = model.file.getAnalysis().beats.firstBarNumber.get();

        const auto& grid = getGrid();
        int barIndex = static_cast<int> (barEntries.size()) - 1;
        int rightEdge = area.getRight();
        int labelsPlaced = 0;
        int largestNumberShown = firstBarNumber;

        // Backwards, because a bar's area ends at the next bar line, whose x is then already in
        // rightEdge. Until its downbeat is reached, barIndex names the bar the current point
        // belongs to; it is -1 for points before the first bar.
        for (int i = grid.getNumPoints(); --i >= 0;)
        {
            const auto& point = grid.getPoint (i);
            const int x = getRoundedXForTime (point.time);
            const bool isDownbeat = point.getType() == Model::Grid::Point::Type::downbeat;
            // Tested with != 0 because -1 % 2 is -1: with shading on, points before the first bar
            // take the odd palette.
            const auto& palette = options.shadeAlternateBars && (barIndex % 2) != 0 ? paletteB : paletteA;

            if (point.time >= range.getEnd())
            {
                if (isDownbeat && barIndex >= 0)
                {
                    const auto index = static_cast<size_t> (barIndex--);
                    setBarEntry (index, barEntries[index].withWidth (0));
                }
                continue;
            }

            if (isDownbeat)
            {
                if (barIndex < 0)
                    break;

                // The shaded area is cut at the view's edge but the label is not, so a number
                // scrolls out together with its bar line. With 2.5 to 6.5 s on 1000 pixels, a bar
                // from 2 to 4 s gets an area at 0, 375 wide, and a label at -125, 500 wide.
                const int left = juce::jmax (x, area.getX());
                setBarEntry (static_cast<size_t> (barIndex),
                             {left, area.getY(), rightEdge - left, area.getHeight()});

                if (options.showBarNumbers)
                {
                    auto& label = *labels[static_cast<size_t> (barIndex)];
                    const int number = firstBarNumber + barIndex;
                    label.setBarNumber (number, labelColour);
                    // Unchanged bounds cost nothing: only a moved label goes to the window system.
                    label.setBounds (x, area.getY(), juce::jmax (0, rightEdge - x), area.getHeight());
                    labelShown[static_cast<size_t> (barIndex)] = true;
                    ++labelsPlaced;
                    largestNumberShown = juce::jmax (largestNumberShown, number);
                }

                // This bar reaches the left edge, so nothing earlier is in view. Leaving before
                // placeMark omits a line on or beyond the edge; leaving before the decrement keeps
                // barIndex at this bar, so that the loop after the walk empties only the bars
                // before it.
                if (x <= area.getX())
                    break;

                rightEdge = x;
                placeMark (x, area, 1, palette[0]);
                --barIndex;
                continue;
            }

            const int division = point.getNoteDivision();
            // Quarters need more than 1.5 * 4 = 6 pixels a beat, eighths more than 12. Without a
            // tempo beatWidth is 0 and the test fails.
            if (beatWidth > thinningFactor * division)
            {
                const bool drawnAsQuarter =
                    everyBeatIsAQuarter || point.getType() == Model::Grid::Point::Type::quarter;
                placeMark (x, area, drawnAsQuarter ? 4 : division, drawnAsQuarter ? palette[1] : palette[2]);
            }
        }
        std::reverse (newMarks.begin(), newMarks.end());

        // Bars before the first one reached lie left of the view: left as they were, a jump from the
        // song's start would keep the first bar's stale area and cover the view before it.
        for (int i = 0; i < barIndex; ++i)
            setBarEntry (static_cast<size_t> (i), barEntries[static_cast<size_t> (i)].withWidth (0));

        // The numbers are hidden together, not one by one. Measuring zeros, "000" for 104, makes
        // the choice depend on the digit count and not on which digits are in view. Without a
        // tempo beatWidth is 0, which hides them too.
        if (options.showBarNumbers && labelsPlaced > 0)
        {
            // The widest number shown must fit a bar (four beats) with a little room.
            const juce::Font font (barNumberFontHeight, juce::Font::plain);
            const auto textWidth = std::ceil (font.getStringWidthFloat (
                juce::String::repeatedString ("0", countDigits (largestNumberShown))));
            if (4.0 * beatWidth <= textWidth + 2.0)
                std::fill (labelShown.begin(), labelShown.end(), false);
        }

        // The time before the song's first bar, when that bar is in view, is covered in its own colour.
        if (options.shadeAlternateBars && !barEntries.empty() && barEntries.front().getWidth() > 0)
        {
            const auto& first = barEntries.front();
            fills.beforeFirstBar = {0, 0, first.getX(), first.getHeight()};
            fills.beforeFirstBarColour = owner.getLookAndFeel().findColour (beforeFirstBarColourId);
        }

        applyLabels();
        applyDrawing (fills);
    }

    // Draws the last update's results from back to front. The cover before the first bar comes
    // last, so that it lies over marks placed there.
    void paint (juce::Graphics& g) const
    {
        paintShading (g);

        if (!drawn.baseLine.isEmpty())
        {
            g.setColour (drawn.baseLineColour);
            g.fillRect (drawn.baseLine);
        }
        if (!drawn.shadow.isEmpty())
        {
            // Clear at the bottom, darkest under the base line.
            const auto shadowArea = drawn.shadow.toFloat();
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x00000000), 0.0f, shadowArea.getBottom(),
                                                     juce::Colour (0x1a000000), 0.0f, shadowArea.getY(),
                                                     false));
            g.fillRect (shadowArea);
        }

        const auto clip = g.getClipBounds();
        juce::Colour current;
        // Marks the first pass: comparing with current alone would skip setColour for a mark in
        // the default colour and leave the previous fill in force.
        bool colourSet = false;
        for (const auto& mark : marks)
        {
            if (!clip.intersects (mark.bounds))
                continue;
            if (!colourSet || mark.colour != current)
            {
                current = mark.colour;
                colourSet = true;
                g.setColour (current);
            }
            g.fillRect (mark.bounds);
        }

        if (!drawn.beforeFirstBar.isEmpty())
        {
            g.setColour (drawn.beforeFirstBarColour);
            g.fillRect (drawn.beforeFirstBar);
        }
    }

    void paintShading (juce::Graphics& g) const
    {
        if (!options.shadeAlternateBars)
            return;

        // The component paints unclipped, so the clip may reach past its bounds; the intersection
        // keeps the shading inside them.
        const auto clip = g.getClipBounds().getIntersection (owner.getLocalBounds());
        for (size_t i = 0; i < barEntries.size(); ++i)
        {
            const auto area = barEntries[i].getIntersection (clip);
            if (area.isEmpty())
                continue;
            g.setColour (owner.findColour (i % 2 == 0 ? evenBarShadeColourId : oddBarShadeColourId));
            g.fillRect (area);
        }
    }

    void mouseUp (const juce::MouseEvent& event) override
    {
        // The constructor registered for nested children as well, and an event from a child would
        // carry an x relative to that child.
        if (event.eventComponent != &owner)
            return;

        // With 10 to 20 s shown across 1000 pixels, a click at 500 gives 15 s, while one at 30
        // snaps to 0 and gives 10 s.
        const int x = event.x < leftEdgeSnapWidth ? 0 : event.x;
        const juce::RelativeTime time (getTimeForX (x));
        listeners.call ([this, time] (BeatMarks::Listener& l) { l.timeClicked (owner, time); });
    }

    void addListener (BeatMarks::Listener* listener)
    {
        listeners.add (listener);
        // Without listeners, clicks pass through to what lies below; the second argument keeps the
        // child labels out in both cases.
        owner.setInterceptsMouseClicks (listeners.size() > 0, false);
    }

    void removeListener (BeatMarks::Listener* listener)
    {
        listeners.remove (listener);
        owner.setInterceptsMouseClicks (listeners.size() > 0, false);
    }

    BeatMarks& owner;
    Application& application;
    Model::Model& model;
    int resolution = static_cast<int> (Model::Grid::Resolution::eighth);
    int tupletMode = static_cast<int> (Model::Grid::TupletMode::straight);
    detail::ListenerArray<BeatMarks::Listener> listeners;
    bool followsViewState = true;
    // Empty until the first setTimeRange, so turning off following before that leaves nothing to
    // show at the next update.
    juce::Range<juce::RelativeTime> fixedRange;
    const Options options;
    // What paint draws; newMarks is filled by an update and swapped in when it differs.
    std::vector<BeatMarks::Mark> marks, newMarks;
    std::vector<juce::Rectangle<int>> barEntries;
    std::vector<std::unique_ptr<BarNumberLabel>> labels;
    // Per bar: whether the last update placed and showed its label.
    std::vector<bool> labelShown;

private:
    using Palette = std::array<juce::Colour, 3>;

    /** The painted areas besides the marks; an empty rectangle draws nothing. */
    struct Fills
    {
        juce::Rectangle<int> baseLine, shadow, beforeFirstBar;
        juce::Colour baseLineColour, beforeFirstBarColour;

        bool operator== (const Fills& other) const
        {
            return baseLine == other.baseLine && shadow == other.shadow &&
                   beforeFirstBar == other.beforeFirstBar && baseLineColour == other.baseLineColour &&
                   beforeFirstBarColour == other.beforeFirstBarColour;
        }
    };

    Fills drawn;
    bool shadingChanged = false;

    // Changes to single entries go through here so that shadingChanged notices them. Emptying a
    // bar that is already empty compares equal and causes no repaint.
    void setBarEntry (size_t index, juce::Rectangle<int> entry)
    {
        if (barEntries[index] != entry)
        {
            barEntries[index] = entry;
            shadingChanged = true;
        }
    }

    /** Shows the labels the update placed and hides the rest; a label already so is not touched. */
    void applyLabels()
    {
        for (size_t i = 0; i < labels.size(); ++i)
            labels[i]->setVisible (labelShown[i]);
    }

    /** Takes the update's drawing and repaints, unless nothing painted has changed. */
    void applyDrawing (const Fills& fills)
    {
        if (!shadingChanged && newMarks == marks && fills == drawn)
            return;
        marks.swap (newMarks);
        drawn = fills;
        owner.repaint();
    }

    const Model::Grid& getGrid() const
    {
        return model.file.getGrids().getGrid (static_cast<Model::Grid::Resolution> (resolution),
                                              Model::Grid::Alignment::none, 0, 1,
                                              static_cast<Model::Grid::TupletMode> (tupletMode));
    }

    /** A one-pixel mark; with bar numbers it covers the bottom 1/division + 1/4 of the area. */
    void placeMark (int x, juce::Rectangle<int> area, int division, juce::Colour colour)
    {
        int top = area.getY();
        int height = area.getHeight();
        if (options.showBarNumbers)
        {
            if (division <= 0)
            {
                height = 0; // points without a kind: nothing to divide by
            }
            else
            {
                // In an area 40 pixels high, a quarter gets 1/4 + 1/4 = 1/2, so top 20 and height
                // 20; an eighth gets 3/8, so top 25 and height 15. A bar line passes 1 and gets
                // 5/4, so top -10 and height 50.
                const double fraction = 1.0 / division + 0.25;
                top = juce::roundToInt ((1.0 - fraction) * area.getHeight() + area.getY());
                height = juce::roundToInt (fraction * area.getHeight() + area.getY());
            }
        }
        newMarks.push_back ({{x, top, 1, height}, colour});
    }

    void gridsChanged() override { updateBarNumberLabels(); }

    void propertyChanged (const ModelPropertySpec& spec) override
    {
        auto& viewState = model.file.getViewState();
        auto& editState = model.file.getEditState();
        if (spec.tree == viewState.zoomBoundsPreview.tree &&
            spec.property == viewState.zoomBoundsPreview.property)
            updateMarks();
        else if (spec.tree == editState.isInCorrectionMode.tree &&
                 spec.property == editState.isInCorrectionMode.property)
            owner.setAlpha (editState.isInCorrectionMode.get() ? 0.5f : 1.0f);
    }
};

BeatMarks::BeatMarks (Application& application, Options options)
{
    setInterceptsMouseClicks (false, false);
    setPaintingIsUnclipped (true);
    // Impl's constructor already runs an update on this component while impl is still null, so
    // nothing it calls there may reach a method that uses impl.
    impl = std::make_unique<Impl> (*this, application, options);
}

// Defined here because unique_ptr needs the complete Impl to delete it. The member is destroyed
// before the Component base, so Impl's destructor can still use its owner.
BeatMarks::~BeatMarks() = default;

void BeatMarks::paint (juce::Graphics& g)
{
    impl->paint (g);
}

void BeatMarks::resized()
{
    // Mark positions depend on the size, but the number of bars does not, so the labels need no
    // rebuilding.
    impl->updateMarks();
}

const std::vector<BeatMarks::Mark>& BeatMarks::getMarks() const noexcept
{
    return impl->marks;
}

int BeatMarks::getPreferredHeight() const
{
    return impl->options.isTimeLine ? timeLineHeight : plainHeight;
}

void BeatMarks::setGrid (int resolution, int tupletMode)
{
    impl->setGrid (resolution, tupletMode);
}

void BeatMarks::setTimeRange (juce::Range<juce::RelativeTime> range, bool repaintPartially)
{
    impl->setTimeRange (range, repaintPartially);
}

void BeatMarks::setFollowsViewState (bool shouldFollow)
{
    // Only switches where getTimeRange reads from; the marks stay as they are until the next
    // update, such as a resize or a change of the displayed range.
    impl->followsViewState = shouldFollow;
}

void BeatMarks::addListener (Listener* listener)
{
    impl->addListener (listener);
}

void BeatMarks::removeListener (Listener* listener)
{
    impl->removeListener (listener);
}

} // namespace ostrel::Vendrall::Features::MainView
