/*
 * Runs the section controller on a model with the view state controller beside it and compares
 * whole outcomes: the list of sections, the section grid, the loop region and the order of
 * listener calls. The fixture creates both controllers but no song, so each test calls writeSong
 * before anything else that needs one. Related cases sit in tables worked through by one loop.
 * Where the song is not rebuilt between rows, a row can start from what the row before it left
 * behind, so the order of such rows matters.
 */
#include "SectionController.h"

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using Range = juce::Range<double>;

/** Start, part index, label and the modified flag of one section. */
struct SectionRow
{
    double start;
    int partIndex;
    juce::String label;
    bool modified;

    bool operator== (const SectionRow& o) const
    {
        // Starts may differ by rounding, up to a nanosecond; everything else has to match exactly.
        return std::abs (start - o.start) < 1e-9 && partIndex == o.partIndex && label == o.label &&
               modified == o.modified;
    }
};

// Found by googletest, which then prints a readable row when a comparison fails.
std::ostream& operator<< (std::ostream& s, const SectionRow& r)
{
    return s << "{" << r.start << ", " << r.partIndex << ", " << r.label << ", " << r.modified << "}";
}

// Several of these share one log, so the order of the ids in it is the order in which the
// controller called them. The log is held by reference and must outlive the listener.
struct RecordingListener : SectionController::Listener
{
    RecordingListener (std::vector<int>& l, int i) : log (l), id (i) {}
    void loopBoundsChanged() override
    {
        // Logged before onCall runs, so a listener that removes itself there still shows up for
        // that notification.
        log.push_back (id);
        if (onCall)
            onCall();
    }
    std::vector<int>& log;
    int id;
    std::function<void()> onCall;
};

/**
    The section controller with the view state controller on a generated 4/4 song of 40 s: an eighth-note
    beat every 0.25 s from 0.5 s, sections "Intro" 0.5, "Verse" 8.5, "Bridge" 12.5, "Chorus" 24.5 and
    "Outro" 32.5 s, all of part index 0.
*/
struct SectionTest : testing::ControllerTest
{
    // The expected names depend on these texts, in which "labelNewSection" reads "New".
    // setCurrentMappings takes ownership of the released object.
    SectionTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
    }

    ~SectionTest() override
    {
        // The section controller's destructor still reaches into the model, so the controllers are
        // destroyed here, before the base fixture is torn down.
        application->destroyControllers();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // The application owns both controllers and these members only refer to them. With this one
    // registered, setLoopRange takes the path through clampRangeToSong instead of storing the
    // range directly.
    ViewStateController& view =
        application->addController (std::make_unique<ViewStateController> (*application));
    SectionController& controller =
        application->addController (std::make_unique<SectionController> (*application));

    Model::File& file() { return model().file; }
    Model::Sections& sections() { return file().getAnalysis().sections; }

    // Adds to whatever the model already holds, so a test that writes the song again has to clear
    // the beats and sections first.
    void writeSong (bool withSections = true)
    {
        auto& analysis = file().getAnalysis();
        file().length.set (juce::RelativeTime (40.0));
        // The last of the 156 beats falls at 0.5 + 0.25 * 155 = 39.25 s, still inside the song.
        // The second argument runs from 0 to 7 over the eight eighth notes of a bar.
        for (int k = 0; k < 156; ++k)
            analysis.beats.addBeat (0.5 + 0.25 * k, k % 8);
        if (withSections)
        {
            const char* labels[] = {"Intro", "Verse", "Bridge", "Chorus", "Outro"};
            const double starts[] = {0.5, 8.5, 12.5, 24.5, 32.5};
            for (int i = 0; i < 5; ++i)
                analysis.sections.addSection (starts[i], 0, labels[i]);
        }
        // The controller's lookups read the cached grid, which has to be rebuilt after the
        // sections are added.
        file().updateGrids();
        file().setState (Model::File::analysed);
        // Cleared last, so that neither writing the song nor an earlier case leaves the flag set
        // for the check to come.
        sections().wasModified.set (false);
    }

    // Goes straight to the model rather than through the view state controller's clamping, so the
    // controller sees exactly the times a test names.
    void setLoop (Range loop) { file().getViewState().zoomBounds.set (loop); }

    // Rows come in list order, so comparing them checks the order of the sections too.
    std::vector<SectionRow> rows()
    {
        std::vector<SectionRow> result;
        for (auto* s : sections())
            result.push_back (
                {s->timestamp.get().inSeconds(), s->partIndex.get(), s->label.get(), s->wasModified.get()});
        return result;
    }

    // Has to request the grid with the same arguments as the controller's getSectionGrid, or the
    // test would look at other points than the lookups use.
    std::vector<double> sectionGrid()
    {
        std::vector<double> times;
        for (const auto& p : file()
                                 .getGrids()
                                 .getGrid (Model::Grid::Resolution::part, Model::Grid::Alignment::none, 0, 1,
                                           Model::Grid::TupletMode::straight)
                                 .getPoints())
            times.push_back (p.time);
        return times;
    }
};

TEST_F (SectionTest, AddingTheLoopAsASection)
{
    struct Case
    {
        const char* what;
        Range loop;
        std::vector<SectionRow> result;
    };
    // In the first case Bridge starts at 12.5, before the region, so it stays and a rest with part
    // index 0 + 1 begins at 18.5. In the second, Verse, Bridge and Chorus all start inside; Chorus
    // holds the end and moves to 26.5, the other two go. The last two cases lie on either side of
    // the 39 s limit, one second before the song end.
    const Case cases[] = {
        {"inside one section: split, the rest one part further with its label",
         {14.5, 18.5},
         {{0.5, 0, "Intro", false},
          {8.5, 0, "Verse", false},
          {12.5, 0, "Bridge", false},
          {14.5, 0, "New", true},
          {18.5, 1, "Bridge", true},
          {24.5, 0, "Chorus", false},
          {32.5, 0, "Outro", false}}},
        {"covering sections: they go, the one holding the end starts there",
         {8.5, 26.5},
         {{0.5, 0, "Intro", false},
          {8.5, 0, "New", true},
          {26.5, 0, "Chorus", true},
          {32.5, 0, "Outro", false}}},
        {"ending on a section start: nothing to cut",
         {10.5, 12.5},
         {{0.5, 0, "Intro", false},
          {8.5, 0, "Verse", false},
          {10.5, 0, "New", true},
          {12.5, 0, "Bridge", false},
          {24.5, 0, "Chorus", false},
          {32.5, 0, "Outro", false}}},
        {"ending in the song's last second: no section at the end",
         {36.5, 39.5},
         {{0.5, 0, "Intro", false},
          {8.5, 0, "Verse", false},
          {12.5, 0, "Bridge", false},
          {24.5, 0, "Chorus", false},
          {32.5, 0, "Outro", false},
          {36.5, 0, "New", true}}},
        {"ending just before the last second: cut there",
         {36.5, 38.5},
         {{0.5, 0, "Intro", false},
          {8.5, 0, "Verse", false},
          {12.5, 0, "Bridge", false},
          {24.5, 0, "Chorus", false},
          {32.5, 0, "Outro", false},
          {36.5, 0, "New", true},
          {38.5, 1, "Outro", true}}},
    };
    for (const auto& c : cases)
    {
        // Each case needs the untouched song, as the one before has changed the sections.
        sections().removeAll();
        file().getAnalysis().beats.removeAll();
        writeSong();
        setLoop (c.loop);
        controller.addSection();
        EXPECT_EQ (rows(), c.result) << c.what;
        EXPECT_TRUE (sections().wasModified.get()) << c.what;

        // The grids know the new boundaries at once.
        std::vector<double> expectedGrid;
        for (const auto& r : c.result)
            expectedGrid.push_back (r.start);
        // The grid closes with the song end, which is not the start of any section.
        expectedGrid.push_back (40.0);
        EXPECT_EQ (sectionGrid(), expectedGrid) << c.what;
    }
}

TEST_F (SectionTest, NewNamesCountUpWhileTaken)
{
    // With no sections there is no holder for the first region's end, so the first call adds just
    // the one section at 2.5.
    writeSong (false);
    const auto labelAt = [this] (double start)
    {
        for (auto* s : sections())
            if (s->timestamp.get().inSeconds() == start)
                return s->label.get();
        return juce::String ("(none)");
    };

    // Each new region lies in the rest of the one before, which keeps the name it had.
    const juce::String expected[] = {"New", "New (2)", "New (3)", "New (4)"};
    // In the second round the region 6.5 to 8.5 splits "New" from 2.5. The rest at 8.5 is called
    // "New" as well, and the added section becomes "New (2)".
    for (int i = 0; i < 4; ++i)
    {
        setLoop ({2.5 + 4.0 * i, 4.5 + 4.0 * i});
        controller.addSection();
        EXPECT_EQ (labelAt (2.5 + 4.0 * i), expected[i]);
    }

    // A free name is taken again: only exact labels count.
    sections()[1]->label.set ("new (2)");
    // The section at 6.5 was just renamed in lower case, and the comparison is case-sensitive, so
    // the count stops at 2 although "New (3)" and "New (4)" exist.
    setLoop ({20.5, 22.5});
    controller.addSection();
    EXPECT_EQ (labelAt (20.5), "New (2)");
}

TEST_F (SectionTest, EditsMarkTheSectionsModifiedOnlyOnceTheAnalysisIsApplied)
{
    writeSong();
    struct Case
    {
        const char* what;
        int state;
        std::function<void (SectionTest&)> edit;
        bool marked;
    };
    // The rows run in order on one song. The two label edits use different texts because setting
    // an equal value sends no change, and the row that expects no mark would then prove nothing.
    // Each removal shortens the list, so the second one takes a different section. An addition
    // made directly on the list is not marked; the controller's addSection sets the flag itself.
    const Case cases[] = {
        {"label edit", Model::File::analysed, [] (SectionTest& t) { t.sections()[1]->label.set ("Verse 1"); },
         true},
        {"label edit while loading", Model::File::audioLoaded,
         [] (SectionTest& t) { t.sections()[1]->label.set ("Verse 2"); }, false},
        {"removal", Model::File::analysed, [] (SectionTest& t) { t.sections().remove (t.sections()[2]); },
         true},
        {"removal while loading", Model::File::audioLoaded,
         [] (SectionTest& t) { t.sections().remove (t.sections()[2]); }, false},
        {"part index", Model::File::analysed, [] (SectionTest& t) { t.sections()[1]->partIndex.set (3); },
         false},
        {"addition", Model::File::analysed,
         [] (SectionTest& t) { t.sections().addSection (30.0, 1, "Solo"); }, false},
    };
    for (const auto& c : cases)
    {
        // The state comes before the edit because markModifiedAfterAnalysis reads it at the moment
        // of the change. The flag is cleared in between, so only the edit can set it.
        file().setState (c.state);
        sections().wasModified.set (false);
        c.edit (*this);
        EXPECT_EQ (sections().wasModified.get(), c.marked) << c.what;
    }
}

TEST_F (SectionTest, ListenersHearEveryLoopChangeLastRegisteredFirst)
{
    writeSong();
    std::vector<int> log;
    RecordingListener first (log, 1), second (log, 2), third (log, 3);
    // The second listener is added twice and a null once; the log of three entries below shows
    // that neither leaves a trace.
    controller.addListener (&first);
    controller.addListener (&second);
    controller.addListener (&second);
    controller.addListener (nullptr);
    controller.addListener (&third);

    setLoop ({8.5, 12.5});
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));

    // Through the view state controller as well; a listener may leave during the call.
    log.clear();
    file().getViewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    // It leaves while the list is being called. The first listener, whose turn comes after it,
    // must still be reached, and the next change must skip only the one that left.
    second.onCall = [&] { controller.removeListener (&second); };
    view.moveLoopBounds (ViewStateController::scroll, 1);
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));
    log.clear();
    setLoop ({24.5, 32.5});
    EXPECT_EQ (log, (std::vector<int>{3, 1}));

    // These listeners are local to the test while the controller lives on in the fixture, so it
    // must not keep pointers to them. The second has already removed itself.
    controller.removeListener (&first);
    controller.removeListener (&third);
}

TEST_F (SectionTest, TheLoopIsOneSectionWithinTenMilliseconds)
{
    writeSong();
    struct Case
    {
        Range loop;
        const char* section; // the label, or none
        std::pair<int, int> range;
    };
    // The grid points are 0.5, 8.5, 12.5, 24.5, 32.5 and 40.0 with indexes 0 to 5. The region 8.5
    // to 24.5 matches points 1 and 3: a valid range, but two steps apart and so not one section.
    // For 9.0 the nearest point is 8.5, which is 500 ms off, so both lookups refuse it.
    const Case cases[] = {
        {{8.5, 12.5}, "Verse", {1, 2}},    {{8.509, 12.5}, "Verse", {1, 2}}, // 9 ms after the start
        {{8.5105, 12.5}, nullptr, {0, 0}}, // 10.5 ms after (8.51 itself lies a hair below 10 ms)
        {{8.491, 12.5}, "Verse", {1, 2}},  // 9 ms before
        {{8.4895, 12.5}, nullptr, {0, 0}}, // 10.5 ms before
        {{8.5, 12.509}, "Verse", {1, 2}},  // the end 9 ms after
        {{8.5, 12.5105}, nullptr, {0, 0}}, {{8.5, 12.491}, "Verse", {1, 2}}, // the end 9 ms before
        {{8.5, 12.4895}, nullptr, {0, 0}}, {{32.5, 40.0}, "Outro", {4, 5}},  // up to the song end
        {{8.5, 24.5}, nullptr, {1, 3}},                                      // two sections
        {{0.5, 40.0}, nullptr, {0, 5}},                                      // all
        {{9.0, 12.5}, nullptr, {0, 0}},                                      // off the boundary
    };
    for (const auto& c : cases)
    {
        setLoop (c.loop);
        auto* section = controller.getSectionOfLoop();
        if (c.section == nullptr)
            EXPECT_EQ (section, nullptr) << c.loop.getStart() << " " << c.loop.getEnd();
        else
            EXPECT_TRUE (section != nullptr && section->label.get() == c.section)
                << c.loop.getStart() << " " << c.loop.getEnd();
        EXPECT_EQ (controller.isLoopOneSection(), c.section != nullptr);
        EXPECT_EQ (controller.getSectionRangeOfLoop(), c.range)
            << c.loop.getStart() << " " << c.loop.getEnd();
    }
}

TEST_F (SectionTest, SectionsBecomeTheLoop)
{
    writeSong();
    controller.setLoopToSection (*sections()[3]);
    EXPECT_EQ (file().getViewState().zoomBounds.get(), Range (24.5, 32.5));
    // Outro has no section after it, so its end comes from the last grid point, the song end at
    // 40.0.
    controller.setLoopToSection (*sections()[4]);
    EXPECT_EQ (file().getViewState().zoomBounds.get(), Range (32.5, 40.0));

    struct Case
    {
        int first, last;
        Range result;
    };
    // Index 10 is held at 5 and index -2 at 0. The last two rows give no length: (3, 3) starts and
    // ends at 24.5, and (3, 1) has its end raised from 8.5 to 24.5. They therefore expect the
    // region left by the row (-2, 1) and must stay after it.
    const Case cases[] = {
        {1, 3, {8.5, 24.5}}, {4, 10, {32.5, 40.0}}, // the last index held at the song end
        {-2, 1, {0.5, 8.5}}, {3, 3, {0.5, 8.5}},    // empty: unchanged
        {3, 1, {0.5, 8.5}},
    };
    for (const auto& c : cases)
    {
        controller.setLoopToSectionRange (c.first, c.last);
        EXPECT_EQ (file().getViewState().zoomBounds.get(), c.result) << c.first << " " << c.last;
    }
}

} // namespace
} // namespace ostrel::Vendrall
