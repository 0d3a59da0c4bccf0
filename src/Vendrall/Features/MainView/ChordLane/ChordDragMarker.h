#pragma once

#include <dsp/musictheory/Chord.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The large floating copy of a chord that follows the pointer while the chord is dragged along the
    chord bar: a box with the chord's symbol, with arrows left and right and a cross above and below
    it. In delete mode the box turns half transparent and one large cross covers it. The marker is a
    square whose box sits at its centre; placeAt puts the box's left edge on a point. Takes no clicks.
    Message thread only.
*/
class ChordDragMarker : public juce::Component
{
public:
    static constexpr int boxWidth = 66;
    static constexpr int boxHeight = 67;
    static constexpr int iconSize = 37;
    /** The side of the square: room for the box and an icon above and below it, with margins. */
    static constexpr int side = boxHeight + 2 * iconSize + 40;

    explicit ChordDragMarker (Application& application);
    ~ChordDragMarker() override;

    void setChord (const MusicTheory::Chord& chordToShow);
    const MusicTheory::Chord& getChord() const noexcept { return chord; }

    void setDeleteMode (bool shouldDelete);
    bool isInDeleteMode() const noexcept { return deleteMode; }

    /** Square bounds whose box has its left edge at the point's x and is centred on its y (in the
        parent's coordinates). */
    void placeAt (juce::Point<int> point);

    /** The box, in the marker's coordinates. */
    juce::Rectangle<int> getBoxArea() const;
    /** Where the left, right, top and bottom icons are drawn, in the marker's coordinates. */
    juce::Rectangle<int> getLeftIconArea() const;
    juce::Rectangle<int> getRightIconArea() const;
    juce::Rectangle<int> getTopIconArea() const;
    juce::Rectangle<int> getBottomIconArea() const;

    /** The symbol drawn in the box now: the chord as transposed for playback, as long as fits. */
    juce::String getShownText() const;

    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> getTextArea() const;
    juce::Font getFont() const;

    Application& application;
    MusicTheory::Chord chord;
    bool deleteMode = false;
    juce::DropShadowEffect shadow;
    std::unique_ptr<juce::Drawable> leftIcon, rightIcon, crossIcon, deleteCross;
    // The large cross takes its colour from the look-and-feel, which the marker reaches only once it has
    // a parent; it is recoloured when that colour changes.
    juce::Colour deleteCrossColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDragMarker)
};

} // namespace ostrel::Vendrall::Features::MainView
