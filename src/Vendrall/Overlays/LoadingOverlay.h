#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ProcessingAnimation.h>

namespace ostrel::Vendrall
{

/**
    Covers the main window while a song is opened and analysed: "Opening song", the song's track name and
    its artist and album as the document learns them, "Processing" with the busy animation, and Cancel.
    It goes by itself when the document reports the end of the load, either way: analysed (state 3) or
    emptied again (state 1). Cancel asks the file controller to cancel and leaves the rest to the document;
    a plain Escape cancels and hides. Not registered with the main window.
*/
class LoadingOverlay final : public OverlayFrame, public Model::File::Listener
{
public:
    /** Shows it over the main window; it hides itself. */
    static void show (Application& application);

    explicit LoadingOverlay (Application& application);
    ~LoadingOverlay() override;

    void resized() override;

    /** The document was emptied: a cancelled or failed load, or the start of another one. */
    void fileEmpty() override;
    /** The song is loaded and analysed. */
    void fileAnalysed() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getTrackNameLabel() noexcept { return trackNameLabel; }
    juce::Label& getArtistLabel() noexcept { return artistLabel; }
    juce::Label& getProcessingLabel() noexcept { return processingLabel; }
    ProcessingAnimation& getAnimation() noexcept { return animation; }
    Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }

private:
    void escapePressed() override;
    void cancelLoading();

    juce::Label titleLabel, trackNameLabel, artistLabel, processingLabel;
    ProcessingAnimation animation;
    Appearance::OverlayButton cancelButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoadingOverlay)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingOverlay)
};

} // namespace ostrel::Vendrall
