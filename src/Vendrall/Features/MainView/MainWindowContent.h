#pragma once

#include <Vendrall/Features/MainView/BottomBar/BottomBar.h>
#include <Vendrall/Features/MainView/RightBar/RightBar.h>
#include <Vendrall/Features/MainView/Overview/WaveformOverview.h>

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{
class WaveformDrawer;

/** Shows and hides the overview's larger form; bound to the view state's "isOverviewExpanded". */
class ExpandOverviewButton : public Appearance::IconButtonWithHoverEffect
{
public:
    explicit ExpandOverviewButton (Model::ViewState& viewState);
};

/** Opens and closes the project sidebar; bound to the view state's "isProjectSidebarShowing". */
class ExpandProjectSidebarButton : public Appearance::IconButtonWithHoverEffect
{
public:
    explicit ExpandProjectSidebarButton (Model::ViewState& viewState);
};

/**
    The main view above the bottom bar: the overview strip, the row with the expand buttons, the loop
    view's content (a detail view, handed in from outside and not owned) with the focus view beside it,
    and the right bar's column. Without a content, a label asks for a song. Children come and go with
    the document's processing state. Message thread only.
*/
class Main : public juce::Component, public ModelPropertyListener, public Model::File::Listener
{
public:
    // The layout, in logical pixels.
    static constexpr int expandedOverviewHeight = 138;
    static constexpr int collapsedOverviewHeight = 53;
    static constexpr int buttonRowHeight = 45;
    static constexpr int expandOverviewButtonWidth = 32;
    static constexpr int expandProjectSidebarButtonX = 21;
    static constexpr int focusGap = 5;
    static constexpr int collapsedFocusWidth = 24;
    static constexpr int maximumFocusWidth = 578;
    static constexpr float expandedFocusShare = 0.4f;
    static constexpr int emptyLabelLeftInset = 44;
    static constexpr int emptyLabelBottomInset = 138;
    static constexpr int marginLeft = 24, marginRight = 18, marginTop = 22, marginBottom = 24;
    /** The right bar's column: its 44-pixel layout plus its shadow strip. */
    static constexpr int rightBarWidth = 51;
    /** The overview's shadow stops this far above its lower edge. */
    static constexpr int overviewShadowInset = 3;
    static constexpr int labelTextColourId = Appearance::Palette::activeColourId;
    static constexpr float labelFontHeight = 30.0f;

    Main (Application& application, WaveformDrawer& waveformDrawer);
    ~Main() override;

    /** Shows the component (not owned; null for none) as the loop view's content, the focus view in
        front of it; without one, the empty-state label shows. */
    void setLoopViewContent (juce::Component* content);
    juce::Component* getLoopViewContent() const { return loopViewContent.getComponent(); }

    /** Shows the focus view exactly while a content is shown and the focus is on; then lays out. */
    void updateFocusView();

    /** The focus-view feature's loop-view content, shown beside the loop view's content; not owned. The
        feature hands it in once it exists; until then there is none. */
    void setFocusView (juce::Component* focusView);
    juce::Component* getFocusView() const { return focusView.getComponent(); }

    void resized() override;

    WaveformOverview& getOverview() noexcept { return overview; }
    juce::Component& getOverviewShadowCaster() noexcept { return overviewShadowCaster; }
    juce::Component& getContentShadowCaster() noexcept { return contentShadowCaster; }
    ExpandOverviewButton& getExpandOverviewButton() noexcept { return expandOverviewButton; }
    ExpandProjectSidebarButton& getExpandProjectSidebarButton() noexcept
    {
        return expandProjectSidebarButton;
    }
    juce::Label& getEmptyStateLabel() noexcept { return emptyStateLabel; }
    RightBar& getRightBar() noexcept { return rightBar; }

private:
    /** An empty component that takes no clicks and carries a soft black drop shadow. */
    class ShadowCaster : public juce::Component
    {
    public:
        ShadowCaster();

    private:
        juce::DropShadower shadower;
    };

    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileResetting() override;
    void fileAudioLoaded() override;
    void fileAnalysed() override;

    Application& application;
    WaveformDrawer& waveformDrawer;
    Model::File& file;
    WaveformOverview overview;
    ShadowCaster overviewShadowCaster;
    ExpandOverviewButton expandOverviewButton;
    ExpandProjectSidebarButton expandProjectSidebarButton;
    juce::Component::SafePointer<juce::Component> loopViewContent;
    ShadowCaster contentShadowCaster;
    juce::Component::SafePointer<juce::Component> focusView;
    RightBar rightBar;
    juce::Label emptyStateLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Main)
};

/**
    The main view's part of the main window: the component the main-view feature puts into the window
    when the view state asks for the main view. `Main` above the bottom bar, both moved right past the
    project sidebar while it shows. Message thread only.
*/
class MainWindowContent : public juce::Component
{
public:
    class Impl;

    static constexpr int projectSidebarWidth = 238;

    MainWindowContent();
    ~MainWindowContent() override;

    /** Once, after every feature exists: builds the main view and the bottom bar. */
    void initialise (Application& application, WaveformDrawer& waveformDrawer);

    /** Shows the component (not owned) as the loop view's content; null empties the loop view. */
    void setLoopViewContent (juce::Component* component);
    juce::Component* getLoopViewContent() const;

    /** Screen bounds of the bottom bar's buttons; empty before initialise. */
    juce::Rectangle<int> getMetronomeButtonScreenBounds() const;
    juce::Rectangle<int> getPlayButtonScreenBounds() const;

    void resized() override;

    /** Null before initialise. */
    Impl* getImpl() noexcept { return impl.get(); }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

class MainWindowContent::Impl : public ModelPropertyListener
{
public:
    Impl (MainWindowContent& owner, Application& application, WaveformDrawer& waveformDrawer);
    ~Impl() override;

    MainWindowContent& owner;
    Application& application;
    Main main;
    BottomBar bottomBar;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
