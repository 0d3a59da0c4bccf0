#pragma once

#include "OverviewLoopDragging.h"
#include <Vendrall/Features/MainView/LoopView/PlayCursorLayer.h>
#include <Vendrall/Features/MainView/WaveformDrawer.h>

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Controllers/LoopRangeDragHelper.h>
#include <Vendrall/Model/Model.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The strip above the loop view that shows the whole song: its waveform, its sections as coloured
    blocks with their names, its bookmarks as stars, the loop as a framed highlight with a preview of
    the loop the step size would select, bar and beat lines thinned by the zoom, and the play cursor.
    The mouse moves the loop, drags its edges, selects a section (double click in the section band) and
    jumps playback; a star loads its bookmarks in turn. Expanded (138 pixels high in the main view) or
    collapsed (53), as "isOverviewExpanded" says. Message thread only.
*/
class WaveformOverview : public juce::Component, public TimePositionManager
{
public:
    class Impl;

    WaveformOverview (Application& application, WaveformDrawer& drawer);
    ~WaveformOverview() override;

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;

    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WaveformOverview)
};

class WaveformOverview::Impl final : public juce::MouseListener,
                                     public ModelPropertyListener,
                                     public Model::File::Listener,
                                     public Model::Grids::Listener,
                                     public Model::EngineState::Listener,
                                     public Model::Sections::Listener,
                                     public Model::Bookmarks::Listener,
                                     private juce::ValueTree::Listener,
                                     private juce::AsyncUpdater
{
public:
    /** A section's name, shortened by its trailing number and spaces where the whole does not fit. */
    class SectionLabel : public juce::Label
    {
    public:
        SectionLabel();
        void setFullName (const juce::String& name);
        const juce::String& getFullName() const noexcept { return fullName; }
        void resized() override;

    private:
        void updateText();
        juce::String fullName;
    };

    /** A star for one or more bookmarks close together; each click loads the next of them. */
    class BookmarkButton : public juce::Button
    {
    public:
        BookmarkButton();
        void setGroup (Application* application, std::vector<Model::Bookmark*> bookmarks);
        const std::vector<Model::Bookmark*>& getGroup() const noexcept { return group; }
        Appearance::IconButton& getIcon() noexcept { return icon; }

        void paint (juce::Graphics& g) override;
        void resized() override;
        void paintButton (juce::Graphics&, bool, bool) override {}
        void clicked() override;

    private:
        Application* application = nullptr;
        std::vector<Model::Bookmark*> group;
        int clicks = 0;
        Appearance::IconButton icon;
    };

    /** A framed highlight with an inner shadow. */
    class LoopMarks : public juce::Component
    {
    public:
        static constexpr int fillColourId = 0x123456, frameColourId = 0x123457;

        LoopMarks();
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        ColourGradientBox bottom, right, top, left;
    };

    /** The song's waveform through the waveform drawer. */
    class Waveform : public juce::Component
    {
    public:
        Waveform (Application& application, WaveformDrawer& drawer);
        void paint (juce::Graphics& g) override;

    private:
        Application& application;
        WaveformDrawer& drawer;
    };

    Impl (WaveformOverview& owner, Application& application, WaveformDrawer& drawer);
    ~Impl() override;

    void update();
    void layoutChildren();

    // What the strip shows; the tests read it.
    bool isExpanded() const;
    double getSongLength() const { return model.file.length.get().inSeconds(); }
    juce::Rectangle<int> getLowerArea() const;
    const std::vector<std::unique_ptr<ColoredBox>>& getGridLines() const noexcept { return gridLines; }
    const std::vector<std::unique_ptr<ColoredBox>>& getSectionBoxes() const noexcept { return sectionBoxes; }
    const std::vector<std::unique_ptr<SectionLabel>>& getSectionLabels() const noexcept
    {
        return sectionLabels;
    }
    const std::vector<std::unique_ptr<BookmarkButton>>& getBookmarkButtons() const noexcept
    {
        return bookmarkButtons;
    }
    LoopMarks& getPreviewMarks() noexcept { return previewMarks; }
    LoopMarks& getLoopMarks() noexcept { return loopMarks; }
    Waveform& getWaveform() noexcept { return waveform; }
    PlayCursorLayer& getPlayCursorLayer() noexcept { return playCursor; }
    ColoredBox& getBackground() noexcept { return background; }
    ColourGradientBox& getSectionShadow() noexcept { return sectionShadow; }
    ColourGradientBox& getLoopShadow() noexcept { return loopShadow; }
    LoopRangeDragHelper& getDragHelper() noexcept { return *dragHelper; }
    OverviewLoopDragging& getLoopDragging() noexcept { return *loopDragging; }
    const juce::ComponentAnimator& getAnimator() const noexcept { return animator; }

    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileEmpty() override;
    void fileAnalysed() override;
    void gridsChanged() override;
    void playPositionChanged (double seconds) override;
    void sectionChanged (Model::Section*, const ModelPropertySpec&) override;
    void sectionAdded (Model::Section*) override;
    void sectionRemoving (Model::Section*) override;
    void bookmarkAdded (Model::Bookmark*) override;
    void bookmarkRemoved (Model::Bookmark*) override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    void layoutGridLines();
    void layoutWaveform();
    void layoutSections();
    void layoutBookmarks();
    void updatePreviewMarks();
    void updateLoopMarks();
    juce::Rectangle<int> boundsOf (juce::Range<double> range) const;
    void addToStrip (juce::Component& c);

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void handleAsyncUpdate() override;

    Model::Model& model;
    WaveformOverview& owner;
    Application& application;
    WaveformDrawer& drawer;
    juce::ComponentAnimator animator;
    PlayCursorLayer playCursor;
    ColoredBox background;
    std::vector<std::unique_ptr<ColoredBox>> gridLines;
    std::vector<std::unique_ptr<ColoredBox>> sectionBoxes;
    std::vector<std::unique_ptr<SectionLabel>> sectionLabels;
    std::vector<std::unique_ptr<BookmarkButton>> bookmarkButtons;
    ColourGradientBox sectionShadow;
    ColourGradientBox loopShadow;
    Waveform waveform;
    LoopMarks previewMarks, loopMarks;
    OverviewLoopDragging* loopDragging;
    std::unique_ptr<LoopRangeDragHelper> dragHelper;
    /** The lists' trees: an undo adds and removes sections and bookmarks without telling the lists'
        listeners. */
    juce::ValueTree sectionsTree, bookmarksTree;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
