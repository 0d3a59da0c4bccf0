#include "HyperlinkList.h"

#include <Vendrall/Appearance/Icons.h>
#include <ui/platform/OpenExternally.h>

#include <filesystem>

namespace ostrel::Vendrall
{

namespace
{

Appearance::IconButton::Style iconStyle (const juce::String& type)
{
    const bool isVideo = type == "Video";
    // The drawings keep their own colours and cast no shadow.
    return Appearance::IconButton::Style (
        "Icon", isVideo ? Appearance::Icons::Tuts_Vid0_svg : Appearance::Icons::Tuts_Doc_PDF_svg, nullptr,
        false, -1, -1, juce::DropShadow (juce::Colours::transparentBlack, 1, {0, 0}),
        juce::Justification::centred);
}

/** A file that could run as a program: executable, or a desktop entry, which openers start. */
bool mightRun (const juce::File& file)
{
    std::error_code error;
    const auto permissions =
        std::filesystem::status (file.getFullPathName().toStdString(), error).permissions();
    constexpr auto anyExecute = std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                std::filesystem::perms::others_exec;
    return error || (permissions & anyExecute) != std::filesystem::perms::none ||
           file.hasFileExtension ("desktop");
}

/** The width of the label's text in its font, borders included. */
float labelTextWidth (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return label.getFont().getStringWidthFloat (label.getText()) +
           static_cast<float> (border.getLeft() + border.getRight());
}

} // namespace

//==============================================================================
HyperlinkComponent::HyperlinkComponent (const Descriptor& descriptorToUse)
    : icon (iconStyle (descriptorToUse.type)), descriptor (descriptorToUse)
{
    titleLabel.setColour (juce::Label::textColourId, descriptor.colour);
    titleLabel.setFont (juce::Font (fontHeight));
    titleLabel.setText (descriptor.title, juce::dontSendNotification);

    popup.setContent ({}, descriptor.tooltipText);

    addAndMakeVisible (icon);
    addAndMakeVisible (titleLabel);
    // Hover and clicks anywhere on the link reach the link itself.
    icon.setInterceptsMouseClicks (false, false);
    titleLabel.setInterceptsMouseClicks (false, false);
}

HyperlinkComponent::HyperlinkComponent (const HyperlinkComponent& other)
    : HyperlinkComponent (other.descriptor)
{
}

HyperlinkComponent::~HyperlinkComponent() = default;

int HyperlinkComponent::getPreferredWidth() const
{
    const auto border = titleLabel.getBorderSize();
    return border.getLeft() + border.getRight() +
           juce::roundToInt (titleLabel.getFont().getStringWidthFloat (titleLabel.getText())) + extraWidth;
}

void HyperlinkComponent::openTarget() const
{
    const auto& url = descriptor.url;
    if (url.isLocalFile())
    {
        // A document opens with its application; a program is never started from a link.
        const auto file = url.getLocalFile();
        if (file.existsAsFile() && !mightRun (file))
            openExternally (file.getFullPathName());
        return;
    }

    const auto address = url.toString (true);
    if (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://"))
        openExternally (address);
}

void HyperlinkComponent::mouseEnter (const juce::MouseEvent&)
{
    titleLabel.setColour (juce::Label::textColourId, findColour (hoverColourId));
    if (descriptor.tooltipText.isNotEmpty())
        if (auto* parent = getParentComponent(); parent != nullptr && popup.getParentComponent() == parent)
        {
            // Above the links added after this one.
            popup.toFront (false);
            popup.showNextTo (*parent, *this);
        }
}

void HyperlinkComponent::mouseExit (const juce::MouseEvent&)
{
    titleLabel.setColour (juce::Label::textColourId, descriptor.colour);
    popup.setVisible (false);
}

void HyperlinkComponent::mouseUp (const juce::MouseEvent&)
{
    // Whichever button it was and wherever it was released: the press was on the link.
    openTarget();
}

void HyperlinkComponent::parentHierarchyChanged()
{
    // The popup shows beside the link, so it lives in the link's parent, on top of its other children.
    if (auto* parent = getParentComponent(); parent != nullptr && popup.getParentComponent() != parent)
        parent->addChildComponent (popup);
}

void HyperlinkComponent::resized()
{
    juce::FlexBox row;
    row.items.add (juce::FlexItem (icon).withWidth (static_cast<float> (iconWidth)));
    row.items.add (juce::FlexItem (titleLabel).withWidth (labelTextWidth (titleLabel)));
    row.performLayout (getLocalBounds());
}

//==============================================================================
HyperlinkList::HyperlinkList()
{
    titleLabel.setColour (juce::Label::textColourId, findColour (titleColourId));
    juce::Font font (titleFontHeight);
    font.setExtraKerningFactor (titleKerning);
    titleLabel.setFont (font);
    addAndMakeVisible (titleLabel);
}

HyperlinkList::HyperlinkList (const HyperlinkList& other) : HyperlinkList()
{
    setTitle (other.titleLabel.getText());
    for (const auto& link : other.links)
        addLink (link);
}

HyperlinkList::~HyperlinkList() = default;

void HyperlinkList::setTitle (const juce::String& title)
{
    titleLabel.setText (title.toUpperCase(), juce::dontSendNotification);
}

void HyperlinkList::addLink (const HyperlinkComponent& link)
{
    // Growing the vector replaces its links by copies, which take their places afresh.
    for (auto& existing : links)
        removeChildComponent (&existing);
    links.push_back (link);
    for (auto& existing : links)
        addAndMakeVisible (existing);
    resized();
}

void HyperlinkList::clearLinks()
{
    links.clear();
    resized();
}

int HyperlinkList::getMaxItemWidth() const
{
    int widest = 0;
    for (const auto& link : links)
        widest = juce::jmax (widest, link.getPreferredWidth());
    return widest;
}

void HyperlinkList::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (titleLabel).withMinHeight (static_cast<float> (rowHeight)));
    for (auto& link : links)
        column.items.add (juce::FlexItem (link).withHeight (static_cast<float> (rowHeight)));
    column.performLayout (getLocalBounds());
}

} // namespace ostrel::Vendrall
