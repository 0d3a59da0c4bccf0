/*
 * Drives preference rows bound to the model's settings through clicks, drags and direct tree
 * writes, then compares what the tree holds with what the row shows. The fixture sets up a theme,
 * hands out a Value over a setting's tree entry for binding, and reads the raw stored var for
 * checking. Clicks and value notifications travel through the message loop, so the tests pump it
 * between acting and checking. The last test lays the rows out on a RowSheet and compares its
 * rendering with a reference picture per theme.
 */
#include "SettingRows.h"
#include "Groups.h"
#include "ValueRows.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Features/MainView/FileCommands.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>

#include <stdexcept>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;

/** Rows over the application's real settings, values obtained as the groups obtain them. */
struct SettingRows : Vendrall::testing::ControllerTest
{
    SettingRows()
    {
        Appearance::applyIconTheme (0);
        Appearance::applyColourScheme (0, lookAndFeel);
        // Must be in place before a row is built: a SliderSetting looks up its label colours in
        // its constructor, while it has no parent, so the lookup ends at the default
        // look-and-feel.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }
    // The default is not owned by JUCE, and this body runs before the member is destroyed, so it
    // is withdrawn while the object still exists.
    ~SettingRows() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // The Value listens to the tree, so a write by either side reaches the other. Writes made
    // through it go to the setting's undo manager, and its listeners are told on a later turn of
    // the message loop.
    template <typename Property> juce::Value valueOf (Property& setting)
    {
        return setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager());
    }
    // Reads the var as it lies in the tree instead of a typed value, so that a void entry, an
    // unknown text or an out-of-range number stays visible to the checks.
    template <typename Property> juce::var stored (Property& setting)
    {
        return setting.tree.getProperty (setting.property);
    }
    Model::Settings& settings() { return model().settings; }

    juce::LookAndFeel_V4 lookAndFeel;
};

template <typename Enum> struct EnumCase
{
    // Passed to addOption and cast to Enum when the row is bound, so it has to be the enumerator's
    // numeric value.
    int option;
    juce::var stored;
};

/** Every option: a click stores its form, it reads back as the lit button, and the others go dark on the
    next turn of the message loop. */
template <typename Enum, typename Property>
void checkEveryOption (SettingRows& test, Property& setting, std::vector<EnumCase<Enum>> cases)
{
    EnumSetting<Enum> row ("Caption");
    for (const auto& c : cases)
        row.addOption (c.option, "X");
    // Binding walks the buttons that exist at this moment, so it has to follow the addOption
    // calls; a button added later would not be connected.
    row.bindToValue (test.valueOf (setting));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].option);
        // Away from the option first, so that each click is a change.
        const auto away = (i + 1) % cases.size();
        // The next case serves as the other one, wrapping at the end: with three cases, i = 2
        // gives (2 + 1) % 3 = 0. At least two cases are needed, since with one case away would
        // equal i. The null undo manager keeps this preparation out of the undo history.
        setting.tree.setProperty (setting.property, cases[away].stored, nullptr);
        // Every button has heard of it, as before any click of a user.
        ASSERT_TRUE (uitest::pumpUntil (
            [&]
            {
                // Exactly the button at away must be lit; a second lit button fails the condition
                // just as a dark one does.
                for (size_t j = 0; j < cases.size(); ++j)
                    if (row.getOptionButton (static_cast<int> (j)).getToggleState() != (j == away))
                        return false;
                return true;
            }));
        uitest::pump (5);

        // triggerClick only posts a message, so nothing has been stored until the loop is pumped.
        row.getOptionButton (static_cast<int> (i)).triggerClick();
        uitest::pump (5);
        // Option 0 is stored as an empty value, never as a text.
        const auto now = test.stored (setting);
        // Equality alone is too weak: an empty text compares equal to a void var because void
        // converts to an empty string. Comparing isVoid as well tells the two apart.
        EXPECT_TRUE (now == cases[i].stored && now.isVoid() == cases[i].stored.isVoid()) << now.toString();
        for (size_t j = 0; j < cases.size(); ++j)
            EXPECT_EQ (row.getOptionButton (static_cast<int> (j)).getToggleState(), i == j) << j;
    }
}

TEST_F (SettingRows, EveryOptionOfTheThreeEnumerationsStoresItsFormAndReadsBack)
{
    using Model::ChordBarMode, Model::ColourTheme, Model::Language;
    checkEveryOption<ColourTheme> (*this, settings().newColourTheme, {{0, {}}, {1, "dark"}});
    checkEveryOption<ChordBarMode> (*this, settings().chordBarMode,
                                    {{0, {}}, {1, "scrolling"}, {2, "scrollingXL"}});
    checkEveryOption<Language> (*this, settings().language, {{0, {}}, {1, "de"}});
}

TEST_F (SettingRows, TheLitOptionWritesNothingAndThePreviousGoesDarkOnTheNextLoopTurn)
{
    auto& mode = settings().chordBarMode;
    // Matches none of the stored forms of this enumeration, which are void, "scrolling" and
    // "scrollingXL", and so tests the fallback.
    mode.tree.setProperty (mode.property, "spinning", nullptr);
    EnumSetting<Model::ChordBarMode> row ("Chord bar");
    row.addOption (0, "S");
    row.addOption (1, "M");
    row.addOption (2, "L");
    row.bindToValue (valueOf (mode));
    uitest::pump (5);
    // An unknown text shows the first option, and is not rewritten.
    EXPECT_TRUE (row.getOptionButton (0).getToggleState());
    EXPECT_FALSE (row.getOptionButton (1).getToggleState());

    // The buttons toggle on a click, so clicking the lit one tries to switch it off. That attempt
    // must neither change the stored text nor leave the row without a lit option.
    row.getOptionButton (0).triggerClick();
    uitest::pump (5);
    EXPECT_EQ (stored (mode), juce::var ("spinning"));
    EXPECT_TRUE (row.getOptionButton (0).getToggleState());

    row.getOptionButton (2).triggerClick();
    // Serving the queued click is enough for the new text to be stored. The old button is only
    // told by a later notification, hence the polling for it below.
    modeltest::serveQueuedMessages();
    EXPECT_EQ (stored (mode), juce::var ("scrollingXL"));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !row.getOptionButton (0).getToggleState(); }));
    EXPECT_TRUE (row.getOptionButton (2).getToggleState());
}

TEST_F (SettingRows, SliderTextsShowTheStoredValueWhileTheFaderIsClamped)
{
    struct Case
    {
        // Written straight into the tree, so it may lie outside the range the fader can reach.
        double stored;
        juce::String text;
        double fader;
    };
    const Case tuning[] = {
        {440.0, "440.0 Hz", 440.0}, {380.0, "380.0 Hz", 400.0}, {512.26, "512.3 Hz", 500.0}};
    // The texts follow 20 * log10 (gain): 0.5 gives -6.02 and shows "-6.0 dB", 2.0 gives +6.02. A
    // gain of 0.00001 is exactly -100 dB, where "-INF" begins, although the fader can still show
    // it; zero and negative gains have no logarithm and end at the same floor.
    const Case level[] = {{1.0, "+0.0 dB", 1.0},         {0.5, "-6.0 dB", 0.5}, {0.0, "-INF dB", 0.0},
                          {0.00001, "-INF dB", 0.00001}, {2.0, "+6.0 dB", 1.0}, {-1.0, "-INF dB", 0.0}};

    SliderSetting tuningRow ("Tuning", Appearance::Palette::alternateLaneColourId);
    auto& frequency = settings().tuningFrequency;
    tuningRow.bindToValue<RangeConstrainer<400, 500>> (valueOf (frequency), frequencyText);
    EXPECT_EQ (tuningRow.getSlider().getMinimum(), 400.0);
    EXPECT_EQ (tuningRow.getSlider().getMaximum(), 500.0);
    for (const auto& c : tuning)
    {
        frequency.tree.setProperty (frequency.property, c.stored, nullptr);
        // The label hears of the write through the message loop, so its text is awaited before the
        // fader is read.
        EXPECT_TRUE (uitest::pumpUntil ([&] { return tuningRow.getValueLabel().getText() == c.text; }))
            << tuningRow.getValueLabel().getText();
        EXPECT_EQ (tuningRow.getSlider().getValue(), c.fader);
        // Seeing a value does not rewrite it.
        EXPECT_EQ (static_cast<double> (stored (frequency)), c.stored);
    }

    SliderSetting levelRow ("Level", Appearance::Palette::mixerLevelColourId);
    auto& note = settings().noteLevelWhenScrubbing;
    levelRow.bindToValue<RangeConstrainer<0, 1>> (valueOf (note), gainDecibelText);
    for (const auto& c : level)
    {
        note.tree.setProperty (note.property, c.stored, nullptr);
        EXPECT_TRUE (uitest::pumpUntil ([&] { return levelRow.getValueLabel().getText() == c.text; }))
            << c.stored << " " << levelRow.getValueLabel().getText();
        EXPECT_EQ (levelRow.getSlider().getValue(), c.fader) << c.stored;
    }
    // Writes to the text are dropped.
    levelRow.getValueLabel().getTextValue().setValue ("typed");
    // The last case stored -1.0, so this is the text the source must still deliver after the
    // attempted write.
    EXPECT_EQ (levelRow.getValueLabel().getTextValue().toString(), "-INF dB");
}

TEST_F (SettingRows, DraggingTheFaderToEitherEndStoresExactlyTheBounds)
{
    // The simulated mouse events are sent to a window's peer, so the row has to sit in a real
    // window instead of standing alone.
    uitest::TestWindow window ({100, 100, 600, 60});
    SliderSetting row ("Tuning", Appearance::Palette::alternateLaneColourId);
    auto& frequency = settings().tuningFrequency;
    row.bindToValue<RangeConstrainer<400, 500>> (valueOf (frequency), frequencyText);
    window.addAndMakeVisible (row);
    row.setBounds (0, 16, 600, 28);
    uitest::pump (20);

    auto& fader = row.getSlider();
    // Evaluated anew for each drag, because the previous one has left the thumb at the other end.
    // The fader's local position is converted to the window's coordinates, in which the events are
    // given.
    const auto thumb = [&]
    {
        return window.getLocalPoint (
            &fader, juce::Point<float> (static_cast<float> (fader.getPositionOfValue (fader.getValue())),
                                        fader.getHeight() * 0.5f));
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // Far beyond the 132-pixel track in either direction, so the value has to stop at a bound. The
    // comparison has no tolerance: 500.0 and 400.0 must be stored exactly.
    for (const auto far : {2000.0f, -2000.0f})
    {
        const auto start = thumb();
        uitest::mouseEvent (window.peer(), start, {});
        uitest::mouseEvent (window.peer(), start, left);
        // A drag in two steps, first 500 and then 2000 pixels away from the start, between the
        // press and the release without buttons.
        uitest::mouseEvent (window.peer(), start + juce::Point<float> (far / 4, 0), left);
        uitest::mouseEvent (window.peer(), start + juce::Point<float> (far, 0), left);
        uitest::mouseEvent (window.peer(), start + juce::Point<float> (far, 0), {});
        uitest::pump (5);
        EXPECT_EQ (static_cast<double> (stored (frequency)), far > 0 ? 500.0 : 400.0);
    }
}

TEST_F (SettingRows, TheChooserIsAskedWithTheRowsTitleStartAndModeAndOnlyAConfirmedChoiceReachesTheCallback)
{
    std::vector<Features::MainView::FileDialogRequest> requests;
    juce::Array<juce::URL> answer;
    // The launcher is set outside this test and the lambda refers to its local variables, so it
    // has to be replaced before they go out of scope.
    Features::MainView::setFileDialogLauncher (
        [&] (const Features::MainView::FileDialogRequest& request,
             std::function<void (const juce::Array<juce::URL>&)> callback)
        {
            requests.push_back (request);
            // The answer is copied when the question is asked and delivered on a later loop turn,
            // after the click has been handled, so changing the local array afterwards does not
            // affect a pending reply.
            juce::MessageManager::callAsync ([callback, answer] { callback (answer); });
        });

    auto& app = settings().defaultMidiApp;
    app.tree.setProperty (app.property, "/usr/bin/timidity", nullptr);
    struct Case
    {
        bool directory;
        int flags;
    };
    for (const auto c :
         {Case{false, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles},
          Case{true,
               juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories}})
    {
        // Both passes share the list; clearing it lets the check for exactly one request count
        // this row's click alone.
        requests.clear();
        FileSetting row ("Default app", "Choose default app", c.directory, true);
        std::vector<juce::File> chosen;
        row.bindToValue (valueOf (app), [&] (const juce::File& f) { chosen.push_back (f); });
        uitest::pump (5);
        EXPECT_EQ (row.getFileComponent().pathLabel.getText(), "/usr/bin/timidity");

        // An empty list stands for a cancelled dialog, which must not reach the callback.
        answer.clear();
        row.getFileComponent().changeButton.triggerClick();
        uitest::pump (10);
        ASSERT_EQ (requests.size(), 1u);
        EXPECT_EQ (requests[0].title, "Choose default app");
        EXPECT_EQ (requests[0].initialFileOrDirectory, juce::File ("/usr/bin/timidity"));
        EXPECT_EQ (requests[0].filter, juce::String());
        EXPECT_EQ (requests[0].flags, c.flags);
        EXPECT_TRUE (chosen.empty());

        answer.add (juce::URL (juce::File ("/opt/chordpro")));
        row.getFileComponent().changeButton.triggerClick();
        uitest::pump (10);
        EXPECT_EQ (chosen, std::vector<juce::File> ({juce::File ("/opt/chordpro")}));
        // The row itself writes nothing.
        EXPECT_EQ (stored (app), juce::var ("/usr/bin/timidity"));
        EXPECT_EQ (row.getFileComponent().pathLabel.getText(), "/usr/bin/timidity");
    }

    // A row gone before the answer arrives is not called.
    std::function<void (const juce::Array<juce::URL>&)> pending;
    Features::MainView::setFileDialogLauncher (
        [&] (const Features::MainView::FileDialogRequest&,
             std::function<void (const juce::Array<juce::URL>&)> callback)
        { pending = std::move (callback); });
    bool called = false;
    {
        // The scope ends the row's life while the launcher holds its callback.
        FileSetting row ("Default app", "Choose", false, true);
        row.bindToValue (valueOf (app), [&] (const juce::File&) { called = true; });
        // Called directly, so the launcher receives the callback before the scope ends. A
        // triggered click would wait for the message loop, and the row would be gone by then.
        row.getFileComponent().chooseFile();
    }
    ASSERT_TRUE (pending != nullptr);
    pending (juce::Array<juce::URL> (juce::URL (juce::File ("/opt/chordpro"))));
    EXPECT_FALSE (called);
    // Drops the lambda that refers to the local pending.
    Features::MainView::setFileDialogLauncher ({});
}

TEST_F (SettingRows, CaptionsAreUpperCaseNeverSqueezedAndTheValueComponentComesWithTheFirstLayout)
{
    ToggleSetting toggle ("Show tutorial screen on startup");
    EXPECT_EQ (toggle.getLabel().getText(), "SHOW TUTORIAL SCREEN ON STARTUP");
    EXPECT_EQ (toggle.getLabel().getMinimumHorizontalScale(), 1.0f);
    // The base constructor cannot call the derived class's getValueComponent, so the component is
    // still without a parent until bounds are set.
    EXPECT_EQ (toggle.getValueComponent().getParentComponent(), nullptr);
    toggle.setBounds (0, 0, 540, 28);
    EXPECT_EQ (toggle.getValueComponent().getParentComponent(), &toggle);
    EXPECT_EQ (toggle.getLabel().getBounds(), juce::Rectangle<int> (0, 0, 200, 28));
    // The caption takes 200 of the 540 pixels and the value component the remaining 340. The
    // button's bounds are relative to that component, so they start at 0 again.
    EXPECT_EQ (toggle.getValueComponent().getBounds(), juce::Rectangle<int> (200, 0, 340, 28));
    EXPECT_EQ (toggle.getButton().getBounds(), juce::Rectangle<int> (0, 0, 64, 28));

    auto& marker = settings().exportMidiMarkers;
    toggle.bindToValue (valueOf (marker));
    const auto before = marker.get();
    EXPECT_EQ (toggle.getButton().getToggleState(), before);
    toggle.getButton().triggerClick();
    uitest::pump (5);
    EXPECT_EQ (marker.get(), !before);

    ComboBoxSetting<2> boxes (*application, "Output channels");
    EXPECT_NO_THROW (boxes.getComboBox (1));
    // Valid indices run from 0 to the template argument minus one, so an index equal to the number
    // of boxes is already out of range.
    EXPECT_THROW (boxes.getComboBox (2), std::out_of_range);
    ComboBoxSetting<1> box (*application, "Device");
    EXPECT_THROW (box.getComboBox (1), std::out_of_range);
    boxes.setBounds (0, 0, 1080, 28);
    EXPECT_EQ (boxes.getComboBox (0).getBounds(), juce::Rectangle<int> (0, 0, 200, 28));
    // Each box is 200 wide with a gap of 10, so the second starts at 210 however much room is left
    // in the row.
    EXPECT_EQ (boxes.getComboBox (1).getBounds(), juce::Rectangle<int> (210, 0, 200, 28));
}

/** Every row kind once, bound to real settings, on the window background of the theme. */
struct RowSheet : ColoredBox
{
    RowSheet (Vendrall::Application& application, SettingRows& test)
        : ColoredBox (Appearance::Palette::panelColourId), toggle ("Show tutorial screen on startup"),
          single (application, "Audio device"), pair (application, "Output channels"),
          slider ("Tuning frequency", Appearance::Palette::alternateLaneColourId),
          file ("ChordPro application", "Choose the ChordPro application", false, true),
          options ("Colour theme"),
          longCaption ("A caption far longer than the room its column leaves for it on the page")
    {
        auto& settings = test.settings();
        toggle.bindToValue (test.valueOf (settings.exportMidiMarkers));
        // ComboBox item ids must not be 0, which JUCE reserves for no selection, so each box
        // starts at 1.
        single.getComboBox (0).addItem ("Default device", 1);
        single.getComboBox (0).setSelectedId (1, juce::dontSendNotification);
        pair.getComboBox (0).addItem ("1 + 2", 1);
        pair.getComboBox (0).setSelectedId (1, juce::dontSendNotification);
        pair.getComboBox (1).addItem ("3 + 4", 1);
        pair.getComboBox (1).setSelectedId (1, juce::dontSendNotification);
        slider.bindToValue<RangeConstrainer<400, 500>> (test.valueOf (settings.tuningFrequency),
                                                        frequencyText);
        file.bindToValue (test.valueOf (settings.chordProApp), [] (const juce::File&) {});
        options.addOption (0, "LIGHT");
        options.addOption (1, "DARK");
        options.bindToValue (test.valueOf (settings.colourTheme));
        // Shares its setting with the first toggle, so both show the same state in the picture.
        longCaption.bindToValue (test.valueOf (settings.exportMidiMarkers));
        for (auto* row : rows())
            addAndMakeVisible (row);
        // Comes last because it triggers resized, which lays out all the rows within the new
        // bounds.
        setSize (900, GroupContent::heightOfRows (rows().size()));
    }

    // The order here is the order on the page. The constructor, the layout and the picture test
    // all go through this list, so a new row kind has to be added here to be shown and checked.
    juce::Array<SettingBase*> rows()
    {
        return {&toggle, &single, &pair, &slider, &file, &options, &longCaption};
    }

    void resized() override
    {
        juce::Array<juce::Component*> children;
        for (auto* row : rows())
            children.add (row);
        GroupContent::layOutRows (getLocalBounds(), children);
    }

    ToggleSetting toggle;
    ComboBoxSetting<1> single;
    ComboBoxSetting<2> pair;
    SliderSetting slider;
    FileSetting file;
    EnumSetting<Model::ColourTheme> options;
    ToggleSetting longCaption;
};

TEST_F (SettingRows, EveryRowKindLooksAsItsReferencePictureInBothThemes)
{
    RobotoTypefaceLookAndFeel roboto;
    // A local object replaces the fixture's as default; the last line of the test puts the
    // fixture's back before this one is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&roboto);
    settings().chordProApp.set ("/usr/bin/chordpro");
    settings().tuningFrequency.tree.setProperty (settings().tuningFrequency.property, 442.0, nullptr);
    for (const auto theme : {0, 1})
    {
        const juce::String name = theme == 0 ? "light" : "dark";
        SCOPED_TRACE (name);
        Appearance::applyIconTheme (theme);
        Appearance::applyColourScheme (theme, roboto);
        settings().colourTheme.set (theme == 0 ? Model::ColourTheme::light : Model::ColourTheme::dark);

        // Built anew for each theme, after the scheme is applied, because the slider's label
        // copies its colours on construction and would keep those of the previous theme.
        RowSheet sheet (*application, *this);
        // The lit option and the slider's text arrive through the values' listeners.
        ASSERT_TRUE (
            uitest::pumpUntil ([&] { return sheet.options.getOptionButton (theme).getToggleState(); }));
        // Pumping until both texts and states have arrived keeps the rendering from catching a row
        // half updated.
        ASSERT_TRUE (
            uitest::pumpUntil ([&] { return sheet.slider.getValueLabel().getText() == "442.0 Hz"; }));
        // The widest value texts fit their 60-pixel box whole.
        auto& valueLabel = sheet.slider.getValueLabel();
        // The label has no border, so the whole 60 pixels are available; a text that is wider
        // would be shortened, as its horizontal scale may not drop below 1.
        for (const auto* text : {"500.0 Hz", "-INF dB", "+6.0 dB", "-40.0 dB"})
            EXPECT_LE (
                valueLabel.getFont().getStringWidthFloat (text),
                static_cast<float> (
                    valueLabel.getBorderSize().subtractedFrom (valueLabel.getLocalBounds()).getWidth()))
                << text;
        for (auto* row : sheet.rows())
        {
            EXPECT_EQ (row->getLabel().getText(), row->getLabel().getText().toUpperCase());
            EXPECT_EQ (row->getLabel().getMinimumHorizontalScale(), 1.0f);
        }

        const auto picture = uitest::render (sheet);
        // Kept before the comparison, so the picture is at hand when the two differ.
        Vendrall::testing::keepScreenshot (picture, "setting-rows-" + name + ".png");
        uitest::expectMatchesReference (
            picture,
            juce::File (VENDRALL_PREFERENCES_TESTDATA).getChildFile ("setting-rows-" + name + ".png"));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

} // namespace
