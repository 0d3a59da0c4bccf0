#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <ui/components/ColoredBox.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    The bar below the library's list: a play button in its middle that starts and stops the open song
    through the application's play command (its tooltip is the command's), so the user can listen while
    choosing the next song.

    Message thread only.
*/
class BottomBar : public ColoredBox
{
public:
    static constexpr int fillColourId = Appearance::Palette::panelColourId;
    static constexpr juce::CommandID playPauseCommand = playPause;
    static constexpr int buttonWidth = 64;
    static constexpr int buttonSideMargin = 16;

    explicit BottomBar (Application& application);
    ~BottomBar() override;

    void resized() override;

    Appearance::IconButton& getPlayButton() noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

} // namespace ostrel::Vendrall::Features::LibraryView
