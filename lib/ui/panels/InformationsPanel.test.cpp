/*
 * Drives the about panel with simulated clicks inside a test window and checks layout, button
 * outcomes and the drawn page. The fixture puts a recording script ahead of the real opener on the
 * PATH, so a test can read which address was opened. Panels delete themselves after dismissal, so
 * tests hold them in SafePointers and pump the message loop before checking that they are gone.
 */
#include "InformationsPanel.h"

#include <ui/testing/UiTestSupport.h>

#include <cstdlib>

namespace
{

using namespace ostrel::uitest;
using ostrel::Dialog;
using ostrel::InformationsPanel;

// Looks at direct children only, which is enough because Panel::show() adds an owned dialog
// straight to its owner. Returns the first match, or null when no dialog is open.
Dialog* findDialog (juce::Component& parent)
{
    for (auto* c : parent.getChildren())
        if (auto* d = dynamic_cast<Dialog*> (c))
            return d;
    return nullptr;
}

struct InformationPage : GuiTest
{
    InformationPage()
    {
        window.setLookAndFeel (&look);
        // A recording opener first on the PATH, so no real browser starts.
        folder.createDirectory();
        auto script = folder.getChildFile ("xdg-open");
        // Each call appends its arguments to the record, one per line. No byte order mark is
        // written and line ends are plain newlines, so the shebang stays intact.
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record.getFullPathName() +
                                    "\"\nexit 0\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        // Kept so that the destructor can put the process-wide PATH back for later tests.
        savedPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~InformationPage() override
    {
        // Cancelled panels are deleted from the message loop, so the pump must come before the
        // window loses its look-and-feel and the folder is removed.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
        window.setLookAndFeel (nullptr);
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // Shows the panel without an area, so it is centred over the window. The raw pointer dangles
    // once the panel is dismissed.
    InformationsPanel* open (std::function<void()> beforeCopy = {})
    {
        InformationsPanel::Options options;
        options.productName = "Vendrall";
        options.productVersion = "1.3.2";
        options.owner = &window;
        options.beforeCopySystemInformation = std::move (beforeCopy);
        auto* panel = InformationsPanel::show (options);
        pump();
        return panel;
    }

    ostrel::ostLookAndFeel look;
    TestWindow window{{100, 100, 600, 450}};
    // createTempFile() only picks a name, so the constructor has to create the directory. It must
    // be declared before record, which is built from it.
    juce::File folder = juce::File::createTempFile ("opener");
    // Does not exist until the opener script first runs, so a missing file proves that nothing was
    // opened.
    juce::File record = folder.getChildFile ("record.txt");
    juce::String savedPath;
};

TEST_F (InformationPage, ButtonRowsFollowTheFreeHeight)
{
    juce::Component::SafePointer<InformationsPanel> panel (open());
    // Centred in the 600 by 450 window: 600 / 2 - 150 = 150 and 450 / 2 - 150 = 75.
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (150, 75, 300, 300));
    // f = 90, g = 22: rows at 110, 132, 154 and 176 (24 high).
    juce::TextButton* buttons[]{&panel->getUserGuideButton(), &panel->getWebsiteButton(),
                                &panel->getCopyButton(), &panel->getCloseButton()};
    // The last button sits at 177, not 176, because its 24 high row centres it by (24 - 21) / 2 =
    // 1. In the 22 high rows that offset rounds down to 0.
    const int ys[]{110, 132, 154, 177};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (30, ys[i], 240, 21)) << i;
    EXPECT_EQ (panel->getBackground().getBounds(), juce::Rectangle<int> (0, 0, 300, 300));

    click (window.peer(), centreIn (window, panel->getCloseButton()));
    pump (50);
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST_F (InformationPage, WithoutLinksTheGuideFailsToTheErrorDialogAndItsWebsiteButtonKeepsThePanel)
{
    juce::Component::SafePointer<InformationsPanel> panel (open());
    juce::String seenTitle;
    // The guide button's handler stays in the dialog's modal loop until the dialog ends, so the
    // press on its button has to come from a timer started beforehand.
    juce::Timer::callAfterDelay (150,
                                 [&]
                                 {
                                     if (auto* dialog = findDialog (window))
                                     {
                                         seenTitle = dialog->getTitle().getText();
                                         click (window.peer(), centreIn (window, *dialog->getButton (1)));
                                     }
                                 });
    click (window.peer(), centreIn (window, panel->getUserGuideButton()));
    pump (50);
    EXPECT_EQ (seenTitle, "Open user manual");
    ASSERT_NE (panel.getComponent(), nullptr) << "an empty download address cannot be opened";
    EXPECT_TRUE (panel->isCurrentlyModal());
    EXPECT_FALSE (record.exists());

    // The web site falls back to the product page and closes the panel.
    click (window.peer(), centreIn (window, panel->getWebsiteButton()));
    pump (50);
    EXPECT_EQ (record.loadFileAsString().trim(), juce::String (InformationsPanel::productPageAddress));
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST_F (InformationPage, CopyingNeedsAPeerOrACallbackAndReportsTheOutcome)
{
    // The kinds match the icons chosen by the panel: 2 for the error, 0 for the information.
    // Without the callback the copy is refused, since no peer is active here.
    struct Case
    {
        bool withCallback;
        const char* message;
        int kind;
    };
    for (const auto& c : {Case{false, "System information could not be copied to clipboard.", 2},
                          Case{true, "System information was copied to clipboard.", 0}})
    {
        int calls = 0;
        juce::Component::SafePointer<InformationsPanel> panel (c.withCallback ? open ([&] { ++calls; })
                                                                              : open());
        click (window.peer(), centreIn (window, panel->getCopyButton()));
        pump (50);
        auto* dialog = findDialog (window);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getTitle().getText(), "Copy system information");
        EXPECT_EQ (dialog->getMessage().getText(), c.message);
        EXPECT_EQ (dialog->getIconKind(), c.kind);
        EXPECT_EQ (calls, c.withCallback ? 1 : 0);
        // Dismisses both the message and the panel beneath it. A leftover dialog would be the
        // first one findDialog() meets in the next round.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (50);
    }
}

TEST_F (InformationPage, ADoubleClickClosesIt)
{
    juce::Component::SafePointer<InformationsPanel> panel (open());
    // A point on the title page, above the first button at 110. The page lets clicks through, so
    // the panel itself receives them.
    const auto spot = window.getLocalArea (panel.getComponent(), juce::Rectangle<int> (150, 40, 1, 1))
                          .getPosition()
                          .toFloat();
    click (window.peer(), spot);
    // One click must not close the panel; only the second, at the same spot, makes it a double
    // click.
    ASSERT_NE (panel.getComponent(), nullptr);
    click (window.peer(), spot);
    pump (50);
    EXPECT_EQ (panel.getComponent(), nullptr);
}

// Draws the page straight into an image, with the panel's fill but without its outline or buttons,
// so no panel has to be opened.
TEST_F (InformationPage, ThePageBackgroundMatchesItsReference)
{
    ostrel::UnityBackgroundComponent page (ostrel::ostLookAndFeel::createTitleLayout ("About", "Vendrall"));
    page.setLookAndFeel (&look);
    page.setSize (300, 300);
    // The footer names the current year; the picture is of a fixed one.
    const auto footer = page.getFooter();
    EXPECT_EQ (footer.getNumLines(), 2);
    juce::AttributedString fixed;
    // Keeps the two-line form checked above, and the layout width of 1000 leaves both lines
    // unwrapped.
    fixed.append ("Copyright 2026\n", look.getLightFont(), juce::Colour (0xff9c9c9c));
    fixed.append ("Ostrel", look.getLightFont(), juce::Colour (0xff9c9c9c));
    page.getFooter().createLayout (fixed, 1000.0f);
    page.getFooter().recalculateSize();

    juce::Image image (juce::Image::ARGB, 300, 300, true);
    {
        juce::Graphics g (image);
        ostrel::ostLookAndFeel::fillPanelBackground (g, 300, 300);
        look.drawUnityBackground (g, page, false);
    }
    expectMatchesReference (image,
                            juce::File (VENDRALL_UI_PANELS_TESTDATA).getChildFile ("page-background.png"));
    page.setLookAndFeel (nullptr);
}

} // namespace
