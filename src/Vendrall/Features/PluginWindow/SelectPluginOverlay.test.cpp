/*
 * Drives the page with mouse clicks in a test window and compares what the song stores, which
 * plug-in is loaded and what the owner saw at the close. A test that needs a certain plug-in state
 * puts it in the song before calling open(), because the page takes its first selection from
 * there. The owner's callback adds a snapshot to closes, so a test pumps the message loop until
 * one arrives and then reads it. The last test checks positions and a rendered picture instead.
 */
#include "SelectPluginOverlay.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Features/Preferences/PluginSettingsTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/PluginTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::chooseByClicks;
using testing::listedEntries;

// Entries are picked by the text the chooser shows, the name with the format in brackets, so these
// must match the menu exactly.
constexpr auto effectText = "Vendrall Test Effect (VST3)";
constexpr auto fakeText = "Alpha (FakeFormat)";

/** What the owner saw when the page asked it to close. */
struct Close
{
    // Optional because a song may hold no plug-in state at all, which is a different case from a
    // stored state that names no plug-in.
    Optional<Model::PluginState> songState;
    // The name of the loaded plug-in, or "none" when nothing is loaded.
    juce::String loaded;
};

/**
    The page in a window of its own, as the plug-in window shows it, over the real engine on the null
    device; the effect test plug-in and a fake in-process plug-in are known. The owner's close records
    the song's plug-in state and the loaded plug-in at the time it runs.
*/
struct SelectPluginPage : testing::PluginControllerTest
{
    juce::PluginDescription effect;
    juce::PluginDescription alpha = testing::FakePluginFormat::describe ("Alpha");
    // Declared before the window and the page so that it is destroyed after them; open() makes it
    // the default look-and-feel they draw with.
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<uitest::TestWindow> window;
    // A child of the window, so it is declared after it and goes first; open() and TearDown() keep
    // the same order by hand.
    std::unique_ptr<SelectPluginOverlay> page;
    std::vector<Close> closes;

    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::VST3PluginFormat format;
        format.findAllTypesForFile (found, juce::File (VENDRALL_TEST_PLUGIN_DIR)
                                               .getChildFile ("Vendrall Test Effect.vst3")
                                               .getFullPathName());
        // A failed ASSERT leaves SetUp here, so the first element, which is null for an empty
        // array, is not dereferenced below.
        ASSERT_EQ (found.size(), 1);
        effect = *found[0];
        // The mappings take ownership of the strings, hence the release(). The tests compare
        // English button and warning texts, so the language is fixed here.
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        ASSERT_TRUE (createEngine());
        juce::KnownPluginList known;
        known.addType (effect);
        known.addType (alpha);
        controller.replaceKnownPlugins (known);
    }

    void TearDown() override
    {
        // The page goes before the window that holds it. The default look-and-feel is reset at the
        // end because it points to a member of this fixture, which is about to be destroyed.
        page = nullptr;
        window = nullptr;
        engine().closePluginEditor();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** A new page in the theme, in a window of the plug-in window's usual size. */
    void open (int theme = 1)
    {
        // Tests with a table of cases call open() once for each case, so an earlier page and its
        // window are removed first, child before parent.
        page = nullptr;
        window = nullptr;
        // The model, the icons and the colours each take the theme separately. All three are set
        // before the page is built, so its parts are made in the right theme.
        model().settings.colourTheme.set (static_cast<Model::ColourTheme> (theme));
        Appearance::applyIconTheme (theme);
        Appearance::applyColourScheme (theme, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (100, 100, 800, 500));
        // The callback records and does not delete the page, so the page's controls stay valid
        // until the next open() or the end of the test.
        page =
            std::make_unique<SelectPluginOverlay> (*application,
                                                   [this] {
                                                       closes.push_back ({songState().get(), loadedName()});
                                                   });
        page->setBounds (window->getLocalBounds());
        window->addAndMakeVisible (*page);
        uitest::pump (20);
    }

    juce::ComboBox& box() { return page->getPluginSettings().getComboBox(); }
    bool choose (const juce::String& text) { return chooseByClicks (*window, box(), text); }

    void clickOn (juce::Component& c)
    {
        // The window's peer takes positions in window coordinates, so the component's centre is
        // converted first.
        uitest::click (window->peer(), window->getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat());
    }

    /** The song with the effect loaded and a state of its own (not the empty block's). */
    Model::PluginState storeEffectWithItsState()
    {
        // Two steps are needed: storing the effect with an empty block loads it, and then
        // loadedState() can read the state of the running plug-in, which is stored in turn. The
        // returned value is what the tests expect to find again later.
        songState().set (Model::PluginState (effect, {}));
        const Model::PluginState withState (effect, loadedState());
        songState().set (withState);
        return withState;
    }
};

TEST_F (SelectPluginPage, OpensWithTheSongsPluginAndOkDisabled)
{
    struct Case
    {
        const char* what;
        std::function<void (SelectPluginPage&)> song;
        // What listedEntries() should give: the entries in menu order, with an asterisk after the
        // selected one.
        std::string entries;
    };
    // A missing property and a stored state without a plug-in are set up separately, and both must
    // open on "No plug-in".
    const Case cases[] = {
        {"no state stored",
         [] (SelectPluginPage& t) { t.songState().tree.removeProperty (t.songState().property, nullptr); },
         "No plug-in* | Alpha (FakeFormat) | Vendrall Test Effect (VST3)"},
        {"no plug-in stored", [] (SelectPluginPage& t) { t.songState().set (testing::noPluginState()); },
         "No plug-in* | Alpha (FakeFormat) | Vendrall Test Effect (VST3)"},
        {"the effect stored", [] (SelectPluginPage& t) { t.storeEffectWithItsState(); },
         "No plug-in | Alpha (FakeFormat) | Vendrall Test Effect (VST3)*"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.song (*this);
        open();
        EXPECT_EQ (listedEntries (box()), c.entries);
        EXPECT_FALSE (page->getOkButton().isEnabled());
        EXPECT_TRUE (page->getCancelButton().isEnabled());
        EXPECT_FALSE (page->getPluginSettings().getChangeWarning().isVisible());
    }
    // The chooser's menu is a window of its own at the box, not one clipped by the plug-in window.
    juce::Label label;
    EXPECT_EQ (box().getLookAndFeel().getOptionsForComboBoxPopupMenu (box(), label).getParentComponent(),
               nullptr);
    EXPECT_EQ (page->getTitleLabel().getText(), "PLUG-IN SETUP");
    EXPECT_EQ (page->getOkButton().getButtonText(), "Ok");
    EXPECT_EQ (page->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (page->getLogo().getName(), "Logo");
    EXPECT_TRUE (closes.empty());
}

// The choices run effect, Alpha, none, effect for a song that has the effect. The warning compares
// the choice with the song, so it goes off, on, on, off; OK only remembers that the selection has
// changed once, so it does not go back.
TEST_F (SelectPluginPage, OkIsEnabledByTheFirstChangeAndTheWarningFollowsTheChoice)
{
    const auto stored = storeEffectWithItsState();
    open();
    auto& warning = page->getPluginSettings().getChangeWarning();

    // Picking the entry already shown changes nothing.
    ASSERT_TRUE (choose (effectText));
    EXPECT_FALSE (page->getOkButton().isEnabled());
    EXPECT_FALSE (warning.isVisible());

    ASSERT_TRUE (choose (fakeText));
    EXPECT_TRUE (page->getOkButton().isEnabled());
    EXPECT_TRUE (warning.isVisible());
    EXPECT_EQ (warning.getText(),
               "Changing the plug-in will remove all plug-in settings from the current project.");

    ASSERT_TRUE (choose ("No plug-in"));
    EXPECT_TRUE (warning.isVisible());

    // Back to the song's plug-in: no warning, but OK stays enabled.
    ASSERT_TRUE (choose (effectText));
    EXPECT_FALSE (warning.isVisible());
    EXPECT_TRUE (page->getOkButton().isEnabled());

    // Nothing of it reached the song.
    EXPECT_EQ (songState().get(), Optional<Model::PluginState> (stored));
    EXPECT_EQ (loadedName(), "Vendrall Test Effect");
    EXPECT_TRUE (closes.empty());
}

TEST_F (SelectPluginPage, CancelLeavesTheSongAsItWasAndAsksToClose)
{
    const auto stored = storeEffectWithItsState();
    open();
    ASSERT_TRUE (choose (fakeText));
    clickOn (page->getCancelButton());
    // The close is delivered by the message loop, so it has to be waited for after the click.
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !closes.empty(); }));
    ASSERT_EQ (closes.size(), 1u);
    EXPECT_EQ (closes[0].songState, Optional<Model::PluginState> (stored));
    // The hash is compared as well, so the check on the settings does not rest on what the state's
    // own comparison covers.
    EXPECT_EQ (closes[0].songState.value().stateHash, stored.stateHash);
    EXPECT_EQ (closes[0].loaded, "Vendrall Test Effect");
}

TEST_F (SelectPluginPage, OkStoresTheChoiceBeforeTheCloseRuns)
{
    // Made from the effect but expected in all three cases, with Alpha and with no plug-in too:
    // the hash follows the state block, not the plug-in's description.
    const auto emptyBlockHash = Model::PluginState (effect, {}).stateHash;
    struct Case
    {
        const char* what;
        bool songHasEffect;
        std::vector<juce::String> choices;
        juce::String storedName; // empty: no plug-in
        juce::String loaded;
    };
    const Case cases[] = {
        {"the effect for a song without a state",
         false,
         {effectText},
         "Vendrall Test Effect",
         "Vendrall Test Effect"},
        {"another plug-in", true, {fakeText}, "Alpha", "Alpha"},
        {"no plug-in", true, {"No plug-in"}, "", "none"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share the fixture, and each expects exactly one close of its own.
        closes.clear();
        if (c.songHasEffect)
            storeEffectWithItsState();
        else
        {
            // The song passes through "no plug-in" before the property is removed, so the case
            // starts with nothing loaded and nothing stored.
            songState().set (testing::noPluginState());
            songState().tree.removeProperty (songState().property, nullptr);
        }
        open();
        for (const auto& choice : c.choices)
            ASSERT_TRUE (choose (choice));

        // The click stores at once; the close comes on a later turn of the loop.
        auto& ok = page->getOkButton();
        const auto at = window->getLocalPoint (&ok, ok.getLocalBounds().getCentre()).toFloat();
        // Move, press and release are sent one by one, and the loop is not pumped until
        // pumpUntil() below. The checks in between therefore see the song after the click but
        // before the close.
        uitest::mouseEvent (window->peer(), at, {});
        uitest::mouseEvent (window->peer(), at, juce::ModifierKeys::leftButtonModifier);
        uitest::mouseEvent (window->peer(), at, {});
        EXPECT_TRUE (closes.empty());
        ASSERT_TRUE (songState().get().hasValue());
        EXPECT_EQ (songState().get().value().pluginDescription.name, c.storedName);
        // The newly chosen plug-in starts with an empty block; the effect's earlier settings are
        // not carried over.
        EXPECT_EQ (songState().get().value().stateHash, emptyBlockHash);

        ASSERT_TRUE (uitest::pumpUntil ([this] { return !closes.empty(); }));
        ASSERT_EQ (closes.size(), 1u);
        ASSERT_TRUE (closes[0].songState.hasValue());
        EXPECT_EQ (closes[0].songState.value().pluginDescription.name, c.storedName);
        EXPECT_TRUE (closes[0].songState.value().state.isEmpty());
        // Recorded inside the callback, so this shows that loading or unloading was finished
        // before the owner was told.
        EXPECT_EQ (closes[0].loaded, c.loaded);
    }
}

TEST_F (SelectPluginPage, OkWithTheSongsOwnPluginKeepsItsSettingsAndOnlyCloses)
{
    const auto stored = storeEffectWithItsState();
    // A precondition of the test: if the effect's own state hashed like an empty block, kept
    // settings could not be told from lost ones.
    ASSERT_NE (stored.stateHash, Model::PluginState (effect, {}).stateHash);
    open();
    // The detour through Alpha is needed to enable OK, since picking the entry already shown does
    // not.
    ASSERT_TRUE (choose (fakeText));
    ASSERT_TRUE (choose (effectText));
    ASSERT_TRUE (page->getOkButton().isEnabled());
    clickOn (page->getOkButton());
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !closes.empty(); }));
    EXPECT_EQ (closes[0].songState, Optional<Model::PluginState> (stored));
    EXPECT_EQ (closes[0].songState.value().stateHash, stored.stateHash);
    EXPECT_EQ (closes[0].loaded, "Vendrall Test Effect");
    // Asks the loaded plug-in itself, so that the settings are known to survive there and not just
    // in the song.
    EXPECT_EQ (Model::PluginState (effect, loadedState()).stateHash, stored.stateHash);
}

TEST_F (SelectPluginPage, ACloseAskedForByAPageThatIsGoneDoesNothing)
{
    open();
    ASSERT_TRUE (choose (fakeText));
    auto& cancel = page->getCancelButton();
    const auto at = window->getLocalPoint (&cancel, cancel.getLocalBounds().getCentre()).toFloat();
    uitest::mouseEvent (window->peer(), at, {});
    uitest::mouseEvent (window->peer(), at, juce::ModifierKeys::leftButtonModifier);
    uitest::mouseEvent (window->peer(), at, {});
    // The click has queued the close and the page goes before the loop can deliver it. The
    // callback refers to the fixture, not the page, so a close that still ran would show up in
    // closes.
    page = nullptr;
    modeltest::serveQueuedMessages();
    EXPECT_TRUE (closes.empty());
}

TEST_F (SelectPluginPage, ThePartsSitInTheirColumnAndThePageMatchesItsPicture)
{
    open();
    auto& group = page->getPluginSettings();
    EXPECT_EQ (group.getContentHeight(), 180);
    // 340 pixels of fixed parts, centred in the 500 of the window.
    const int top = (500 - 340) / 2;
    // With top at 80 the parts end at 80 + 305 + 35 = 420, which leaves 80 pixels below as well.
    EXPECT_EQ (page->getLogo().getBounds(), juce::Rectangle<int> (0, top, 800, 35));
    EXPECT_EQ (page->getTitleLabel().getBounds(), juce::Rectangle<int> (0, top + 35, 800, 35));
    EXPECT_EQ (group.getBounds(), juce::Rectangle<int> (65, top + 90, 670, 180));
    // The two buttons are 80 wide with 30 between them, 190 together, so the pair starts at (800 -
    // 190) / 2 = 305.
    EXPECT_EQ (page->getOkButton().getBounds(), juce::Rectangle<int> (305, top + 305, 80, 35));
    EXPECT_EQ (page->getCancelButton().getBounds(), juce::Rectangle<int> (415, top + 305, 80, 35));

    // The picture is written out before it is compared, so it can be looked at when the comparison
    // fails.
    const auto picture = uitest::render (*page);
    juce::File (VENDRALL_PLUGIN_VIEWS_SCREENSHOTS).createDirectory();
    juce::FileOutputStream out (
        juce::File (VENDRALL_PLUGIN_VIEWS_SCREENSHOTS).getChildFile ("select-plugin.png"));
    // A FileOutputStream on an existing file starts at its end; going back to 0 and truncating
    // replaces the picture of an earlier run.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (picture, out);
    uitest::expectMatchesReference (
        picture, juce::File (VENDRALL_PLUGIN_VIEWS_TESTDATA).getChildFile ("select-plugin-dark.png"));
}

} // namespace
} // namespace ostrel::Vendrall
