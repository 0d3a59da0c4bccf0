#pragma once

#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Chords.h>
#include <Vendrall/Model/EngineState.h>
#include <Vendrall/Model/File.h>
#include <model/ChildTreeWatcher.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    One chord of the document on the chord bar: a box shaded by its place in the song, with the chord's
    symbol shortened until it fits. The bar sets its span, shade and transposition; the flags say whether
    it is the sounding chord (enlarged, with a shadow), the chord being edited or the one under the
    pointer. Buffered to an image; takes no clicks. Message thread only.
*/
class ChordLabel : public juce::Component
{
public:
    ChordLabel (Application& application, Model::Chord& chord);
    ~ChordLabel() override;

    Model::Chord& getChord() const noexcept { return chord; }
    /** The chord's tree, held by the label: it identifies the chord without touching the chord object,
        which undo may already have destroyed. */
    const juce::ValueTree& getChordTree() const noexcept { return chordTree; }

    double getStart() const noexcept { return start; }
    double getEnd() const noexcept { return end; }
    /** The second, fourth, ... chord of the song. */
    bool isOdd() const noexcept { return odd; }
    int getTransposition() const noexcept { return transposition; }
    void setTimes (double newStart, double newEnd, bool isOddChord);
    /** Takes effect at the next updateText. */
    void setTransposition (int semitones) noexcept { transposition = semitones; }

    const juce::String& getText() const noexcept { return text; }
    juce::Rectangle<int> getTextBounds() const noexcept { return textBounds; }
    const juce::Font& getFont() const noexcept { return font; }

    /** Refits font, text and text bounds to the label's size and repaints. */
    void updateText();

    /** The sounding chord: a drop shadow while set, and the text refitted. Unchanged flags do nothing. */
    void setCurrent (bool shouldBeCurrent);
    bool isCurrent() const noexcept { return current; }

    /** The chord open in the chord editor. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** Under the pointer while a tap on it would act. */
    void setHovered (bool shouldBeHovered);
    bool isHovered() const noexcept { return hovered; }

    /** Where the box is filled: inset 2 pixels at each side and 36 high while current, else everything. */
    juce::Rectangle<int> getInnerArea() const;

    /** The edit mark at the bottom right of the inner area, in label coordinates. */
    juce::Rectangle<float> getIconArea() const;

    /** Whether the edit mark is drawn now (enabled, parents enabled, not selected, song stopped). */
    bool showsEditMark() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    Model::Chord& chord;
    juce::ValueTree chordTree;
    double start = 0.0;
    double end = 0.0;
    bool odd = false;
    int transposition = 0;
    Application& application;
    juce::String text;
    juce::Rectangle<int> textBounds;
    juce::Font font;
    bool current = false;
    bool selected = false;
    bool hovered = false;
    juce::DropShadowEffect shadow;
    struct EditMark;
    juce::SharedResourcePointer<EditMark> editMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordLabel)
};

/**
    The 44-pixel strip of the chord lane that shows the song's chords along the loop view's displayed
    range: one ChordLabel per chord of the document, created once and attached only while its box lies on
    the bar. Keeps the labels in step with the chords, the playback transposition, the key and the
    displayed range; marks the sounding chord while playing in the normal chord-bar mode. Draws nothing
    itself and takes no clicks: the lane's gestures find labels through the lookups below.

    The labels' text is the document's transposed chord, spelled for the key as well as the
    transposition, trying the text levels 1 to 3 before the empty text. Where the current label overlaps
    a neighbour, getLabelAt returns the current label, which lies in front; the selected label keeps its
   greater height through later layouts; a layout leaves attached the labels that stay, with the same
   children, order and bounds as detaching and re-attaching them all. Message thread only.
*/
class ChordBar : public juce::Component,
                 public TimePositionManager,
                 public Model::File::Listener,
                 public Model::Chords::Listener,
                 public Model::EngineState::Listener,
                 public ModelPropertyListener
{
public:
    static constexpr int barHeight = 44;
    static constexpr int labelHeight = 32;
    static constexpr int selectedLabelHeight = 36;
    static constexpr int maxLabelWidth = 64;

    explicit ChordBar (Application& application);
    ~ChordBar() override;

    /** Re-attaches the labels whose boxes lie on the bar, clipped, and marks the sounding chord. */
    void updateLabels();

    /** Recomputes every label's span and shade from the document, then lays them out. */
    void updateLabelRanges();

    /** Enlarges the label under the play position while playing. */
    void updateCurrentChord();
    void clearCurrentChord();

    /** Marks the label as edited and unmarks the previous one; the marked label again, or none, only
        unmarks. */
    void setSelectedLabel (ChordLabel* label);
    ChordLabel* getSelectedLabel() const;

    /** The attached, visible label containing the point (bar coordinates); the current label first. */
    ChordLabel* getLabelAt (juce::Point<int> point) const;

    ChordLabel* getLabelForChord (const Model::Chord* chord) const;

    /** The label's unclipped box: at the chord's start, as wide as it lasts but at most 64, 32 high. */
    juce::Rectangle<int> getLabelArea (const ChordLabel& label) const;

    ChordLabel* getCurrentLabel() const { return currentLabel.getComponent(); }
    /** Every label, earliest chord first (as of the last updateLabelRanges). */
    const std::vector<ChordLabel*>& getLabelsInTimeOrder() const noexcept { return timeOrder; }

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;

    void resized() override;

private:
    void fileResetting() override;
    void fileAnalysed() override;
    void chordChanged (Model::Chord* chord, const ModelPropertySpec& spec) override;
    void chordAdded (Model::Chord* chord) override;
    void chordRemoving (Model::Chord* chord) override;
    void playingChanged (bool isPlaying) override;
    void playPositionChanged (double seconds) override;
    void propertyChanged (const ModelPropertySpec& spec) override;

    void addLabel (Model::Chord& chord);
    void removeLabel (std::unordered_map<const Model::Chord*, std::unique_ptr<ChordLabel>>::iterator entry);
    void sortLabels();
    void chordTreeChildAdded (const juce::ValueTree& child);
    void chordTreeChildRemoved (const juce::ValueTree& child);
    void addLabelsForAllChords();
    void removeAllLabels();
    void transpositionChanged();
    bool isInNormalMode() const;

    Application& application;
    std::unordered_map<const Model::Chord*, std::unique_ptr<ChordLabel>> labels;
    // The labels sorted by their chords' times, kept with the map, so a layout on every animation frame
    // does not sort.
    std::vector<ChordLabel*> timeOrder;
    juce::Component::SafePointer<ChordLabel> currentLabel;

    // The chord list tells its listeners only of its own additions and removals; undo and redo add and
    // remove chords through the tree alone, so the bar watches the tree as well.
    std::unique_ptr<ChildTreeWatcher> chordTreeWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordBar)
};

} // namespace ostrel::Vendrall::Features::MainView
