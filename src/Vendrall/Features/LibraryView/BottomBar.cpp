/*
 * Puts a single icon button into a coloured bar and ties it to an application command. The
 * constructor makes the Impl, which adds the button and connects it to the command manager; each
 * later resize runs the Impl's flex layout over the bar's bounds.
 */
#include "BottomBar.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>

namespace ostrel::Vendrall::Features::LibraryView
{

class BottomBar::Impl
{
public:
    Impl (BottomBar& barIn, Application& app)
        : bar (barIn), application (app),
          playButton (Appearance::IconButton::Style (
              "Play", Appearance::Icons::PlayOff_svg, Appearance::Icons::PlayOn_svg, false, -1, -1,
              juce::DropShadow (juce::Colours::transparentBlack, 1, {})))
    {
        playButton.setCommandToTrigger (&application.getCommandManager(), playPauseCommand, true);
        bar.addAndMakeVisible (playButton);
    }

    // Detaches the button from the command manager before its members go.
    ~Impl() { playButton.setCommandToTrigger (nullptr, 0, false); }

    void layOut()
    {
        juce::FlexBox box;
        box.flexDirection = juce::FlexBox::Direction::row;
        // Two equal flexible spacers centre the button: in a bar 640 wide, 640 - 64 - 2 * 16
        // leaves 544, so 272 for each, and the button starts at 272 + 16 = 288.
        box.items.add (juce::FlexItem().withFlex (1.0f));
        box.items.add (juce::FlexItem (playButton)
                           .withWidth (static_cast<float> (buttonWidth))
                           .withMargin (juce::FlexItem::Margin (0, static_cast<float> (buttonSideMargin), 0,
                                                                static_cast<float> (buttonSideMargin))));
        box.items.add (juce::FlexItem().withFlex (1.0f));
        box.performLayout (bar.getLocalBounds());
    }

    BottomBar& bar;
    Application& application;
    Appearance::IconButton playButton;
};

BottomBar::BottomBar (Application& application) : ColoredBox (fillColourId)
{
    impl = std::make_unique<Impl> (*this, application);
}

BottomBar::~BottomBar() = default;

void BottomBar::resized()
{
    impl->layOut();
}

Appearance::IconButton& BottomBar::getPlayButton() noexcept
{
    return impl->playButton;
}

} // namespace ostrel::Vendrall::Features::LibraryView
