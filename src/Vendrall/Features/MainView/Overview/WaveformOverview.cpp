/*
 * Builds the song strip from child components and keeps it in step with the model. update() brings
 * the pools of grid lines, section boxes, labels and stars to the model's counts, then
 * layoutChildren() empties the strip and adds back, from back to front, what its size and expanded
 * state call for. Listener calls lead to one of these, to the sections alone or to the loop marks
 * alone; changes seen on the trees are gathered into one later update. Mouse events reach the drag
 * helper in the strip's own coordinates. Layout needs the impl pointer set, because getTimeRange()
 * reads the song length through it.
 */
#include "WaveformOverview.h"

#include "OverviewLoopDragging.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/LoopViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>

#include <map>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using Grid = Model::Grid;

enum OverviewColourIds
{
    expandedWaveformColourId = Appearance::Palette::overviewExpandedWaveformColourId,
    collapsedWaveformColourId = Appearance::Palette::overviewCollapsedWaveformColourId,
    evenSectionColourId = Appearance::Palette::laneColourId,
    oddSectionColourId = Appearance::Palette::alternateLaneColourId,
    loopFrameColourId = Appearance::Palette::accentColourId,
    downbeatLineColourId = Appearance::Palette::beatLineColourId,
    gridLineColourId = Appearance::Palette::subdivisionLineColourId,
    lowerAreaColourId = Appearance::Palette::oddRowColourId,
    loopFillColourId = Appearance::Palette::selectionColourId,
    sectionTextColourId = Appearance::Palette::panelTextColourId,
    starSquareColourId = Appearance::LoopViewColours::bookmarkStarColourId
};

// Geometry, in pixels: the section band starts 2 below the top and is 32 high expanded, 48 collapsed;
// expanded, the lower area starts under it at 34 and leaves 4 at the bottom.
constexpr int bandTop = 2, expandedBandHeight = 32, collapsedBandHeight = 48;
constexpr int lowerAreaTop = 34, bottomGap = 4;
// Collapsed, the cursor covers the band's lower part: from 38 to 4 above the bottom less one.
constexpr int collapsedCursorTop = 38, collapsedCursorShrink = 36;
// Collapsed, the waveform covers y 14 to 50 and so ends level with the band, which covers 2 to 50.
// The 12 pixels above it show the bare section colour.
constexpr int collapsedWaveformTop = 14, collapsedWaveformHeight = 36;
constexpr int sectionShadowHeight = 12, loopShadowHeight = 4;
constexpr int loopFrameWidth = 3;
// Stars: bookmarks within this many pixels right of a group's first member share its star.
constexpr int bookmarkGroupWidth = 15;
// The 16 pixel square sits centred in the 26 pixel button, 5 pixels from its left, and starLeft
// takes the same 5 off the button's x. The square's left edge therefore lands on the bookmark's
// own pixel; change these widths together.
constexpr int starLeft = 5, starWidth = 26, starHeight = 21, starAboveBottom = 22, starSquare = 16;
// A subdivision's lines show only while its beats are this many of its note divisions apart in pixels.
constexpr double gridThinning = 1.5;
constexpr int previewFadeMs = 200;
constexpr float sectionLabelFontHeight = 22.0f;
constexpr int labelBorder = 3;

// 102 of 255 is 40 percent opacity. The cast picks the 0 to 255 overload of withAlpha() rather
// than the one taking a float from 0 to 1.
const juce::Colour previewFill = juce::Colours::white.withAlpha ((juce::uint8)102);
constexpr juce::uint8 previewFrameAlpha = 153;

// update() counts points and layoutGridLines() reads them through specifications made here, so
// both see the end setting alike.
Grid::Specification gridSpec (Grid::Resolution resolution)
{
    Grid::Specification s;
    s.resolution = resolution;
    s.includesEnd = 1;
    return s;
}

// The shadow is fully transparent and draws nothing; its radius is 1 because juce::DropShadow
// asserts on 0.
Appearance::IconButton::Style starStyle (bool group)
{
    return {"Bookmark",
            group ? Appearance::Icons::_2Star_svg : Appearance::Icons::_1Star_svg,
            nullptr,
            false,
            -1,
            -1,
            juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
            juce::Justification::centred};
}
} // namespace

//==============================================================================
WaveformOverview::Impl::SectionLabel::SectionLabel()
{
    // Looked up while the label has no parent, so the colour comes from the default look and feel
    // and is then stored on the label itself.
    setColour (juce::Label::textColourId, findColour (sectionTextColourId));
    setJustificationType (juce::Justification::centred);
    setFont (juce::Font (sectionLabelFontHeight, juce::Font::plain));
    setBorderSize (juce::BorderSize<int> (labelBorder));
}

// The whole name is kept apart from the shown text, so a label that was shortened can get its
// number back once it grows wider.
void WaveformOverview::Impl::SectionLabel::setFullName (const juce::String& name)
{
    fullName = name;
    updateText();
}

void WaveformOverview::Impl::SectionLabel::resized()
{
    juce::Label::resized();
    updateText();
}

// The text must be strictly narrower than the label less its borders: a label 60 pixels wide has
// 54 left, so a name of 54 is cut. "Chorus 2" then shows as "Chorus", while a name made of digits
// alone becomes empty. No notification is sent, since this is not an edit by the user.
void WaveformOverview::Impl::SectionLabel::updateText()
{
    const auto border = getBorderSize();
    const bool fits =
        getFont().getStringWidthFloat (fullName) < getWidth() - border.getLeft() - border.getRight();
    setText (fits ? fullName : fullName.trimCharactersAtEnd (" 0123456789"), juce::dontSendNotification);
}

//==============================================================================
WaveformOverview::Impl::BookmarkButton::BookmarkButton() : juce::Button ("Bookmark"), icon (starStyle (false))
{
    // The icon lets clicks through, otherwise it would swallow those meant for the button around
    // it.
    icon.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
}

// The button borrows the bookmarks and does not own them, so whoever calls this must replace the
// group before one of them is deleted. A null application with an empty group parks the button:
// clicked() then loads nothing.
void WaveformOverview::Impl::BookmarkButton::setGroup (Application* app,
                                                       std::vector<Model::Bookmark*> bookmarks)
{
    const bool wasGroup = group.size() > 1;
    application = app;
    group = std::move (bookmarks);
    if (application != nullptr && (group.size() > 1) != wasGroup)
        icon.setStyle (starStyle (group.size() > 1));
}

// Replaces juce::Button's own painting, which is why paintButton() is empty. In a 26 by 21 button
// the square starts at (5, 5), exactly behind the icon that resized() places.
void WaveformOverview::Impl::BookmarkButton::paint (juce::Graphics& g)
{
    g.setColour (findColour (starSquareColourId));
    g.fillRect (getWidth() / 2 - starSquare / 2, getHeight() - starSquare, starSquare, starSquare);
}

void WaveformOverview::Impl::BookmarkButton::resized()
{
    icon.setBounds (getWidth() / 2 - starSquare / 2, getHeight() - starSquare, starSquare, starSquare);
}

// Steps through the group by the remainder of a running count: with two members, clicks load the
// first, the second, then the first again. setGroup() leaves the count alone, so a relayout
// between two clicks does not send the star back to its first bookmark.
void WaveformOverview::Impl::BookmarkButton::clicked()
{
    const int index = clicks++;
    if (application == nullptr || group.empty())
        return;
    if (auto* bookmarks = application->getController<BookmarkController>())
        bookmarks->loadBookmark (*group[(size_t)index % group.size()]);
}

//==============================================================================
WaveformOverview::Impl::LoopMarks::LoopMarks()
    : bottom (juce::Colours::black.withAlpha ((juce::uint8)26), juce::Colours::transparentBlack,
              ColourGradientBox::vertical, ColourGradientBox::quadratic),
      right (juce::Colours::transparentBlack, juce::Colours::black.withAlpha ((juce::uint8)26),
             ColourGradientBox::horizontal, ColourGradientBox::quadratic),
      top (juce::Colours::transparentBlack, juce::Colours::black.withAlpha ((juce::uint8)26),
           ColourGradientBox::vertical, ColourGradientBox::quadratic),
      left (juce::Colours::black.withAlpha ((juce::uint8)26), juce::Colours::transparentBlack,
            ColourGradientBox::horizontal, ColourGradientBox::quadratic)
{
    addAndMakeAllVisible (*this, {&bottom, &right, &top, &left});
    // Set here as well as in layoutChildren(), because marks first shown by a property change are
    // added without passing through the loop at the end of that method.
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

// Both colour ids belong to this class and have their values set on the instance by update(),
// which must therefore run before the first paint. The frame is drawn inside the bounds, over the
// fill.
void WaveformOverview::Impl::LoopMarks::paint (juce::Graphics& g)
{
    g.fillAll (findColour (fillColourId));
    g.setColour (findColour (frameColourId));
    g.drawRect (getLocalBounds().toFloat(), (float)loopFrameWidth);
}

void WaveformOverview::Impl::LoopMarks::resized()
{
    // The inner shadow darkens each edge towards the frame and fades out 2 pixels inwards.
    const int w = juce::jmax (getWidth() - 2 * loopFrameWidth, 0);
    // The clamps keep small marks valid: 10 pixels wide leaves w = 4 and dx = 2, so the right
    // shadow starts at 3 + 4 - 2 = 5; 7 wide leaves both at 1, and 6 or less leaves no shadow
    // width.
    const int h = juce::jmax (getHeight() - 2 * loopFrameWidth, 0);
    const int dx = juce::jmin (w, 2), dy = juce::jmin (h, 2);
    const int f = loopFrameWidth;
    bottom.setBounds (f, f + h - dy, w, dy);
    right.setBounds (f + w - dx, f, dx, h);
    top.setBounds (f, f, w, dy);
    left.setBounds (f, f, dx, h);
}

//==============================================================================
WaveformOverview::Impl::Waveform::Waveform (Application& app, WaveformDrawer& drawerToUse)
    : application (app), drawer (drawerToUse)
{
    // The drawing is cached, so paint() runs again only after a repaint. layoutWaveform() asks for
    // one explicitly.
    setBufferedToImage (true);
}

void WaveformOverview::Impl::Waveform::paint (juce::Graphics& g)
{
    const auto& model = application.getModel();
    const bool expanded = model.file.getViewState().isOverviewExpanded.get();
    const auto colour = findColour (expanded ? expandedWaveformColourId : collapsedWaveformColourId);
    // The whole song is drawn over the full width, whatever the loop is. A negative length counts
    // as 0 so that the time range cannot be reversed.
    const double length = juce::jmax (model.file.length.get().inSeconds(), 0.0);
    drawer.draw (g, getLocalBounds(), {0.0, length}, colour, colour, !expanded);
}

//==============================================================================
WaveformOverview::Impl::Impl (WaveformOverview& ownerToUse, Application& app, WaveformDrawer& drawerToUse)
    : model (app.getModel()), owner (ownerToUse), application (app), drawer (drawerToUse), playCursor (app),
      background (lowerAreaColourId),
      sectionShadow (juce::Colours::transparentBlack, juce::Colours::black.withAlpha ((juce::uint8)76),
                     ColourGradientBox::vertical, ColourGradientBox::quadratic),
      loopShadow (juce::Colours::transparentBlack, juce::Colours::black.withAlpha ((juce::uint8)128),
                  ColourGradientBox::vertical, ColourGradientBox::linear),
      waveform (app, drawerToUse), loopDragging (new OverviewLoopDragging (app)),
      dragHelper (
          std::make_unique<LoopRangeDragHelper> (model, std::unique_ptr<OverviewLoopDragging> (loopDragging)))
{
    // False leaves out events of nested children. Other children let clicks fall through to the
    // strip, but a star takes its own, so pressing a star does not also start a loop drag.
    owner.addMouseListener (this, false);
    auto& file = model.file;
    file.addListener (this);
    file.getGrids().addListener (this);
    file.getEngineState().addListener (this);
    file.getAnalysis().sections.addListener (this);
    file.getBookmarks().addListener (this);
    // A juce::ValueTree keeps its listeners in the handle, not in the shared data. The handles
    // must therefore be members that live as long as the listening; a listener added to a
    // temporary would vanish with it.
    sectionsTree = file.getAnalysis().sections.getTree();
    bookmarksTree = file.getBookmarks().getTree();
    sectionsTree.addListener (this);
    bookmarksTree.addListener (this);
    auto& viewState = file.getViewState();
    listenTo (viewState.zoomBounds, viewState.zoomStepSize, viewState.isZoomBoundsPreviewShowing,
              viewState.isOverviewExpanded);
}

WaveformOverview::Impl::~Impl()
{
    // juce::AsyncUpdater asserts if it is destroyed with an update pending, and a late update
    // would lay out members that are gone.
    cancelPendingUpdate();
    unlistenAll();
    bookmarksTree.removeListener (this);
    sectionsTree.removeListener (this);
    auto& file = model.file;
    file.getBookmarks().removeListener (this);
    file.getAnalysis().sections.removeListener (this);
    file.getEngineState().removeListener (this);
    file.getGrids().removeListener (this);
    file.removeListener (this);
    owner.removeMouseListener (this);
    // Passing false stops a running fade where it is instead of jumping to its end state.
    animator.cancelAllAnimations (false);
    // The children are members of Impl, while the strip outlives it, so they leave the strip
    // before they are destroyed.
    owner.removeAllChildren();
}

bool WaveformOverview::Impl::isExpanded() const
{
    return model.file.getViewState().isOverviewExpanded.get();
}

// With a height of 138 this gives 138 - 4 - 32 = 102 pixels from y 34. A strip 36 pixels high or
// less gets height 0, not a negative one.
juce::Rectangle<int> WaveformOverview::Impl::getLowerArea() const
{
    const int h = juce::jmax (juce::jmax (owner.getHeight() - bottomGap, 0) - expandedBandHeight, 0);
    return {0, lowerAreaTop, juce::jmax (owner.getWidth(), 0), h};
}

// A component that is new to the strip goes on top. One already in it is merely made visible and
// keeps its place in the order, so the order of first calls after removeAllChildren() decides what
// covers what.
void WaveformOverview::Impl::addToStrip (juce::Component& c)
{
    owner.addAndMakeVisible (c);
}

// Needed when the number of grid points, sections or bookmarks may have changed. A change of size
// or of one section's content does not touch the pools and can go straight to the layout.
void WaveformOverview::Impl::update()
{
    auto& file = model.file;
    // Counted on the eighth grid, though the layout may draw the quarter grid; layoutGridLines()
    // stops at the smaller of the two counts.
    const auto numLines =
        static_cast<size_t> (file.getGrids().getGrid (gridSpec (Grid::Resolution::eighth)).getNumPoints());
    const auto numSections = static_cast<size_t> (file.getAnalysis().sections.size());
    const auto numBookmarks = static_cast<size_t> (file.getBookmarks().size());
    const auto resize = [] (auto& v, size_t n)
    {
        // Grows and shrinks at the end instead of rebuilding, so surviving components keep their
        // state, such as a star's click count. A component dropped while still in the strip is
        // taken out of it by its juce destructor.
        while (v.size() > n)
            v.pop_back();
        while (v.size() < n)
            v.push_back (std::make_unique<typename std::decay_t<decltype (v)>::value_type::element_type>());
    };
    resize (gridLines, numLines);
    resize (sectionBoxes, numSections);
    resize (sectionLabels, numSections);
    // One star per bookmark is the upper limit, reached when no two of them share a star.
    resize (bookmarkButtons, numBookmarks);

    previewMarks.setColour (LoopMarks::fillColourId, previewFill);
    previewMarks.setColour (LoopMarks::frameColourId,
                            owner.findColour (loopFillColourId).withAlpha (previewFrameAlpha));
    loopMarks.setColour (LoopMarks::fillColourId, owner.findColour (loopFillColourId));
    loopMarks.setColour (LoopMarks::frameColourId, owner.findColour (loopFrameColourId));
    // Must come last: the layout matches pool entries to the model's items by index.
    layoutChildren();
}

// Sets position, visibility and stacking from scratch without changing the pools, so resized() can
// call it directly. Expanded, the order from the back is background, grid lines, waveform,
// sections with their shadow, stars, preview, loop and play cursor.
void WaveformOverview::Impl::layoutChildren()
{
    // Starting empty drops whatever no longer applies, such as lines that have become too dense or
    // the background after collapsing.
    owner.removeAllChildren();
    const bool expanded = isExpanded();
    if (expanded && model.file.getAnalysis().beats.size() > 0)
    {
        background.setBounds (getLowerArea());
        addToStrip (background);
    }

    layoutGridLines();
    layoutWaveform();
    layoutSections();
    layoutBookmarks();
    updatePreviewMarks();
    updateLoopMarks();

    const int w = juce::jmax (owner.getWidth(), 0);
    const int below = juce::jmax (owner.getHeight() - bottomGap, 0);
    // Collapsed at a height of 53, the cursor gets 53 - 4 - 36 = 13 pixels from y 38.
    if (expanded)
        playCursor.setBounds (getLowerArea());
    else
        playCursor.setBounds (0, collapsedCursorTop, w, juce::jmax (below - collapsedCursorShrink, 0));
    addToStrip (playCursor);

    // Presses anywhere but on a star reach the strip's own listener.
    for (auto* child : owner.getChildren())
        if (dynamic_cast<BookmarkButton*> (child) == nullptr)
            child->setInterceptsMouseClicks (false, false);
}

// Draws one pixel wide lines over the lower area. Lines skipped here stay out of the strip,
// because layoutChildren() has just emptied it.
void WaveformOverview::Impl::layoutGridLines()
{
    if (!isExpanded())
        return;

    const auto& file = model.file;
    const auto timeSignature = file.getAnalysis().timeSignature.get();
    const auto r = timeSignature.getDenominator() == 4 ? Grid::Resolution::quarter : Grid::Resolution::eighth;
    const auto& grid = file.getGrids().getGrid (gridSpec (r));
    const auto area = getLowerArea();
    const double length = file.length.get().inSeconds();
    const double tempo = file.getAnalysis().tempo.get().getBeatsPerMinute();
    // Pixels per beat: at 120 beats per minute, 200 seconds and 1000 pixels, 0.5 * 1000 / 200 =
    // 2.5. A point with note division 1 needs more than 1.5 and is drawn; one with division 2
    // needs more than 3 and is not. Without a tempo or a length the width is 0, which leaves just
    // the downbeats and avoids dividing by zero.
    const double beatWidth = tempo > 0.0 && length > 0.0 ? 60.0 / tempo * area.getWidth() / length : 0.0;

    const int n = juce::jmin (grid.getNumPoints(), static_cast<int> (gridLines.size()));
    for (int i = 0; i < n; ++i)
    {
        const auto& point = grid.getPoint (i);
        // Downbeats skip the density test, so bars stay marked however long the song is.
        const bool downbeat = point.position.hasValue() && point.position.value() == 0;
        if (!downbeat && !(beatWidth > gridThinning * point.getNoteDivision()))
            continue;
        auto& line = *gridLines[(size_t)i];
        line.setColour (ColoredBox::backgroundColourId,
                        owner.findColour (downbeat ? downbeatLineColourId : gridLineColourId));
        line.setBounds (owner.getRoundedXForTime (point.time), area.getY(), 1, area.getHeight());
        addToStrip (line);
    }
}

void WaveformOverview::Impl::layoutWaveform()
{
    const int w = juce::jmax (owner.getWidth(), 0);
    if (isExpanded())
    {
        const auto area = getLowerArea();
        // Keeps a fifth of the area free above and below: a height of 102 gives a margin of 20, so
        // the waveform covers 62 pixels from y 54.
        const int fifth = area.getHeight() / 5;
        waveform.setBounds (0, area.getY() + fifth, w, juce::jmax (area.getHeight() - 2 * fifth, 0));
    }
    else
    {
        waveform.setBounds (0, collapsedWaveformTop, w, collapsedWaveformHeight);
    }
    addToStrip (waveform);
    // Setting unchanged bounds repaints nothing, and the cached image would go on showing the old
    // song or colour.
    waveform.repaint();
}

void WaveformOverview::Impl::layoutSections()
{
    const auto& sections = model.file.getAnalysis().sections;
    // sectionChanged() calls this without update(), possibly while a removal still waits for its
    // asynchronous update. The pools then differ from the list, and indexing them could run past
    // the end; the pending update lays the sections out instead.
    if (static_cast<int> (sectionBoxes.size()) != sections.size() ||
        static_cast<int> (sectionLabels.size()) != sections.size())
        return;

    const bool expanded = isExpanded();
    const int band = expanded ? expandedBandHeight : collapsedBandHeight;
    const int w = juce::jmax (owner.getWidth(), 0);
    for (int i = 0; i < sections.size(); ++i)
    {
        const int x0 = owner.getRoundedXForTime (sections[i]->timestamp.get());
        // A section ends where the next one starts, and the last runs to the strip's right edge.
        // Starts at x 0, 40 and 90 in a strip 200 wide give widths of 40, 50 and 110. This relies
        // on the list being in time order.
        const int x1 =
            i == sections.size() - 1 ? w : owner.getRoundedXForTime (sections[i + 1]->timestamp.get());
        auto& box = *sectionBoxes[(size_t)i];
        auto& label = *sectionLabels[(size_t)i];
        box.setColour (ColoredBox::backgroundColourId,
                       owner.findColour (i % 2 == 0 ? evenSectionColourId : oddSectionColourId));
        const juce::Rectangle<int> bounds (x0, bandTop, x1 - x0, band);
        box.setBounds (bounds);
        label.setFullName (sections[i]->label.get());
        label.setBounds (bounds);
        addToStrip (box);
        addToStrip (label);
        // Collapsed, the waveform lies over the section colours and the names over both.
        if (!expanded)
            box.toBehind (&waveform);
    }

    if (expanded && sections.size() > 0)
    {
        sectionShadow.setBounds (0, lowerAreaTop, w, sectionShadowHeight);
        addToStrip (sectionShadow);
    }
}

void WaveformOverview::Impl::layoutBookmarks()
{
    if (!isExpanded())
    {
        for (auto& button : bookmarkButtons)
            owner.removeChildComponent (button.get());
        return;
    }

    const auto& bookmarks = model.file.getBookmarks();
    // Groups are keyed by the x of their first member, and later bookmarks are compared with that
    // x, not with the latest member, so a group cannot grow in a chain. Bookmarks at 100, 110, 114
    // and 115 give one star with three members at 100 and another at 115. One left of an existing
    // key starts its own group.
    std::map<int, std::vector<Model::Bookmark*>> groups;
    for (int i = 0; i < bookmarks.size(); ++i)
    {
        const int x = owner.getRoundedXForTime (bookmarks[i]->timestamp.get());
        auto group =
            std::find_if (groups.begin(), groups.end(),
                          [x] (const auto& g) { return g.first <= x && x < g.first + bookmarkGroupWidth; });
        if (group == groups.end())
            groups[x].push_back (bookmarks[i]);
        else
            group->second.push_back (bookmarks[i]);
    }

    const auto area = getLowerArea();
    size_t j = 0;
    for (auto& [key, members] : groups)
    {
        if (j >= bookmarkButtons.size())
            break;
        auto& button = *bookmarkButtons[j++];
        button.setGroup (&application, members);
        // For a key of 100 the button covers x 95 to 121 and its square 100 to 116.
        button.setBounds (key - starLeft, area.getBottom() - starAboveBottom, starWidth, starHeight);
        addToStrip (button);
        // The map runs from left to right, so where stars overlap, the one further right lies on
        // top and its left edge stays clickable.
        button.toFront (false);
    }
    for (; j < bookmarkButtons.size(); ++j)
    {
        // Unused stars keep no bookmark that may go away.
        bookmarkButtons[j]->setGroup (nullptr, {});
        owner.removeChildComponent (bookmarkButtons[j].get());
    }
}

// The extra pixel takes in the one at the range's end, except at the strip's right edge. In a
// strip 1000 wide, a range from 100 to 200 gets a width of 101, and one from 900 to 1000 gets 100.
juce::Rectangle<int> WaveformOverview::Impl::boundsOf (juce::Range<double> range) const
{
    const int x0 = owner.getRoundedXForTime (range.getStart());
    const int x1 = owner.getRoundedXForTime (range.getEnd());
    return {x0, 0, juce::jmin (x1 + 1, owner.getPixelRange().getEnd()) - x0, owner.getHeight()};
}

// Shows the marks at the loop the step size would give, hides them when that equals the current
// loop, or fades them out once the preview is switched off. The visibility test in the last case
// keeps repeated calls from starting the fade again.
void WaveformOverview::Impl::updatePreviewMarks()
{
    const auto& viewState = model.file.getViewState();
    if (viewState.isZoomBoundsPreviewShowing.get())
    {
        // A fade from an earlier preview may still be running and would otherwise go on beside the
        // new marks.
        animator.cancelAnimation (&previewMarks, false);
        auto* controller = application.getController<ViewStateController>();
        const auto loop = viewState.zoomBounds.get();
        const auto preview =
            controller != nullptr
                ? controller->getLoopBoundsForStepSize (static_cast<int> (viewState.zoomStepSize.get()),
                                                        model.settings.followPlayCursorOnStepSizeChange.get())
                : loop;
        // Also the outcome without a controller, since the preview then falls back to the loop
        // itself.
        if (preview == loop)
        {
            previewMarks.setVisible (false);
            return;
        }
        previewMarks.setBounds (boundsOf (preview));
        // A finished fade leaves the marks at alpha 0, which would make the next preview
        // invisible.
        previewMarks.setAlpha (1.0f);
        addToStrip (previewMarks);
    }
    else if (previewMarks.isVisible())
    {
        // The proxy shows the fade; the marks themselves go at once.
        animator.animateComponent (&previewMarks, previewMarks.getBounds(), 0.0f, previewFadeMs, true, 1.0,
                                   1.0);
        previewMarks.setVisible (false);
    }
}

void WaveformOverview::Impl::updateLoopMarks()
{
    // Before the analysis the loop marks stay out of the strip, where layoutChildren() has left
    // them.
    if (!model.file.isAnalysed())
        return;

    loopMarks.setBounds (boundsOf (model.file.getViewState().zoomBounds.get()));
    addToStrip (loopMarks);
    if (isExpanded() && model.file.getAnalysis().sections.size() > 0)
    {
        // Inset by the frame on both sides: marks 100 pixels wide get a shadow of 94, just under
        // the section band.
        loopShadow.setBounds (loopMarks.getX() + loopFrameWidth, lowerAreaTop,
                              loopMarks.getWidth() - 2 * loopFrameWidth, loopShadowHeight);
        addToStrip (loopShadow);
    }
}

//==============================================================================
void WaveformOverview::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& viewState = model.file.getViewState();
    // Property names alone could match in another tree, so both the tree and the name must agree.
    const auto is = [&spec] (const auto& property)
    { return spec.tree == property.tree && spec.property == property.property; };
    if (is (viewState.zoomBounds))
    {
        // The preview depends on the loop as well, as it is hidden when the two are equal. It is
        // updated first so that, when both are new to the strip, the loop's frame ends up above
        // it, as in layoutChildren().
        updatePreviewMarks();
        updateLoopMarks();
    }
    else if (is (viewState.zoomStepSize) || is (viewState.isZoomBoundsPreviewShowing))
    {
        updatePreviewMarks();
    }
    else
    {
        return;
    }
    // Marks shown for the first time come on top; the play cursor stays above everything.
    if (playCursor.getParentComponent() == &owner)
        playCursor.toFront (false);
}

void WaveformOverview::Impl::fileEmpty()
{
    update();
}

void WaveformOverview::Impl::fileAnalysed()
{
    update();
    owner.repaint();
    // An analysis may bring a new song length, so the cursor layer's range is set again.
    playCursor.setTimeRange ({juce::RelativeTime(), model.file.length.get()});
}

void WaveformOverview::Impl::gridsChanged()
{
    update();
}

// The play position can affect the preview only when the step size follows the cursor; otherwise
// the work is skipped.
void WaveformOverview::Impl::playPositionChanged (double)
{
    if (model.settings.followPlayCursorOnStepSizeChange.get())
        updatePreviewMarks();
}

// The number of sections is unchanged, so the existing boxes and labels are simply placed and
// named again.
void WaveformOverview::Impl::sectionChanged (Model::Section*, const ModelPropertySpec&)
{
    layoutSections();
}

void WaveformOverview::Impl::sectionAdded (Model::Section*)
{
    update();
}

void WaveformOverview::Impl::sectionRemoving (Model::Section*)
{
    // Still in the list now: the strip follows once it is gone.
    triggerAsyncUpdate();
}

void WaveformOverview::Impl::bookmarkAdded (Model::Bookmark*)
{
    update();
}

void WaveformOverview::Impl::bookmarkRemoved (Model::Bookmark*)
{
    update();
}

// Several tree changes in a row, as an undo may cause, end in a single update() from the message
// loop.
void WaveformOverview::Impl::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    triggerAsyncUpdate();
}

// Nested trees report here too, so the parent is compared with the bookmark tree. Parked stars
// ignore clicks until the next layout hands out groups again.
void WaveformOverview::Impl::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    // The removed object may be deleted before or after this call: no star may keep it.
    if (parent == bookmarksTree)
        for (auto& button : bookmarkButtons)
            button->setGroup (nullptr, {});
    triggerAsyncUpdate();
}

void WaveformOverview::Impl::handleAsyncUpdate()
{
    update();
}

void WaveformOverview::Impl::mouseMove (const juce::MouseEvent& e)
{
    owner.setMouseCursor (dragHelper->getMouseCursor (e.getEventRelativeTo (&owner).x, owner));
}

void WaveformOverview::Impl::mouseDown (const juce::MouseEvent& e)
{
    // The helper maps x to time through the strip, so the event must be in the strip's
    // coordinates.
    dragHelper->mouseDown (e.getEventRelativeTo (&owner), owner);
}

void WaveformOverview::Impl::mouseDrag (const juce::MouseEvent& e)
{
    dragHelper->mouseDrag (e.getEventRelativeTo (&owner), owner);
}

void WaveformOverview::Impl::mouseUp (const juce::MouseEvent& e)
{
    dragHelper->mouseUp (e.getEventRelativeTo (&owner), owner);
}

void WaveformOverview::Impl::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto local = e.getEventRelativeTo (&owner);
    // The last row of the band, inclusive: 2 + 32 - 1 = 33 expanded and 49 collapsed. A double
    // click below it or above y 2 selects nothing.
    const int bandBottom = bandTop + (isExpanded() ? expandedBandHeight : collapsedBandHeight) - 1;
    if (local.x >= 0 && local.x <= owner.getWidth() - 1 && local.y >= bandTop && local.y <= bandBottom)
        dragHelper->mouseDoubleClick (local, owner);
}

//==============================================================================
WaveformOverview::WaveformOverview (Application& application, WaveformDrawer& drawer)
{
    impl = std::make_unique<Impl> (*this, application, drawer);
    HelpOverlays::setTooltipId (*this, "tooltipOverview", 1);
    setBufferedToImage (true);
    // Called here and not in Impl's constructor, where impl is still null and getTimeRange() would
    // give an empty range to place things by.
    impl->update();
}

WaveformOverview::~WaveformOverview()
{
    impl = nullptr;
}

juce::Range<int> WaveformOverview::getPixelRange() const
{
    return {0, juce::jmax (getWidth(), 0)};
}

juce::Range<double> WaveformOverview::getTimeRange() const
{
    // The null test covers calls made while Impl is being built or destroyed; they get an empty
    // range at 0.
    return {0.0, juce::jmax (impl != nullptr ? impl->getSongLength() : 0.0, 0.0)};
}

void WaveformOverview::resized()
{
    impl->layoutChildren();
}

} // namespace ostrel::Vendrall::Features::MainView
