#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The drop-down panel under the top bar's export-menu button: a header line over a column of
    entries, optionally separated by lines. An entry invokes its command when clicked, or, when it
    has sub-entries, expands in place to show them (one entry expanded at a time). Shown and
    hidden by the overlay placer; clicking a command hides it through its container.
*/
class EllipsisMenu : public ColoredBox, public OverlayPlacer::Overlay, public Application::Listener
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::windowBackgroundColourId;

    static constexpr int headerHeight = 38;
    static constexpr int gapUnderHeader = 4;
    static constexpr int entryHeight = 36;
    static constexpr int subEntryHeight = 39;
    static constexpr int separatorHeight = 3;

    class Header : public ColoredBox
    {
    public:
        static constexpr int backgroundColourId = Appearance::Palette::mutedColourId;
        static constexpr int textColourId = Appearance::Palette::panelTextColourId;

        explicit Header (const juce::String& text);
        ~Header() override;

        void resized() override;
        juce::Label& getLabel() noexcept { return label; }

    private:
        juce::Label label;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
    };

    class Entry : public juce::Component, public juce::Button::Listener
    {
    public:
        static constexpr int expandedBackgroundColourId = Appearance::Palette::expandedMenuEntryColourId;

        /** A text without background: plain, bold while the pointer is over it, dimmed when disabled. */
        class EntryButton : public juce::TextButton
        {
        public:
            static constexpr int textColourId = Appearance::Palette::activeColourId;

            EntryButton() = default;
            void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;
        };

        /** A command id of 0 or less triggers no command. */
        Entry (const juce::String& text, juce::CommandID commandId,
               juce::ApplicationCommandManager& commands);
        ~Entry() override;

        EntryButton& addSubEntry (const juce::String& text, juce::CommandID commandId,
                                  juce::ApplicationCommandManager& commands);
        void setExpanded (bool shouldBeExpanded);
        bool isExpanded() const noexcept { return expanded; }
        bool hasSubEntries() const noexcept { return !subEntries.empty(); }
        int getPreferredHeight() const;

        EntryButton& getMainButton() noexcept { return mainButton; }
        int getNumSubEntries() const noexcept { return static_cast<int> (subEntries.size()); }
        EntryButton& getSubEntry (int index) { return *subEntries.at (static_cast<size_t> (index)); }
        Appearance::IconButton& getExpandIcon() noexcept { return expandIcon; }

        /** Set by the menu; an unset one raises std::bad_function_call when called. */
        std::function<void (Entry&)> onExpand;
        std::function<void()> onClick;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void buttonClicked (juce::Button* button) override;

    private:
        void setUpButton (EntryButton& button, const juce::String& text, juce::CommandID commandId,
                          juce::ApplicationCommandManager& commands);

        EntryButton mainButton;
        bool expanded = false;
        std::vector<std::unique_ptr<EntryButton>> subEntries;
        Appearance::IconButton expandIcon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Entry)
    };

    EllipsisMenu (Application& application, const juce::String& headerText);
    ~EllipsisMenu() override;

    /** Appends an entry; a command id of 0 means none (an entry that only expands). */
    Entry& addEntry (const juce::String& text, juce::CommandID commandId);
    /** Adds a sub-entry to the first entry with exactly that text; ignored when there is none. */
    void addSubEntry (const juce::String& entryText, const juce::String& text, juce::CommandID commandId);
    void addSeparator();

    /** The height every row asks for: header, gap, entries as expanded or not, separators (hidden too). */
    int getHeight() const;
    Entry* findEntry (const juce::String& text) const;
    void toggleEntry (Entry& entry);
    /** Takes the height the rows ask for, keeping position and width; lays out again when unchanged. */
    void updateSize();

    Header& getHeader() noexcept { return header; }
    int getNumRows() const noexcept { return static_cast<int> (rows.size()); }
    juce::Component* getRow (int index) const { return rows.at (static_cast<size_t> (index)).get(); }

    void resized() override;
    void applicationQuitting() override;

private:
    Application& application;
    bool listening = false;
    Header header;
    std::vector<std::unique_ptr<juce::Component>> rows;
    juce::DropShadower shadower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EllipsisMenu)
};

} // namespace ostrel::Vendrall
