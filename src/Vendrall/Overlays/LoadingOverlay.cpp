#include "LoadingOverlay.h"

#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Overlays/OverlayLayout.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float loadingTitleFontHeight = 30.0f;
constexpr float trackNameFontHeight = 18.0f;
constexpr float artistFontHeight = 16.0f;
constexpr float processingFontHeight = 18.0f;
constexpr float loadingAnimationWidth = 150.0f;
constexpr float loadingButtonWidth = 150.0f;
constexpr float loadingButtonHeight = 50.0f;
} // namespace

void LoadingOverlay::show (Application& application)
{
    OverlayFrame::show<LoadingOverlay> (application, {});
}

LoadingOverlay::LoadingOverlay (Application& app) : OverlayFrame (app)
{
    // Opaque, unlike the other overlays' backdrops: the song is being replaced, and the view behind
    // (the empty main view's "Drop audio file here." among others) showed through the overlay's texts.
    setBackdropColour (findBackdropColour (0xff));
    setOpaque (true);

    styleLabel (titleLabel, loadingTitleFontHeight);
    styleLabel (trackNameLabel, trackNameFontHeight, juce::Justification::centredBottom);
    trackNameLabel.setFont (
        juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", trackNameFontHeight));
    styleLabel (artistLabel, artistFontHeight, juce::Justification::centredTop);
    styleLabel (processingLabel, processingFontHeight);

    titleLabel.setText (juce::translate ("labelOpeningSong"), juce::dontSendNotification);
    processingLabel.setText (juce::translate ("labelProcessing"), juce::dontSendNotification);
    cancelButton.setButtonText (juce::translate ("labelCancel"));
    // The keys are the overlay's, also after a click on the button.
    cancelButton.setWantsKeyboardFocus (false);

    // The lines follow the document's metadata while the song is read.
    auto& metadata = application.getModel().file.getMetadata();
    trackNameLabel.getTextValue().referTo (metadata.trackName.tree.getPropertyAsValue (
        metadata.trackName.property, metadata.trackName.getUndoManager()));
    artistLabel.getTextValue().referTo (metadata.createArtistAndAlbumValue());

    addAndMakeAllVisible (
        *this, {&titleLabel, &trackNameLabel, &artistLabel, &processingLabel, &animation, &cancelButton});

    application.getModel().file.addListener (this);
    cancelButton.onClick = [this] { cancelLoading(); };
}

LoadingOverlay::~LoadingOverlay()
{
    application.getModel().file.removeListener (this);
}

void LoadingOverlay::cancelLoading()
{
    // What the controller does is its business: it may reopen the previous song, which empties the
    // document (and so hides this overlay) and serves the message loop meanwhile.
    if (auto* controller = application.getController<FileController>())
        controller->cancelLoading();
}

void LoadingOverlay::escapePressed()
{
    const auto token = getHideToken();
    cancelLoading();
    // The overlay may be gone by now; the token's copy still knows whether its container is.
    hideThrough (token, true, false);
}

void LoadingOverlay::fileEmpty()
{
    hideThrough (getHideToken(), true, false);
}

void LoadingOverlay::fileAnalysed()
{
    hideThrough (getHideToken(), true, false);
}

void LoadingOverlay::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring (5.0f));
    column.items.add (juce::FlexItem (titleLabel).withFlex (1.5f));
    column.items.add (
        juce::FlexItem (trackNameLabel).withFlex (0.4f).withMinHeight (trackNameLabel.getFont().getHeight()));
    column.items.add (juce::FlexItem (artistLabel).withFlex (1.0f));
    column.items.add (spring (0.5f));
    column.items.add (juce::FlexItem (processingLabel).withFlex (0.5f));
    column.items.add (spring (0.5f));
    column.items.add (juce::FlexItem (animation)
                          .withFlex (0.7f)
                          .withWidth (loadingAnimationWidth)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (spring (1.2f));
    column.items.add (juce::FlexItem (cancelButton)
                          .withWidth (loadingButtonWidth)
                          .withHeight (loadingButtonHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (spring (4.4f));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
