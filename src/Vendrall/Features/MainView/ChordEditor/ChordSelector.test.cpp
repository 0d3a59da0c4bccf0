#include "ChordSelector.h"

#include "ChordEditorTestSupport.h"

#include <gmock/gmock.h>

#include <set>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{
namespace
{
using testing::ChordEditorTest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace MT = MusicTheory;

struct ChordSelectors : ChordEditorTest
{
    ChordSelector& openSelectorOn (int chordIndex)
    {
        auto& overlay = openOn (chordIndex);
        clickOn (overlay.getEditor().getChordButton());
        return overlay.getEditor().getChordSelector();
    }

    template <typename Buttons> static std::vector<std::string> texts (const Buttons& buttons)
    {
        std::vector<std::string> result;
        for (const auto& button : buttons)
            result.push_back (button->getButtonText().toStdString());
        return result;
    }

    template <typename Buttons> static std::vector<std::string> marked (const Buttons& buttons)
    {
        std::vector<std::string> result;
        for (const auto& button : buttons)
            if (button->isMarked())
                result.push_back (button->getButtonText().toStdString());
        return result;
    }

    std::vector<std::string> onButtons (const ChordSelector& selector)
    {
        std::vector<std::string> result;
        for (const auto& button : selector.getRootButtons())
            if (button->getToggleState())
                result.push_back (button->getButtonText().toStdString());
        for (const auto* column : {&selector.getTypeButtons1(), &selector.getTypeButtons2()})
            for (const auto& button : *column)
                if (button->getToggleState())
                    result.push_back (button->getButtonText().toStdString());
        return result;
    }
};

TEST_F (ChordSelectors, OffersTriadsBesideTheRichTypesAndOneRootPerSpellingLaidOutInThreeColumns)
{
    ASSERT_TRUE (hasDisplay);
    auto& selector = openSelectorOn (0);
    EXPECT_THAT (texts (selector.getTypeButtons1()),
                 ElementsAre ("maj", "min", "dim", "aug", "sus2", "sus4"));
    EXPECT_THAT (texts (selector.getTypeButtons2()),
                 ElementsAre ("maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6", "9", "maj9", "min9"));

    std::vector<std::string> spellings;
    for (const auto& pitchClass : model().file.getKeySpelling())
        spellings.push_back (pitchClass.getName());
    ASSERT_EQ (spellings.size(), 12u);
    EXPECT_THAT (texts (selector.getRootButtons()), ElementsAreArray (spellings));

    // Inside 178 by 397: three columns of (178 - 2) / 3 px, 30 px rows, a column of 12 centred.
    const auto& roots = selector.getRootButtons();
    EXPECT_EQ (selector.getWidth(), 188);
    EXPECT_EQ (selector.getHeight(), 407);
    EXPECT_EQ (roots.front()->getX(), 5);
    EXPECT_NEAR (roots.front()->getWidth(), 176.0 / 3.0, 1.0);
    EXPECT_NEAR (roots.front()->getY(), 5 + (397 - 360) / 2.0, 1.0);
    EXPECT_EQ (roots.back()->getBottom() - roots.front()->getY(), 360);
    EXPECT_NEAR (selector.getTypeButtons1().front()->getX(), 5 + 176.0 / 3.0 + 1, 1.0);
    EXPECT_NEAR (selector.getTypeButtons2().front()->getRight(), 183, 1.0);
    for (const auto& button : selector.getTypeButtons2())
        EXPECT_EQ (button->getHeight(), 30);
}

TEST_F (ChordSelectors, TogglesFollowTheExactSpellingMarksCompareEnharmonically)
{
    ASSERT_TRUE (hasDisplay);
    // Played a semitone up, the C major song is spelled around the transposed key; the key's own scale
    // (C D E F G A B) marks the buttons of the same pitch whatever their spelling.
    model().file.getEngineState().transpose.set (1);
    auto& selector = openSelectorOn (3); // G major, shown a semitone up

    const auto shown = controller.getImpl().getSelection();
    ASSERT_TRUE (shown.has_value());
    EXPECT_THAT (onButtons (selector), ElementsAre (shown->root.getName(), "maj"));

    const std::set<int> scaleChromas{0, 2, 4, 5, 7, 9, 11};
    std::vector<std::string> expectedMarks;
    bool someSpelledDifferently = false;
    for (const auto& button : selector.getRootButtons())
        if (scaleChromas.count (button->pitchClass.getChromaIndex()) != 0)
        {
            expectedMarks.push_back (button->getButtonText().toStdString());
            someSpelledDifferently |= button->pitchClass.getAccidentals() != 0;
        }
    EXPECT_THAT (marked (selector.getRootButtons()), ElementsAreArray (expectedMarks));
    EXPECT_EQ (expectedMarks.size(), 7u);
    EXPECT_TRUE (someSpelledDifferently);

    // The types related to a major triad are marked: its sevenths, sixth and ninths, not the minor ones.
    EXPECT_THAT (marked (selector.getTypeButtons1()), ElementsAre ("maj"));
    EXPECT_THAT (marked (selector.getTypeButtons2()), ElementsAre ("maj7", "7", "maj6", "9", "maj9"));
}

TEST_F (ChordSelectors, AChordTypeThatIsNotOfferedLeavesEveryTypeButtonOff)
{
    ASSERT_TRUE (hasDisplay);
    chordAt (2).chord.set (MT::Chord (MT::PitchClass::D, MT::ChordType::power));
    auto& selector = openSelectorOn (2);
    EXPECT_THAT (onButtons (selector), ElementsAre ("D"));

    controller.getImpl().setSelection ({MT::PitchClass::E, MT::ChordType::minor});
    EXPECT_THAT (onButtons (selector), ElementsAre ("E", "min"));
    controller.getImpl().setSelection ({MT::PitchClass::E, MT::ChordType::power});
    EXPECT_THAT (onButtons (selector), ElementsAre ("E"));
}

TEST_F (ChordSelectors, ABurstOfHoversGivesOnePreviewOfWhatIsUnderThePointerLast)
{
    ASSERT_TRUE (hasDisplay);
    auto& selector = openSelectorOn (1);
    auto& d = *selector.findRootButton ([] (auto& b) { return b.getButtonText() == "D"; });
    auto& e = *selector.findRootButton ([] (auto& b) { return b.getButtonText() == "E"; });
    auto& minor = *selector.findTypeButton ([] (auto& b) { return b.getButtonText() == "min"; });

    // The real pointer goes to where the burst ends first, and its own events are over before the burst:
    // the burst's events come through the peer alone, so the window system sends nothing after them.
    uitest::moveTo (peer(), centreOf (minor));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !synth.log.empty(); }));
    uitest::pump (200);
    synth.log.clear();

    // No turn of the message loop between the moves.
    for (juce::Component* button : std::initializer_list<juce::Component*>{&d, &e, &minor})
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centreOf (*button), {},
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, uitest::eventTime());
    uitest::pump (50);

    // One preview, of the last state: no D or E in between. Over a type the root that is on (F, the edited
    // chord's) completes it; nothing is chosen. (Now and then the X server reports the pointer's own
    // place once more a little later, which previews the same chord again; such repeats are folded.)
    synth.log.erase (std::unique (synth.log.begin(), synth.log.end()), synth.log.end());
    EXPECT_THAT (synth.log, ElementsAre ("brief F:min"));
    EXPECT_EQ (onButtons (selector), (std::vector<std::string>{"F", "maj"}));
    EXPECT_EQ (chordTexts()[1], "F:maj");

    // Over a root the preview is that root alone.
    synth.log.clear();
    uitest::moveTo (peer(), centreOf (d));
    ASSERT_TRUE (uitest::pumpUntil ([this] { return !synth.log.empty(); }));
    EXPECT_EQ (synth.log.front(), "brief D");
}

TEST_F (ChordSelectors, HidingTheSelectorDropsARootChosenWithoutAType)
{
    ASSERT_TRUE (hasDisplay);
    auto& overlay = openOn (3);
    auto& editor = overlay.getEditor();
    clickOn (editor.getChordButton());
    auto& selector = editor.getChordSelector();
    clickOn (*selector.findRootButton ([] (auto& b) { return b.getButtonText() == "A"; }));
    EXPECT_EQ (editor.getChordButton().getButtonText(), "");

    clickOn (editor.getChordButton());
    EXPECT_FALSE (selector.isVisible());
    EXPECT_EQ (editor.getChordButton().getButtonText(), "G maj");
    EXPECT_EQ (controller.getImpl().getSelection()->root, MT::PitchClass::G);
    EXPECT_THAT (onButtons (selector), ElementsAre ("G", "maj"));
    EXPECT_EQ (chordTexts()[3], "G:maj");
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
