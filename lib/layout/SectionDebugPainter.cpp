/*
 * Shows a tree of sections for debugging in two forms: dumpTree writes one indented text line for
 * each section to the juce logger, and the painter draws outlines over the root's component. A
 * timer keeps the overlay at the size of that component and repaints it, since nothing signals
 * layout or mouse changes to it. Each paint hands the mouse position to paintOverlay, which walks
 * the tree afresh, outlines the visible sections and describes the hovered one last, above the
 * outlines. The toggle state of the button is the sole on/off switch and is read at each paint.
 */
#include <layout/SectionDebugPainter.h>

#include <cmath>

namespace ostrel::Layout
{

namespace
{

// Passed for the normal, hovered and pressed look alike, so the button keeps one colour.
const juce::Colour buttonColour (0xff008000);
constexpr int buttonSize = 10;

const char* visibilityName (Visibility v)
{
    switch (v)
    {
    case Visibility::visible:
        return "visible";
    case Visibility::hidden:
        return "hidden";
    case Visibility::collapsed:
        return "colapsed";
    }
    // Reached by a value that matches no case; it then reads as visible.
    return "visible";
}

// Adds a parent before its children. paintOverlay relies on this order: children are drawn over
// their parents, and the last section found under the mouse is the innermost one.
void collectDepthFirst (Section& s, juce::Array<Section*>& result)
{
    result.add (&s);
    for (auto* child : s.getChildren())
        collectDepthFirst (*child, result);
}

} // namespace

juce::String rangeToString (int minimum, int maximum)
{
    if (minimum == maximum)
        return "[" + juce::String (minimum) + "]";

    const auto max = maximum == SizeLimits::unbounded ? juce::String ("inf") : juce::String (maximum);
    return "[" + juce::String (minimum) + " " + max + "]";
}

juce::String rectangleToString (int x, int y, int width, int height)
{
    // Applied to the size alone; x and y are printed as they are.
    auto size = [] (int v) { return v == SizeLimits::unbounded ? juce::String ("~") : juce::String (v); };
    return juce::String (x) + ", " + juce::String (y) + ", " + size (width) + ", " + size (height);
}

void Section::dumpTree (bool detailed)
{
    auto line = getPath();

    if (parent != nullptr)
    {
        // The parent's path is blanked out with as many spaces, which leaves the last part of the
        // path indented. "contentRoot/Items" under "contentRoot" becomes 11 spaces and "/Items".
        // With an empty parent path there is nothing to blank, so the line starts at the left.
        const auto parentPath = parent->getPath();
        if (parentPath.isNotEmpty())
            line = line.replace (parentPath, juce::String::repeatedString (" ", parentPath.length()));
    }

    if (detailed)
    {
        const auto size = getCurrentSize();
        const auto& l = sizeLimits;

        // Limits are printed only when they restrict something; the range from 0 to unbounded is
        // left out.
        if (l.minWidth != 0 || l.maxWidth != SizeLimits::unbounded)
            line += "  width=" + rangeToString (l.minWidth, l.maxWidth);

        line += "  currentWidth=" + juce::String (size.getWidth());
        line += "  paddingLeft=" + juce::String (padding.getLeft());
        line += "  paddingRight=" + juce::String (padding.getRight());

        if (l.minHeight != 0 || l.maxHeight != SizeLimits::unbounded)
            line += "  height=" + rangeToString (l.minHeight, l.maxHeight);

        line += "  currentHeight=" + juce::String (size.getHeight());
        line += "  paddingTop=" + juce::String (padding.getTop());
        line += "  paddingBottom=" + juce::String (padding.getBottom());
        // The first literal is wrapped in a juce::String because two C strings cannot be joined
        // with +. The visibility is the effective one, so a section inside a hidden one also reads
        // as hidden.
        line += juce::String ("  visibility=") + visibilityName (getEffectiveVisibility());
    }

    juce::Logger::outputDebugString (line);

    for (auto* child : children)
        child->dumpTree (detailed);
}

SectionDebugPainter::SectionDebugPainter (Section& rootToShow, bool drawInitially)
    : root (rootToShow), onOffButton ("onOff", buttonColour, buttonColour, buttonColour)
{
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, static_cast<float> (buttonSize), static_cast<float> (buttonSize));
    onOffButton.setShape (circle, false, true, false);
    onOffButton.setClickingTogglesState (true);
    // No notification is needed, because paintOverlay asks the button for its state.
    onOffButton.setToggleState (drawInitially, juce::dontSendNotification);
    onOffButton.setBounds (0, 0, buttonSize, buttonSize);
    addAndMakeVisible (onOffButton);

    // Held weakly, so the component may be deleted before the painter; timerCallback then finds
    // null and stops.
    target = root.getComponent();
    if (auto* t = target.get())
    {
        setAlwaysOnTop (true);
        // Makes the painter a child of the component without handing over ownership. Its bounds
        // are still empty here and get their first value in timerCallback.
        t->addAndMakeVisible (this);
    }

    // Clicks pass through the overlay to the components beneath, while the button, as a child,
    // still receives its own.
    setInterceptsMouseClicks (false, true);
    startTimer (refreshIntervalMs);
}

SectionDebugPainter::~SectionDebugPainter()
{
    // Stopped here because the Timer base is destroyed only after the members that timerCallback
    // uses.
    stopTimer();
}

void SectionDebugPainter::paint (juce::Graphics& g)
{
    paintOverlay (g, juce::Desktop::getMousePosition());
}

void SectionDebugPainter::paintOverlay (juce::Graphics& g, juce::Point<int> mouseOnScreen)
{
    if (!onOffButton.getToggleState())
        return;

    juce::Array<Section*> sections;
    collectDepthFirst (root, sections);

    const auto ownScreenPosition = getScreenPosition();
    // The random values are used only for sections that have no colour yet.
    juce::Random random (juce::Time::currentTimeMillis());
    random.combineSeed (mouseOnScreen.x);
    random.combineSeed (mouseOnScreen.y);
    random.combineSeed (ownScreenPosition.x);
    random.combineSeed (ownScreenPosition.y);

    const auto rootBounds = root.getBounds();
    Section* hovered = nullptr;

    for (auto* section : sections)
    {
        // A colour is chosen once and kept by section pointer, so outlines don't flicker from one
        // repaint to the next. This comes before the visibility test, so hidden sections get a
        // colour too.
        if (!sectionColours.contains (section))
        {
            // Saturation stays in the upper half and brightness at full, which avoids greyish
            // outlines: a random 0.4 gives 0.7.
            const float saturation = 0.5f + 0.5f * random.nextFloat();
            const float hue = random.nextFloat();
            sectionColours.set (section,
                                juce::Colour (hue, saturation, 1.0f, static_cast<juce::uint8> (255)));
        }

        if (!section->isEffectivelyVisible())
            continue;

        const auto size = section->getCurrentSize();
        // Made relative to the root, whose top left corner is the overlay's origin: a section at y
        // 30 in a root at y 10 is drawn at y 20.
        const juce::Rectangle<int> r (section->getBounds().getX() - rootBounds.getX(),
                                      section->getBounds().getY() - rootBounds.getY(), size.getWidth(),
                                      size.getHeight());
        const bool isHovered =
            r.translated (ownScreenPosition.x, ownScreenPosition.y).contains (mouseOnScreen);

        g.setColour (sectionColours[section]);
        // Each section that contains the mouse gets the thick outline, so the ancestors of the
        // hovered one are thick as well.
        g.drawRect (r, isHovered ? 3 : 1);

        // Later matches replace earlier ones, so a child wins over its parent, and the later of
        // two overlapping siblings wins.
        if (isHovered)
            hovered = section;
    }

    if (hovered == nullptr)
        return;

    const auto size = hovered->getCurrentSize();
    const auto limits = hovered->getSizeLimits();
    const juce::String lines[] = {
        hovered->getPath(),
        rectangleToString (hovered->getBounds().getX(), hovered->getBounds().getY(), size.getWidth(),
                           size.getHeight()) +
            " | min " + rectangleToString (0, 0, limits.minWidth, limits.minHeight) + " | max " +
            rectangleToString (0, 0, limits.maxWidth, limits.maxHeight),
    };

    const auto font = g.getCurrentFont();
    int boxWidth = 0;
    for (const auto& line : lines)
        boxWidth = juce::jmax (boxWidth, static_cast<int> (std::ceil (font.getStringWidthFloat (line))));
    // Both texts take one line each, so a font 14 high gives a box 28 high.
    const int boxHeight =
        static_cast<int> (std::ceil (font.getHeight() * static_cast<float> (std::size (lines))));

    // From screen to overlay coordinates; taking off the height then puts the box above the
    // pointer.
    auto position = mouseOnScreen - ownScreenPosition;
    position.y -= boxHeight;

    // Moves the box back so that it ends at the far edge: position 80, extent 100 and box 50 give
    // 50. A box larger than the extent starts at 0, and the intersection below cuts off the rest.
    auto keepInside = [] (int p, int extent, int box)
    { return p < 0 ? 0 : juce::jmax (0, juce::jmin (p, extent - box)); };
    position.x = keepInside (position.x, getWidth(), boxWidth);
    position.y = keepInside (position.y, getHeight(), boxHeight);

    const auto box =
        juce::Rectangle<int> (position.x, position.y, boxWidth, boxHeight).getIntersection (getLocalBounds());

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (box);

    juce::String text;
    for (const auto& line : lines)
        text += line + "\n";

    g.setColour (juce::Colours::white);
    // The y passed here is the baseline of the first line, so the ascent is added to keep the text
    // below the top of the box.
    g.drawMultiLineText (text, box.getX(), box.getY() + juce::roundToInt (font.getAscent()), getWidth(),
                         juce::Justification::left);
}

void SectionDebugPainter::timerCallback()
{
    auto* t = target.get();
    if (t == nullptr)
    {
        // Nothing starts the timer again, so the overlay stays idle from here on.
        stopTimer();
        return;
    }

    // Relative to the target, which is the parent, so 0, 0 covers it from its top left corner.
    setBounds (0, 0, t->getWidth(), t->getHeight());
    repaint();
}

} // namespace ostrel::Layout
