/*
 * Wires a text editor and two buttons into one box that reports search requests to its owner.
 * Return and the magnifier go straight to search(); Escape and the clear button pass through
 * clear(), which empties the editor first. The editor's own background and outline are
 * transparent, so the flat colour and the recess that paint() computes show through it. The
 * scheme's colours are copied into the editor, and must be copied again when the look and feel or
 * the parent changes.
 */
#include "SearchField.h"

#include <Vendrall/Appearance/Icons.h>

#include <cmath>

namespace ostrel::Vendrall::Features::LibraryView
{

namespace
{
// The recess: a shadow of the whole field, inverted, darkens the rim, more at the top.
constexpr int recessRadius = 7;
// Moving the shadow down leaves the top rows less covered, and after the inversion those are the
// darkest.
constexpr int recessOffsetY = 2;
// The strongest darkening, where no shadow falls: 0.2 * 255 gives an alpha of 51.
constexpr float recessDarkness = 0.2f;
constexpr juce::uint8 rimAlpha = 5;

// The drop shadow handed over is fully transparent, so the icons show none.
Appearance::IconButton::Style buttonStyle (const juce::String& name, const char* icon, int colourId)
{
    return Appearance::IconButton::Style (name, icon, nullptr, false, colourId, -1,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}
} // namespace

SearchField::SearchField()
    : searchButton (buttonStyle ("Search", Appearance::Icons::Search1_svg, iconColourId)),
      textEditor (juce::String(), 0),
      clearButton (buttonStyle ("Clear", Appearance::Icons::xicon_svg, iconColourId))
{
    addAndMakeVisible (searchButton);
    addAndMakeVisible (textEditor);
    addAndMakeVisible (clearButton);

    searchButton.onClick = [this] { search(); };
    clearButton.onClick = [this] { clear(); };
    textEditor.addListener (this);

    // With these four clear, the editor paints nothing of its own over the recess.
    for (auto id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                    juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        textEditor.setColour (id, juce::Colours::transparentBlack);
    // The field has no parent yet, so colours set on one are not found until
    // parentHierarchyChanged() runs this again.
    applyColours();

    // In JUCE this sets the font for text added later; the editor is still empty, so everything
    // typed gets it.
    textEditor.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", fontHeight));
    textEditor.setBorder ({});
    textEditor.setPopupMenuEnabled (false);
}

SearchField::~SearchField()
{
    textEditor.removeListener (this);
}

// The editor knows only JUCE's colour ids, so the field's own ids are looked up and stored under
// those. The stored values are copies and do not follow a theme by themselves. The true argument
// lets a parent's colour count too.
void SearchField::applyColours()
{
    textEditor.setColour (juce::TextEditor::highlightedTextColourId,
                          findColour (highlightedTextColourId, true));
    textEditor.setColour (juce::TextEditor::highlightColourId, findColour (highlightColourId, true));
    textEditor.setColour (juce::TextEditor::textColourId, findColour (textColourId, true));
    textEditor.setColour (juce::CaretComponent::caretColourId, findColour (textColourId, true));
    // Text already typed keeps the colour it was typed in otherwise.
    textEditor.applyColourToAllText (findColour (textColourId, true));
}

void SearchField::lookAndFeelChanged()
{
    applyColours();
}

void SearchField::parentHierarchyChanged()
{
    applyColours();
}

juce::String SearchField::getText() const
{
    return textEditor.getText();
}

void SearchField::clear()
{
    // Emptied before search(), because the owner reads the text from inside its callback. The
    // change notification starts no second search, as the field does not handle text changes.
    textEditor.setText ({}, true);
    search();
}

void SearchField::search()
{
    // Calling an empty std::function would throw, and the owner may not have set one.
    if (onSearch)
        onSearch();
}

void SearchField::textEditorReturnKeyPressed (juce::TextEditor&)
{
    search();
}

void SearchField::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    clear();
}

void SearchField::resized()
{
    // A field of 300 by 30 gives the magnifier 40 pixels, the clear button 30 and the editor the
    // remaining 230. The buttons start 3 pixels down and stretch to the bottom, so they are 27
    // high.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    box.items.add (juce::FlexItem (searchButton)
                       .withWidth (static_cast<float> (searchButtonWidth))
                       .withMargin (juce::FlexItem::Margin (static_cast<float> (buttonTopMargin), 0, 0, 0)));
    box.items.add (juce::FlexItem (textEditor).withFlex (1.0f));
    box.items.add (juce::FlexItem (clearButton)
                       .withWidth (static_cast<float> (clearButtonWidth))
                       .withMargin (juce::FlexItem::Margin (static_cast<float> (buttonTopMargin), 0, 0, 0)));
    box.performLayout (getLocalBounds());

    // No border: the indent alone centres the line in the editor's height.
    const auto top = juce::roundToInt ((textEditor.getHeight() - textEditor.getFont().getHeight()) * 0.5f);
    // The height comes from the layout just done: 30 with a 14 point font gives (30 - 14) / 2 = 8.
    // The editor is touched only when an indent really changes.
    if (textEditor.getLeftIndent() != 0 || textEditor.getTopIndent() != top)
        textEditor.setIndents (0, top);
}

void SearchField::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    // An image needs at least one pixel each way.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    juce::Image recess (juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        // The block ends this Graphics, and with it the drawing, before the pixels are read below.
        juce::Graphics shadowGraphics (recess);
        juce::DropShadow (juce::Colours::black, recessRadius, {0, recessOffsetY})
            .drawForRectangle (shadowGraphics, recess.getBounds());
    }

    {
        // Dense shadow (inside) becomes clear, fading shadow (the rim) becomes up to 20 % black.
        juce::Image::BitmapData pixels (recess, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                const auto shadowAlpha = pixels.getPixelColour (x, y).getAlpha();
                // Full shadow, 255, gives 0; no shadow, 0, gives 0.2 and so 51; a half shadow of
                // 128 gives about 0.1 and so 25. The limits at 0 and 1 keep the cast in range
                // should the darkness constant be changed.
                const float v = recessDarkness * (1.0f - shadowAlpha / 255.0f);
                const auto alpha = v <= 0.0f   ? juce::uint8 (0)
                                   : v >= 1.0f ? juce::uint8 (255)
                                               : static_cast<juce::uint8> (juce::roundToInt (v * 255.0f));
                // Replaces the shadow's pixel instead of blending with it, so none of the original
                // shadow remains.
                pixels.setPixelColour (x, y, juce::Colours::black.withAlpha (alpha));
            }
    }

    {
        // Opened only after the pixel access has ended. The one-pixel line blends over the recess:
        // an alpha of 51 becomes about 55.
        juce::Graphics rimGraphics (recess);
        rimGraphics.setColour (juce::Colours::black.withAlpha (rimAlpha));
        rimGraphics.drawRect (recess.getBounds(), 1);
    }

    // Children are painted after this, so the recess lies beneath the text and the icons.
    g.drawImageAt (recess, 0, 0);
}

} // namespace ostrel::Vendrall::Features::LibraryView
