/*
 * Lays buttons over the loop view that scroll it and change its length at either end, and hides
 * the whole layer in correction mode. A table gives each button its name, icons and command; Impl
 * builds the buttons from it, and the command manager then triggers the commands and keeps the
 * enabled states. The layer passes its resizing on to Impl, which must therefore exist before the
 * layer is given a size.
 */
#include "NavigationButtonsLayer.h"

#include <Vendrall/Features/MainView/Commands.h>

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
// Layout, in logical pixels: the strip of the temporary loop markers stays free at the top.
constexpr float topStripHeight = 18.0f;
// The width and the least height of a scroll button, which its row centres vertically.
constexpr float scrollButtonSize = 60.0f;
constexpr float lengthButtonWidth = 48.0f;
constexpr float lengthRowHeight = 54.0f;
constexpr float lengthRowBottomMargin = 5.0f;

// The artwork keeps its colours; a soft shadow below it.
const juce::DropShadow iconShadow (juce::Colours::black.withAlpha ((juce::uint8)0x33), 2, {0, 2});

struct ButtonSpec
{
    const char* name;
    // The address of the icon variable, not its present value: the table is filled at start-up and
    // would otherwise keep the icon of that moment.
    const char* const* normalIcon;
    const char* const* onIcon;
    CommandId command;
};

// The icon variables are read when the buttons are made, after the theme chose its variants.
const ButtonSpec buttonSpecs[NavigationButtonsLayer::numButtons] = {
    {"ScrollLeft", &Appearance::Icons::Left_svg, &Appearance::Icons::Left_hov_svg, scrollLeft},
    {"ScrollRight", &Appearance::Icons::Right_svg, &Appearance::Icons::Right_hov_svg, scrollRight},
    {"ExpandLeft", &Appearance::Icons::Expand_loopL0_svg, &Appearance::Icons::Expand_loopL1_svg,
     expandLoopLengthLeft},
    {"ExpandRight", &Appearance::Icons::Expand_loopR0_svg, &Appearance::Icons::Expand_loopR1_svg,
     expandLoopLengthRight},
    {"ReduceLeft", &Appearance::Icons::Contract_loopL0_svg, &Appearance::Icons::Contract_loopL1_svg,
     reduceLoopLengthLeft},
    {"ReduceRight", &Appearance::Icons::Contract_loopR0_svg, &Appearance::Icons::Contract_loopR1_svg,
     reduceLoopLengthRight},
};

Appearance::IconButton::Style makeStyle (const ButtonSpec& spec)
{
    // The icons are looked up here, so a variant chosen after this call does not reach a button
    // already made.
    return {
        spec.name, *spec.normalIcon, *spec.onIcon, true, -1, -1, iconShadow, juce::Justification::centred};
}
} // namespace

class NavigationButtonsLayer::Impl final : public ModelPropertyListener
{
public:
    Impl (NavigationButtonsLayer& ownerToUse, Application& app) : owner (ownerToUse), application (app)
    {
        // One index picks both the row and the button, so the table's rows have to stand in the
        // order of ButtonIndex.
        for (int i = 0; i < numButtons; ++i)
        {
            auto& button = buttons[(size_t)i];
            button = std::make_unique<Appearance::IconButton> (makeStyle (buttonSpecs[i]));
            // The last argument lets the button make its tooltip from the command.
            button->setCommandToTrigger (&application.getCommandManager(), buttonSpecs[i].command, true);
            owner.addAndMakeVisible (*button);
        }
        auto& correction = application.getModel().file.getEditState().isInCorrectionMode;
        listenTo (correction);
        // The listener hears later changes only, so the present mode is applied once here.
        owner.setVisible (!correction.get());
    }

    ~Impl() override
    {
        // The buttons go before the listener.
        for (auto& button : buttons)
            button = nullptr;
        unlistenAll();
    }

    void propertyChanged (const ModelPropertySpec& spec) override
    {
        auto& correction = application.getModel().file.getEditState().isInCorrectionMode;
        if (spec.tree == correction.tree && spec.property == correction.property)
            owner.setVisible (!correction.get());
    }

    void layOut()
    {
        using Item = juce::FlexItem;
        auto& b = buttons;

        // The flexible item between the buttons takes up the spare width and so holds them at the
        // two edges.
        juce::FlexBox rowA;
        rowA.alignItems = juce::FlexBox::AlignItems::center;
        rowA.items = {
            Item (*b[scrollLeftButton]).withWidth (scrollButtonSize).withMinHeight (scrollButtonSize),
            Item().withFlex (1.0f),
            Item (*b[scrollRightButton]).withWidth (scrollButtonSize).withMinHeight (scrollButtonSize),
        };

        // Without an alignment of their own, the buttons stretch to the row's full height.
        juce::FlexBox rowB;
        rowB.items = {
            Item (*b[expandLeftButton]).withWidth (lengthButtonWidth),
            Item (*b[reduceLeftButton]).withWidth (lengthButtonWidth),
            Item().withFlex (1.0f),
            Item (*b[reduceRightButton]).withWidth (lengthButtonWidth),
            Item (*b[expandRightButton]).withWidth (lengthButtonWidth),
        };

        juce::FlexBox columnC;
        columnC.flexDirection = juce::FlexBox::Direction::column;
        columnC.items = {
            Item().withFlex (1.0f),
            Item (rowB)
                .withHeight (lengthRowHeight)
                .withMargin (Item::Margin (0, 0, lengthRowBottomMargin, 0)),
        };

        // The strip comes off first and three equal shares divide the rest. At a height of 318
        // they are 100 each: the scroll row runs from 118 to 218 with its buttons at 138, and the
        // length row starts at 318 - 5 - 54 = 259.
        juce::FlexBox root;
        root.flexDirection = juce::FlexBox::Direction::column;
        root.items = {
            Item().withHeight (topStripHeight),
            Item().withFlex (1.0f),
            Item (rowA).withFlex (1.0f),
            Item (columnC).withFlex (1.0f),
        };
        // The items only refer to the inner boxes, so those have to live until this call is done.
        root.performLayout (owner.getLocalBounds());
    }

    NavigationButtonsLayer& owner;
    Application& application;
    std::array<std::unique_ptr<Appearance::IconButton>, numButtons> buttons;
};

NavigationButtonsLayer::NavigationButtonsLayer (Application& application)
{
    // The layer itself takes no clicks: between the buttons they reach what lies beneath.
    setInterceptsMouseClicks (false, true);
    impl = std::make_unique<Impl> (*this, application);
}

NavigationButtonsLayer::~NavigationButtonsLayer()
{
    impl = nullptr;
}

void NavigationButtonsLayer::resized()
{
    impl->layOut();
}

Appearance::IconButton& NavigationButtonsLayer::getButton (ButtonIndex index)
{
    // The index must be a real button's, below numButtons; the reference holds as long as the
    // layer.
    return *impl->buttons[(size_t)index];
}

} // namespace ostrel::Vendrall::Features::MainView
