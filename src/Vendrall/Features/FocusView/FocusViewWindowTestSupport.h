#pragma once

// The focus view as the application shows it: the main-view feature and the focus-view feature in the
// real main window with its top bar, the real engine-state, view-state, spectrogram and focus controllers,
// a song of known beats (analysed on request) and a stand-in for the loop view's content, beside which
// the main view shows the focus view. Mouse and keys go through the window's peer.

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/FocusController.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/FocusView/Feature.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <ui/testing/WindowPicture.h>

namespace ostrel::Vendrall::Features::FocusView::testing
{

struct FocusViewWindowTest : MainView::testing::MainViewTest, ViewStateController::MainViewHooks
{
    FocusViewWindowTest()
    {
        Appearance::applyIconTheme (0);
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        application->addController (std::make_unique<EngineStateController> (*application));
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        application->addController (std::make_unique<SpectrogramController> (*application));
        application->addController (std::make_unique<FocusController> (*application));
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), 8);
        file().getViewState().zoomBounds.set ({4.0, 8.0});

        bar = MainView::testing::openMainWindow (*application, {20, 20, 1400, 900});

        // In the builder's order: the main view first; each finds the ones before it at initialise.
        application->addFeature (std::make_unique<MainView::Feature> (*application));
        application->addFeature (std::make_unique<Feature> (*application));
        mainView = application->getFeature<MainView::Feature>();
        feature = application->getFeature<Feature>();
        for (const auto& each : application->getFeatures())
            each->initialise();
        file().getViewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        mainView->setLoopViewContent (&loopView);
        MainView::testing::bringMainWindowToFront (*application);
    }

    ~FocusViewWindowTest() override
    {
        file().getEngineState().setPlaying (false);
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        MainView::testing::closeMainWindow (*application, bar);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    void showMainMenu() override {}
    void showProjectSidebar() override {}
    void setLoopViewContent (juce::Component* c) override { mainView->setLoopViewContent (c); }

    void analyse()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        uitest::pump (20);
    }

    /** The analysed song with the focus on and its view expanded, laid out. */
    void showExpanded (Model::FocusState state = Model::FocusState::enabled)
    {
        analyse();
        focusModel().state.set (state);
        viewState().isFocusExpanded.set (true);
        ASSERT_TRUE (uitest::pumpUntil ([this] { return focus().isShowing() && focus().getWidth() > 0; }));
        uitest::pump (20);
    }

    // Pointer gestures, in the focus view component's pixels.
    juce::Point<float> inWindow (juce::Point<int> inFocus)
    {
        return window().getLocalPoint (&focus(), inFocus).toFloat();
    }
    juce::Point<int> displayToFocus (juce::Point<int> inDisplay)
    {
        return inDisplay + focus().getDisplayBounds().getPosition();
    }
    void press (juce::Point<int> at)
    {
        uitest::mouseEvent (peer(), inWindow (at), {});
        uitest::mouseEvent (peer(), inWindow (at), juce::ModifierKeys::leftButtonModifier);
    }
    void moveHeld (juce::Point<int> to)
    {
        uitest::mouseEvent (peer(), inWindow (to), juce::ModifierKeys::leftButtonModifier);
    }
    void release (juce::Point<int> at) { uitest::mouseEvent (peer(), inWindow (at), {}); }
    void click (juce::Point<int> at)
    {
        press (at);
        release (at);
        uitest::pump (5);
    }
    /** Press, two steps on the way, release. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        moveHeld (from + (to - from) / 2);
        moveHeld (to);
        release (to);
        uitest::pump (5);
    }

    /** The selection the view shows, in display pixels. */
    juce::Rectangle<int> shownSelection() { return focus().getSelectionRectangle().getSelection(); }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::Focus& focusModel() { return file().getEngineState().getFocus(); }
    LoopViewContent& content() { return feature->getContent(); }
    Focus& focus() { return content().getImpl().focus; }
    AnimatedFocusDisplay& display() { return focus().getDisplay(); }
    bool rendererRuns()
    {
        return dynamic_cast<AnimatedFocusDisplay::SoftwareRenderer&> (display().getRenderer()).isActive();
    }
    juce::ApplicationCommandInfo commandInfo (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        application->getCommandManager().getTargetForCommand (id, info);
        return info;
    }

    std::unique_ptr<Views::TopBar> bar;
    MainView::Feature* mainView = nullptr;
    Feature* feature = nullptr;
    juce::Component loopView;
};

} // namespace ostrel::Vendrall::Features::FocusView::testing
