#include "AboutButton.h"

#include <Vendrall/Features/HelpOverlays/HelpButton.h>
#include "EllipsisMenuButton.h"
#include "MainMenu.h"
#include "TopBar.h"
#include "ViewsTestData.h"
#include "ViewsTestSupport.h"

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::testing::RecordingCommandTarget;
using Vendrall::Views::TopBar;

using Vendrall::testing::testData;

/** A window whose content holds the bar across its top, as the main window's content does. */
struct BarWindow
{
    explicit BarWindow (int width) : window ({50, 50, width, 200})
    {
        window.addAndMakeVisible (bar);
        bar.setBounds (0, 0, width, TopBar::barHeight);
    }

    TestWindow window;
    TopBar bar;
};

struct TopBars : Vendrall::testing::ViewTest
{
    Vendrall::Model::FileMetadata& metadata() { return model().file.getMetadata(); }
};

TEST_F (TopBars, ResizingBeforeInitialiseDoesNothingAndInitialiseAddsTheChildrenAndLaysThemOut)
{
    TopBar bar;
    bar.setBounds (0, 0, 1200, 32);
    bar.setBounds (0, 0, 900, 32);
    EXPECT_EQ (bar.getImpl(), nullptr);
    EXPECT_EQ (bar.getNumChildComponents(), 0);

    bar.initialise (*application);
    ASSERT_NE (bar.getImpl(), nullptr);
    auto& impl = *bar.getImpl();
    // Main-menu button, export-menu button, title, artist/album, help button, logo, full-screen button, in
    // this order.
    ASSERT_EQ (bar.getNumChildComponents(), 7);
    EXPECT_EQ (bar.getChildComponent (0), &impl.getMainMenuButton());
    EXPECT_EQ (bar.getChildComponent (1), &impl.getExportMenuButton());
    EXPECT_EQ (bar.getChildComponent (2), &impl.getTitleLabel());
    EXPECT_EQ (bar.getChildComponent (3), &impl.getArtistAndAlbumLabel());
    EXPECT_EQ (bar.getChildComponent (4), &impl.getHelpButton());
    EXPECT_EQ (bar.getChildComponent (5), &impl.getAboutButton());
    EXPECT_EQ (bar.getChildComponent (6), &impl.getFullscreenButton());
    EXPECT_EQ (impl.getExportMenuButton().getBounds(), juce::Rectangle<int> (900 - 34, 2, 27, 27));
    EXPECT_EQ (impl.getMainMenuButton().getBounds(), juce::Rectangle<int> (7, 2, 27, 27));

    // A second initialise replaces the content instead of adding to it.
    bar.initialise (*application);
    EXPECT_EQ (bar.getNumChildComponents(), 7);
}

TEST_F (TopBars, ColumnsAreThirdsAndTheRightColumnHoldsLogoHelpFullScreenAndExportAtTheirPlaces)
{
    metadata().artist.set ("Artist");
    for (const int width : {1200, 1320, 1500})
    {
        SCOPED_TRACE (width);
        TopBar bar;
        bar.setBounds (0, 0, width, 32);
        bar.initialise (*application);
        auto& impl = *bar.getImpl();

        const int third = width / 3;
        // Right column from 2 × third: a flexible gap, the 136 slot, 15, help (7 + 27 + 7), 10,
        // full screen (7 + 27 + 7), 10, export (7 + 27 + 7): 294 fixed pixels.
        const int slotLeft = 2 * third + (width - 2 * third - 294);
        const int help = slotLeft + 136 + 15 + 7;
        EXPECT_EQ (impl.getAboutButton().getBounds(), juce::Rectangle<int> (slotLeft, 6, 136, 18));
        EXPECT_EQ (impl.getHelpButtonArea(), juce::Rectangle<int> (help, 2, 27, 27));
        EXPECT_EQ (impl.getHelpButton().getBounds(), impl.getHelpButtonArea());
        EXPECT_EQ (impl.getFullscreenButton().getBounds(),
                   juce::Rectangle<int> (help + 27 + 7 + 10 + 7, 2, 27, 27));
        EXPECT_EQ (impl.getExportMenuButton().getBounds(), juce::Rectangle<int> (width - 7 - 27, 2, 27, 27));
        EXPECT_EQ (impl.getMainMenuButtonArea(), juce::Rectangle<int> (7, 2, 27, 27));
        EXPECT_EQ (impl.getMainMenuButton().getBounds(), impl.getMainMenuButtonArea());

        // Centre column: 3 pixels, then the two lines sharing the rest, then 3 pixels.
        EXPECT_EQ (impl.getTitleLabel().getBounds(), juce::Rectangle<int> (third, 3, third, 13));
        EXPECT_EQ (impl.getArtistAndAlbumLabel().getBounds(), juce::Rectangle<int> (third, 16, third, 13));
    }
}

TEST_F (TopBars, InABarTooNarrowForItsItemsTheLogoKeepsItsSizeAndTheButtonsTheirs)
{
    for (const int width : {600, 450})
    {
        SCOPED_TRACE (width);
        TopBar bar;
        bar.setBounds (0, 0, width, 32);
        bar.initialise (*application);
        auto& impl = *bar.getImpl();

        EXPECT_EQ (impl.getAboutButton().getWidth(), 136);
        EXPECT_EQ (impl.getAboutButton().getHeight(), 18);
        EXPECT_EQ (impl.getAboutButton().getY(), 6);
        // The buttons stop shrinking at their 27 × 27 minimum; the export button stays at the right edge.
        EXPECT_EQ (impl.getFullscreenButton().getBounds().getWidth(), 27);
        EXPECT_EQ (impl.getHelpButtonArea().getWidth(), 27);
        EXPECT_EQ (impl.getExportMenuButton().getBounds().getWidth(), 27);
        EXPECT_EQ (impl.getTitleLabel().getX(), width / 3);
        EXPECT_EQ (impl.getTitleLabel().getWidth(), width / 3);
        // The logo stays left of the help button's place.
        EXPECT_LE (impl.getAboutButton().getRight(), impl.getHelpButtonArea().getX());
    }
}

TEST_F (TopBars, LabelsFollowTheMetadataAndAnEmptySecondLineCollapsesAtOnce)
{
    TopBar bar;
    bar.setBounds (0, 0, 1200, 32);
    bar.initialise (*application);
    auto& impl = *bar.getImpl();

    struct Case
    {
        const char *title, *artist, *album, *secondLine;
    };
    const Case cases[]{
        {"Song", "Artist", "Album", "Artist - Album"},
        {"Song", "", "Album", " - Album"},
        {"Song", "Artist", "", "Artist"},
        {"", "", "", ""},
        {"Other", "", "", ""},
        {"Other", "X", "", "X"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.title) + "|" + c.artist + "|" + c.album);
        metadata().trackName.set (c.title);
        metadata().artist.set (c.artist);
        metadata().album.set (c.album);

        // The layout follows at once, before any message is handled.
        const bool twoLines = juce::String (c.secondLine).isNotEmpty();
        EXPECT_EQ (impl.getTitleLabel().getBounds(), juce::Rectangle<int> (400, 3, 400, twoLines ? 13 : 26));
        EXPECT_EQ (impl.getArtistAndAlbumLabel().getHeight(), twoLines ? 13 : 0);

        pump (30);
        EXPECT_EQ (impl.getTitleLabel().getText(), c.title);
        EXPECT_EQ (impl.getArtistAndAlbumLabel().getText(), c.secondLine);
    }
}

TEST_F (TopBars, TheFullScreenButtonTriggersItsCommandAndShowsTheSecondIconWhileTheCommandIsTicked)
{
    RecordingCommandTarget target ({100019});
    offerCommands (target);

    BarWindow w (1200);
    w.bar.initialise (*application);
    auto& button = w.bar.getImpl()->getFullscreenButton();
    EXPECT_EQ (button.getName(), "Fullscreen");
    pump (30);
    // The framework hands out the toggled-on image as the normal one while the button is on.
    const auto* offImage = button.getCurrentImage();
    ASSERT_NE (offImage, nullptr);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (button.isEnabled());

    target.ticked.insert (100019);
    application->getCommandManager().commandStatusChanged();
    pump (50);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_NE (button.getCurrentImage(), offImage);
    EXPECT_NE (button.getCurrentImage(), nullptr);

    target.ticked.clear();
    application->getCommandManager().commandStatusChanged();
    pump (50);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getCurrentImage(), offImage);

    click (w.window.peer(), button.getBounds().getCentre().toFloat());
    pump (50);
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({100019}));

    target.disabled.insert (100019);
    application->getCommandManager().commandStatusChanged();
    pump (50);
    EXPECT_FALSE (button.isEnabled());
    withdrawCommands();
}

/**
    A tap of a pen, through the peer. The framework has no touch sources on this platform; the help button
    treats a pen as it treats a finger.
*/
void tapWithPen (juce::ComponentPeer& peer, juce::Point<float> position)
{
    for (const auto modifiers :
         {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
          juce::ModifierKeys()})
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::pen, position, modifiers,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, eventTime(), {}, 0);
    pump (5);
}

TEST_F (TopBars, TheHelpButtonInvokesTheHelpCommandLaterOnAClickAndATapOpensHelpModeAtOnce)
{
    using Vendrall::Features::HelpOverlays::HelpButton;
    using HelpMode = Vendrall::Model::HelpMode;
    RecordingCommandTarget target ({HelpButton::helpCommand});
    offerCommands (target);
    // A tap opens the help mode through the view's controller.
    application->addController (std::make_unique<Vendrall::ViewStateController> (*application));
    Vendrall::Appearance::applyColourScheme (0, lookAndFeel);

    BarWindow w (1200);
    w.bar.initialise (*application);
    auto& impl = *w.bar.getImpl();
    auto& help = impl.getHelpButton();
    pump (30);
    EXPECT_EQ (help.getName(), "Help");
    EXPECT_TRUE (help.isEnabled());
    // No tooltip of its own: the help explains it.
    EXPECT_TRUE (help.getTooltip().isEmpty());

    auto& peer = w.window.peer();
    auto& helpMode = model().file.getViewState().helpMode;
    const auto centre = help.getBounds().getCentre().toFloat();

    // A mouse click invokes the command once, from the message loop, and leaves the mode to it.
    mouseEvent (peer, centre, {});
    mouseEvent (peer, centre, juce::ModifierKeys::leftButtonModifier);
    mouseEvent (peer, centre, {});
    EXPECT_TRUE (target.performed.empty());
    pump (30);
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> ({HelpButton::helpCommand}));
    EXPECT_EQ (helpMode.get(), HelpMode::none);

    // A tap while help is hidden opens the help mode with its markers directly.
    tapWithPen (peer, centre);
    EXPECT_EQ (helpMode.get(), HelpMode::overlay);
    pump (30);
    EXPECT_EQ (target.performed.size(), 1u);

    // A tap while help is shown goes through the command like a click.
    tapWithPen (peer, centre);
    pump (30);
    EXPECT_EQ (target.performed.size(), 2u);
    EXPECT_EQ (helpMode.get(), HelpMode::overlay);

    // With the command disabled, neither does anything.
    helpMode.set (HelpMode::none);
    target.disabled.insert (HelpButton::helpCommand);
    application->getCommandManager().commandStatusChanged();
    pump (50);
    click (peer, centre);
    tapWithPen (peer, centre);
    pump (30);
    EXPECT_EQ (target.performed.size(), 2u);
    EXPECT_EQ (helpMode.get(), HelpMode::none);

    // Nor without anyone offering the command.
    withdrawCommands();
    click (peer, centre);
    tapWithPen (peer, centre);
    pump (30);
    EXPECT_EQ (target.performed.size(), 2u);
    EXPECT_EQ (helpMode.get(), HelpMode::none);
}

TEST_F (TopBars, HoveringTheLogoDimsItToSeventyPercentAndLeavingRestoresIt)
{
    BarWindow w (1200);
    w.bar.initialise (*application);
    auto& logo = w.bar.getImpl()->getAboutButton();
    EXPECT_EQ (logo.getName(), "About");
    EXPECT_FLOAT_EQ (logo.getAlpha(), 1.0f);

    moveTo (w.window.peer(), logo.getBounds().getCentre().toFloat());
    // Stored as a whole transparency step: 0.7 within one step of 255.
    EXPECT_NEAR (logo.getAlpha(), 0.7f, 1.0f / 255.0f);

    moveTo (w.window.peer(), {20.0f, 150.0f});
    EXPECT_FLOAT_EQ (logo.getAlpha(), 1.0f);
}

TEST_F (TopBars, TheBarLooksAsItsReferencePictureWithTitleArtistAndAlbum)
{
    metadata().trackName.set ("Autumn Leaves");
    metadata().artist.set ("Some Band");
    metadata().album.set ("Live at the Hall");

    BarWindow w (1200);
    w.bar.initialise (*application);
    pump (50);
    Vendrall::testing::keepScreenshot (render (w.bar), "top-bar.png");
    expectMatchesReference (render (w.bar), testData.getChildFile ("top-bar.png"));

    // Without artist and album the title sits alone in the middle.
    metadata().artist.set ("");
    metadata().album.set ("");
    pump (50);
    expectMatchesReference (render (w.bar), testData.getChildFile ("top-bar-title-only.png"));
}

} // namespace
