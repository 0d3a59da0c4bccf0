#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/IconButton.h>
#include <model/ModelPropertyListener.h>
#include <ui/components/ColoredBox.h>

#include <memory>

namespace ostrel::Vendrall
{
class EllipsisMenuButton;
class MainMenuButton;
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall::Features::HelpOverlays
{
class HelpButton;
} // namespace ostrel::Vendrall::Features::HelpOverlays

namespace ostrel::Vendrall::Views
{

class AboutButton;

/**
    The strip across the top of the main window: the main-menu button at the left, the song's title
    with artist and album below it in the middle, the logo, the full-screen toggle and the export
    menu at the right, with the help button between the logo and the full-screen toggle. Empty until
   initialise; from then on it follows the song's metadata by itself.
*/
class TopBar : public ColoredBox
{
public:
    class Impl;

    static constexpr int backgroundColourId = Appearance::Palette::panelColourId;
    static constexpr int barHeight = 32;

    TopBar();
    ~TopBar() override;

    /** Builds the bar's content for the application (again, replacing an earlier one) and lays it out. */
    void initialise (Application& application);
    Impl* getImpl() const noexcept { return impl.get(); }

    void resized() override;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

class TopBar::Impl : public ModelPropertyListener
{
public:
    static constexpr int textColourId = Appearance::Palette::panelTextColourId;
    static constexpr int iconColourId = Appearance::Palette::inactiveColourId;
    static constexpr juce::CommandID toggleFullscreenCommand = toggleFullscreen;

    static constexpr int buttonSize = 27;
    static constexpr int buttonMargin = 7;
    static constexpr int aboutWidth = 136;
    static constexpr int aboutHeight = 18;

    Impl (TopBar& bar, Application& application);
    ~Impl() override;

    /** Places every child in the given area (the bar's local bounds). */
    void layout (juce::Rectangle<int> area);

    void propertyChanged (const ModelPropertySpec& spec) override;

    MainMenuButton& getMainMenuButton() noexcept { return *mainMenuButton; }
    Appearance::IconButton& getFullscreenButton() noexcept { return fullscreenButton; }
    Features::HelpOverlays::HelpButton& getHelpButton() noexcept { return *helpButton; }
    EllipsisMenuButton& getExportMenuButton() noexcept { return *exportMenuButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getArtistAndAlbumLabel() noexcept { return artistAndAlbumLabel; }
    AboutButton& getAboutButton() noexcept { return *aboutButton; }

    juce::Rectangle<int> getMainMenuButtonArea() const noexcept { return mainMenuButtonArea; }
    /** Where the help button goes. */
    juce::Rectangle<int> getHelpButtonArea() const noexcept { return helpButtonArea; }

private:
    TopBar& bar;
    Application& application;

    std::unique_ptr<MainMenuButton> mainMenuButton;
    Appearance::IconButton fullscreenButton;
    std::unique_ptr<Features::HelpOverlays::HelpButton> helpButton;
    std::unique_ptr<EllipsisMenuButton> exportMenuButton;
    juce::Label titleLabel;
    juce::Label artistAndAlbumLabel;
    std::unique_ptr<AboutButton> aboutButton;

    juce::Rectangle<int> mainMenuButtonArea, helpButtonArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace ostrel::Vendrall::Views
