#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/ListColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    The search box at the top of the library view: a magnifier button, a one-line editor and a clear
    button in a recessed field. It never searches by itself: Return, the magnifier, Escape and the clear
    button call onSearch, and the owner reads the text. Typing and losing the focus call nothing, so a
    large library is not read again at every key.

    Message thread only.
*/
class SearchField : public juce::Component, private juce::TextEditor::Listener
{
public:
    static constexpr int backgroundColourId = Appearance::ListColours::searchFieldColourId;
    static constexpr int iconColourId = Appearance::ListColours::searchIconColourId;
    static constexpr int textColourId = Appearance::Palette::activeColourId;
    static constexpr int highlightColourId = Appearance::Palette::selectionColourId;
    static constexpr int highlightedTextColourId = Appearance::Palette::textColourId;
    static constexpr float fontHeight = 14.0f;
    static constexpr int searchButtonWidth = 40;
    static constexpr int clearButtonWidth = 30;
    static constexpr int buttonTopMargin = 3;

    SearchField();
    ~SearchField() override;

    juce::String getText() const;
    /** Empties the text (with change notification) and calls onSearch. */
    void clear();

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** The editor's colours come from the field's scheme again (a theme switch, a new parent). */
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

    /** Set by the owner; called to run a search. */
    std::function<void()> onSearch;

    const juce::TextEditor& getTextEditor() const noexcept { return textEditor; }
    const Appearance::IconButton& getSearchButton() const noexcept { return searchButton; }
    const Appearance::IconButton& getClearButton() const noexcept { return clearButton; }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void search();
    void applyColours();

    Appearance::IconButton searchButton;
    juce::TextEditor textEditor;
    Appearance::IconButton clearButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchField)
};

} // namespace ostrel::Vendrall::Features::LibraryView
