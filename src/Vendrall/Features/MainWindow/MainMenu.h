#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <model/ModelPropertyListener.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{

/**
    The value behind the main-menu button's toggle state: on while the menu is open or the
    preferences are shown. Turning it on opens the menu; turning it off closes the menu or, in the
    preferences, goes back to the main view. Changes reach the button on a later message-loop pass.
*/
class MainMenuIconEnablementValueSource : public juce::Value::ValueSource, public ModelPropertyListener
{
public:
    explicit MainMenuIconEnablementValueSource (Model::ViewState& viewState);
    ~MainMenuIconEnablementValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    Model::ViewState& viewState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuIconEnablementValueSource)
};

/** The three-line button at the left of the top bar; it opens the main menu and stays lit in the
    preferences. */
class MainMenuButton : public Appearance::IconButton
{
public:
    static constexpr int iconColourId = Appearance::Palette::inactiveColourId;

    explicit MainMenuButton (Application& application);
    ~MainMenuButton() override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuButton)
};

/**
    The panel that slides in from the left under the top bar with the application's main screens:
    current project, project history, open, and settings at the bottom. Each entry invokes its
    command; choosing one, an outside click, Escape or "isMainMenuShowing" turning false closes it.
    Shown and owned by the overlay placer.
*/
class MainMenu : public ColoredBox,
                 public OverlayPlacer::Overlay,
                 public Application::Listener,
                 public ModelPropertyListener,
                 public juce::Button::Listener
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::windowBackgroundColourId;
    static constexpr int entryHeight = 58;
    static constexpr int settingsEntryHeight = 53;
    static constexpr int entryMargin = 5;
    static constexpr int separatorHeight = 4;

    /** A row of icon and upper-case caption; drawn by its children, dimmed while hovered or disabled. */
    class Entry : public juce::Button
    {
    public:
        static constexpr int textColourId = Appearance::Palette::textColourId;
        static constexpr int iconSize = 23;
        static constexpr int iconGap = 14;
        static constexpr float captionFontHeight = 15.0f;

        Entry (const char* svg, const juce::String& caption);
        ~Entry() override;

        void resized() override;
        void paintButton (juce::Graphics&, bool, bool) override {}

        /** Null when the SVG did not parse. */
        juce::Drawable* getIcon() const noexcept { return icon.get(); }
        juce::Label& getCaption() noexcept { return caption; }
        /** The icon's own area (the SVG's view box) in its drawing's coordinates. */
        juce::Rectangle<float> getIconArea() const noexcept { return iconArea; }

    private:
        std::unique_ptr<juce::Drawable> icon;
        juce::Rectangle<float> iconArea;
        juce::Label caption;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Entry)
    };

    enum EntryIndex
    {
        currentProject = 0,
        projectHistory,
        open,
        settings,
        numEntries
    };

    explicit MainMenu (Application& application);
    ~MainMenu() override;

    void resized() override;
    void applicationQuitting() override;
    void buttonClicked (juce::Button* button) override;
    void propertyChanged (const ModelPropertySpec& spec) override;

    Entry& getEntry (int index) { return *entries.at (static_cast<size_t> (index)); }
    SeparatorLine& getSeparator (int index) { return separators.at (static_cast<size_t> (index)); }
    bool isRegistered() const noexcept { return registered; }

private:
    void unregister();

    Application& application;
    bool registered = false;
    std::array<std::unique_ptr<Entry>, numEntries> entries;
    std::array<SeparatorLine, 2> separators;
    juce::DropShadower shadower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};

} // namespace ostrel::Vendrall
