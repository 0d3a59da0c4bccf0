/*
 * Implements the dial that picks a zoom step size and the button that applies it. The model holds
 * the chosen size: a change there turns the dial, and a turn of the dial goes through the
 * view-state controller back to the model. Item ids are the enum's values, which ties the two
 * directions together. The button shows its text over an image and switches the zoom preview on
 * and off as the pointer enters and leaves. Both keep a reference to the application, which must
 * outlive them.
 */
#include "StepSizeSpinner.h"

#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ColoredBox.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr float stepSizeHoverAmount = 0.7f;
constexpr int currentTextColourId = Appearance::Palette::activeColourId;
constexpr int otherTextColourId = Appearance::MainViewColours::stepSizeTextColourId;
constexpr int frameBarColourId = Appearance::MainViewColours::stepSizeFrameColourId;
constexpr int applyTextColourId = Appearance::Palette::activeColourId;
constexpr int disabledIconColourId = Appearance::Palette::inactiveColourId;

// The value also serves as the item's id on the dial, and textKey is looked up in the translations
// when the dial is built.
struct StepItem
{
    Model::ZoomStepSize value;
    const char* textKey;
};

// The order here is the order on the dial, so the index of an item is its place in this table: 0
// for the section, 3 for the beat.
constexpr StepItem stepItems[] = {
    {Model::ZoomStepSize::part, "labelSection"},
    {Model::ZoomStepSize::fourBar, "label4Bars"},
    {Model::ZoomStepSize::bar, "labelBar"},
    {Model::ZoomStepSize::beat, "labelBeat"},
};
} // namespace

//==============================================================================
StepSizeSpinner::StepSizeSpinner (Application& app) : application (app)
{
    for (const auto& item : stepItems)
        addItem ({static_cast<int> (item.value), TRANS (item.textKey)});
    HelpOverlays::setTooltipId (*this, "tooltipStepSizeSpinner", HelpOverlays::TooltipMode::detailed);
    // Comes after the items are added, since an id can only be selected once it is listed, and
    // before listening starts.
    synchronise();
    listenTo (application.getModel().file.getViewState().zoomStepSize);
    Appearance::HoverAndDisableStateEffectSetter::install (*this, true, stepSizeHoverAmount);
}

StepSizeSpinner::~StepSizeSpinner()
{
    // Ends the notifications while the object is still whole.
    unlistenAll();
}

// The inner two stops are opaque, while the outer two have alpha bf, about 75 per cent, so what
// lies behind shines through at the top and bottom.
std::array<juce::Colour, 4> StepSizeSpinner::gradientColours (bool dark)
{
    if (dark)
        return {juce::Colour (0xbf292c33), juce::Colour (0xff474a52), juce::Colour (0xff3d4045),
                juce::Colour (0xbf1b1d21)};
    return {juce::Colour (0xbfe1e2e6), juce::Colour (0xffffffff), juce::Colour (0xfffcfcfd),
            juce::Colour (0xbfe6e7eb)};
}

// Fills three bands between four stops. Neighbouring bands share the colour at their common edge,
// so the gradient runs on without a visible seam.
void StepSizeSpinner::paint (juce::Graphics& g)
{
    const bool dark = application.getModel().settings.colourTheme.get() == Model::ColourTheme::dark;
    const auto colours = gradientColours (dark);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const float stops[] = {0.0f, upperStop * h, lowerStop * h, h};

    for (int band = 0; band < 3; ++band)
    {
        const juce::Rectangle<float> area (0.0f, stops[band], w, stops[band + 1] - stops[band]);
        g.setGradientFill (juce::ColourGradient (colours[(size_t)band], 0.0f, stops[band],
                                                 colours[(size_t)band + 1], 0.0f, stops[band + 1], false));
        g.fillRect (area);
    }
}

// Painted after the children, so the shading also lies over the rows. The first bevel darkens the
// top and left edges at alpha 51, a fifth, and the second the bottom and right edges at alpha 26,
// a tenth.
void StepSizeSpinner::paintOverChildren (juce::Graphics& g)
{
    juce::LookAndFeel_V2::drawBevel (g, -2, 0, getWidth() + 6, getHeight(), 4,
                                     juce::Colours::black.withAlpha ((juce::uint8)51),
                                     juce::Colours::transparentBlack, true, true);
    juce::LookAndFeel_V2::drawBevel (g, 0, 1, getWidth(), getHeight(), 2, juce::Colours::transparentBlack,
                                     juce::Colours::black.withAlpha ((juce::uint8)26), true, true);
}

// The index may lie one outside the list on either side: with four items, -1 draws the "v" and 4
// the "^". Both are settled before getItem is called, so it only sees valid indices.
void StepSizeSpinner::paintItem (juce::Graphics& g, juce::Rectangle<int> r, int index)
{
    const int count = getNumItems();
    const int current = getSelectedIndex();
    const juce::String text = index < 0 ? "v" : (index >= count ? "^" : getItem (index).text);

    g.setColour (findColour (index == current ? currentTextColourId : otherTextColourId, false));
    g.setFont (juce::Font (index == current ? 18.0f : (index == -1 ? 11.0f : 16.0f)));
    g.drawFittedText (text, r, juce::Justification::centred, 1, 1.0f);

    // Each bar sits on the top edge of its row, so the current row draws the one above the
    // selection and the next row the one below it. With the last item selected, the "^" row draws
    // the lower bar.
    if (index == current || index == current + 1)
    {
        // A row 50 wide gets a bar of 40, starting 5 from its left edge.
        const int m = juce::jmax (0, juce::roundToInt (r.getWidth() * 0.8f));
        g.setColour (findColour (frameBarColourId, false));
        g.fillRect (r.getX() + r.getWidth() / 2 - m / 2, r.getY() - 1, m, 2);
    }
}

// An index outside the list is passed on as -1. Without a controller the choice is dropped.
void StepSizeSpinner::selectedIndexChanged (int newIndex)
{
    const auto value = newIndex >= 0 && newIndex < getNumItems() ? getItem (newIndex).id : -1;
    if (auto* viewStates = application.getController<ViewStateController>())
        viewStates->setStepSize (value);
}

// Both the property and the tree have to match, since another tree can hold a property of the same
// name.
void StepSizeSpinner::propertyChanged (const ModelPropertySpec& spec)
{
    const ModelPropertySpec& stepSize = application.getModel().file.getViewState().zoomStepSize;
    if (spec.property == stepSize.property && spec.tree == stepSize.tree)
        synchronise();
}

// Selecting can call selectedIndexChanged, which writes the same value again; an equal value sends
// no new change, so the round ends there.
void StepSizeSpinner::synchronise()
{
    // An unlisted value leaves the dial where it is; a listed one is selected (animated) and written
    // back unchanged.
    setSelectedItemId (static_cast<int> (application.getModel().file.getViewState().zoomStepSize.get()));
}

//==============================================================================
ApplyStepSizeButton::ApplyStepSizeButton (Application& app)
    : juce::DrawableButton ("ApplyStepSize", juce::DrawableButton::ImageFitted), application (app)
{
    setEdgeIndent (3);
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    updateImages();
    Appearance::HoverAndDisableStateEffectSetter::install (*this, true, stepSizeHoverAmount);
}

ApplyStepSizeButton::~ApplyStepSizeButton() = default;

// Builds the images from the colours in force now, so it has to run again whenever those may have
// changed. A colour id of -1 keeps the drawing's own colours.
void ApplyStepSizeButton::updateImages()
{
    auto make = [this] (const char* svg, int colourId)
    {
        auto drawable = createDrawableFromSvgText (svg);
        if (drawable != nullptr && colourId >= 0)
            replaceDrawableColours (drawable.get(), findColour (colourId, false));
        return drawable;
    };
    auto normal = make (Appearance::Icons::ApplyLoop0_svg, applyTextColourId);
    auto over = make (Appearance::Icons::ApplyLoop1_svg, -1);
    auto disabled = make (Appearance::Icons::ApplyLoop_nA_svg, disabledIconColourId);
    // The button makes its own copies, so the local drawables may go. Without a normal image the
    // earlier ones stay. The hover image also serves as the pressed one.
    if (normal != nullptr)
        setImages (normal.get(), over.get(), over.get(), disabled.get());
}

// Colours can come from a parent's look and feel, so those found in the constructor may no longer
// hold.
void ApplyStepSizeButton::parentHierarchyChanged()
{
    juce::DrawableButton::parentHierarchyChanged();
    updateImages();
}

void ApplyStepSizeButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    updateImages();
}

// In a button 60 wide, an image 25 wide starting at 0 gives 30 - 12.5 = 17.5, cut to 17. An image
// that starts at 2 gives 15.5, cut to 15, plus 2, again 17.
juce::Rectangle<float> ApplyStepSizeButton::getImageBounds() const
{
    auto* image = getCurrentImage();
    if (image == nullptr)
        return {};
    // The image keeps its own size, centred and snapped to whole pixels.
    const auto own = image->getDrawableBounds();
    const auto x = std::trunc (getWidth() * 0.5f - (own.getWidth() * 0.5f + own.getX())) + own.getX();
    const auto y = std::trunc (getHeight() * 0.5f - (own.getHeight() * 0.5f + own.getY())) + own.getY();
    return {x, y, own.getWidth(), own.getHeight()};
}

void ApplyStepSizeButton::paint (juce::Graphics& g)
{
    juce::DrawableButton::paint (g);
    if (!isEnabled())
        return;
    // Alpha 178 of 255 is about 70 per cent, so the icon shows through the text.
    g.setColour (findColour (applyTextColourId, false).withAlpha ((juce::uint8)178));
    g.setFont (juce::Font (14.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

// Without a controller the flag is set directly, outside the undo history, so that hovering never
// becomes an undo step.
void ApplyStepSizeButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseEnter (e);
    // Coming back before the leaving's tick keeps the preview: the pending end is dropped.
    if (auto* controller = application.getController<ViewStateController>())
        controller->holdZoomBoundsPreview();
    else
        application.getModel().file.getViewState().isZoomBoundsPreviewShowing.setOutsideUndoHistory (true);
}

// Only asks for the end; the flag stays set until the controller's next tick, which leaves time
// for mouseEnter to hold it.
void ApplyStepSizeButton::mouseExit (const juce::MouseEvent& e)
{
    juce::DrawableButton::mouseExit (e);
    // One timer tick later: moving straight back onto the button restarts the preview before it ends.
    if (auto* controller = application.getController<ViewStateController>())
        controller->showZoomBoundsPreview (0);
}

} // namespace ostrel::Vendrall::Features::MainView
