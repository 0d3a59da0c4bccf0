/*
 * Paints the square marker that accompanies a dragged chord, with either four icons around the
 * symbol box or one large cross over it. The constructor fixes the size at side, which is 67 + 2 *
 * 37 + 40 = 181, and both the area getters and placeAt rely on that size. The setters store state
 * and ask for a repaint; paint then works out the symbol, colours and areas afresh.
 */
#include "ChordDragMarker.h"

#include "ChordLaneText.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ColoredBox.h>
#include <ui/core/ChordSymbolWidths.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
enum DragMarkerColourIds
{
    iconBackgroundColourId = Appearance::Palette::panelColourId,
    boxColourId = Appearance::Palette::accentColourId,
    deleteCrossColourId = Appearance::Palette::strongAlertColourId
};

// Alphas count from 0 to 255: 0xcc is 80 percent, 0x99 is 60 and 0x66 is 40. They are cast to
// uint8 where used, because withAlpha also has a float overload that expects 0 to 1.
constexpr int iconBackgroundAlpha = 0xcc;
constexpr int deleteCrossAlpha = 0x99;
// The box is half transparent in delete mode.
constexpr float deleteModeBoxAlpha = 128.0f / 255.0f;
constexpr int markerShadowAlpha = 0x66;
constexpr int shadowRadius = 8;
constexpr int shadowOffsetY = 4;
// The icons keep this far from the marker's edges.
constexpr int iconMargin = 10;
constexpr float fontHeight = 18.0f;
constexpr int textInsetX = 4;
constexpr int textInsetY = 3;

// Draws the icon at its own size, centred in the area. A null drawable, as from an SVG that could
// not be parsed, draws nothing.
void drawCentred (juce::Graphics& g, const juce::Drawable* drawable, juce::Rectangle<int> area)
{
    if (drawable != nullptr)
        drawable->drawWithin (g, area.toFloat(),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::doNotResize,
                              1.0f);
}
} // namespace

ChordDragMarker::ChordDragMarker (Application& app)
    : application (app), leftIcon (createDrawableFromSvgText (Appearance::Icons::MoveChordLeft_svg)),
      rightIcon (createDrawableFromSvgText (Appearance::Icons::MoveChordRight_svg)),
      crossIcon (createDrawableFromSvgText (Appearance::Icons::xicon_svg)),
      deleteCross (createDrawableFromSvgText (Appearance::Icons::xicon_svg))
{
    shadow.setShadowProperties (
        juce::DropShadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (markerShadowAlpha)),
                          shadowRadius, {0, shadowOffsetY}));
    // The component keeps only a raw pointer to the effect. The destructor clears it because
    // shadow, a member, is destroyed before the Component base.
    setComponentEffect (&shadow);
    setInterceptsMouseClicks (false, false);
    setSize (side, side);
}

ChordDragMarker::~ChordDragMarker()
{
    setComponentEffect (nullptr);
}

void ChordDragMarker::setChord (const MusicTheory::Chord& chordToShow)
{
    chord = chordToShow;
    repaint();
}

void ChordDragMarker::setDeleteMode (bool shouldDelete)
{
    if (deleteMode == shouldDelete)
        return;

    deleteMode = shouldDelete;
    repaint();
}

void ChordDragMarker::placeAt (juce::Point<int> point)
{
    // The x offset must match the box's x in getBoxArea. Both come to 57 with side 181: (181 - 66)
    // / 2 here and 90 - 33 there. Changing one rounding alone would shift the box off the point.
    setBounds (point.x - (side - boxWidth) / 2, point.y - side / 2, side, side);
}

juce::Rectangle<int> ChordDragMarker::getBoxArea() const
{
    // Centred by half the width both ways: the box's extra row of height hangs below the centre.
    return {getWidth() / 2 - boxWidth / 2, getHeight() / 2 - boxWidth / 2, boxWidth, boxHeight};
}

juce::Rectangle<int> ChordDragMarker::getLeftIconArea() const
{
    // The reduced bounds run from 10 to 171, so the left icon covers x 10 to 47 and the box starts
    // at 57. The other three icons are placed the same way against their own edges.
    const auto area = getLocalBounds().reduced (iconMargin);
    return {area.getX(), area.getCentreY() - iconSize / 2, iconSize, iconSize};
}

juce::Rectangle<int> ChordDragMarker::getRightIconArea() const
{
    const auto area = getLocalBounds().reduced (iconMargin);
    return {area.getRight() - iconSize, area.getCentreY() - iconSize / 2, iconSize, iconSize};
}

juce::Rectangle<int> ChordDragMarker::getTopIconArea() const
{
    const auto area = getLocalBounds().reduced (iconMargin);
    return {area.getCentreX() - iconSize / 2, area.getY(), iconSize, iconSize};
}

juce::Rectangle<int> ChordDragMarker::getBottomIconArea() const
{
    const auto area = getLocalBounds().reduced (iconMargin);
    return {area.getCentreX() - iconSize / 2, area.getBottom() - iconSize, iconSize, iconSize};
}

juce::Rectangle<int> ChordDragMarker::getTextArea() const
{
    const auto box = getBoxArea();
    // The insets leave 58 by 61 pixels for text; the clamp keeps the size from going negative if
    // the insets outgrow the box.
    return {box.getX() + textInsetX, box.getY() + textInsetY, std::max (box.getWidth() - 2 * textInsetX, 0),
            std::max (box.getHeight() - 2 * textInsetY, 0)};
}

juce::Font ChordDragMarker::getFont() const
{
    return juce::Font (fontHeight);
}

juce::String ChordDragMarker::getShownText() const
{
    const auto shown = application.getModel().file.getTransposedChord (chord);
    return MusicTheory::chordToStringFittingWidth (shown, getFont(), getTextArea().getWidth(),
                                                   emptySymbolLevel);
}

void ChordDragMarker::paint (juce::Graphics& g)
{
    const auto box = getBoxArea();
    const auto boxColour = findColour (boxColourId);
    g.setColour (deleteMode ? boxColour.withMultipliedAlpha (deleteModeBoxAlpha) : boxColour);
    g.fillRect (box);

    g.setFont (getFont());
    g.setColour (findColour (chordTextColourId));
    g.drawText (getShownText(), getTextArea(), juce::Justification::topLeft, false);

    if (deleteMode)
    {
        const auto colour =
            findColour (deleteCrossColourId).withAlpha (static_cast<juce::uint8> (deleteCrossAlpha));
        // Recolouring alters the drawable itself, so it is done only when the colour differs from
        // the last one applied. deleteCrossColour starts fully transparent, so the first paint in
        // delete mode does recolour. The small crosses use a separate drawable and keep their own
        // colours.
        if (deleteCross != nullptr && colour != deleteCrossColour)
        {
            replaceDrawableColours (deleteCross.get(), colour);
            deleteCrossColour = colour;
        }
        // Without doNotResize the cross is scaled to fill the box, keeping its proportions.
        if (deleteCross != nullptr)
            deleteCross->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    g.setColour (
        findColour (iconBackgroundColourId).withAlpha (static_cast<juce::uint8> (iconBackgroundAlpha)));
    for (const auto& area : {getLeftIconArea(), getRightIconArea(), getTopIconArea(), getBottomIconArea()})
        g.fillRect (area);

    drawCentred (g, leftIcon.get(), getLeftIconArea());
    drawCentred (g, rightIcon.get(), getRightIconArea());
    drawCentred (g, crossIcon.get(), getTopIconArea());
    drawCentred (g, crossIcon.get(), getBottomIconArea());
}

} // namespace ostrel::Vendrall::Features::MainView
