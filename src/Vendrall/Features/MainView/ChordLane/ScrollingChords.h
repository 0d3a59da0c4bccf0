#pragma once

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Chords.h>
#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Model/Model.h>
#include <model/ChildTreeWatcher.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

class BeatMarks;

/**
    The name of one chord on the scrolling strip: white text on nothing (the strip paints the block
    behind it). The strip gives it its block (the slot, in strip coordinates) and says whether the chord
    has been played; the text is the transposed chord's symbol, shortened to fit the slot. Texts are
    fitted in calls posted to the message thread, so a burst of changes fits once; a label deleted in
    between is skipped. Buffered to an image; takes no clicks. Message thread only.
*/
class SimpleChordLabel : public juce::Component
{
public:
    SimpleChordLabel (Model::Model& model, Model::Chord& chord);
    ~SimpleChordLabel() override;

    Model::Chord& getChord() const noexcept { return chord; }
    /** The chord's tree, held by the label: it identifies the chord without touching the chord object,
        which undo may already have destroyed. */
    const juce::ValueTree& getChordTree() const noexcept { return chordTree; }

    juce::Rectangle<int> getSlot() const noexcept { return slot; }
    void setSlot (juce::Rectangle<int> newSlot) noexcept { slot = newSlot; }
    bool isPlayed() const noexcept { return played; }
    void setPlayed (bool hasBeenPlayed) noexcept { played = hasBeenPlayed; }

    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }
    /** The full chord symbol's width in the font, plus one pixel. */
    int getFullWidth() const noexcept { return fullWidth; }
    /** The slot width the text was last fitted to. */
    int getFittedWidth() const noexcept { return fittedWidth; }

    /** Fits the text again, later on the message thread; with refreshFont the full width is measured
        again first (the chord, transposition or key changed). */
    void requestTextUpdate (bool refreshFont);

    /** Takes the font and measures the full width when forced, or when the font is new and the slot's
        width differs from the label's. */
    void updateFont (const juce::Font& newFont, bool forced);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void applyTextUpdate();

    Model::Chord& chord;
    juce::ValueTree chordTree;
    juce::Rectangle<int> slot;
    bool played = false;
    Model::Model& model;
    juce::String text;
    juce::Font font;
    int fullWidth = 0;
    int fittedWidth = 0;

    // What the text was last fitted for, and the pending refit: a layout that resizes the label on every
    // frame posts nothing while the fit would not change.
    bool textFitted = false;
    juce::Font textFont;
    int textFittedWidth = 0;
    bool updatePending = false;
    bool fontRefreshPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleChordLabel)
};

/**
    The chord lane's strip while the song plays in a scrolling chord mode: the song's chords as large
    names on alternately coloured blocks, moving past at most ten seconds around the play position, which
    keeps the relative place it has in the loop view. Played chords are greyed, the block under the
    pointer is highlighted, the playing chord keeps its name at the left edge, and bar numbers with beat
    marks run along the top. A click on a chord opens it in the chord editor (on the chord being edited,
    closes the editor); a click before the first chord moves the play position there.

    Everything lives in the Impl, which exists only while an analysed song is loaded; without it the
    strip draws nothing and wants no height. Message thread only.
*/
class ScrollingChords : public juce::Component, public TimePositionManager, public Model::File::Listener
{
public:
    static constexpr int beatMarksHeight = 20;
    static constexpr int preferredHeight = 52;
    static constexpr int largePreferredHeight = 68;
    /** The most music the strip shows, in seconds. */
    static constexpr double maxShownSeconds = 10.0;

    explicit ScrollingChords (Application& application);
    ~ScrollingChords() override;

    /** 68 in the large scrolling mode, else 52; 0 while no analysed song is loaded. */
    int getPreferredHeight() const;

    juce::Range<int> getPixelRange() const override;
    /** At most ten seconds of the loop view's range, placed so the play position keeps its relative place
        in it; empty while the loop view's range is empty. */
    juce::Range<double> getTimeRange() const override;

    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void resized() override;

    class Impl;
    /** Null while no analysed song is loaded. */
    Impl* getImpl() const noexcept { return impl.get(); }

private:
    void fileResetting() override;
    void fileAnalysed() override;
    void followShowingState();

    std::unique_ptr<Impl> impl;
    Application& application;
    Model::Model& model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingChords)
};

class ScrollingChords::Impl : public Model::Chords::Listener,
                              public Model::EngineState::Listener,
                              public ModelPropertyListener
{
public:
    static constexpr int labelHeight = 32;
    static constexpr int largeLabelHeight = 48;
    /** How far a forward step of the play position must go before only the changed parts are repainted. */
    static constexpr double incrementalStepSeconds = 0.5;
    static constexpr double noPosition = std::numeric_limits<double>::max();

    Impl (ScrollingChords& owner, Application& application, Model::Model& model);
    ~Impl() override;

    /** Every label, earliest chord first. */
    const std::vector<std::unique_ptr<SimpleChordLabel>>& getLabels() const noexcept { return labels; }
    SimpleChordLabel* getLabelForChord (const Model::Chord* chord) const;
    double getLastPosition() const noexcept { return lastPosition; }
    bool isFollowingPlayback() const noexcept { return followingPlayback; }

    /** Follows the play position while the strip shows; lays out at the loop's start when it starts to. */
    void setShowing (bool isShowing);

    /** Lays the labels out for the position and repaints: everything, or after a forward step of more
        than half a second within an unmoved range, only what changed. */
    void positionChanged (double position);

    /** Places each label's block and name for the range and position; nothing at all when the range is
        empty, there are no labels or the position lies outside the range. */
    void layoutLabels (juce::Range<double> range, double position, bool incremental);

    void paint (juce::Graphics& g);
    void resized();
    /** Repaints the blocks the pointer left and entered. */
    void updateHover();

    void chordChanged (Model::Chord* chord, const ModelPropertySpec& spec) override;
    void chordAdded (Model::Chord* chord) override;
    void chordRemoving (Model::Chord* chord) override;
    void playingChanged (bool isPlaying) override;
    void playPositionChanged (double seconds) override;
    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    void addLabel (Model::Chord& chord);
    void addLabelsForAllChords();
    void removeLabel (std::vector<std::unique_ptr<SimpleChordLabel>>::iterator entry);
    void sortLabels();
    void structureChanged();
    void chordTreeChildAdded (const juce::ValueTree& child);
    void chordTreeChildRemoved (const juce::ValueTree& child);
    int findSlotAt (juce::Point<int> point) const;
    juce::Point<int> getMousePosition() const;

    ScrollingChords& owner;
    Application& application;
    Model::Model& model;
    std::vector<std::unique_ptr<SimpleChordLabel>> labels;
    std::unique_ptr<BeatMarks> beatMarks;
    double lastPosition = noPosition;
    juce::Range<double> lastRange;
    bool followingPlayback = false;
    int hoveredSlot = -1;

    // The chord list tells its listeners only of its own additions and removals; undo and redo add and
    // remove chords through the tree alone, so the strip watches the tree as well.
    std::unique_ptr<ChildTreeWatcher> chordTreeWatcher;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
