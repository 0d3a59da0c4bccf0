/*
 * Checks the scan overlay in a real window, in two ways. Some tests run a PluginScanner whose
 * executable is a small shell script, so that results, cancelling and the end arrive through the
 * message loop as in a real scan. The others pass no scanner and call the list's listener methods
 * directly, which fixes the order of results without any process. The tests reach the overlay
 * through the token that show returns, and hide it before a scanner it follows is destroyed.
 */
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Plugins/PluginScanningProgressOverlay.h>

#include <Vendrall/Overlays/OverlaysTestSupport.h>
#include <plugins/testing/ScannerTestSupport.h>

namespace ostrel::Vendrall
{
namespace
{
using namespace ostrel::uitest;
using ScanningOverlay = PluginScanningProgressOverlay;
using Item = ScanningOverlay::ScanProgressComponent::Content::Item;

// Replies by the candidate's name: "crash*" dies of a signal, "hang*" never ends, anything else holds
// one plug-in named after the file.
const char* const scannerBody = R"(
file="${2#--pluginFileOrIdentifier=}"
name=$(basename "$file" .vst3)
case "$name" in
  crash*) kill -SEGV $$ ;;
  hang*) exec sleep 600 ;;
  *) printf '<KNOWNPLUGINS><PLUGIN name="%s" descriptiveName="%s" format="VST3" file="%s" uniqueId="1" uid="1"/></KNOWNPLUGINS>' "$name" "$name" "$file" > "$result" ;;
esac
)";

// Opens the window and writes the script before a test body runs, since a PluginScanner is built
// from the process settings there. The members outlive the locals of a test, so the format that
// the file list points to stays valid as long as its scanner.
struct ScanningOverlayTest : testing::OverlayTest
{
    ScanningOverlayTest()
    {
        openWindow();
        process.executable = scratch.writeScanner ("scanner", scannerBody);
    }

    // Makes an empty bundle folder for each name, in the order given. The script looks only at the
    // name, so "crash" becomes ".../plugins/crash.vst3" and needs no contents.
    PluginScanner::PluginFileList files (const juce::StringArray& names)
    {
        PluginScanner::PluginFileList list;
        for (const auto& name : names)
        {
            const auto bundle = scratch.getFolder().getChildFile ("plugins").getChildFile (name + ".vst3");
            bundle.createDirectory();
            list.push_back ({bundle.getFullPathName(), &vst3});
        }
        return list;
    }

    // Null when the token has no container any more, or when the container holds another kind of
    // overlay.
    ScanningOverlay* overlayOf (const OverlayPlacer::HideToken& token)
    {
        auto* container = token.getContainer();
        return container != nullptr ? dynamic_cast<ScanningOverlay*> (container->getOverlay()) : nullptr;
    }

    // Joins the lines in list order and shortens each full path to its last part, so the expected
    // texts do not depend on the scratch folder. A found line does not contain the path and stays
    // as it is.
    static juce::String lines (ScanningOverlay& overlay)
    {
        juce::StringArray texts;
        for (const auto& item : overlay.getProgress().getContent().getItems())
            texts.add (item->label.getText().replace (item->fileOrIdentifier, item->getDisplayName()));
        return texts.joinIntoString ("|");
    }

    juce::Colour textColour() { return lookAndFeel.findColour (OverlayColourIds::labelText); }

    scannertest::ScratchTemporaryFolder scratch;
    PluginScanner::ScannerProcess process;
    juce::VST3PluginFormat vst3;
    juce::KnownPluginList destination;
};

TEST_F (ScanningOverlayTest, EachLineShowsItsStateAndTheEndSortsThemAndTurnsCancelIntoClose)
{
    ASSERT_TRUE (hasDisplay);
    // One probe at a time, in list order, so that the hanging one is the last.
    PluginScanner scanner (process, 1);
    const auto token = ScanningOverlay::show (*application, &scanner, {});
    // The overlay goes before the scanner it follows, also when a test stops early.
    const auto closeFirst = juce::ScopeGuard{[&] { OverlayFrame::hideThrough (token, false, true); }};
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Scanning plug-ins...");
    EXPECT_EQ (overlay->getButton().getButtonText(), "CANCEL");
    EXPECT_EQ (overlay->getProgress().getWidth(), 700);
    EXPECT_EQ (overlay->getButton().getBounds().getWidth(), 150);
    EXPECT_TRUE (overlay->hasKeyboardFocus (false));

    // The names are out of order on purpose, so that the sorting shows.
    scanner.scanFiles (destination, files ({"Zeta", "crash", "Alpha", "crash-b", "hang"}));
    // With one probe at a time, the hanging file gets its line only after the four before it have
    // ended.
    ASSERT_TRUE (pumpUntil ([&] { return lines (*overlay).contains ("Scanning hang.vst3 ..."); }));

    // Each state's text and colour, as they stand while the last one hangs.
    for (const auto& item : overlay->getProgress().getContent().getItems())
    {
        SCOPED_TRACE (item->getDisplayName().toStdString());
        const auto colour = item->label.findColour (juce::Label::textColourId);
        if (item->state == Item::scanning)
            EXPECT_EQ (colour, textColour().withAlpha (juce::uint8 (128)));
        else if (item->state == Item::found)
            EXPECT_EQ (colour, textColour());
        else
            EXPECT_EQ (colour, lookAndFeel.findColour (Appearance::Palette::alertColourId));
    }
    testing::keepScreenshot (render (*window().getContentComponent()),
                             juce::File (VENDRALL_PLUGIN_SCREENSHOTS).getChildFile ("scanning.png"));

    // Escape cancels: the running probe ends, and a second Cancel before the end changes nothing.
    // Straight to the overlay, so that no message is served in between.
    ASSERT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Scanning plug-ins...") << "the end is still queued";
    // The overlay still has its scanner, because the end has not been delivered, so this call
    // cancels again instead of turning the button into Close.
    overlay->cancelOrClose(); // the button's action, a second time
    EXPECT_EQ (overlay->getButton().getButtonText(), "CANCEL");
    ASSERT_TRUE (pumpUntil ([&] { return overlay->getTitleLabel().getText() == "Available plug-ins"; }));
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    // Found lines come first, then failed ones, then the cancelled one. Within the failed ones
    // "crash-b.vst3" precedes "crash.vst3" because a hyphen sorts before a dot.
    EXPECT_EQ (lines (*overlay),
               "Alpha (VST3)|Zeta (VST3)|crash-b.vst3 crashed the scanner|crash.vst3 crashed the scanner|"
               "Cancelled scanning hang.vst3");
    // Cancelled has the highest state value left once nothing is scanning, so that line is the
    // last.
    const auto& last = *overlay->getProgress().getContent().getItems().back();
    EXPECT_EQ (last.label.findColour (juce::Label::textColourId), textColour().withAlpha (juce::uint8 (128)))
        << "a cancelled line keeps the scanning colour";
    testing::keepScreenshot (render (*window().getContentComponent()),
                             juce::File (VENDRALL_PLUGIN_SCREENSHOTS).getChildFile ("scanned.png"));

    // Escape after the scan never closes; Close does.
    ASSERT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    // Gives an overlay that closed by mistake the time to go, before the next line looks for it.
    pump (50);
    ASSERT_EQ (overlayOf (token), overlay);
    // The click is delivered as a message, so the container can only be gone after pumping.
    overlay->getButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return token.getContainer() == nullptr; }));
}

TEST_F (ScanningOverlayTest, WithoutCandidatesTheListStaysEmptyAndTheScanEnds)
{
    ASSERT_TRUE (hasDisplay);
    PluginScanner scanner (process, 4);
    const auto token = ScanningOverlay::show (*application, &scanner, "Looking for AmpliTube");
    const auto closeFirst = juce::ScopeGuard{[&] { OverlayFrame::hideThrough (token, false, true); }};
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    // A title that is not empty takes the place of the default one while the scan runs, but the
    // end replaces it like the default.
    EXPECT_EQ (overlay->getTitleLabel().getText(), "Looking for AmpliTube");
    // Even an empty list has to bring a scanFinished, or the button would stay on Cancel.
    scanner.scanFiles (destination, {});
    ASSERT_TRUE (pumpUntil ([&] { return overlay->getTitleLabel().getText() == "Available plug-ins"; }));
    EXPECT_TRUE (overlay->getProgress().getContent().getItems().empty());
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    OverlayFrame::hideThrough (token, false, true);
}

TEST_F (ScanningOverlayTest, TwoLinesOfOneFileBothFollowItAndOnlyNewLinesScrollTheList)
{
    ASSERT_TRUE (hasDisplay);
    // No scanner is followed here, so the calls below are the only source of lines.
    const auto token = ScanningOverlay::show (*application, nullptr, {});
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    auto& content = overlay->getProgress().getContent();
    auto& viewport = overlay->getProgress().getViewport();
    for (int i = 0; i < 40; ++i)
        content.fileScanStarted ("/plugins/File " + juce::String (i) + ".vst3");
    // Repeats the first file, which makes 41 lines for 40 files.
    content.fileScanStarted ("/plugins/File 0.vst3");
    // Each line takes 24 pixels, 20 of text and 2 of margin on either side, so the content is 984
    // high.
    EXPECT_EQ (content.getHeight(), 41 * 24);
    EXPECT_EQ (viewport.getViewPositionY(), content.getHeight() - viewport.getViewHeight()) << "at the end";

    // Moves away from the end, so that a scroll caused by the result would be noticed.
    viewport.setViewPosition (0, 0);
    juce::PluginDescription found;
    found.descriptiveName = "First";
    found.pluginFormatName = "VST3";
    content.fileScanFinished ("/plugins/File 0.vst3", found, PluginScanner::found);
    EXPECT_EQ (viewport.getViewPositionY(), 0) << "a result does not scroll";
    const auto& items = content.getItems();
    // Both lines of the file moved to the top as found ones. They share name and file, so neither
    // shows the file name.
    EXPECT_EQ (items[0]->label.getText(), "First (VST3)");
    EXPECT_EQ (items[1]->label.getText(), "First (VST3)");
    // The second line starts one pitch down, plus its own top margin: 26.
    EXPECT_EQ (items[1]->getY(), 24 + 2);

    // Without a scanner the button closes at once.
    overlay->cancelOrClose();
    EXPECT_EQ (overlay->getButton().getButtonText(), "CLOSE");
    OverlayFrame::hideThrough (token, false, true);
}

TEST_F (ScanningOverlayTest, AfterCloseTheKeysGoBackWhereTheyWereAndTheFirstEscapeCounts)
{
    ASSERT_TRUE (hasDisplay);
    // The page the scan was started from, which leaves on Escape.
    struct Page final : juce::Component
    {
        Page() { setWantsKeyboardFocus (true); }
        bool keyPressed (const juce::KeyPress& key) override
        {
            // Counts Escape alone, though the page takes all keys, so a stray key does not disturb
            // the count.
            escapes += key.getKeyCode() == juce::KeyPress::escapeKey ? 1 : 0;
            return true;
        }
        int escapes = 0;
    } page;
    // Another part of the window that takes keys, above the page as the top bar is: where the keys
    // would go by the window's own order when the overlay leaves them nowhere.
    juce::TextButton topBar;
    topBar.setWantsKeyboardFocus (true);
    auto* content = window().getContentComponent();
    ASSERT_NE (content, nullptr);
    content->addAndMakeVisible (topBar);
    content->addAndMakeVisible (page);
    topBar.setBounds (content->getLocalBounds().withHeight (40));
    page.setBounds (content->getLocalBounds().withTrimmedTop (40));
    const auto removeParts = juce::ScopeGuard{[&]
                                              {
                                                  content->removeChildComponent (&page);
                                                  content->removeChildComponent (&topBar);
                                              }};
    // The page must have the keyboard before the overlay is built, because the constructor records
    // who has it.
    page.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return page.hasKeyboardFocus (false); }));

    const auto token = ScanningOverlay::show (*application, nullptr, {});
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    // Proves that the keyboard really left the page, without which its return would show nothing.
    ASSERT_TRUE (pumpUntil ([&] { return overlay->hasKeyboardFocus (false); }));
    overlay->cancelOrClose(); // no scanner: the button closes
    // A real click through the window runs the button's own action, which hands the focus back
    // before hiding. Calling hideThrough here would skip that step.
    click (peer(), centreOf (overlay->getButton()));
    ASSERT_TRUE (pumpUntil ([&] { return token.getContainer() == nullptr; }));

    // Sent to the window and not to the page, so the key goes to whichever component has the
    // focus.
    ASSERT_TRUE (pressKey (peer(), juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpUntil ([&] { return page.escapes == 1; })) << "the first Escape reaches the page";
}

TEST_F (ScanningOverlayTest, InstrumentsAreMarkedAndCutNamesAreToldApartByTheirFiles)
{
    ASSERT_TRUE (hasDisplay);
    const auto token = ScanningOverlay::show (*application, nullptr, {});
    const auto closeFirst = juce::ScopeGuard{[&] { OverlayFrame::hideThrough (token, false, true); }};
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    auto& content = overlay->getProgress().getContent();
    const auto describe = [] (const juce::String& name, bool instrument)
    {
        juce::PluginDescription d;
        // The overlay shows and sorts by descriptiveName, the plain name is filled in only to
        // match.
        d.name = d.descriptiveName = name;
        d.pluginFormatName = "VST";
        d.isInstrument = instrument;
        return d;
    };
    // Two plug-ins whose names VST cut at 32 characters, and an instrument.
    const juce::String cut = "LSP Parametric Equalizer x16 Ste";
    for (const auto* file :
         {"/plugins/eq-lr.so", "/plugins/eq-ms.so", "/plugins/synth.so", "/plugins/gate.so"})
        content.fileScanStarted (file);
    // The results come in another order than the lines were added, and the second namesake is held
    // back until the first has been checked alone.
    content.fileScanFinished ("/plugins/eq-lr.so", describe (cut, false), PluginScanner::found);
    content.fileScanFinished ("/plugins/gate.so", describe ("Gate", false), PluginScanner::found);
    content.fileScanFinished ("/plugins/synth.so", describe ("Synth", true), PluginScanner::found);
    // Gate, the cut name and Synth are found by now and sorted in this order, with eq-ms.so still
    // scanning below them. That puts the cut name at index 1.
    EXPECT_EQ (content.getItems()[1]->label.getText(), cut + " (VST)") << "alone, the name is enough";
    // Now both namesakes have to show their files, including the one whose result came earlier.
    content.fileScanFinished ("/plugins/eq-ms.so", describe (cut, false), PluginScanner::found);

    juce::StringArray texts;
    for (const auto& item : content.getItems())
        texts.add (item->label.getText());
    // The two cut names compare equal, so the stable sort leaves eq-lr.so before eq-ms.so, as they
    // stood before.
    EXPECT_EQ (texts.joinIntoString ("|"), "Gate (VST)|" + cut + " (VST, eq-lr.so)|" + cut +
                                               " (VST, eq-ms.so)|Synth (VST) - an instrument, cannot be "
                                               "chosen for the input");
}

TEST_F (ScanningOverlayTest, AFailedLineSaysWhyItFailed)
{
    ASSERT_TRUE (hasDisplay);
    const auto token = ScanningOverlay::show (*application, nullptr, {});
    const auto closeFirst = juce::ScopeGuard{[&] { OverlayFrame::hideThrough (token, false, true); }};
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    auto& content = overlay->getProgress().getContent();
    struct Case
    {
        int status;
        const char* text;
    };
    // One case for each text that failureKey can choose. The last status has no case of its own
    // there and takes the default.
    const Case cases[] = {
        {PluginScanner::crashed, "/plugins/A.so crashed the scanner"},
        {PluginScanner::hung, "/plugins/A.so did not answer within 30 seconds"},
        {PluginScanner::notAPlugin, "/plugins/A.so holds no plug-in"},
        {PluginScanner::scannerMissing, "Could not scan /plugins/A.so: the scanner is missing"},
        {PluginScanner::failed, "Failed to load /plugins/A.so"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Empties the list, so that each case checks a single new line at index 0.
        content.scanStarted();
        content.fileScanStarted ("/plugins/A.so");
        // The description may stay empty, because a failed line uses only the status and the file.
        content.fileScanFinished ("/plugins/A.so", {}, c.status);
        ASSERT_EQ (content.getItems().size(), 1u);
        EXPECT_EQ (content.getItems()[0]->label.getText(), c.text);
        // The five statuses differ in their text but share one state, and so also their colour and
        // their place in the order.
        EXPECT_EQ (content.getItems()[0]->state, Item::failed);
    }
}

TEST_F (ScanningOverlayTest, AClosedOverlayHearsNothingOfTheScanItFollowed)
{
    ASSERT_TRUE (hasDisplay);
    // Up to four probes at a time let both hanging files have their lines at once.
    PluginScanner scanner (process, 4);
    const auto token = ScanningOverlay::show (*application, &scanner, {});
    // The overlay goes before the scanner it follows, also when a test stops early.
    const auto closeFirst = juce::ScopeGuard{[&] { OverlayFrame::hideThrough (token, false, true); }};
    auto* overlay = overlayOf (token);
    ASSERT_NE (overlay, nullptr);
    scanner.scanFiles (destination, files ({"hang-1", "hang-2"}));
    // Both probes are running now and neither ends by itself, so the overlay goes in the middle of
    // the scan.
    ASSERT_TRUE (pumpUntil ([&] { return overlay->getProgress().getContent().getItems().size() == 2; }));

    OverlayFrame::hideThrough (token, false, true);
    // Checked without pumping: this way of hiding takes effect at once, so the overlay's and the
    // list's destructors have left the scanner before it is cancelled.
    ASSERT_EQ (token.getContainer(), nullptr);
    // The scan's last notifications arrive after the overlay and its list are gone.
    scanner.cancel();
    // Delivers what the cancelled scan has queued. Nothing is compared afterwards: the test passes
    // when no notification reaches a destroyed listener.
    modeltest::serveQueuedMessages();
    pump (20);
}

} // namespace
} // namespace ostrel::Vendrall
