/*
 * Paints JUCE widgets, popup menus, dialogs and the plugin background in one dark style. The
 * constructor prepares what later paint calls reuse: the product text layout, the logo, the status
 * images and the colour table. Buttons and text editors share one bevel routine, while popup menus
 * are a panel fill followed by its outline. Dialog drawing wraps the message first, because the
 * placement of icon and text depends on the wrapped height. Free functions at the end find this
 * look-and-feel from a component and resolve a colour through a list of ids.
 */
#include "OstLookAndFeel.h"

#include <ui/components/ColoredBox.h>
#include <ui/platform/SystemInformation.h>

namespace ostrel
{

namespace
{
const juce::Colour darkShadow (0xff171817);
const juce::Colour panelColour (0xff333333);
const juce::Colour lightText (0xfff1f1f1);
const juce::Colour mutedText (0xff9c9c9c);
constexpr float panelCornerRadius = 6.0f;
constexpr float bevelCornerRadius = 4.0f;
// Large enough to act as no limit, so createLayout wraps by width and doesn't drop lines for lack
// of height.
constexpr float maximumLayoutHeight = 1.0e7f;

#ifndef VENDRALL_BUILD_ID
// Used when the build doesn't define an id, so the version line still compiles and reads sensibly.
#define VENDRALL_BUILD_ID "unknown"
#endif

/** The build's architecture as the version line names it: x86_64 is "x64". */
juce::String platformTag()
{
    const auto architecture = getBuildArchitecture();
    return architecture == "x86_64" ? juce::String ("x64") : architecture;
}

// The status images are drawn at double resolution and shown at half size.
juce::Image makeImage (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // Starts fully transparent, so whatever the artwork leaves unpainted shows the dialog behind
    // it. The returned handle refers to the same pixels that g draws into.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

juce::Image informationArtwork()
{
    // Shown at 24 × 24. The dot (20.5 + 3.5) and the stem (21 + 3) are both centred on x = 24, the
    // middle of the disc.
    return makeImage (48, 48,
                      [] (juce::Graphics& g)
                      {
                          g.setColour (juce::Colour (0xff3cb043));
                          g.fillEllipse (1.0f, 1.0f, 46.0f, 46.0f);
                          g.setColour (juce::Colours::white);
                          g.fillEllipse (20.5f, 9.5f, 7.0f, 7.0f);
                          g.fillRoundedRectangle (21.0f, 20.0f, 6.0f, 18.0f, 2.0f);
                      });
}

juce::Image warningArtwork()
{
    // Wider than the other two images and shown at 28 × 24, so dialog code must take the icon
    // width from the image rather than assume a square.
    return makeImage (56, 48,
                      [] (juce::Graphics& g)
                      {
                          juce::Path triangle;
                          triangle.addTriangle (28.0f, 2.0f, 54.0f, 46.0f, 2.0f, 46.0f);
                          g.setColour (juce::Colour (0xfff5c518));
                          g.fillPath (triangle.createPathWithRoundedCorners (4.0f));
                          g.setColour (juce::Colour (0xff202020));
                          g.fillRoundedRectangle (25.5f, 15.0f, 5.0f, 18.0f, 2.0f);
                          g.fillEllipse (25.0f, 36.0f, 6.0f, 6.0f);
                      });
}

juce::Image errorArtwork()
{
    return makeImage (48, 48,
                      [] (juce::Graphics& g)
                      {
                          g.setColour (juce::Colour (0xffd83a3a));
                          g.fillEllipse (1.0f, 1.0f, 46.0f, 46.0f);
                          g.setColour (juce::Colours::white);
                          g.fillRoundedRectangle (12.0f, 21.0f, 24.0f, 6.0f, 2.0f);
                      });
}

// Joins the points in the given order, closes the outline and rounds its corners. The points must
// run around the shape, or the sides would cross.
juce::Path roundedShape (std::initializer_list<juce::Point<float>> points)
{
    juce::Path path;
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    path.closeSubPath();
    return path.createPathWithRoundedCorners (bevelCornerRadius);
}
} // namespace

juce::String ostLookAndFeel::productInformationText()
{
    // The constructor splits this text at its first line break, so the version part must stay on a
    // single line.
    return "Version: 1.3.2 (" + juce::String (VENDRALL_BUILD_ID) + ") - " + platformTag() +
           "\nDate: " + juce::Time::getCompilationDate().formatted ("%d-%m-%Y");
}

ostLookAndFeel::ostLookAndFeel()
    : lightFont ("Roboto", "Light", 14.0f), mediumFont ("Roboto", "Medium", 14.0f)
{
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::left);
        text.setWordWrap (juce::AttributedString::byWord);
        const auto font = mediumFont.withHeight (11.0f);
        const auto info = productInformationText();
        const auto version = info.upToFirstOccurrenceOf ("\n", false, false);
        // Here the line break is kept, whereas the version part stops before it. Appended one
        // after the other, the two pieces give the original two lines again.
        const auto date = info.fromFirstOccurrenceOf ("\n", true, false);
        text.append (version, font, mutedText);
        text.append (date, font, mutedText);
        // Laid out once at a fixed width, so painting the background needs no new text layout.
        productInformationLayout.createLayout (text, 1000.0f, maximumLayoutHeight);
    }

    logoDrawable = createLogoDrawable (juce::Colour (0xffffa500), juce::Colour (0xff808080));
    informationImage = informationArtwork();
    warningImage = warningArtwork();
    errorImage = errorArtwork();

    setColour (backgroundColourId, juce::Colour (0xff363636));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff363636));
    // Colours with a zero alpha byte paint nothing. Labels and text editors therefore leave the
    // bevel or panel behind them visible.
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, juce::Colour (0xffa5d2ff));
    setColour (juce::Label::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0x00ffffff));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffa5d2ff));
    // JUCE makes a menu window opaque when this colour is opaque. Zero alpha lets the rounded
    // corners of the panel show what lies behind, where the desktop supports semi-transparent
    // windows.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00ffffff));

    // Fonts already resolved elsewhere are resolved again, through these faces.
    juce::Typeface::clearTypefaceCache();
}

ostLookAndFeel::~ostLookAndFeel() = default;

juce::Typeface::Ptr ostLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The toolkit's own faces get the first say. With no match, the qualified call below runs
    // JUCE's base version, not this override again, so there is no recursion.
    if (auto face = faces.choose (font))
        return face;
    return juce::LookAndFeel::getTypefaceForFont (font);
}

// Strokes a rounded outline in the state colour, then lays three gradient strips just inside it:
// top, right and left. Each gradient has to be set immediately before its fillPath, because the
// context holds one fill at a time.
void ostLookAndFeel::drawBevel (juce::Graphics& g, int w, int h, bool isMouseOver, bool isDown)
{
    g.setColour (isDown ? juce::Colour (0xfff1f1f1)
                        : (isMouseOver ? juce::Colour (0xffa5a5a5) : juce::Colour (0xff666666)));
    juce::Path outline;
    // The half-pixel inset puts the one-pixel stroke on whole pixels. A width or height of 0 is
    // clamped, so the rectangle never gets a negative size.
    outline.addRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (w - 1, 0), (float)juce::jmax (h - 1, 0),
                                 bevelCornerRadius);
    g.strokePath (outline,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // For a 100 × 24 widget this gives x0 = y0 = 1.5, x1 = 98.5 and y1 = 21.5. The extra pixel
    // taken from y1 ends the side strips a little above the bottom outline.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float)juce::jmax (w - 2, 0), (float)juce::jmax (h - 2, 0));
    const float x0 = r.getX() + 0.5f, y0 = r.getY() + 0.5f;
    const float x1 = x0 + juce::jmax (r.getWidth() - 1.0f, 0.0f);
    const float y1 = y0 + juce::jmax (r.getHeight() - 1.0f, 0.0f) - 1.0f;
    constexpr float topDepth = 5.0f, sideDepth = 3.0f;
    const auto clear = juce::Colours::transparentBlack;

    // The top strip is the strongest, starting at alpha 0x99 (0.6) and fading out 5 pixels further
    // down.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0x99171817), 0.0f, y0, clear, 0.0f, y0 + topDepth, false));
    g.fillPath (roundedShape ({{x0, y0 + topDepth}, {x0, y0}, {x1, y0}, {x1, y0 + topDepth}}));

    // Runs from clear to dark, so the right strip is darkest at the outer edge: 95.5 to 98.5 in
    // the 100-pixel example. The left strip below mirrors it.
    g.setGradientFill (juce::ColourGradient (clear, x1 - sideDepth, 0.0f,
                                             darkShadow.withAlpha ((juce::uint8)0x33), x1, 0.0f, false));
    g.fillPath (
        roundedShape ({{x1 - sideDepth, y0 + 1.0f}, {x1, y0 + 1.0f}, {x1, y1}, {x1 - sideDepth, y1}}));

    // The cast picks the 0 to 255 overload of withAlpha. A plain int would be ambiguous between
    // that one and the float overload.
    g.setGradientFill (juce::ColourGradient (darkShadow.withAlpha ((juce::uint8)0x33), x0, 0.0f, clear,
                                             x0 + sideDepth, 0.0f, false));
    g.fillPath (
        roundedShape ({{x0, y0 + 1.0f}, {x0 + sideDepth, y0 + 1.0f}, {x0 + sideDepth, y1}, {x0, y1}}));
}

void ostLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool isMouseOverButton, bool isButtonDown)
{
    // The button's background colour argument is ignored, so setting a button colour has no effect
    // on the bevel.
    drawBevel (g, button.getWidth(), button.getHeight(), isMouseOverButton, isButtonDown);
}

void ostLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                               juce::TextEditor& editor)
{
    // Passing false leaves child components out of the hover test. An editor has no pressed look,
    // hence the fixed last argument.
    drawBevel (g, width, height, editor.isMouseOver (false), false);
}

void ostLookAndFeel::fillPanelBackground (juce::Graphics& g, int width, int height)
{
    juce::Path panel;
    panel.addRoundedRectangle (0.0f, 0.0f, (float)width, (float)height, panelCornerRadius);
    // Both ends hold the same colour, so the panel comes out in one flat tone.
    g.setGradientFill (
        juce::ColourGradient (panelColour, 0.0f, 0.0f, panelColour, 0.0f, (float)height, false));
    g.fillPath (panel);
}

void ostLookAndFeel::drawPanelOutline (juce::Graphics& g, int width, int height)
{
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, (float)juce::jmax (width - 1, 0),
                                 (float)juce::jmax (height - 1, 0), panelCornerRadius);
    // The panel's hue at brightness 0.5 fading to 0.1.
    g.setGradientFill (juce::ColourGradient (panelColour.withBrightness (0.5f), 0.0f, 0.0f,
                                             panelColour.withBrightness (0.1f), 0.0f, (float)height, false));
    // A stroke of 0.5 centred half a pixel in covers 0.25 to 0.75 of the edge pixel, which gives a
    // fainter line than the bevel's full-pixel outline.
    g.strokePath (outline,
                  juce::PathStrokeType (0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void ostLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill must come first, as it reaches the edge of the panel and would otherwise cover the
    // outline.
    fillPanelBackground (g, width, height);
    drawPanelOutline (g, width, height);
}

// Draws the optional icon, then either the separator line or the text in what remains of the row.
// The unnamed arguments (active state, submenu flag, shortcut text and text colour) don't
// influence the result.
void ostLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool, bool isHighlighted, bool isTicked, bool,
                                        const juce::String& text, const juce::String&,
                                        const juce::Drawable* icon, const juce::Colour*)
{
    auto r = area.reduced (4);
    r.setSize (juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()));

    // Ticked items share the highlight colour, and no tick mark is drawn. The colour set here also
    // serves the separator line.
    g.setColour (findColour (isHighlighted || isTicked ? juce::PopupMenu::highlightedTextColourId
                                                       : juce::PopupMenu::textColourId));

    if (icon != nullptr)
    {
        // A square as large as the row allows. For a 200 × 24 item, r is (4, 4, 192, 16) and the
        // icon gets 16 × 16.
        const int s = juce::jmin (r.getWidth(), r.getHeight());
        icon->drawWithin (g, juce::Rectangle<int> (r.getX(), r.getY(), s, r.getHeight()).toFloat(),
                          juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        // Moves past the icon plus a gap of 4, or less if the row is nearly used up. In the
        // example step is 20, leaving (24, 4, 172, 16) for the text.
        const int step = s + juce::jmin (r.getWidth() - s, 4);
        r.setX (r.getX() + step);
        r.setWidth (r.getWidth() - step);
    }

    if (isSeparator)
    {
        // The line's position follows the item's own coordinates, as menus lay items out from 0.
        if (r.getWidth() > r.getX())
            g.fillRect (r.getX(), r.getHeight() / 2, r.getWidth() - r.getX(), 1);
        return;
    }

    g.setFont (getPopupMenuFont());
    // The last argument turns the ellipsis off, so a text that is too long is simply cut.
    g.drawText (text, r, juce::Justification::centredLeft, false);
}

juce::Font ostLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (0.8f * (float)box.getHeight());
}

juce::Label* ostLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box that asked for the label takes ownership of it, so nothing is kept or deleted
    // here. Without a border, the text can use the full bounds set in positionComboBoxText.
    auto* label = new juce::Label();
    label->setBorderSize (juce::BorderSize<int> (0));
    return label;
}

void ostLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = juce::jmax (box.getHeight() - 1, 0);
    // The strip kept free on the right is 0.8 of the label height, rounded down. A 100 × 24 box
    // has h = 23 and c = 18, so the label becomes 82 wide. The jmin below keeps that width from
    // going negative in a very narrow box.
    const int c = (int)(0.8f * (float)h);
    label.setBounds (0, 1, box.getWidth() - juce::jmin (box.getWidth(), c), h);
    label.setFont (getComboBoxFont (box));
    // Written to the label itself, so the text follows this look-and-feel's label colour and not a
    // text colour set on the box.
    label.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
}

juce::TextLayout ostLookAndFeel::createTitleLayout (const juce::String& title, const juce::String& name)
{
    const juce::Font light ("Roboto", "Light", 17.0f), medium ("Roboto", "Medium", 17.0f);

    int split = 0;
    // Finds the first capital from A to Z. "myEqualiser" splits at 2, giving "my" in light and
    // "Equaliser" in medium. A name without such a capital is wholly light, and one that starts
    // with a capital is wholly medium.
    while (split < name.length() && !(name[split] >= 'A' && name[split] <= 'Z'))
        ++split;

    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (title, medium, lightText);
    text.append (" " + name.substring (0, split), light, mutedText);
    text.append (name.substring (split), medium, mutedText);

    juce::TextLayout layout;
    layout.createLayout (text, 1000.0f, maximumLayoutHeight);
    return layout;
}

juce::Image ostLookAndFeel::getStatusImage (int iconKind) const
{
    switch (iconKind)
    {
    case informationIcon:
        return informationImage;
    case warningIcon:
        return warningImage;
    case errorIcon:
        return errorImage;
    default:
        // A null image stands for no icon. The dialog methods test isValid() and then reserve no
        // width for it.
        return {};
    }
}

// Places icon and text so that their centres share a line, with the taller of the two starting at
// y = 10. The message must already be wrapped, since only its height is read here.
ostLookAndFeel::DialogLayout ostLookAndFeel::layoutDialogContent (int width, int height, int iconKind,
                                                                  const juce::TextLayout& message) const
{
    DialogLayout result;
    const auto image = getStatusImage (iconKind);
    if (image.isValid())
        result.iconBox = juce::Rectangle<float> (0.0f, 0.0f, (float)image.getWidth() / 2.0f,
                                                 (float)image.getHeight() / 2.0f)
                             .getSmallestIntegerContainer();
    const int iw = result.iconBox.getWidth(), ih = result.iconBox.getHeight();
    // The space left after margins. The text area ends 20 pixels before the right edge, with or
    // without an icon.
    const int a = juce::jmax (width - 40, 0), b = juce::jmax (height - 20, 0);
    const float th = message.getHeight();
    // Half the height difference, which is how far the shorter item must move down. With a
    // 24-pixel icon and a 60-pixel text, d is 18: the icon starts at 28 and both centres lie at
    // 40.
    const int d = juce::roundToInt (std::abs ((float)ih / 2.0f - th / 2.0f));

    if (th > (float)ih)
    {
        result.iconPosition = {0, 10 + d};
        result.textArea = {(float)(iw + 20), 10.0f, (float)juce::jmax (a - iw, 0), juce::jmin ((float)b, th)};
    }
    else
    {
        // With a 14-pixel text beside the same icon, d is 5, so the text starts at 15. The
        // available height shrinks by d as well, to keep a shifted text within the bottom margin.
        result.iconPosition = {0, 10};
        result.textArea = {(float)(iw + 20), (float)(10 + d), (float)juce::jmax (a - iw, 0),
                           juce::jmin ((float)juce::jmax (b - d, 0), th)};
    }
    return result;
}

juce::Rectangle<float> ostLookAndFeel::drawDialogContent (juce::Graphics& g, int width, int height,
                                                          int iconKind, const juce::AttributedString& message)
{
    const auto image = getStatusImage (iconKind);
    // Rounds half sizes up, matching the integer container that layoutDialogContent uses for the
    // icon box.
    const int iw = image.isValid() ? (image.getWidth() + 1) / 2 : 0;
    juce::TextLayout layout;
    // Wraps 10 pixels narrower than the area the text is drawn into. At a width of 400 with a
    // 24-pixel icon, lines wrap at 326 and the area is 336 wide.
    layout.createLayout (message, (float)juce::jmax (juce::jmax (width - 40, 0) - iw - 10, 0),
                         maximumLayoutHeight);

    const auto placed = layoutDialogContent (width, height, iconKind, layout);
    // Scaling comes before the translation, so the icon position is in dialog pixels and isn't
    // halved along with the image.
    if (image.isValid() && !g.isClipEmpty())
        g.drawImageTransformed (
            image, juce::AffineTransform::scale (0.5f).translated (placed.iconPosition.toFloat()));
    layout.draw (g, placed.textArea);
    return placed.textArea;
}

void ostLookAndFeel::drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& component,
                                          bool showProductInformation)
{
    // Margins of 30 at the sides and 20 at top and bottom, clamped so that a tiny component gives
    // empty areas instead of negative ones.
    const int aw = juce::jmax (component.getWidth() - 60, 0), ah = juce::jmax (component.getHeight() - 40, 0);
    constexpr int logoWidth = 101, logoHeight = 41;

    if (logoDrawable != nullptr)
    {
        const int lw = juce::jmin (aw, logoWidth), lh = juce::jmin (ah, logoHeight);
        const float f = mediumFont.getHeight();
        // Sits in the bottom right corner, raised by one font height. In a 600 × 400 component the
        // logo is at (469, 325), ending at the right margin and 14 pixels above the bottom one.
        logoDrawable->drawWithin (g, {(float)(aw + 30 - lw), (float)(ah + 20 - lh) - f, (float)lw, (float)lh},
                                  juce::RectanglePlacement::centred, 1.0f);
    }

    auto& footer = component.getFooter();
    const float fh = juce::jmin ((float)ah, footer.getHeight());
    // Anchored at the bottom margin: a taller footer grows upwards, up to the full inner height.
    footer.draw (g, {30.0f, (float)(ah + 20) - fh, (float)aw, fh});

    auto& heading = component.getHeading();
    heading.draw (g, {30.0f, 20.0f, (float)aw, juce::jmin ((float)ah, heading.getHeight())});

    if (showProductInformation)
        productInformationLayout.draw (g, {30.0f, 75.0f, (float)aw, 25.0f});
}

ostLookAndFeel* getOstLookAndFeel (juce::Component* component)
{
    auto& lookAndFeel =
        component != nullptr ? component->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    // Gives null when another kind of look-and-feel is in use, so callers must check the result.
    return dynamic_cast<ostLookAndFeel*> (&lookAndFeel);
}

juce::Colour findColourFromIds (const juce::Component* component, const juce::Array<int>& ids,
                                juce::Colour defaultColour)
{
    auto& lookAndFeel =
        component != nullptr ? component->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    // The order of the ids is the priority. For one id the component's own colour beats the
    // look-and-feel's, but a look-and-feel match for an earlier id beats a component colour for a
    // later one.
    for (const int id : ids)
    {
        // Looks only at colours set on this very component. Those of its parents aren't consulted.
        if (component != nullptr && component->isColourSpecified (id))
            return component->findColour (id);
        if (lookAndFeel.isColourSpecified (id))
            return lookAndFeel.findColour (id);
    }
    return defaultColour;
}

} // namespace ostrel
