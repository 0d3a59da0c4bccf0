#include "HelpButtonMarker.h"

#include "NonNegativeBounds.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
constexpr float markerFontHeight = 17.0f;
// Only the arrow's head shows: no shaft, a head twice the gap wide and one gap long.
constexpr float arrowHeadWidth = 2.0f * HelpButtonMarker::gap;
constexpr float arrowHeadLength = HelpButtonMarker::gap;
// The body stops this far from the left edge and from the bottom, where its shadow falls.
constexpr int bodyInset = 10;
// The close icon: at most 16 pixels, 5 pixels inside the body's top right corner.
constexpr int closeIconSize = 16;
constexpr int closeIconInset = 5;
// The labels and the button of each mode, top to bottom.
constexpr float titleHeightInTooltipMode = 26.0f, titleHeightInHelpMode = 30.0f;
constexpr float hintHeight = 50.0f;
constexpr float buttonHeight = 30.0f;
constexpr float buttonSideMargin = 30.0f, moreHelpTopMargin = 5.0f;
// Whatever the flex box leaves below the labels stays free for the shadow.
constexpr int flexBottomInset = 30;

const juce::DropShadow markerShadow (juce::Colours::black.withAlpha (juce::uint8 (128)), 8, {0, 4});

juce::Font markerFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "light", markerFontHeight);
}

Appearance::IconButton::Style closeStyle()
{
    // The x icon keeps its own colours.
    return Appearance::IconButton::Style ("close", Appearance::Icons::xicon_svg, nullptr, false, -1, -1,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
                                          juce::Justification::centred);
}
} // namespace

HelpButtonMarker::ToggleButton::ToggleButton() : juce::Button ({}) {}

void HelpButtonMarker::ToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Pressed and hover states are not drawn: the alpha shows the hover.
    g.setColour (findColour (backgroundColourId));
    g.fillRect (getLocalBounds());
    g.setColour (findColour (textColourId));
    g.setFont (markerFont());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
}

void HelpButtonMarker::ToggleButton::mouseEnter (const juce::MouseEvent&)
{
    setAlpha (0.7f);
}

void HelpButtonMarker::ToggleButton::mouseExit (const juce::MouseEvent&)
{
    setAlpha (1.0f);
}

HelpButtonMarker::HelpButtonMarker (Application& app, bool isTooltipMode)
    : application (app), tooltipMode (isTooltipMode), closeButton (closeStyle()), helpButton (app)
{
    const auto textColour = findColour (textColourId);
    for (auto* label : {&title, &hint})
    {
        label->setFont (markerFont());
        label->setColour (juce::Label::textColourId, textColour);
        label->setJustificationType (juce::Justification::centredTop);
        label->setInterceptsMouseClicks (false, false);
    }
    hint.setMinimumHorizontalScale (1.0f);
    title.setText (juce::translate (tooltipMode ? "labelTooltipMode" : "labelHelpMode").toUpperCase(),
                   juce::dontSendNotification);
    hint.setText (juce::translate ("labelHelpClickToToggle"), juce::dontSendNotification);

    // The close icon hides the help through the help command, which does so while help is shown; it never
    // explains itself.
    closeButton.setCommandToTrigger (&application.getCommandManager(), HelpButton::helpCommand, false);
    setTooltipMode (closeButton, TooltipMode::none);

    addAndMakeVisible (title);
    addAndMakeVisible (hint);
    addAndMakeVisible (closeButton);
    addAndMakeVisible (helpButton);
    addAndMakeVisible (tooltipMode ? moreHelpButton : levelButton);

    shadow.setShadowProperties (markerShadow);
    setComponentEffect (&shadow);
}

HelpButtonMarker::~HelpButtonMarker()
{
    closeButton.setCommandToTrigger (nullptr, 0, false);
    setComponentEffect (nullptr);
}

int HelpButtonMarker::getButtonAreaHeight() const noexcept
{
    return tooltipMode ? tooltipModeButtonAreaHeight : helpModeButtonAreaHeight;
}

juce::Rectangle<int> HelpButtonMarker::getBodyArea() const
{
    return nonNegative (bodyInset, 0, panelWidth - gap - bodyInset, getHeight() - bodyInset);
}

juce::Rectangle<int> HelpButtonMarker::getButtonArea() const
{
    return nonNegative (panelWidth, 0, getWidth() - panelWidth, getHeight() - getButtonAreaHeight());
}

void HelpButtonMarker::paint (juce::Graphics& g)
{
    const auto body = getBodyArea();
    const float arrowY = static_cast<float> (juce::jmax (0, getHeight() - getButtonAreaHeight()) / 2);
    const float arrowStartX = static_cast<float> ((panelWidth - gap - bodyInset) / 2 + bodyInset);

    juce::Path path;
    path.addRectangle (body);
    // The shaft lies inside the body; the head fills the gap and points at the button's middle.
    path.addArrow ({arrowStartX, arrowY, static_cast<float> (panelWidth), arrowY}, 0.0f, arrowHeadWidth,
                   arrowHeadLength);
    g.setColour (findColour (panelColourId));
    g.fillPath (path);
}

void HelpButtonMarker::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    if (tooltipMode)
    {
        column.items.add (juce::FlexItem (title).withHeight (titleHeightInTooltipMode));
        column.items.add (juce::FlexItem (moreHelpButton)
                              .withHeight (buttonHeight)
                              .withMargin (juce::FlexItem::Margin (moreHelpTopMargin, buttonSideMargin, 0.0f,
                                                                   buttonSideMargin)));
    }
    else
    {
        column.items.add (juce::FlexItem (title).withHeight (titleHeightInHelpMode));
        column.items.add (juce::FlexItem (hint).withHeight (hintHeight));
        column.items.add (
            juce::FlexItem (levelButton)
                .withHeight (buttonHeight)
                .withMargin (juce::FlexItem::Margin (0.0f, buttonSideMargin, 0.0f, buttonSideMargin)));
    }
    const int bodyWidth = panelWidth - gap - bodyInset;
    column.performLayout (nonNegative (bodyInset, bodyInset, bodyWidth, getHeight() - flexBottomInset));

    helpButton.setBounds (getButtonArea());
    const int iconSize = juce::jmin (closeIconSize, bodyWidth);
    closeButton.setBounds (bodyWidth - iconSize + closeIconInset, closeIconInset, iconSize,
                           juce::jmax (0, juce::jmin (closeIconSize, getHeight() - 2 * closeIconInset)));
}

bool HelpButtonMarker::hitTest (int x, int y)
{
    const juce::Point<int> p (x, y);
    const auto body =
        juce::Rectangle<int>::leftTopRightBottom (bodyInset, 0, panelWidth - gap, getHeight() - bodyInset);
    return body.contains (p) || getButtonArea().contains (p);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
