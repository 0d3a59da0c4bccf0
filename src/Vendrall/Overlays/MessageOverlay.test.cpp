/*
 * Drives message boxes with simulated clicks and key presses and checks their bounds, texts,
 * colours, focus and reports. Some tests hand their own options to MessageOverlay::show, with a
 * callback that records presses and leaves the box open, so they must hide it themselves. Others
 * call the application's message operations, which reach the same class through the presenter
 * installed by the fixture and hide on a press. That second path also covers turns: a message
 * waits until the overlay before it has gone. The last test runs without a window and reads the
 * log instead.
 */
#include "MessageOverlay.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Appearance/PaletteColourIds.h>

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::Application;
using Vendrall::MessageOverlay;
using Vendrall::OverlayFrame;
using Options = MessageOverlay::Options;

/** What a callback heard: the buttons, and whether the token it got referred to the overlay. */
struct Presses
{
    // In the order of the presses, so tests can compare whole sequences.
    std::vector<Options::Buttons> buttons;
    // Starts true and is only ever combined with "and": one empty token turns it false until
    // presses is reset. With no press it stays true, so it means something only beside a check of
    // buttons.
    bool everyTokenLive = true;
};

// Shared ground of the tests: the application's presenter, a recorder for presses and a lookup of
// the overlay on screen.
struct MessageOverlays : Vendrall::testing::OverlayTest
{
    MessageOverlays()
    {
        // Routes the application's own message operations into the class under test. Without a
        // presenter they would end in the log, as the last test shows.
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            { MessageOverlay::showApplicationMessage (*application, std::move (message)); });
    }

    /** Options whose callback records each press and leaves the overlay on screen. */
    Options recordingOptions (Options::Type type, Options::Buttons buttons)
    {
        Options options;
        options.type = type;
        options.buttons = buttons;
        options.title = "A title";
        options.message = "The message\non two lines";
        // Writes into the fixture's presses, so cases that share a test must reset it between
        // them. The token is examined during the call, while the overlay should still exist.
        options.callback = [this] (OverlayPlacer::HideToken token, Options::Buttons pressed)
        {
            presses.buttons.push_back (pressed);
            presses.everyTokenLive = presses.everyTokenLive && !token.isEmpty();
        };
        return options;
    }

    // Gives null for no overlay and also for several, so a non-null result proves that exactly one
    // is on screen.
    MessageOverlay* theOnlyOverlay()
    {
        const auto shown = findOverlays<MessageOverlay>();
        return shown.size() == 1 ? shown.front() : nullptr;
    }

    /** An overlay of the plain frame, as the start's own overlays are. */
    struct Plain final : OverlayFrame
    {
        // Takes just the application, which lets OverlayFrame::show construct it without further
        // arguments.
        explicit Plain (Application& app) : OverlayFrame (app) {}
    };

    Presses presses;
};

//==============================================================================
TEST_F (MessageOverlays, TypesAndButtonSetsGiveTheirIconBackdropTextsAndFixedLayoutInANarrowAndAWideWindow)
{
    // A missing display fails the test rather than skipping it, because focus and layout are
    // checked in an open window.
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        Options::Type type;
        Options::Buttons buttons;
        const char* okText;
        const char* cancelText;
        int width, height;
        // Expected:
        bool icon;
        // Null means that the button must not be added to the overlay; the same holds for
        // shownCancel.
        const char* shownOk;
        const char* shownCancel;
    };
    // The type 7 is no enumerator and must look like information: theme backdrop and no icon. The
    // given text "labelOk" is also a translation key, so showing it unchanged proves that given
    // texts are not translated, while empty ones become "Ok" and "Cancel".
    const Case cases[]{
        // Below 586 pixels the message keeps 293; above, it takes half the width.
        {Options::information, Options::ok, "", "", 500, 600, false, "Ok", nullptr},
        {Options::question, Options::okAndCancel, "", "", 1200, 700, false, "Ok", "Cancel"},
        {Options::warning, Options::okAndCancel, "Reset", "Keep", 1500, 900, true, "Reset", "Keep"},
        // Given texts are shown as given, untranslated.
        {Options::error, Options::ok, "labelOk", "", 1500, 900, true, "labelOk", nullptr},
        {Options::error, Options::cancel, "", "", 500, 600, true, nullptr, "Cancel"},
        {static_cast<Options::Type> (7), Options::okAndCancel, "", "", 1500, 900, false, "Ok", "Cancel"},
    };
    for (int theme : {0, 1})
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("theme " + juce::String (theme) + " type " +
                          juce::String (static_cast<int> (c.type)) + " buttons " +
                          juce::String (static_cast<int> (c.buttons)) + " width " + juce::String (c.width));
            // The colour scheme has to be in place before the message is shown, because the
            // overlay's constructor looks up its backdrop colour.
            Vendrall::Appearance::applyColourScheme (theme, lookAndFeel);
            auto& w = openWindow (c.width, c.height);
            auto options = recordingOptions (c.type, c.buttons);
            options.okText = c.okText;
            options.cancelText = c.cancelText;
            MessageOverlay::show (*application, std::move (options));
            auto* overlay = theOnlyOverlay();
            ASSERT_NE (overlay, nullptr);
            auto& content = *w.getContentComponent();
            EXPECT_EQ (overlay->getBounds(), content.getLocalBounds());
            // The false excludes children: the overlay itself must hold the focus, not one of its
            // buttons, for Return and Escape to reach it.
            EXPECT_TRUE (overlay->hasKeyboardFocus (false));

            // Backdrop: the error's own dark red in both themes, else the theme's base at 0.85.
            const auto expectedBackdrop =
                c.type == Options::error ? juce::Colour (0xD94D1724)
                                         : lookAndFeel.findColour (Vendrall::OverlayColourIds::backdropBase)
                                               .withAlpha (juce::uint8 (217));
            // 217 / 255 is about 0.85, and the D9 that leads the error colour is the same 217, so
            // both backdrops are equally opaque.
            EXPECT_EQ (overlay->findColour (ColoredBox::backgroundColourId), expectedBackdrop);

            // The content column is 463 high, centred; the icon's row is kept even without an icon.
            const int top = (content.getHeight() - 463) / 2;
            // Compared with an assertion that ends the test, so the block below can use the icon
            // without checking it for null.
            ASSERT_EQ (overlay->getIcon() != nullptr, c.icon);
            if (c.icon)
            {
                auto* icon = overlay->getIcon();
                EXPECT_EQ (icon->getParentComponent(), overlay);
                EXPECT_EQ (icon->getHeight(), 69);
                // Centres are compared in floating point with a tolerance of one pixel, since an
                // odd width or a rounded position shifts the middle by half a pixel.
                EXPECT_NEAR (icon->getX() + icon->getWidth() / 2.0, content.getWidth() / 2.0, 1.0);
                // The integer division in top drops the half that the layout keeps: a content
                // height of 700 gives 118 here and 118.5 there. Hence the tolerance of one.
                EXPECT_NEAR (icon->getY(), top, 1);
            }
            EXPECT_EQ (overlay->getTitleLabel().getText(), "A title");
            EXPECT_EQ (overlay->getTitleLabel().getFont().getHeight(), 30.0f);
            EXPECT_NEAR (overlay->getTitleLabel().getY(), top + 69 + 30, 1);
            EXPECT_EQ (overlay->getTitleLabel().getHeight(), 28);
            // The title has no width of its own in the column, so it stretches over the whole
            // content.
            EXPECT_EQ (overlay->getTitleLabel().getWidth(), content.getWidth());
            auto& message = overlay->getMessageLabel();
            EXPECT_EQ (message.getText(), "The message\non two lines");
            EXPECT_EQ (message.getFont().getHeight(), 18.0f);
            // 266 is the sum of the fixed rows and gaps, which leaves 197 for the message,
            // whatever the window's height.
            EXPECT_EQ (message.getHeight(), 463 - 266);
            EXPECT_EQ (message.getWidth(), juce::jmax (content.getWidth() / 2, 293));
            for (auto* label : {&overlay->getTitleLabel(), &message})
                EXPECT_EQ (label->findColour (juce::Label::textColourId),
                           lookAndFeel.findColour (ostrel::Vendrall::Appearance::Palette::panelTextColourId));

            auto& ok = overlay->getOkButton();
            auto& cancel = overlay->getCancelButton();
            // Both buttons exist as members in every case, so only the parent tells whether one
            // was added.
            EXPECT_EQ (ok.getParentComponent() == overlay, c.shownOk != nullptr);
            EXPECT_EQ (cancel.getParentComponent() == overlay, c.shownCancel != nullptr);
            // The expected text is null for a button left out, so it is compared only when there
            // is one.
            if (c.shownOk != nullptr)
            {
                EXPECT_EQ (ok.getButtonText(), c.shownOk);
            }
            if (c.shownCancel != nullptr)
            {
                EXPECT_EQ (cancel.getButtonText(), c.shownCancel);
            }
            const int buttonsTop = top + 463 - 44;
            // 146 is half of the row's 292, so this is the left edge of a centred row.
            const int rowLeft = content.getWidth() / 2 - 146;
            if (c.buttons == Options::okAndCancel)
            {
                // Each button gets (292 - 10) / 2 = 141, and OK starts 141 + 10 = 151 from the
                // row's left edge. Both buttons are compared exactly, so the order, Cancel first,
                // is checked as well.
                EXPECT_EQ (cancel.getBounds(), juce::Rectangle<int> (rowLeft, buttonsTop, 141, 44));
                EXPECT_EQ (ok.getBounds(), juce::Rectangle<int> (rowLeft + 151, buttonsTop, 141, 44));
            }
            else
            {
                auto& only = c.buttons == Options::ok ? ok : cancel;
                // A lone button starts after a quarter of the row, 292 / 4 = 73, and is half the
                // row wide, 146.
                EXPECT_NEAR (only.getX(), rowLeft + 73, 1);
                EXPECT_EQ (only.getWidth(), 146);
                EXPECT_EQ (only.getY(), buttonsTop);
                EXPECT_EQ (only.getHeight(), 44);
            }
            // The recording callback never hides, so the overlay is removed here; otherwise it
            // would outlast its case.
            OverlayFrame::hideThrough (overlay->getHideToken(), false, true);
            // Every case opens a window of its own size, so the application lets go of this one
            // first.
            application->setMainWindow (nullptr);
        }
}

TEST_F (MessageOverlays, AMessageStaysOverTheStartsOwnOverlaysShownAfterItAndKeepsTheFocus)
{
    ASSERT_TRUE (hasDisplay);
    auto& w = openWindow();
    auto& content = *w.getContentComponent();
    // As at a start: a message raised early, then the start's own overlays (what's new, the welcome).
    MessageOverlay::show (*application, recordingOptions (Options::warning, Options::ok));
    auto* message = theOnlyOverlay();
    ASSERT_NE (message, nullptr);
    // The order on screen is that of the containers, which are the content's children; the overlay
    // is one level further down.
    auto* messageContainer = message->getParentComponent();
    OverlayFrame::ShowRules underMessages;
    // Asks for a place beneath messages already shown. With the default rules an overlay goes on
    // top, as the end of this test checks.
    underMessages.underMessages = true;
    const auto later = OverlayFrame::show<MessageOverlays::Plain> (*application, underMessages);
    const auto latest = OverlayFrame::show<MessageOverlays::Plain> (*application, underMessages);
    ASSERT_FALSE (later.isEmpty());
    ASSERT_FALSE (latest.isEmpty());

    // JUCE draws the last child in front, so the message must have the highest index although two
    // overlays were shown after it.
    EXPECT_EQ (content.getIndexOfChildComponent (messageContainer), content.getNumChildComponents() - 1);
    // Among themselves the two keep the order in which they were shown: the later one lies above
    // the earlier one, both under the message.
    EXPECT_GT (content.getIndexOfChildComponent (latest.getContainer()),
               content.getIndexOfChildComponent (later.getContainer()));
    // Here true also accepts focus in a child: what counts is that the focus did not leave the
    // message for a newer overlay.
    EXPECT_TRUE (message->hasKeyboardFocus (true));

    // Return answers the message, not what lies under it.
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (presses.buttons, std::vector<Options::Buttons>{Options::ok});
    // A token turns empty once its overlay has gone, so these show that Return did not close what
    // lies beneath.
    EXPECT_FALSE (later.isEmpty());
    EXPECT_FALSE (latest.isEmpty());

    // Any other overlay (a progress the user started) comes over it as before.
    MessageOverlay::show (*application, recordingOptions (Options::warning, Options::ok));
    // The braces are the default rules, without underMessages, so this overlay may cover the
    // messages.
    const auto progress = OverlayFrame::show<MessageOverlays::Plain> (*application, {});
    EXPECT_EQ (content.getIndexOfChildComponent (progress.getContainer()),
               content.getNumChildComponents() - 1);
}

TEST_F (MessageOverlays, EachTypeLooksAsItsReferencePicture)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        Options::Type type;
        Options::Buttons buttons;
        const char* name;
    };
    const Case cases[]{
        {Options::information, Options::ok, "message-information.png"},
        {Options::question, Options::okAndCancel, "message-question.png"},
        {Options::warning, Options::okAndCancel, "message-warning.png"},
        {Options::error, Options::ok, "message-error.png"},
    };
    // One window serves all the pictures, so they share a size and differ only in the message.
    auto& w = openWindow (1200, 700);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto options = recordingOptions (c.type, c.buttons);
        // Replaces the recorder's texts, which are the same for each type, so the pictures differ
        // by type and buttons.
        options.title = "Could not open the file";
        options.message = "The file is not an audio file of a known format.";
        MessageOverlay::show (*application, std::move (options));
        pump (20);
        const auto picture = render (*w.getContentComponent());
        // Stored before the comparison, so a picture that does not match can still be looked at.
        Vendrall::testing::keepScreenshot (picture,
                                           juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile (c.name));
        expectMatchesReference (picture, juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile (c.name));
        // Hidden before the next case, or two messages would be in its picture.
        OverlayFrame::hideThrough (theOnlyOverlay()->getHideToken(), false, true);
    }
}

TEST_F (MessageOverlays, ReturnReportsOkAndEscapeCancelWhicheverButtonsAreShownAndModifiedKeysPassOn)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        Options::Buttons shown;
        juce::KeyPress key;
        // Whether the key press is consumed. An unused key must also report nothing, so reported
        // is empty in those rows.
        bool used;
        std::vector<Options::Buttons> reported;
    };
    const auto returnKey = juce::KeyPress (juce::KeyPress::returnKey);
    const auto escapeKey = juce::KeyPress (juce::KeyPress::escapeKey);
    // The first two rows press the key of the button that is not shown, and it still reports. The
    // modified and foreign keys must pass on, even Ctrl with Escape and Shift or Alt with Return.
    const Case cases[]{
        {Options::cancel, returnKey, true, {Options::ok}},
        {Options::ok, escapeKey, true, {Options::cancel}},
        {Options::okAndCancel, returnKey, true, {Options::ok}},
        {Options::okAndCancel, escapeKey, true, {Options::cancel}},
        {Options::okAndCancel,
         juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0),
         false,
         {}},
        {Options::okAndCancel,
         juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
         false,
         {}},
        {Options::okAndCancel,
         juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0),
         false,
         {}},
        {Options::okAndCancel, juce::KeyPress ('x'), false, {}},
        {Options::okAndCancel, juce::KeyPress (juce::KeyPress::spaceKey), false, {}},
    };
    openWindow();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription() + " with buttons " +
                      juce::String (static_cast<int> (c.shown)));
        // The recorder appends to the fixture's list, so without this reset a case would also see
        // the presses of earlier ones.
        presses = {};
        MessageOverlay::show (*application, recordingOptions (Options::question, c.shown));
        EXPECT_EQ (pressKey (peer(), c.key), c.used);
        EXPECT_EQ (presses.buttons, c.reported);
        EXPECT_TRUE (presses.everyTokenLive);
        // The callback did not hide it, so it stays.
        auto* overlay = theOnlyOverlay();
        ASSERT_NE (overlay, nullptr);
        OverlayFrame::hideThrough (overlay->getHideToken(), false, true);
    }

    // An empty callback: the keys are used all the same, and the overlay stays.
    Options silent;
    // Only the buttons are set, so callback keeps its empty default and report() returns at once.
    silent.buttons = Options::okAndCancel;
    MessageOverlay::show (*application, std::move (silent));
    // plainKeyPressed() answers true after report() whether or not a callback ran, so Return does
    // not leak to whatever lies behind.
    EXPECT_TRUE (pressKey (peer(), returnKey));
    EXPECT_TRUE (pressKey (peer(), escapeKey));
    click (peer(), centreOf (theOnlyOverlay()->getOkButton()));
    EXPECT_NE (theOnlyOverlay(), nullptr);
}

TEST_F (MessageOverlays, ACallbackThatDoesNotHideIsCalledAgainOnEachPressOfAButtonOrKey)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    MessageOverlay::show (*application, recordingOptions (Options::warning, Options::okAndCancel));
    auto* overlay = theOnlyOverlay();
    ASSERT_NE (overlay, nullptr);
    // Clicks and keys are mixed on purpose. Return follows a click on Cancel and must still report
    // OK, which would fail if the clicked button had taken the focus.
    click (peer(), centreOf (overlay->getOkButton()));
    click (peer(), centreOf (overlay->getCancelButton()));
    pressKey (peer(), juce::KeyPress (juce::KeyPress::returnKey));
    click (peer(), centreOf (overlay->getOkButton()));
    pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey));
    // Five entries also prove that report() puts the callback back after each call; if it stayed
    // moved out, the list would end after the first press.
    EXPECT_EQ (presses.buttons, (std::vector<Options::Buttons>{Options::ok, Options::cancel, Options::ok,
                                                               Options::ok, Options::cancel}));
    EXPECT_TRUE (presses.everyTokenLive);
    // The same pointer as before: the five presses neither closed the overlay nor replaced it.
    EXPECT_EQ (theOnlyOverlay(), overlay);
    // A click beside the buttons, on the backdrop, is no press.
    click (peer(), {20.0f, 20.0f});
    EXPECT_EQ (presses.buttons.size(), 5u);
}

//==============================================================================
TEST_F (MessageOverlays, TheApplicationsOperationsFillTheOptionsAndEveryButtonHides)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    using Show = std::function<void (Application&)>;
    struct Case
    {
        const char* name;
        Show show;
        Options::Type type;
        const char* title;
        Options::Buttons buttons;
        const char* ok;
        // Null where only OK is shown; the Cancel text is then not compared.
        const char* cancel;
    };
    // Drops the answer, but is a real function, so reporting to it does not throw as an empty one
    // would.
    const auto ignore = [] (bool) {};
    // The rows cover both sources of each text: passed by the caller, or left out or empty and
    // filled in. The error row passes no title, so "Error" comes from the application. The last
    // row passes an empty OK text beside a given Cancel text, so only OK falls back to its
    // translation.
    const Case cases[]{
        {"error", [] (Application& a) { a.showErrorMessage ("Gone"); }, Options::error, "Error", Options::ok,
         "Ok", nullptr},
        {"warning", [] (Application& a) { a.showWarningMessage ("Careful", "Gone"); }, Options::warning,
         "Careful", Options::ok, "Ok", nullptr},
        {"message", [] (Application& a) { a.showMessage ("Note", "Gone"); }, Options::information, "Note",
         Options::ok, "Ok", nullptr},
        {"message with its own button", [] (Application& a) { a.showMessage ("Note", "Gone", "Got it"); },
         Options::information, "Note", Options::ok, "Got it", nullptr},
        {"question", [ignore] (Application& a) { a.showOkCancelMessage ("Sure?", "Gone", ignore); },
         Options::question, "Sure?", Options::okAndCancel, "Ok", "Cancel"},
        {"question with texts",
         [ignore] (Application& a) { a.showOkCancelMessage ("Sure?", "Gone", ignore, "Yes", "No"); },
         Options::question, "Sure?", Options::okAndCancel, "Yes", "No"},
        {"warning question",
         [ignore] (Application& a) { a.showWarningOkCancelMessage ("Reset?", "Gone", ignore, "", "Keep"); },
         Options::warning, "Reset?", Options::okAndCancel, "Ok", "Keep"},
    };
    for (const auto& c : cases)
        for (bool pressOk : {true, false})
        {
            SCOPED_TRACE (juce::String (c.name) + (pressOk ? ", OK" : ", Cancel"));
            c.show (*application);
            auto* overlay = theOnlyOverlay();
            ASSERT_NE (overlay, nullptr);
            // Refers into the overlay, so it may be used only until the press below hides it.
            const auto& options = overlay->getOptions();
            EXPECT_EQ (options.type, c.type);
            EXPECT_EQ (options.title, c.title);
            EXPECT_EQ (options.message, "Gone");
            EXPECT_EQ (options.buttons, c.buttons);
            // Holds for plain messages too: although they have no result to report, the callback
            // is what hides them.
            EXPECT_TRUE (static_cast<bool> (options.callback));
            EXPECT_EQ (overlay->getOkButton().getButtonText(), c.ok);
            if (c.cancel != nullptr)
            {
                EXPECT_EQ (overlay->getCancelButton().getButtonText(), c.cancel);
            }

            // Escape stands for Cancel, also where only OK is shown; either hides the message.
            if (pressOk)
                click (peer(), centreOf (overlay->getOkButton()));
            else
                EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
            // Hiding is asynchronous, so the overlay is counted only after pending work has run.
            // It must be gone before the next round, whose message would otherwise wait its turn.
            pump (20);
            EXPECT_EQ (findOverlays<MessageOverlay>().size(), 0u);
        }
}

TEST_F (MessageOverlays, OkAndCancelReportTrueAndFalseOnceAfterTheHidingBeganAndASecondMessageWaitsItsTurn)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    struct Report
    {
        bool value;
        // Noted inside the result function, to check that hiding started before the answer was
        // given.
        bool overlayWasClosing;
    };
    std::vector<Report> first, second;
    // The returned function keeps a reference to the given vector, so the vectors are declared
    // before the messages that report into them.
    auto recorder = [this] (std::vector<Report>& into)
    {
        return [this, &into] (bool value)
        {
            const auto shown = findOverlays<MessageOverlay>();
            // An overlay that is already gone counts as closing as well. The size is tested first,
            // which keeps shown[0] from being read in an empty list.
            into.push_back (
                {value, shown.size() != 1 || shown[0]->getHideToken().getContainer()->isClosing()});
        };
    };
    application->showOkCancelMessage ("First", "one", recorder (first));
    application->showWarningOkCancelMessage ("Second", "two", recorder (second));

    // Two messages drawn over each other could neither be read: the second waits until the first has gone.
    auto shown = findOverlays<MessageOverlay>();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0]->getTitleLabel().getText(), "First");
    EXPECT_TRUE (shown[0]->hasKeyboardFocus (false));

    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    // Checked before anything is pumped: the answer arrives during the key press itself and does
    // not wait for the overlay to disappear.
    ASSERT_EQ (first.size(), 1u);
    EXPECT_FALSE (first[0].value);
    EXPECT_TRUE (first[0].overlayWasClosing);
    EXPECT_TRUE (second.empty());
    // The second message appears only when the first has left the screen, so this waits for the
    // title, not merely for a single overlay, which the first one would satisfy too.
    ASSERT_TRUE (pumpUntil (
        [this]
        {
            const auto now = findOverlays<MessageOverlay>();
            return now.size() == 1 && now[0]->getTitleLabel().getText() == "Second";
        }));
    // Fetched again because the earlier list still points to the first overlay, which is gone by
    // now.
    shown = findOverlays<MessageOverlay>();
    EXPECT_TRUE (shown[0]->hasKeyboardFocus (false));

    click (peer(), centreOf (shown[0]->getOkButton()));
    ASSERT_EQ (second.size(), 1u);
    EXPECT_TRUE (second[0].value);
    EXPECT_TRUE (second[0].overlayWasClosing);
    EXPECT_TRUE (pumpUntil ([this] { return findOverlays<MessageOverlay>().empty(); }));
    // Checked again at the end: neither the first message's closing nor the second one's answer
    // reported to it a second time.
    EXPECT_EQ (first.size(), 1u);
}

TEST_F (MessageOverlays, TheStartsOwnOverlaysAndMessagesComeInTurnAndAWithdrawnTurnGoes)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    // Returns the hide token of the overlay it shows, from which the application can tell when the
    // turn is over.
    const auto showPlain = [this] { return OverlayFrame::show<MessageOverlays::Plain> (*application, {}); };
    const auto titles = [this]
    {
        juce::StringArray shown;
        for (auto* overlay : findOverlays<MessageOverlay>())
            shown.add (overlay->getTitleLabel().getText());
        return shown;
    };

    // A prompt of the start on screen: a message raised meanwhile waits for it, and so does the next
    // prompt; a message withdrawn before its turn never comes.
    application->showInTurn ("welcome", showPlain);
    // The number identifies the waiting message, so that it can be taken out of the queue before
    // it is shown.
    const int withdrawn = application->showWithdrawableWarning ("Busy", "back soon");
    application->showErrorMessage ("Refused");
    application->showInTurn ("what's new", showPlain);
    EXPECT_EQ (findOverlays<MessageOverlays::Plain>().size(), 1u);
    EXPECT_TRUE (titles().isEmpty());
    application->withdrawTurn (withdrawn);

    // Ends the first turn. Three entries were queued behind it, the withdrawn "Busy", "Error" and
    // the second prompt, so "Error" must be next.
    findOverlays<MessageOverlays::Plain>()[0]->getHideToken().hide();
    ASSERT_TRUE (pumpUntil ([&] { return titles() == juce::StringArray ("Error"); }));
    EXPECT_TRUE (findOverlays<MessageOverlays::Plain>().empty());

    // Return presses OK on the error, whose callback hides it, and the second prompt then takes
    // its turn.
    EXPECT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([&] { return findOverlays<MessageOverlays::Plain>().size() == 1; }));
    EXPECT_TRUE (titles().isEmpty());

    // A message on screen withdrawn by the one who raised it (the library it spoke of is back): the next
    // one comes.
    findOverlays<MessageOverlays::Plain>()[0]->getHideToken().hide();
    ASSERT_TRUE (pumpUntil ([&] { return findOverlays<MessageOverlays::Plain>().empty(); }));
    // The queue is empty here, so the message shows at once and withdrawing it has to close an
    // overlay on screen instead of dropping an entry. The expected titles go from "Busy" to
    // "Next".
    const int onScreen = application->showWithdrawableWarning ("Busy", "back soon");
    application->showMessage ("Next", "after it");
    EXPECT_EQ (titles(), juce::StringArray ("Busy"));
    application->withdrawTurn (onScreen);
    EXPECT_TRUE (pumpUntil ([&] { return titles() == juce::StringArray ("Next"); }));
}

TEST_F (MessageOverlays, AnEmptyResultFunctionThrowsFromTheButtonCallbackAndAPlainMessageReportsNothing)
{
    ASSERT_TRUE (hasDisplay);
    openWindow();
    application->showOkCancelMessage ("Sure?", "Gone", nullptr);
    auto* overlay = theOnlyOverlay();
    ASSERT_NE (overlay, nullptr);
    // A null function still counts as a given result, so has_value() holds and the call throws.
    // The handler is called directly so that the exception reaches this check instead of crossing
    // the event dispatch.
    EXPECT_THROW (overlay->getOkButton().onClick(), BadFunctionCall);
    // Hiding began before the throw, so the overlay still goes, and the message below can be
    // shown.
    pump (20);

    // A plain message has no result to report: its button only hides it.
    application->showMessage ("Note", "Gone");
    overlay = theOnlyOverlay();
    ASSERT_NE (overlay, nullptr);
    // Here no result was given at all, so the callback hides the overlay and skips the call.
    EXPECT_NO_THROW (overlay->getOkButton().onClick());
    pump (20);
    EXPECT_TRUE (findOverlays<MessageOverlay>().empty());
}

TEST_F (MessageOverlays, AMessageWithNowhereToGoIsWrittenToTheLog)
{
    struct RecordingLogger final : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        // Collects the lines in order, so that both messages are compared in one check.
        juce::StringArray lines;
    } logger;
    juce::Logger::setCurrentLogger (&logger);
    // No window was opened. The presenter runs but receives an empty token, and
    // showApplicationMessage() writes the line itself.
    application->showErrorMessage ("No window to show this over");
    // Removes the presenter, so the second message takes the other way to the log, without
    // MessageOverlay.
    application->setMessagePresenter ({});
    application->showWarningMessage ("Careful", "Nobody presents this");
    // The logger lives on this test's stack and JUCE keeps only a pointer to it, so it must be
    // unset before the test returns.
    juce::Logger::setCurrentLogger (nullptr);
    EXPECT_EQ (logger.lines,
               juce::StringArray ({"Error: No window to show this over", "Careful: Nobody presents this"}));
}

} // namespace
