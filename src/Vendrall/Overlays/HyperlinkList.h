#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Overlays/TooltipPopup.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace ostrel::Vendrall
{

/**
    One link: an icon that tells a video from a document, the title, and a description popup beside the
    link while the mouse is over it. Releasing any mouse button that was pressed on the link opens its
    target: an http or https address in the browser, an existing local file with the application the
    desktop associates with it. Nothing else opens, and nothing is ever run as a program.

    Copying builds a new link from the other link's descriptor.

    Message thread only.
*/
class HyperlinkComponent : public juce::Component
{
public:
    /** The title's colour while hovered; the list titles' colour. */
    static constexpr int hoverColourId = Appearance::OverlayColours::linkColourId;
    static constexpr float fontHeight = 19.0f;
    static constexpr int iconWidth = 30;
    /** Room beside the title that getPreferredWidth adds for the icon and some air. */
    static constexpr int extraWidth = 50;

    /** What a link shows and opens. */
    struct Descriptor
    {
        juce::String title;
        /** A URL with the scheme "file" names a local file. */
        juce::URL url;
        /** Exactly "Video" gets the video icon, anything else the document icon. */
        juce::String type;
        /** A video's playing time as the tutorial list gives it; kept, not shown. */
        juce::String length;
        /** The description popup's text; empty for no popup. */
        juce::String tooltipText;
        /** The title's colour while not hovered. */
        juce::Colour colour;
    };

    explicit HyperlinkComponent (const Descriptor& descriptor);
    HyperlinkComponent (const HyperlinkComponent& other);
    HyperlinkComponent& operator= (const HyperlinkComponent&) = delete;
    ~HyperlinkComponent() override;

    /** The width that shows the whole title: the label's borders, the text and the extra room. */
    int getPreferredWidth() const;

    const Descriptor& getDescriptor() const noexcept { return descriptor; }
    Appearance::IconButton& getIcon() noexcept { return icon; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    Features::HelpOverlays::TooltipPopup& getPopup() noexcept { return popup; }

    /** Opens the target as a click does: http or https addresses and existing local files only. */
    void openTarget() const;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void resized() override;

private:
    Appearance::IconButton icon;
    Descriptor descriptor;
    juce::Label titleLabel;
    Features::HelpOverlays::TooltipPopup popup;

    JUCE_LEAK_DETECTOR (HyperlinkComponent)
};

/**
    A titled column of links in rows of 45 pixels under the upper-cased title. Copying gives a new list
    with the other's title and a copy of each of its links.

    Message thread only.
*/
class HyperlinkList : public juce::Component
{
public:
    static constexpr int titleColourId = Appearance::OverlayColours::optionColourId;
    static constexpr float titleFontHeight = 21.0f;
    static constexpr float titleKerning = 0.1f;
    static constexpr int rowHeight = 45;

    HyperlinkList();
    HyperlinkList (const HyperlinkList& other);
    HyperlinkList& operator= (const HyperlinkList&) = delete;
    ~HyperlinkList() override;

    /** Shows the text upper-cased. */
    void setTitle (const juce::String& title);
    void addLink (const HyperlinkComponent& link);
    void clearLinks();
    /** The title does not count. */
    bool isEmpty() const noexcept { return links.empty(); }
    /** The widest link's preferred width; 0 without links. */
    int getMaxItemWidth() const;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    int getNumLinks() const noexcept { return static_cast<int> (links.size()); }
    HyperlinkComponent& getLink (int index) { return links[static_cast<size_t> (index)]; }

    void resized() override;

private:
    juce::Label titleLabel;
    std::vector<HyperlinkComponent> links;

    JUCE_LEAK_DETECTOR (HyperlinkList)
};

} // namespace ostrel::Vendrall
