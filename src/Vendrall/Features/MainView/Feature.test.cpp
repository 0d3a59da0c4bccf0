#include "Feature.h"
#include <Vendrall/Features/MainView/LoopView/LoopViewFeature.h>
#include "MainViewTestSupport.h"
#include <Vendrall/Features/MainView/Sidebar/ProjectSidebar.h>

#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;

/** A component of the loop view that counts the clicks it gets. */
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

/**
    The feature as the builder makes it: the first feature, its hooks installed in the view-state controller,
    in the real main window with its top bar (the window fills {60, 40, 1200, 700} of the screen; no window
    manager), the main view shown. The song: eight 4/4 bars at 120 bpm, not yet analysed.
*/
struct MainViewFeature : Features::MainView::testing::MainViewTest, ViewStateController::MainViewHooks
{
    MainViewFeature()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        application->addController (std::make_unique<BookmarkController> (*application));
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), 8);
        file().getViewState().zoomBounds.set ({4.0, 8.0});

        bar = Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        application->addFeature (std::make_unique<Feature> (*application));
        feature = application->getFeature<Feature>();
        feature->initialise();
        file().getViewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        // After the main view is chosen: without an analysed song that empties the loop view.
        feature->setLoopViewContent (&loopView);
        Features::MainView::testing::bringMainWindowToFront (*application);
    }

    ~MainViewFeature() override
    {
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        Features::MainView::testing::closeMainWindow (*application, bar);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void showMainMenu() override {}
    void showProjectSidebar() override { feature->showProjectSidebar(); }
    void setLoopViewContent (juce::Component* c) override { feature->setLoopViewContent (c); }

    void analyse()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        uitest::pump (20);
    }

    std::vector<ProjectSidebar*> sidebars()
    {
        std::vector<ProjectSidebar*> found;
        std::function<void (juce::Component&)> search = [&] (juce::Component& c)
        {
            if (auto* s = dynamic_cast<ProjectSidebar*> (&c))
                found.push_back (s);
            for (auto* child : c.getChildren())
                search (*child);
        };
        search (window());
        return found;
    }
    /** Where the sidebar belongs: below the top bar, to the window's bottom. */
    juce::Rectangle<int> expectedSidebar()
    {
        const auto barBounds = window().getLocalArea (bar.get(), bar->getLocalBounds());
        return {barBounds.getX(), barBounds.getBottom(), 238, window().getHeight() - barBounds.getBottom()};
    }
    /** The one sidebar's bounds in the window, empty when there is none or more than one. */
    juce::Rectangle<int> sidebarBounds()
    {
        const auto found = sidebars();
        return found.size() == 1 ? window().getLocalArea (found[0], found[0]->getLocalBounds())
                                 : juce::Rectangle<int>();
    }
    bool sidebarGone()
    {
        return uitest::pumpUntil ([this] { return sidebars().empty(); });
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return file().getViewState(); }
    bool showing() { return viewState().isProjectSidebarShowing.get(); }

    std::unique_ptr<Views::TopBar> bar;
    Feature* feature = nullptr;
    ClickCounter loopView;
};

TEST_F (MainViewFeature, TheContentGoesIntoTheWindowForTheMainViewOnly)
{
    auto& content = feature->getContent();
    EXPECT_TRUE (content.isShowing());
    EXPECT_EQ (feature->getLoopViewContent(), &loopView);
    EXPECT_TRUE (content.isParentOf (&loopView));

    // Another view's content replaces it; the main view's comes back with the main view.
    juce::Component other;
    window().setMainContent (&other, false);
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    EXPECT_FALSE (content.isShowing());
    viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    EXPECT_TRUE (content.isShowing());
    EXPECT_FALSE (other.isShowing());

    feature->setLoopViewContent (nullptr);
    EXPECT_EQ (feature->getLoopViewContent(), nullptr);
    EXPECT_EQ (loopView.getParentComponent(), nullptr);
}

TEST_F (MainViewFeature, KeysThroughTheWindowReachTheCommandSet)
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // No song yet: Ctrl+B is disabled and changes nothing; the tempo keys work.
    file().getEngineState().tempo.set (Model::Tempo (100.0));
    uitest::pressKey (peer(), K ('b', ctrl, 0));
    EXPECT_FALSE (showing());
    uitest::pressKey (peer(), K ('l'));
    EXPECT_EQ (file().getEngineState().tempo.get().getBeatsPerMinute(), 105.0);
    uitest::pressKey (peer(), K ('l', juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (file().getEngineState().transpose.get(), 1);

    analyse();
    uitest::pressKey (peer(), K ('c'));
    EXPECT_TRUE (file().getEngineState().isMetronomeEnabled.get());
    uitest::pressKey (peer(), K ('2'));
    EXPECT_EQ (file().getEngineState().tempo.get().getBeatsPerMinute(), 60.0);

    uitest::pressKey (peer(), K ('b', ctrl, 0));
    EXPECT_TRUE (showing());
    EXPECT_EQ (sidebarBounds(), expectedSidebar());
    uitest::pressKey (peer(), K ('b', ctrl, 0));
    EXPECT_FALSE (showing());
    EXPECT_TRUE (sidebarGone());
}

/** Records the commands the command manager invokes. */
struct InvokedCommands : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
    {
        ids.add (info.commandID);
    }
    void applicationCommandListChanged() override {}
    juce::Array<juce::CommandID> ids;
};

TEST_F (MainViewFeature, EveryDefaultKeyThroughTheWindowInvokesItsCommandWithAnAnalysedSong)
{
    analyse();
    viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
    auto& manager = application->getCommandManager();
    InvokedCommands invoked;
    manager.addListener (&invoked);

    juce::Array<juce::CommandID> ids;
    feature->getCommandTarget()->getAllCommands (ids);
    int pressed = 0;
    for (const auto id : ids)
    {
        // Not here: a restart, a dialog of the system, and a window that changes to full screen.
        if (id == restart || id == openFileFromDiskCommand || id == toggleFullscreen)
            continue;
        for (const auto& key : manager.getCommandForID (id)->defaultKeypresses)
        {
            SCOPED_TRACE (juce::String (id) + " " + key.getTextDescription());
            // The loop is put back each time, so that every move is possible.
            viewState().zoomBounds.set ({4.0, 8.0});
            uitest::pump (5);
            invoked.ids.clear();
            EXPECT_EQ (manager.getKeyMappings()->findCommandForKeyPress (key), id);
            uitest::pressKey (peer(), key);
            EXPECT_EQ (invoked.ids, juce::Array<juce::CommandID> (id));
            ++pressed;
        }
    }
    manager.removeListener (&invoked);
    // The set's 47 default keys but Ctrl+R, Ctrl+O and F11.
    EXPECT_EQ (pressed, 44);
}

TEST_F (MainViewFeature, TheSidebarOpensOnlyForAnAnalysedSongAndOnlyOnce)
{
    viewState().isProjectSidebarShowing.set (true);
    uitest::pump (20);
    EXPECT_TRUE (sidebars().empty());

    // The song is analysed with the sidebar asked for: one sidebar, however often it is asked for again.
    analyse();
    EXPECT_EQ (sidebars().size(), 1u);
    feature->showProjectSidebar();
    feature->showProjectSidebar();
    uitest::pump (20);
    EXPECT_EQ (sidebars().size(), 1u);
    EXPECT_EQ (sidebarBounds(), expectedSidebar());

    // The edit page is the one shown when asked for.
    viewState().isProjectSidebarEditPageShowing.set (true);
    auto& content = sidebars().front()->getImpl();
    EXPECT_FALSE (content.page.isVisible());
    EXPECT_TRUE (content.editPage.isVisible());
}

TEST_F (MainViewFeature, TheSidebarFollowsTheWindowAndHidingItByAnyMeansResetsTheFlag)
{
    analyse();
    viewState().isProjectSidebarShowing.set (true);
    ASSERT_EQ (sidebars().size(), 1u);

    window().setSize (1000, 600);
    uitest::pump (20);
    EXPECT_EQ (window().getHeight(), 600);
    EXPECT_EQ (sidebarBounds(), expectedSidebar());
    EXPECT_EQ (sidebarBounds().getWidth(), 238);

    // A click beside it reaches the view below and leaves it open.
    const int before = loopView.clicks;
    uitest::click (peer(), {600.0f, 300.0f});
    EXPECT_EQ (loopView.clicks, before + 1);
    EXPECT_TRUE (showing());
    EXPECT_EQ (sidebars().size(), 1u);

    // Closed by its container (as when all overlays close): the flag follows.
    sidebars().front()->hide (false);
    EXPECT_TRUE (sidebarGone());
    EXPECT_FALSE (showing());

    // And it opens again.
    viewState().isProjectSidebarShowing.set (true);
    EXPECT_EQ (sidebars().size(), 1u);
}

/** A feature on the loop-view skeleton: a plain content, chosen as the waveform is, and one command that
    is ticked while the song is analysed and toggles the choice. */
struct PlainContent : juce::Component
{
    explicit PlainContent (Application&) {}
};

struct PlainLoopViewFeature final : LoopViewFeature<PlainContent>
{
    /** An id no command of the application has. */
    static constexpr juce::CommandID commandId = 0x7ff00001;

    explicit PlainLoopViewFeature (Application& app) : LoopViewFeature (app, Model::LoopViewContent::waveform)
    {
        addCommands (
            {{commandId,
              "Plain",
              "plainCategory",
              {{'9', juce::ModifierKeys::ctrlModifier}},
              [] (Application& a)
              { a.getModel().file.getViewState().loopViewContent.set (Model::LoopViewContent::none); },
              {},
              &isAnalysed,
              CommandTable::Texts::lookedUp,
              "plainName",
              "plainDescription"}});
    }
};

TEST_F (MainViewFeature, ALoopViewFeaturesContentIsShownWhileChosenForAnAnalysedSongAndGoesWithTheFeature)
{
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    auto plain = std::make_unique<PlainLoopViewFeature> (*application);
    plain->initialise();

    // Its command, as the table says, in its own target.
    auto* target = plain->getCommandTarget();
    ASSERT_NE (target, nullptr);
    juce::ApplicationCommandInfo info (0);
    target->getCommandInfo (PlainLoopViewFeature::commandId, info);
    EXPECT_EQ (info.shortName, "plainName");
    EXPECT_EQ (info.description, "plainDescription");
    EXPECT_EQ (info.categoryName, "plainCategory");
    EXPECT_EQ (info.defaultKeypresses,
               juce::Array<juce::KeyPress> (juce::KeyPress ('9', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (info.flags, 0); // enabled without a function, not ticked before the analysis

    // Not chosen, or chosen before the analysis: the loop view keeps what it shows.
    analyse();
    EXPECT_EQ (feature->getLoopViewContent(), &loopView);
    viewState().loopViewContent.set (Model::LoopViewContent::none);
    file().setState (Model::File::audioLoaded);
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    EXPECT_EQ (feature->getLoopViewContent(), &loopView);

    // Analysed while chosen: in the loop view; the command reads the song's state anew.
    analyse();
    EXPECT_EQ (feature->getLoopViewContent(), &plain->getContent());
    target->getCommandInfo (PlainLoopViewFeature::commandId, info);
    EXPECT_NE (info.flags & juce::ApplicationCommandInfo::isTicked, 0);

    // Choosing another content leaves it in place until that content's feature puts its own there.
    EXPECT_TRUE (target->invoke ({PlainLoopViewFeature::commandId}, false));
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::none);
    EXPECT_EQ (feature->getLoopViewContent(), &plain->getContent());

    // Going, the feature takes its content out and hears nothing more.
    plain = nullptr;
    EXPECT_EQ (feature->getLoopViewContent(), nullptr);
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    file().setState (Model::File::audioLoaded);
    analyse();
    EXPECT_EQ (feature->getLoopViewContent(), nullptr);
}

TEST (ProjectSidebarPlacement, TheRectangleRunsFromTheTopBarToTheBottomOfTheComponent)
{
    struct Case
    {
        juce::Rectangle<int> topBar, shownOver, expected;
    };
    for (const auto& c : {Case{{0, 0, 1200, 40}, {0, 40, 1200, 660}, {0, 40, 238, 660}},
                          Case{{10, 5, 800, 32}, {10, 37, 800, 300}, {10, 37, 238, 300}},
                          // A component ending above the bar's bottom: the smaller y, the absolute height.
                          Case{{0, 0, 1200, 40}, {0, 0, 1200, 30}, {0, 30, 238, 10}}})
        EXPECT_EQ (ProjectSidebar::getRectangle (c.topBar, c.shownOver), c.expected);
}

} // namespace
