/*
 * Shows a plug-in scan as a list of lines under a title, with one button that first cancels and
 * later closes. The overlay and the list's content register with the scanner separately: the
 * content turns file notifications into lines, while the overlay waits for the end of the scan. A
 * line starts as scanning and gets its result by file name, then the content sorts all lines and
 * places them again. Both listeners drop their scanner pointer when the scan finishes, so the
 * scanner must outlive the overlay only until then. Without a scanner the button turns into Close
 * at its first use.
 */
#include "PluginScanningProgressOverlay.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <algorithm>

namespace ostrel::Vendrall
{

namespace
{
namespace ColourIds
{
// The text of a line whose file failed, and the frame of the list.
constexpr int failedText = Appearance::Palette::alertColourId;
constexpr int listOutline = Appearance::Palette::separatorSecondLineColourId;
} // namespace ColourIds

constexpr float titleFontHeight = 18.0f;
constexpr juce::uint8 scanningTextAlpha = 128;
constexpr int lineHeight = 20;
constexpr int lineMargin = 2;
// A line takes its height plus a margin above and below, 20 + 2 * 2 = 24 pixels. This has to match
// the height and margin that Content::resized gives each line.
constexpr int linePitch = lineHeight + 2 * lineMargin;
constexpr int listInset = 5;
constexpr float listWidth = 700.0f;
constexpr float buttonWidth = 150.0f;
constexpr float buttonHeight = 50.0f;

// Translates first and then replaces each % of the result, so a translation may put the file
// anywhere in its sentence.
juce::String withFile (const char* key, const juce::String& file)
{
    return juce::translate (key).replace ("%", file);
}

/** The text of a failed file, by what is known of the failure. */
const char* failureKey (int status)
{
    switch (status)
    {
    case PluginScanner::crashed:
        return "labelPluginCrashedWhenScanned";
    case PluginScanner::hung:
        return "labelPluginHungWhenScanned";
    case PluginScanner::notAPlugin:
        return "labelNotAPlugin";
    case PluginScanner::scannerMissing:
        return "labelPluginScannerMissing";
    // Statuses without a text of their own, PluginScanner::failed among them, get the general one.
    default:
        return "labelFailedToLoadPlugin";
    }
}
} // namespace

//==============================================================================
using Content = PluginScanningProgressOverlay::ScanProgressComponent::Content;
using Item = Content::Item;

Item::Item (const juce::String& file) : fileOrIdentifier (file)
{
    // A scale of 1 keeps a long path from being squeezed horizontally to fit the line.
    label.setMinimumHorizontalScale (1.0f);
    // The label lets the mouse through, so that a drag that starts on the text can still scroll
    // the list.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    updateLabel();
}

void Item::setResult (const juce::PluginDescription& result, int status)
{
    description = result;
    this->status = status;
    // Only found and cancelled have a state of their own, every other status counts as failed. The
    // status is kept beside the state because failureKey picks the reason by it.
    state = status == PluginScanner::found ? found : status == PluginScanner::cancelled ? cancelled : failed;
    updateLabel();
}

// Rebuilds text and colour from the fields alone, so it has to run after a change of state,
// status, description or showsFileName, and may be repeated at any time.
void Item::updateLabel()
{
    const auto text = findColour (OverlayColourIds::labelText);
    switch (state)
    {
    case scanning:
        label.setText (withFile ("labelScanningPlugin", fileOrIdentifier), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, text.withAlpha (scanningTextAlpha));
        break;
    case found:
    {
        // Gives "Gate (VST)", or "Gate (VST, gate.so)" when the file name is shown too.
        auto line = description.descriptiveName + " (" + description.pluginFormatName;
        if (showsFileName)
            line << ", " << juce::File (fileOrIdentifier).getFileName();
        line << ")";
        // The live input hosts effects only: an instrument cannot be chosen.
        if (description.isInstrument)
            line << " - " << juce::translate ("labelInstrumentCannotBeChosen");
        label.setText (line, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId,
                         description.isInstrument ? text.withAlpha (scanningTextAlpha) : text);
        break;
    }
    case failed:
        label.setText (withFile (failureKey (status), fileOrIdentifier), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, findColour (ColourIds::failedText));
        break;
    case cancelled:
        // The colour stays the scanning one.
        label.setText (withFile ("labelCancelledScanningPlugin", fileOrIdentifier),
                       juce::dontSendNotification);
        break;
    default:
        break;
    }
}

juce::String Item::getDisplayName() const
{
    if (state == found)
        return description.descriptiveName;
    // A string without a slash comes back whole, so an identifier that is no path serves as its
    // own name.
    return fileOrIdentifier.fromLastOccurrenceOf ("/", false, false);
}

void Item::parentHierarchyChanged()
{
    // The colours come from the look-and-feel of the window the line is shown in.
    updateLabel();
}

void Item::resized()
{
    label.setBounds (getLocalBounds());
}

//==============================================================================
Content::Content (PluginScanner* scannerToFollow) : scanner (scannerToFollow)
{
    if (scanner != nullptr)
        scanner->addListener (this);
}

Content::~Content()
{
    if (scanner != nullptr)
        scanner->removeListener (this);
}

void Content::scanStarted()
{
    // Destroying the items also takes them out of this component.
    items.clear();
    resized();
}

// Appends without looking for an earlier line, so a file announced twice has two lines. The items
// are held by pointer because the component tree refers to their addresses, which must survive
// growing and sorting the vector.
void Content::fileScanStarted (juce::String file)
{
    items.push_back (std::make_unique<Item> (file));
    addAndMakeVisible (*items.back());
    if (onItemsChanged)
        onItemsChanged();
}

// Gives the result to each line of this file, not just the first. The lines are then sorted and
// checked for shared names after every result, not only at the end of the scan.
void Content::fileScanFinished (juce::String file, juce::PluginDescription description, int status)
{
    for (auto& item : items)
        if (item->fileOrIdentifier == file)
            item->setResult (description, status);

    std::stable_sort (items.begin(), items.end(),
                      [] (const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b)
                      {
                          // The values of State set the order: found (1), failed, cancelled, and
                          // at the bottom the lines still scanning (4).
                          if (a->state != b->state)
                              return a->state < b->state;
                          // Case counts, so "Zeta" comes before "alpha". Lines that compare equal
                          // keep their order, because the sort is stable.
                          return a->getDisplayName().compare (b->getDisplayName()) < 0;
                      });

    // Found lines of the same name (sorted next to each other) name their files too.
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto& item = *items[i];
        const auto sameAs = [&item] (const std::unique_ptr<Item>& other)
        {
            // Requiring another file leaves out the item itself and a second line of the same
            // file, which a file name could not tell apart.
            return other->state == Item::found && other->getDisplayName() == item.getDisplayName() &&
                   other->fileOrIdentifier != item.fileOrIdentifier;
        };
        const bool shared = item.state == Item::found && std::any_of (items.begin(), items.end(), sameAs);
        // This can change a line that had its result long before: the first of two namesakes gets
        // its file name only when the second is found.
        if (shared != item.showsFileName)
        {
            item.showsFileName = shared;
            item.updateLabel();
        }
    }
    // The sort moved only the pointers, so the lines need new positions. The number of lines is
    // the same, so the list keeps its height and does not scroll.
    resized();
}

void Content::scanFinished()
{
    if (scanner != nullptr)
        scanner->removeListener (this);
    // With the pointer cleared, the destructor no longer calls a scanner that may be gone by then.
    scanner = nullptr;
}

void Content::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto& item : items)
        column.items.add (juce::FlexItem (*item).withHeight (lineHeight).withMargin (lineMargin));
    column.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
PluginScanningProgressOverlay::ScanProgressComponent::ScanProgressComponent (PluginScanner* scanner)
    : content (scanner)
{
    // The false leaves ownership with this class, which holds the content as a member.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    addAndMakeVisible (viewport);
    // The order matters: the content has to grow before the view can move to its new bottom.
    content.onItemsChanged = [this]
    {
        resized();
        viewport.setViewPositionProportionately (0.0, 1.0);
    };
}

void PluginScanningProgressOverlay::ScanProgressComponent::paint (juce::Graphics& g)
{
    g.setColour (findColour (ColourIds::listOutline));
    g.drawRect (getLocalBounds(), 1);
}

void PluginScanningProgressOverlay::ScanProgressComponent::resized()
{
    viewport.setBounds (listInset, listInset, std::max (0, getWidth() - 2 * listInset),
                        std::max (0, getHeight() - 2 * listInset));
    // The width leaves room for the scroll bar whether it shows or not, so its appearance does not
    // change the lines. The height follows their number: 41 lines give 41 * 24 = 984.
    content.setBounds (0, 0, viewport.getWidth() - viewport.getScrollBarThickness(),
                       linePitch * static_cast<int> (content.getItems().size()));
}

//==============================================================================
OverlayPlacer::HideToken PluginScanningProgressOverlay::show (Application& application,
                                                              PluginScanner* scanner,
                                                              const juce::String& title)
{
    return OverlayFrame::show<PluginScanningProgressOverlay> (application, {}, scanner, title);
}

PluginScanningProgressOverlay::PluginScanningProgressOverlay (Application& app,
                                                              PluginScanner* scannerToFollow,
                                                              const juce::String& title)
    : OverlayFrame (app), scanner (scannerToFollow),
      focusBefore (juce::Component::getCurrentlyFocusedComponent())
{
    setBackdropColour (findBackdropColour (backdropAlpha));
    styleLabel (titleLabel, titleFontHeight);
    titleLabel.setText (title.isNotEmpty() ? title : juce::translate ("labelScanningPlugins"),
                        juce::dontSendNotification);

    // The list registers with the scanner first; the overlay, registered after it, hears first.
    progress = std::make_unique<ScanProgressComponent> (scanner);

    button.setButtonText (juce::translate ("labelCancel").toUpperCase());
    // The keys are the overlay's, also after a click on the button.
    button.setWantsKeyboardFocus (false);
    button.onClick = [this] { cancelOrClose(); };
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (*progress);
    addAndMakeVisible (button);

    if (scanner != nullptr)
        scanner->addListener (this);
}

PluginScanningProgressOverlay::~PluginScanningProgressOverlay()
{
    if (scanner != nullptr)
        scanner->removeListener (this);
}

// Serves the button and Escape alike. A set scanner means that the end has not been heard yet. A
// null one only prepares the Close button and hides nothing, which is why Escape leaves a finished
// overlay open.
void PluginScanningProgressOverlay::cancelOrClose()
{
    if (scanner != nullptr)
    {
        // Waits for the scan job; the scanFinished that follows makes this the Close button.
        scanner->cancel();
        return;
    }
    becomeCloseButton();
}

void PluginScanningProgressOverlay::becomeCloseButton()
{
    button.setButtonText (juce::translate ("labelClose").toUpperCase());
    button.onClick = [this]
    {
        // The keys go back where they were (the page the scan was started from) at once: the overlay
        // leaves them nowhere when it goes, and the next Escape would be lost.
        if (focusBefore != nullptr && focusBefore->isShowing())
            focusBefore->grabKeyboardFocus();
        hideThrough (getHideToken(), true, false);
    };
}

void PluginScanningProgressOverlay::scanFinished()
{
    if (scanner != nullptr)
        scanner->removeListener (this);
    // From here on cancelOrClose takes its other branch.
    scanner = nullptr;
    titleLabel.setText (juce::translate ("labelScanningPluginsDone"), juce::dontSendNotification);
    becomeCloseButton();
}

void PluginScanningProgressOverlay::escapePressed()
{
    cancelOrClose();
}

// The fixed rows take 30 + 30 + 10 + 10 + 50 + 30 = 160 pixels and the list gets the rest, so a
// height of 600 leaves it 440.
void PluginScanningProgressOverlay::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withHeight (30.0f));
    column.items.add (juce::FlexItem (titleLabel).withHeight (30.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (*progress).withFlex (1.0f).withWidth (listWidth).withAlignSelf (
        juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (button)
                          .withHeight (buttonHeight)
                          .withWidth (buttonWidth)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withHeight (30.0f));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
