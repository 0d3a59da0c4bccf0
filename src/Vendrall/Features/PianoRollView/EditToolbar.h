#pragma once

#include <Vendrall/Appearance/EnumValueSource.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Model/Model.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The snap button's state: what snapping does right now, that is the stored choice ("isSnapToGridEnabled")
    inverted while Alt is held over the notes ("isSnapToGridInvertedByKeyboard"). Writing stores the choice
    that gives the written state under the current inversion, so a click flips what the user sees. Changes
    of either property reach the users one message-loop turn later. Message thread only.
*/
class SnapToGridValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit SnapToGridValueSource (Model::EditState& editState);
    ~SnapToGridValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override { sendChangeMessage (false); }

    juce::Value enabled, inverted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnapToGridValueSource)
};

/**
    The triplets button's state over "noteGridTupletMode": on when the stored text reads as triplets (off
    while nothing is stored); writing stores "triplets" for true and "straight" otherwise. Changes reach the
    users one message-loop turn later. Message thread only.
*/
class TripletValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit TripletValueSource (Model::EditState& editState);
    ~TripletValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override { sendChangeMessage (false); }

    juce::Value tupletMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TripletValueSource)
};

/** The toolbar's cross: ends note editing. */
class CloseButton : public Appearance::IconButton
{
public:
    static constexpr int iconColourId = Appearance::Palette::textColourId;

    explicit CloseButton (Application& application);

    void clicked() override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
};

/**
    The quantisation bar along the bottom of the piano roll in note-edit mode: snapping, the grid resolution
    from a half note to a sixty-fourth (a radio group), straight or triplets, and a button that ends note
    editing. It keeps no state: each button's toggle state is bound to a property of the document's edit
    state, so the buttons show the document and every click is an undoable edit of it. Message thread only.
*/
class EditToolbar : public juce::Component
{
public:
    static constexpr int buttonWidth = 64;
    static constexpr int buttonHeight = 28;
    static constexpr int gridSpacing = 20;
    /** The shadow along the top edge. */
    static constexpr int shadowHeight = 8;

    /** The grid buttons from left to right, and the resolutions they store. */
    static constexpr std::array<Model::GridResolution, 6> gridResolutions{
        Model::GridResolution::sixtyfourth, Model::GridResolution::thirtysecond,
        Model::GridResolution::sixteenth,   Model::GridResolution::eighth,
        Model::GridResolution::quarter,     Model::GridResolution::half};

    explicit EditToolbar (Application& application);
    ~EditToolbar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Appearance::EditToolbarButton& getSnapButton() noexcept;
    /** The grid button of index 0 (1/64) to 5 (1/2). */
    Appearance::EditToolbarButton& getGridButton (int index) noexcept;
    Appearance::EditToolbarButton& getTripletsButton() noexcept;
    CloseButton& getCloseButton() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditToolbar)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
