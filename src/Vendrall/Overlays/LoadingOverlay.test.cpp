#include "LoadingOverlay.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/FileController.h>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::LoadingOverlay;
using Vendrall::OverlayFrame;
namespace Model = Vendrall::Model;

/** Counts how often the document was emptied: each cancel of a load without a song to go back to. */
struct Resets final : Model::File::Listener
{
    void fileResetting() override { ++count; }
    int count = 0;
};

struct LoadingOverlays : Vendrall::testing::OverlayTest
{
    LoadingOverlays()
    {
        openWindow();
        model().file.addListener (&resets);
    }
    ~LoadingOverlays() override { model().file.removeListener (&resets); }

    /** The real file controller, with the application's environment: a cancel with no earlier song to
        reopen empties the document. */
    void addFileController()
    {
        application->addController (std::make_unique<Vendrall::FileController> (*application));
    }

    LoadingOverlay* shown()
    {
        const auto overlays = findOverlays<LoadingOverlay>();
        return overlays.size() == 1 ? overlays.front() : nullptr;
    }

    Model::FileMetadata& metadata() { return model().file.getMetadata(); }

    Resets resets;
};

TEST_F (LoadingOverlays, ShowsItsTextsAndFollowsTheSongsNameAndArtistWhileShown)
{
    ASSERT_TRUE (hasDisplay);
    metadata().trackName.set ("First Song");
    LoadingOverlay::show (*application);
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));
    EXPECT_EQ (overlay->findColour (ColoredBox::backgroundColourId),
               lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::panelColourId)
                   .withAlpha (juce::uint8 (255)));
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Opening song");
    EXPECT_EQ (overlay->getProcessingLabel().getText(), "Processing");
    EXPECT_EQ (overlay->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (overlay->getTrackNameLabel().getText(), "First Song");
    EXPECT_EQ (overlay->getTrackNameLabel().getFont().getTypefaceStyle(), "Bold");
    EXPECT_EQ (overlay->getArtistLabel().getText(), "");

    metadata().trackName.set ("Autumn Leaves");
    metadata().artist.set ("Some Band");
    EXPECT_EQ (overlay->getTrackNameLabel().getText(), "Autumn Leaves");
    EXPECT_EQ (overlay->getArtistLabel().getText(), "Some Band");
    metadata().album.set ("Live at the Hall");
    EXPECT_EQ (overlay->getArtistLabel().getText(), "Some Band - Live at the Hall");
    metadata().album.set ("");
    EXPECT_EQ (overlay->getArtistLabel().getText(), "Some Band");

    // The column: the animation 150 wide and the button 150 by 50, both centred.
    const int middle = overlay->getWidth() / 2;
    EXPECT_EQ (overlay->getAnimation().getWidth(), 150);
    EXPECT_NEAR (overlay->getAnimation().getBounds().getCentreX(), middle, 1);
    EXPECT_EQ (overlay->getCancelButton().getWidth(), 150);
    EXPECT_EQ (overlay->getCancelButton().getHeight(), 50);
    EXPECT_NEAR (overlay->getCancelButton().getBounds().getCentreX(), middle, 1);
    EXPECT_LT (overlay->getTitleLabel().getBottom(), overlay->getTrackNameLabel().getY() + 1);
    EXPECT_LT (overlay->getProcessingLabel().getBottom(), overlay->getAnimation().getY());
    EXPECT_LT (overlay->getAnimation().getBottom(), overlay->getCancelButton().getY());
    EXPECT_GE (overlay->getTrackNameLabel().getHeight(), 18);
}

TEST_F (LoadingOverlays, HidesWhenTheDocumentIsEmptiedOrAnalysedAndStaysOtherwise)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        int state;
        bool hides;
    };
    const Case cases[]{{Model::File::resetting, false},
                       {Model::File::audioLoaded, false},
                       {Model::File::empty, true},
                       {Model::File::analysed, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        // From another state, so that the state changes.
        model().file.setState (c.state == Model::File::analysed ? Model::File::audioLoaded
                                                                : Model::File::analysed);
        LoadingOverlay::show (*application);
        ASSERT_NE (shown(), nullptr);
        model().file.setState (c.state);
        pump (20);
        EXPECT_EQ (shown() == nullptr, c.hides);
        if (auto* overlay = shown())
            OverlayFrame::hideThrough (overlay->getHideToken(), false, true);
    }
}

TEST_F (LoadingOverlays, CancelAsksTheControllerOnceAndLeavesTheHidingToTheDocument)
{
    ASSERT_TRUE (hasDisplay);
    // Without a file controller nothing empties the document: the button alone does not hide.
    LoadingOverlay::show (*application);
    click (peer(), centreOf (shown()->getCancelButton()));
    pump (20);
    ASSERT_NE (shown(), nullptr);
    EXPECT_EQ (resets.count, 0);
    OverlayFrame::hideThrough (shown()->getHideToken(), false, true);

    // With one, the cancelled load empties the document once, and that hides the overlay.
    addFileController();
    model().file.setState (Model::File::audioLoaded);
    LoadingOverlay::show (*application);
    click (peer(), centreOf (shown()->getCancelButton()));
    pump (20);
    EXPECT_EQ (resets.count, 1);
    EXPECT_EQ (model().file.getState(), Model::File::empty);
    EXPECT_EQ (shown(), nullptr);
}

TEST_F (LoadingOverlays, EscapeCancelsThenHidesAndEveryFurtherHideDoesNothing)
{
    ASSERT_TRUE (hasDisplay);
    // Without a controller Escape still hides.
    LoadingOverlay::show (*application);
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (20);
    EXPECT_EQ (shown(), nullptr);

    addFileController();
    model().file.setState (Model::File::audioLoaded);
    LoadingOverlay::show (*application);
    const auto token = shown()->getHideToken();
    // With a modifier it is not the overlay's.
    EXPECT_FALSE (
        pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (resets.count, 0);
    // The cancel empties the document (a hide), then Escape hides; a later analysed state and quitting,
    // before the message loop deletes it, find it closing.
    EXPECT_TRUE (peer().handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (resets.count, 1);
    ASSERT_FALSE (token.isEmpty());
    EXPECT_TRUE (token.getContainer()->isClosing());
    model().file.setState (Model::File::analysed);
    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    pump (20);
    EXPECT_TRUE (token.isEmpty());
    EXPECT_EQ (resets.count, 1);
}

TEST_F (LoadingOverlays, QuittingHidesItAtOnceAndNoListenerIsLeft)
{
    ASSERT_TRUE (hasDisplay);
    const int listenersBefore = application->getNumListeners();
    LoadingOverlay::show (*application);
    ASSERT_NE (shown(), nullptr);
    application->callListeners ([] (Vendrall::Application::Listener& l) { l.applicationQuitting(); });
    EXPECT_EQ (shown(), nullptr);
    EXPECT_EQ (application->getNumListeners(), listenersBefore);
    // The document no longer knows it either: a state change reaches nothing that is gone.
    model().file.setState (Model::File::analysed);
}

TEST_F (LoadingOverlays, DrawsAloneOverWhatLiesUnderIt)
{
    ASSERT_TRUE (hasDisplay);
    LoadingOverlay::show (*application);
    ASSERT_NE (shown(), nullptr);
    auto& content = *window().getContentComponent();
    const auto overNothing = render (content);

    // The empty main view's text, in the middle of the window as the overlay's texts are.
    juce::Label underneath ({}, "Drop audio file here.");
    underneath.setFont (juce::Font (30.0f));
    underneath.setJustificationType (juce::Justification::centred);
    underneath.setColour (juce::Label::textColourId, juce::Colours::black);
    content.addAndMakeVisible (underneath);
    underneath.setBounds (content.getLocalBounds());
    const auto overText = render (content);
    content.removeChildComponent (&underneath);

    const auto difference = compareImages (overText, overNothing, 0);
    ASSERT_TRUE (difference.sameSize);
    EXPECT_EQ (difference.shareOfPixelsOff, 0.0);
}

TEST_F (LoadingOverlays, LooksAsItsReferencePicture)
{
    ASSERT_TRUE (hasDisplay);
    metadata().trackName.set ("Autumn Leaves");
    metadata().artist.set ("Some Band");
    metadata().album.set ("Live at the Hall");
    LoadingOverlay::show (*application);
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    // Taken before the first tick: the dots still stand at the bottom.
    const auto picture = render (*window().getContentComponent());
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("loading.png"));
    expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("loading.png"));
}

} // namespace
