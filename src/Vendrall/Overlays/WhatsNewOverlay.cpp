/*
 * Shows the release notes over the application, one page at a time, above a Close button and a
 * switch for showing them on startup. The overlay hands the notes page a function; the page's link
 * calls it with the installation steps, which then take the place of the notes. Close leads back
 * from there, or hides the overlay when the notes are showing. Both page changes pass through
 * replacePage(), which owns the pages and keeps the previous one alive for one more change.
 * Overlay and pages each lay themselves out with flex boxes built anew in resized().
 */
#include "WhatsNewOverlay.h"

#include <Vendrall/Overlays/OverlayLayout.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float optionFontHeight = 19.0f;
constexpr float whatsNewTitleFontHeight = 28.0f;
constexpr float whatsNewTextFontHeight = 20.0f;
constexpr float closingFontHeight = 18.0f;

// The overlay's column.
constexpr float pageMargin = 30.0f;
constexpr float closeRowHeight = 34.0f;
constexpr float whatsNewButtonWidth = 140.0f;
constexpr float gapAboveOption = 25.0f;
constexpr float optionRowHeight = 28.0f;
constexpr float optionRowMargin = 18.0f;
constexpr float whatsNewToggleWidth = 64.0f;

// The release notes.
constexpr float notesWidth = 1050.0f;
constexpr float notesTitleMinHeight = 32.0f;
constexpr float introductionHeight = 70.0f;
constexpr float gapAboveLeadSheet = 45.0f;
constexpr float leadSheetBlockHeight = 110.0f;
constexpr float chordProLinkHeight = 30.0f;
constexpr float closingHeight = 20.0f;

// The installation steps.
constexpr int stepsMargin = 50;
constexpr float stepsTitleHeight = 40.0f;
constexpr float stepsWidth = 700.0f;
constexpr float websiteLinkHeight = 40.0f;

// Both pages use this for their labels, and the colour is looked up on the page under the same id.
// Without a border the text starts right at the label's edge; otherwise the label keeps its
// default border.
void styleText (juce::Component& page, juce::Label& label, const juce::String& text, float height,
                juce::Justification justification, bool withoutBorder)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setJustificationType (justification);
    if (withoutBorder)
        label.setBorderSize (juce::BorderSize<int> (0));
    label.setColour (juce::Label::textColourId, page.findColour (WhatsNew_1_3_0::textColourId));
}
} // namespace

//==============================================================================
OverlayPlacer::HideToken WhatsNewOverlay::show (Application& application, std::function<void()> onHidden)
{
    // A message the start raised before it (a damaged settings file) stays readable over it.
    return OverlayFrame::show<WhatsNewOverlay> (application, {false, true, std::move (onHidden), true});
}

WhatsNewOverlay::WhatsNewOverlay (Application& app) : OverlayFrame (app)
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    optionLabel.setText (juce::translate ("labelShowWhatsNewScreenOnStartup"), juce::dontSendNotification);
    optionLabel.setFont (juce::Font (optionFontHeight));
    optionLabel.setJustificationType (juce::Justification::centred);
    optionLabel.setColour (juce::Label::textColourId, findColour (optionColourId));

    // Each click writes the setting; the switch always shows what is stored.
    auto& setting = application.getModel().settings.showWhatsNewScreenOnStartup;
    optionToggle.setClickingTogglesState (true);
    // The switch's state refers to the stored property itself, so it needs no click handler, and a
    // change made to the setting elsewhere moves the switch too.
    optionToggle.getToggleStateValue().referTo (
        setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager()));
    // Keeps a click on the switch from giving it the keyboard focus.
    optionToggle.setWantsKeyboardFocus (false);

    closeButton.setButtonText (juce::translate ("labelClose"));
    closeButton.setWantsKeyboardFocus (false);
    closeButton.onClick = [this] { closeClicked(); };

    addAndMakeAllVisible (*this, {&optionLabel, &optionToggle, &closeButton});
    // Comes last because it lays the overlay out, and resized() measures the option label's text
    // and font, which are set above.
    showWhatsNewPage();
}

WhatsNewOverlay::~WhatsNewOverlay() = default;

// Builds a fresh notes page on each call, also when Close leads back from the sub-page. The page's
// function captures this overlay, which owns the page.
void WhatsNewOverlay::showWhatsNewPage()
{
    replacePage (std::make_unique<WhatsNew_1_3_0> ([this] (std::unique_ptr<juce::Component>&& subPage)
                                                   { showSubPage (std::move (subPage)); }));
    optionLabel.setVisible (true);
    optionToggle.setVisible (true);
    subPageShown = false;
}

void WhatsNewOverlay::showSubPage (std::unique_ptr<juce::Component> newPage)
{
    // Without a new page the current one stays, and so does the meaning of Close.
    if (newPage == nullptr)
        return;
    replacePage (std::move (newPage));
    optionLabel.setVisible (false);
    optionToggle.setVisible (false);
    subPageShown = true;
}

// The new page must not be null, since it is dereferenced below. As an example, a click on the
// link retires the notes; Close then destroys those notes, retires the steps and shows new notes.
void WhatsNewOverlay::replacePage (std::unique_ptr<juce::Component> newPage)
{
    // The page being replaced may be the one whose link is being clicked: it is kept, hidden, until the
    // next change of page, so that its button finishes its click on a live component.
    if (page != nullptr)
        removeChildComponent (page.get());
    // This assignment destroys the page retired at the previous change, and it must come before
    // page is overwritten, or the page being replaced would be destroyed at once.
    retiredPage = std::move (page);
    page = std::move (newPage);
    addAndMakeVisible (*page);
    // Swapping a child does not change the overlay's own size, so the layout has to be run by hand
    // to give the new page its bounds.
    resized();
}

void WhatsNewOverlay::closeClicked()
{
    // Close leads back from the sub-page (its text stays "Close"); on the notes it hides.
    if (subPageShown)
        showWhatsNewPage();
    else
        hideThrough (getHideToken(), false, false);
}

void WhatsNewOverlay::resized()
{
    juce::FlexBox closeRow;
    closeRow.items.add (spring());
    closeRow.items.add (juce::FlexItem (closeButton).withWidth (whatsNewButtonWidth));
    closeRow.items.add (spring());

    // The option row keeps its place while its two components are hidden.
    juce::FlexBox optionRow;
    optionRow.items.add (spring());
    // The width follows the translated text, whatever its length. The border is added because the
    // label takes it off the space for its text.
    optionRow.items.add (juce::FlexItem (optionLabel)
                             .withWidth (optionLabel.getFont().getStringWidthFloat (optionLabel.getText()) +
                                         static_cast<float> (optionLabel.getBorderSize().getLeftAndRight())));
    optionRow.items.add (juce::FlexItem (optionToggle)
                             .withWidth (whatsNewToggleWidth)
                             .withHeight (optionRowHeight)
                             .withAlignSelf (juce::FlexItem::AlignSelf::center));
    optionRow.items.add (spring());

    // The fixed rows take 30 + 30 + 34 + 25 + 28 + 2 * 18 = 183 pixels, and the page gets the
    // rest: 600 of a height of 783.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withHeight (pageMargin));
    // There is no page until the first replacePage(); a spring then holds its place so that the
    // rows below stay at the bottom.
    if (page != nullptr)
        column.items.add (juce::FlexItem (*page).withFlex (1.0f));
    else
        column.items.add (spring());
    column.items.add (juce::FlexItem().withHeight (pageMargin));
    column.items.add (juce::FlexItem (closeRow).withHeight (closeRowHeight));
    column.items.add (juce::FlexItem().withHeight (gapAboveOption));
    column.items.add (
        juce::FlexItem (optionRow)
            .withHeight (optionRowHeight)
            .withMargin (juce::FlexItem::Margin (optionRowMargin, 0.0f, optionRowMargin, 0.0f)));
    // The items for the two rows point to the local flex boxes above, so those must live until
    // this call has finished.
    column.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
WhatsNew_1_3_0::WhatsNew_1_3_0 (SubPageFunction showSubPageToUse) : showSubPage (std::move (showSubPageToUse))
{
    styleText (*this, titleLabel, juce::translate ("labelWhatsNewInVendrall") + " 1.3",
               whatsNewTitleFontHeight, juce::Justification::centredTop, false);
    styleText (*this, introductionLabel,
               "Vendrall 1.3 brings native compatibility with M1 Mac computers\n"
               "and also increases the contrast of the dark theme.",
               whatsNewTextFontHeight, juce::Justification::centredBottom, true);
    styleText (*this, leadSheetLabel,
               "To take full advantage of the lead sheet export feature:", whatsNewTextFontHeight,
               juce::Justification::centredBottom, true);
    styleText (*this, closingLabel, {}, closingFontHeight, juce::Justification::centredTop, false);

    // No address: the link leads to the installation steps, not to a browser.
    chordProLink.setButtonText ("Get ChordPro");
    // The false keeps the font at its own height instead of fitting it to the height of the
    // button.
    chordProLink.setFont (juce::Font (whatsNewTextFontHeight), false, juce::Justification::centredTop);
    chordProLink.setWantsKeyboardFocus (false);
    chordProLink.onClick = [this]
    {
        // With an empty function a click does nothing, where calling it would throw.
        if (showSubPage)
            showSubPage (std::make_unique<InstallChordProOnMacOSOverlay>());
    };

    addAndMakeAllVisible (*this,
                          {&titleLabel, &introductionLabel, &leadSheetLabel, &chordProLink, &closingLabel});
}

WhatsNew_1_3_0::~WhatsNew_1_3_0() = default;

void WhatsNew_1_3_0::resized()
{
    juce::FlexBox leadSheet;
    leadSheet.flexDirection = juce::FlexBox::Direction::column;
    leadSheet.items.add (juce::FlexItem (leadSheetLabel).withFlex (1.0f));
    leadSheet.items.add (juce::FlexItem (chordProLink).withHeight (chordProLinkHeight));
    leadSheet.items.add (juce::FlexItem (closingLabel).withHeight (closingHeight));

    // Title, introduction, gap and lead sheet block need 32 + 70 + 45 + 110 = 257 pixels; the
    // springs above and below share what is left, so the notes sit in the middle of the page.
    juce::FlexBox content;
    content.flexDirection = juce::FlexBox::Direction::column;
    content.items.add (spring());
    content.items.add (juce::FlexItem (titleLabel).withMinHeight (notesTitleMinHeight));
    content.items.add (juce::FlexItem (introductionLabel).withHeight (introductionHeight));
    content.items.add (juce::FlexItem().withHeight (gapAboveLeadSheet));
    content.items.add (juce::FlexItem (leadSheet).withHeight (leadSheetBlockHeight));
    content.items.add (spring());

    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    // The column has a fixed width and is centred across the page: on a page 1400 wide, 175 pixels
    // stay free on each side.
    outer.items.add (juce::FlexItem (content)
                         .withWidth (notesWidth)
                         .withFlex (1.0f)
                         .withAlignSelf (juce::FlexItem::AlignSelf::center));
    outer.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
InstallChordProOnMacOSOverlay::InstallChordProOnMacOSOverlay()
    : websiteLink ("ChordPro website", juce::URL (websiteAddress))
{
    styleText (*this, titleLabel, "Steps to install ChordPro", whatsNewTitleFontHeight,
               juce::Justification::centredTop, false);
    // Starting from a juce::String makes each + append to a string, as two plain literals cannot
    // be added. The text is justified to the bottom, so its last sentence stays right above the
    // website link however tall the label becomes.
    styleText (
        *this, stepsLabel,
        juce::String ("1. Open the Terminal app.\n") +
            "2. Type 'xcode-select --install', hit enter and follow the instructions.\n" +
            "     If the commandline tools are already installed, ignore the error message and proceed.\n" +
            "3. Type 'sudo cpan chordpro' and hit enter.\n" + "4. Enter your macOS password.\n" +
            "5. Wait until the installation has finished and close the terminal.\n" + "\n\n" +
            "For more information have a look here:",
        whatsNewTextFontHeight, juce::Justification::bottomLeft, true);

    websiteLink.setFont (juce::Font (whatsNewTextFontHeight), false, juce::Justification::centredLeft);
    websiteLink.setWantsKeyboardFocus (false);

    addAndMakeAllVisible (*this, {&titleLabel, &stepsLabel, &websiteLink});
}

InstallChordProOnMacOSOverlay::~InstallChordProOnMacOSOverlay() = default;

void InstallChordProOnMacOSOverlay::resized()
{
    // Takes 50 pixels off the top and bottom, but at most half the height each: a page 60 high
    // loses 30 and 30, and the area ends up empty but still within the page.
    const auto area = getLocalBounds().reduced (0, juce::jmin (stepsMargin, getHeight() / 2));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (titleLabel).withHeight (stepsTitleHeight));
    // The steps take the height that title and link leave over: on a page 600 high that is 600 -
    // 100 - 40 - 40 = 420.
    column.items.add (juce::FlexItem (stepsLabel)
                          .withWidth (stepsWidth)
                          .withFlex (1.0f)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    // Same width and centring as the steps, so the left edges of link and text line up.
    column.items.add (juce::FlexItem (websiteLink)
                          .withWidth (stepsWidth)
                          .withHeight (websiteLinkHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.performLayout (area.toFloat());
}

} // namespace ostrel::Vendrall
