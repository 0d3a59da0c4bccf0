/*
 * Runs the lead sheet export overlay in an open window against a controller that records calls
 * instead of exporting. The fixture registers that controller with the application, where the
 * overlay looks it up, and holds the token of the overlay on show. Settings have to be in the
 * model before the overlay is shown, because it reads them while it is being built. The behaviour
 * tests then click, and compare the button states, the recorded calls and the settings left in the
 * model.
 */
#include "ExportLeadSheetOverlay.h"
#include "OverlaysTestSupport.h"

#include <Vendrall/Controllers/ExportController.h>

#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using Vendrall::ExportLeadSheetOverlay;
using Vendrall::OverlayFrame;
using Settings = Vendrall::Model::LeadsheetExportSettings;
using Format = Settings::Format;

/** Records what the overlay hands over, and whether the overlay was still open then. */
class RecordingExportController final : public Vendrall::ExportController
{
public:
    // One export request; overlayOpen is sampled while the request is being made, not afterwards.
    struct Call
    {
        int scope;
        Settings settings;
        bool overlayOpen;
    };

    // The base class gets the application's own environment, but the override below never uses it.
    RecordingExportController (Vendrall::Application& app, std::function<bool()> overlayIsOpen)
        : ExportController (app, Vendrall::makeApplicationExportControllerEnvironment (app)),
          isOpen (std::move (overlayIsOpen))
    {
    }

    void exportLeadSheet (int scope, Settings settings) override
    {
        calls.push_back ({scope, settings, isOpen()});
    }

    std::vector<Call> calls;

private:
    std::function<bool()> isOpen;
};

struct LeadSheetOverlays : Vendrall::testing::OverlayTest
{
    LeadSheetOverlays()
    {
        openWindow (1200, 700);
        // The application owns the controller and the fixture keeps a plain pointer. The callback
        // reads the token when it is called, so it follows whichever overlay is on show, and one
        // that is already closing counts as not open.
        controller = &application->addController (std::make_unique<RecordingExportController> (
            *application, [this] { return !token.isEmpty() && !token.getContainer()->isClosing(); }));
    }

    // Null when nothing is shown or when the overlay is of another type.
    ExportLeadSheetOverlay* shown()
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<ExportLeadSheetOverlay*> (container->getOverlay())
                                    : nullptr;
    }

    Vendrall::Model::Settings& settings() { return model().settings; }

    RecordingExportController* controller = nullptr;
    OverlayPlacer::HideToken token;
};

TEST_F (LeadSheetOverlays, TheStoredChoiceAndTheChordProProgramSetTheButtonsAndWhatIsExported)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        Format stored;
        bool openAfterExport;
        const char* program;
        // Expected:
        bool chordPro, pdfRow, pdfOn;
        // Differs from the stored format when conversion is stored but the program cannot do it.
        Format exported;
    };
    // In the first row conversion is stored but no program is set: the ChordPro button is on, the
    // PDF row is hidden with its toggle off, and chordPro is exported. The WXCHORDPRO.EXE row
    // expects that program to be recognised in capitals and behind a Windows path.
    const Case cases[]{
        {Format::chordProAndConvert, true, "", true, false, false, Format::chordPro},
        {Format::chordProAndConvert, false, "/usr/bin/chordpro", true, true, true,
         Format::chordProAndConvert},
        {Format::chordProAndConvert, true, "C:\\Program Files\\ChordPro\\WXCHORDPRO.EXE", true, false, false,
         Format::chordPro},
        {Format::chordProAndConvert, true, "/usr/bin/wxchordpro", true, false, false, Format::chordPro},
        {Format::chordPro, true, "/usr/bin/chordpro", true, true, false, Format::chordPro},
        {Format::chordPro, false, "", true, false, false, Format::chordPro},
        {Format::plainText, true, "/usr/bin/chordpro", false, false, false, Format::plainText},
        {Format::plainText, false, "", false, false, false, Format::plainText},
    };
    // Eight cases for each of the two scopes make 16 rounds, all in the same window.
    for (const bool loopOnly : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (static_cast<int> (c.stored)) + " " + c.program +
                          (loopOnly ? " loop" : ""));
            settings().lastLeadsheetExportSettings.set ({c.stored, c.openAfterExport});
            settings().chordProApp.set (c.program);
            // Both records are emptied so that the counts of 1 below belong to this round alone.
            controller->calls.clear();
            registered.clear();

            token = ExportLeadSheetOverlay::show (*application, loopOnly);
            auto* overlay = shown();
            ASSERT_NE (overlay, nullptr);
            ASSERT_EQ (registered.size(), 1u);
            EXPECT_EQ (overlay->getChordProButton().getToggleState(), c.chordPro);
            EXPECT_EQ (overlay->getPlainTextButton().getToggleState(), !c.chordPro);
            EXPECT_EQ (overlay->getPdfToggle().isVisible(), c.pdfRow);
            EXPECT_EQ (overlay->getPdfLabel().isVisible(), c.pdfRow);
            EXPECT_EQ (overlay->getPdfToggle().getToggleState(), c.pdfOn);
            EXPECT_EQ (overlay->getOpenToggle().getToggleState(), c.openAfterExport);

            click (peer(), centreOf (overlay->getExportButton()));
            // Asserted rather than expected, because front() must not be called on an empty
            // vector.
            ASSERT_EQ (controller->calls.size(), 1u);
            const auto& call = controller->calls.front();
            EXPECT_EQ (call.scope, loopOnly ? 1 : 0);
            EXPECT_EQ (call.settings, (Settings{c.exported, c.openAfterExport}));
            // The controller returned before the overlay went.
            EXPECT_TRUE (call.overlayOpen);
            pump (20);
            EXPECT_TRUE (token.isEmpty());
            // Storing the choice is the controller's, after the user chose a file.
            EXPECT_EQ (settings().lastLeadsheetExportSettings.get(), (Settings{c.stored, c.openAfterExport}));
        }
}

TEST_F (LeadSheetOverlays, TheFormatButtonsAreARadioGroupAndThePdfRowFollowsThem)
{
    ASSERT_TRUE (hasDisplay);
    settings().lastLeadsheetExportSettings.set ({Format::chordProAndConvert, true});
    settings().chordProApp.set ("/usr/bin/chordpro");
    token = ExportLeadSheetOverlay::show (*application, false);
    auto* overlay = shown();
    ASSERT_NE (overlay, nullptr);
    // These references point into the overlay and are valid only while it exists.
    auto& chordPro = overlay->getChordProButton();
    auto& plainText = overlay->getPlainTextButton();
    auto& pdf = overlay->getPdfToggle();
    ASSERT_TRUE (pdf.isVisible());
    ASSERT_TRUE (pdf.getToggleState());

    // The radio group switches ChordPro off, which runs that button's click handler and so hides
    // the PDF row and clears its toggle.
    click (peer(), centreOf (plainText));
    EXPECT_TRUE (plainText.getToggleState());
    EXPECT_FALSE (chordPro.getToggleState());
    EXPECT_FALSE (pdf.isVisible());
    EXPECT_FALSE (pdf.getToggleState());

    // The row returns, but the earlier PDF choice does not: the toggle was cleared when the row
    // was hidden.
    click (peer(), centreOf (chordPro));
    EXPECT_TRUE (chordPro.getToggleState());
    EXPECT_FALSE (plainText.getToggleState());
    EXPECT_TRUE (pdf.isVisible());
    EXPECT_FALSE (pdf.getToggleState());

    // The selected one stays selected.
    click (peer(), centreOf (chordPro));
    EXPECT_TRUE (chordPro.getToggleState());
    EXPECT_FALSE (plainText.getToggleState());

    // PDF goes from off to on, and the open toggle from its stored on to off, which gives
    // chordProAndConvert with false.
    click (peer(), centreOf (pdf));
    click (peer(), centreOf (overlay->getOpenToggle()));
    EXPECT_EQ (overlay->getSettingsFromButtons(), (Settings{Format::chordProAndConvert, false}));
    OverlayFrame::hideThrough (token, false, true);
}

TEST_F (LeadSheetOverlays, CancelEscapeAndQuittingExportAndStoreNothing)
{
    ASSERT_TRUE (hasDisplay);
    // Plain text is stored so that the click on ChordPro below really changes the choice on
    // screen.
    const Settings stored{Format::plainText, false};
    settings().lastLeadsheetExportSettings.set (stored);
    struct Case
    {
        const char* name;
        std::function<void (LeadSheetOverlays&, ExportLeadSheetOverlay&)> act;
    };
    const Case cases[]{
        {"cancel", [] (LeadSheetOverlays& t, ExportLeadSheetOverlay& o)
         { click (t.peer(), t.centreOf (o.getCancelButton())); }},
        // It takes the focus only once it is clicked.
        {"escape",
         [] (LeadSheetOverlays& t, ExportLeadSheetOverlay&)
         {
             // A point near the corner, clear of the centred controls: the click brings the focus
             // without pressing a button.
             click (t.peer(), {20.0f, 20.0f});
             EXPECT_TRUE (pressKey (t.peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
         }},
        {"quitting",
         [] (LeadSheetOverlays& t, ExportLeadSheetOverlay&) {
             t.application->callListeners ([] (Vendrall::Application::Listener& l)
                                           { l.applicationQuitting(); });
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        token = ExportLeadSheetOverlay::show (*application, true);
        ASSERT_NE (shown(), nullptr);
        // Changed on screen, then dropped.
        click (peer(), centreOf (shown()->getChordProButton()));
        c.act (*this, *shown());
        pump (20);
        EXPECT_TRUE (token.isEmpty());
        // Neither the changed format nor the act itself may have led to an export request.
        EXPECT_TRUE (controller->calls.empty());
        EXPECT_EQ (settings().lastLeadsheetExportSettings.get(), stored);
        // The clicks on the overlay must not have reached the content beneath it.
        EXPECT_EQ (window().getContent()->clicks, 0);
    }
}

TEST_F (LeadSheetOverlays, LooksAsItsReferencePicture)
{
    ASSERT_TRUE (hasDisplay);
    // With these settings the PDF row is visible and switched on, so the picture covers every
    // control.
    settings().lastLeadsheetExportSettings.set ({Format::chordProAndConvert, true});
    settings().chordProApp.set ("/usr/bin/chordpro");
    token = ExportLeadSheetOverlay::show (*application, false);
    const auto picture = render (*window().getContentComponent());
    Vendrall::testing::keepScreenshot (
        picture, juce::File (VENDRALL_OVERLAYS_SCREENSHOTS).getChildFile ("lead-sheet-export.png"));
    expectMatchesReference (picture,
                            juce::File (VENDRALL_OVERLAYS_TESTDATA).getChildFile ("lead-sheet-export.png"));
    OverlayFrame::hideThrough (token, false, true);
}

} // namespace
