/*
 * Shows a small callout pointing at the temporary loop, in which the user picks a pause length,
 * switches the pause on or off, or cancels. show() builds the editor, hands it to an overlay
 * container and places it with computeBounds(), starting from the tip that the position function
 * supplies. Impl holds the controls: a change runs apply(), which passes the value to the engine
 * straight away, and Impl's destructor stores the choice for the next time. Cancelling sets a flag
 * before the overlay is hidden, and the closing callback is told its value.
 */
#include "TemporaryLoopPauseEditor.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
// The palette entries behind the callout's colours. They are looked up through the editor, also by
// the combo box's look and feel, so the popup menu matches the body.
enum EditorColourIds
{
    editorBackgroundColourId = Appearance::Palette::panelColourId,
    editorTextColourId = Appearance::Palette::panelTextColourId,
    editorHighlightColourId = Appearance::Palette::textColourId,
    editorDimTextColourId = Appearance::Palette::mutedColourId
};

// The pointer's tip lies this far right of the callout's left edge, and the body's bottom this far
// above it, when the window leaves room.
constexpr int tipOffsetX = 20;
constexpr int tipOffsetY = 50;
// The pointer's height and half its width: the triangle is 5 high and 10 wide.
constexpr int pointerSize = 5;
constexpr float separatorHeightShare = 0.85f;
constexpr float pauseButtonFontHeight = 19.0f;
constexpr int popupItemHeight = 30;
// 76 of 255 is about 30 % opacity. The uint8 type selects the withAlpha() overload for 0–255
// instead of the one taking a float from 0 to 1.
constexpr juce::uint8 calloutShadowAlpha = 76;

juce::Colour findEditorColour (const juce::Component& component, int colourId)
{
    return component.findColour (colourId);
}

/** Red, green and blue each times five sixths, truncated; alpha kept. */
juce::Colour darkened (juce::Colour c)
{
    // Slightly below 5/6, so with the truncation multiples of six come out one lower: 240 gives
    // 199, not 200. 255 gives 212.
    constexpr double factor = 0.8333333;
    return juce::Colour (static_cast<juce::uint8> (c.getRed() * factor),
                         static_cast<juce::uint8> (c.getGreen() * factor),
                         static_cast<juce::uint8> (c.getBlue() * factor), c.getAlpha());
}

// The part inside the margin that holds the fill and the controls; the margin is left for the
// shadow and the pointer. Before the editor has a size the subtraction would go negative, so it
// stops at 0.
juce::Rectangle<int> bodyBounds (int width, int height)
{
    const int m = TemporaryLoopPauseEditor::margin;
    return {m, m, juce::jmax (0, width - 2 * m), juce::jmax (0, height - 2 * m)};
}

/** value limited to [low, high], the lower limit tested first. */
int limitTo (int value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}
} // namespace

//==============================================================================
OverlayPlacer::HideToken TemporaryLoopPauseEditor::show (Application& application, PositionFunction position,
                                                         ClosingCallback closing)
{
    std::unique_ptr<juce::Component> overlay =
        std::make_unique<TemporaryLoopPauseEditor> (application, position);
    // Taken before the overlay is handed to the container. It turns null once the editor is
    // deleted, so the two callbacks below can test whether the editor is still there.
    juce::Component::SafePointer<TemporaryLoopPauseEditor> editor (
        static_cast<TemporaryLoopPauseEditor*> (overlay.get()));

    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    // The tip is asked for anew at each call, so the callout can follow a loop that moves. The
    // application is captured by reference and has to outlive the overlay.
    options.coordinates = [editor, &application] (const juce::Component& parent)
    {
        auto* window = application.getMainWindow();
        // Without an editor or a window there is no tip to point at, so the parent's whole area
        // serves as a fallback.
        if (editor == nullptr || window == nullptr)
            return OverlayPlacer::Coordinates (parent.getLocalBounds());
        const auto screen = computeBounds (editor->getImpl().getTipPoint(), window->getScreenBounds());
        // Worked out on the screen; the container wants it in its parent's space.
        return OverlayPlacer::Coordinates (parent.getLocalArea (nullptr, screen),
                                           OverlayPlacer::Coordinates::parent);
    };
    // closing is moved in here, so from now on the container's options carry it and the parameter
    // must not be used again.
    options.onHide = [editor, closing = std::move (closing)]
    {
        // Read through the safe pointer: an editor that is already gone counts as not cancelled.
        const bool cancelled = editor != nullptr && editor->getImpl().wasCancelled();
        if (closing)
            closing (cancelled);
    };

    auto* container = OverlayPlacer::Container::create (overlay, application.getMainWindow(), options);
    // The empty token tells the caller that no callout was opened; nothing is registered with the
    // application in that case.
    if (container == nullptr)
        return {};

    // Places the callout right away with the same function that the options carry.
    if (auto* parent = container->getParentComponent())
        container->setCoordinates (options.coordinates (*parent));

    // The application and the caller get the same token, so either can refer to this overlay.
    const OverlayPlacer::HideToken token (container);
    application.addOverlay (token);
    return token;
}

// Works in screen coordinates. The body goes 20 left of the tip and 50 above it, is then pushed
// back into the window, and is finally widened by the margin on each side. With the tip at (300,
// 200) and enough room the body starts at (280, 150) and the returned rectangle at (280 − margin,
// 150 − margin).
juce::Rectangle<int> TemporaryLoopPauseEditor::computeBounds (juce::Point<int> tip,
                                                              juce::Rectangle<int> window)
{
    const int x0 = tip.x - tipOffsetX;
    const int y0 = tip.y - tipOffsetY;
    const int usableWidth = juce::jmax (0, window.getWidth() - 2 * margin);

    // The inner jmax keeps the upper limit from falling below the lower one: in a window too
    // narrow for the body, x becomes the window's left edge.
    const int x = limitTo (x0, window.getX(), window.getX() + juce::jmax (0, usableWidth - bodyWidth));
    const int y =
        limitTo (y0, window.getY(), window.getY() + juce::jmax (0, window.getHeight() - bodyHeight));
    // In a window lower than the body, the body shrinks to the window's height; the margins are
    // added in both cases.
    const int height =
        window.getHeight() < bodyHeight ? window.getHeight() + 2 * margin : bodyHeight + 2 * margin;
    return {x - margin, y - margin, juce::jmin (usableWidth, bodyWidth) + 2 * margin, juce::jmax (0, height)};
}

// Impl's constructor already works on the half-built editor, adding children and setting the
// effect. The impl member is set only when that constructor returns, so nothing in it may trigger
// the editor's paint() or resized(), which go through impl.
TemporaryLoopPauseEditor::TemporaryLoopPauseEditor (Application& application, PositionFunction position)
    : impl (std::make_unique<Impl> (*this, application, std::move (position)))
{
}

TemporaryLoopPauseEditor::~TemporaryLoopPauseEditor()
{
    // The effect is the shadow object inside Impl, so the editor has to let go of it before Impl
    // is destroyed.
    setComponentEffect (nullptr);
    // Destroyed here, while the editor is still a complete component, because Impl's destructor
    // removes the editor's children.
    impl = nullptr;
}

void TemporaryLoopPauseEditor::paint (juce::Graphics& g)
{
    impl->paint (g);
}

void TemporaryLoopPauseEditor::resized()
{
    impl->resized();
}

//==============================================================================
TemporaryLoopPauseEditor::Impl::EditorButton::EditorButton() = default;

// The toggle state picks the fill and text colours set in Impl's constructor. With the button off
// the fill is transparent, so hovering leaves just a faint tint over the body. The pressed state
// is not drawn differently.
void TemporaryLoopPauseEditor::Impl::EditorButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    auto fill =
        findColour (getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    if (isMouseOver)
        fill = fill.contrasting (0.05f);
    g.setColour (fill);
    g.fillRect (getLocalBounds());

    g.setColour (
        findColour (getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (juce::Font (pauseButtonFontHeight));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

TemporaryLoopPauseEditor::Impl::CancelButton::CancelButton()
    : Appearance::IconButton (Style ("Cancel", Appearance::Icons::xicon_svg, nullptr, false, -1, -1,
                                     juce::DropShadow (juce::Colours::transparentBlack, 0, {})))
{
}

// Paints nothing but the background. Both background colours are set to transparent by Impl, so it
// becomes visible only as a tint while the mouse is over the button.
void TemporaryLoopPauseEditor::Impl::CancelButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    auto fill = findColour (getToggleState() ? juce::DrawableButton::backgroundOnColourId
                                             : juce::DrawableButton::backgroundColourId);
    if (isMouseOver)
        fill = fill.contrasting (0.1f);
    g.setColour (fill);
    g.fillRect (getLocalBounds());
}

//==============================================================================
TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::EditorComboBoxLookAndFeel (
    TemporaryLoopPauseEditor& editorToUse)
    : editor (editorToUse)
{
}

// Draws the whole box, text included. Open and closed differ in background, font, text colour and
// arrow; a disabled box, as when the pause is off, is drawn at a fifth of its text opacity.
void TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width,
                                                                              int height, bool, int, int, int,
                                                                              int, juce::ComboBox& box)
{
    const bool open = box.isPopupActive();
    const float disabledFactor = box.isEnabled() ? 1.0f : 0.2f;

    if (open)
    {
        g.setColour (darkened (findEditorColour (editor, editorBackgroundColourId)));
        g.fillRect (0, 0, width, height);
    }

    const auto text = open ? juce::Colours::white : findEditorColour (editor, editorTextColourId);
    g.setColour (text.withMultipliedAlpha (disabledFactor));
    g.setFont (open ? juce::Font (18.0f, juce::Font::bold) : juce::Font (16.0f, juce::Font::plain));
    // The text starts at 12 and ends 24 before the right edge, which leaves the arrow's space
    // free.
    g.drawText (box.getText(),
                juce::Rectangle<int> (12, 0, juce::jmax (0, width - 36), juce::jmax (0, height - 2)),
                juce::Justification::centredLeft, true);

    // Closed: a small downward chevron; open: a wider upward one.
    const int size = open ? 12 : 6;
    // y grows downwards, so +2 puts the middle point below the ends and −4 above them.
    const int rise = open ? -4 : 2;
    // Centres both sizes on width − 12: the small arrow runs from width − 15 to width − 9, the
    // large one from width − 18 to width − 6.
    const int x = width - 18 + (12 - size) / 2;
    // Centres the arrow's height: in a box 30 high the closed one runs from 14 to 16, the open one
    // from 17 up to 13.
    const int y = (height - rise) / 2;
    juce::Path arrow;
    arrow.startNewSubPath (static_cast<float> (x), static_cast<float> (y));
    arrow.lineTo (static_cast<float> (x + size / 2), static_cast<float> (y + rise));
    arrow.lineTo (static_cast<float> (x + size), static_cast<float> (y));
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (open ? 2.0f : 1.0f));
}

void TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox&,
                                                                                      juce::Label& label)
{
    // drawComboBox draws the text; the box's own label stays out of sight.
    label.setBounds (0, 0, 0, 0);
}

// A combo box gives its popup menu its own look and feel, so these menu methods apply as well. The
// colours come from the editor, since the menu is not one of its children.
void TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g,
                                                                                         int width,
                                                                                         int height)
{
    g.setColour (findEditorColour (editor, editorBackgroundColourId));
    g.fillRect (0, 0, width, height);
}

// Highlight and tick are independent: the item under the mouse gets a filled background, the
// chosen one bold white text, and one item can have both. The flags for separators, inactive items
// and submenus are ignored, as the list holds plain lengths only.
void TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::drawPopupMenuItem (
    juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool isTicked, bool,
    const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        g.setColour (findEditorColour (editor, editorHighlightColourId));
        g.fillRect (area);
    }
    g.setFont (juce::Font (18.0f, isTicked ? juce::Font::bold : juce::Font::plain));
    g.setColour (isTicked ? juce::Colours::white : findEditorColour (editor, editorDimTextColourId));
    g.drawText (text, area, juce::Justification::centred, true);
}

// The base class works out the width from the text; just the height is replaced.
void TemporaryLoopPauseEditor::Impl::EditorComboBoxLookAndFeel::getIdealPopupMenuItemSize (
    const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    idealHeight = popupItemHeight;
}

//==============================================================================
TemporaryLoopPauseEditor::Impl::Impl (TemporaryLoopPauseEditor& editorToUse, Application& app,
                                      PositionFunction positionToUse)
    : editor (editorToUse), application (app), position (std::move (positionToUse))
{
    shadow.setShadowProperties (
        juce::DropShadow (juce::Colours::black.withAlpha (calloutShadowAlpha), 3, {0, 2}));
    // The effect works on what the editor paints, so the shadow follows the outline of body and
    // pointer together.
    editor.setComponentEffect (&shadow);

    comboBox.setLookAndFeel (&lookAndFeel);
    // The lengths are whole seconds, written without decimals.
    for (size_t i = 0; i < pauseLengths.size(); ++i)
        comboBox.addItem (juce::String (juce::roundToInt (pauseLengths[i])) + " sec",
                          static_cast<int> (i) + 1);
    // Item ids are the index plus one, because a ComboBox uses id 0 for "nothing selected". Code
    // that reads the id has to subtract the one again.
    comboBox.setSelectedId (1, juce::dontSendNotification);

    pauseButton.setButtonText ("pause");
    // The button flips its state before onClick runs, so apply() sees the new state.
    pauseButton.setClickingTogglesState (true);

    const auto darkBackground = getDarkenedBackgroundColour();
    const auto text = findEditorColour (editor, editorTextColourId);
    separator1.setColour (ColoredBox::backgroundColourId, darkBackground);
    separator2.setColour (ColoredBox::backgroundColourId, darkBackground);
    comboBox.setColour (juce::ComboBox::textColourId, text);
    pauseButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    pauseButton.setColour (juce::TextButton::buttonOnColourId, darkBackground);
    pauseButton.setColour (juce::TextButton::textColourOffId, text);
    pauseButton.setColour (juce::TextButton::textColourOnId, text);
    cancelButton.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    cancelButton.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);

    // Connected before the stored values are loaded below. Those are set with
    // dontSendNotification, so loading does not run apply() for half-loaded controls.
    comboBox.onChange = [this] { apply(); };
    pauseButton.onClick = [this] { apply(); };
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeAllVisible (editor, {&comboBox, &separator1, &pauseButton, &separator2, &cancelButton});

    auto& viewState = application.getModel().file.getViewState();
    pauseButton.setToggleState (viewState.isPauseAfterLoopEnabled.get(), juce::dontSendNotification);

    // The nearest length; the first of two equally near ones.
    const double remembered = viewState.pauseAfterLoop.get().inSeconds();
    // Starting at index 0 means that some length is always chosen, even if the remembered one is
    // not in the list.
    size_t nearest = 0;
    for (size_t i = 1; i < pauseLengths.size(); ++i)
        if (std::abs (pauseLengths[i] - remembered) < std::abs (pauseLengths[nearest] - remembered))
            nearest = i;
    comboBox.setSelectedId (static_cast<int> (nearest) + 1, juce::dontSendNotification);

    // Brings the engine and the combo box's enabled state into line with the loaded values, so the
    // pause takes effect as soon as the callout opens.
    apply();
}

// Runs however the callout was closed, also after a cancel. The controls are read first, while
// they still hold the user's choice.
TemporaryLoopPauseEditor::Impl::~Impl()
{
    const int selected = comboBox.getSelectedId();
    const double length = selected >= 1 && selected <= static_cast<int> (pauseLengths.size())
                              ? pauseLengths[static_cast<size_t> (selected - 1)]
                              : 0.0;
    // The length is stored even with the pause off, next to the on/off state, so the chosen length
    // is there again when the callout is next opened. apply() differs in this and sends 0 for a
    // pause that is off.
    if (auto* viewStates = application.getController<ViewStateController>())
        viewStates->rememberPauseAfterLoop (length, pauseButton.getToggleState());

    // The children belong to Impl and not to the editor, so they are taken out before they are
    // destroyed.
    editor.removeAllChildren();
    // JUCE requires a component to drop its look and feel before that object is destroyed.
    comboBox.setLookAndFeel (nullptr);
}

// Sends the chosen length while the pause is on and 0 while it is off: id 2 gives pauseLengths[1].
// Switching off disables the combo box but keeps its selection, so switching on again brings the
// same length back.
void TemporaryLoopPauseEditor::Impl::apply()
{
    const bool on = pauseButton.getToggleState();
    comboBox.setEnabled (on);

    double value = 0.0;
    const int selected = comboBox.getSelectedId();
    // The id is checked before it serves as an index, since a box without a selection returns 0,
    // which would give index −1.
    if (on && selected >= 1 && selected <= static_cast<int> (pauseLengths.size()))
        value = pauseLengths[static_cast<size_t> (selected - 1)];
    if (auto* transport = application.getController<EngineStateController>())
        transport->setPauseAfterLoopSeconds (value);
}

void TemporaryLoopPauseEditor::Impl::cancel()
{
    // Set before hiding, because the onHide callback reads it to tell the caller that the callout
    // was cancelled.
    cancelled = true;
    // Deferred: the button that was clicked belongs to the overlay being closed.
    editor.hide (true);
}

// Used both for placing the callout and for painting the pointer, so the two agree on where the
// tip is.
juce::Point<int> TemporaryLoopPauseEditor::Impl::getTipPoint()
{
    // While the temporary loop is gone (the callout may still be closing) the last point stays.
    if (position)
        if (const auto tip = position())
            lastTip = *tip;
    return lastTip;
}

juce::Colour TemporaryLoopPauseEditor::Impl::getBackgroundColour() const
{
    return findEditorColour (editor, editorBackgroundColourId);
}

juce::Colour TemporaryLoopPauseEditor::Impl::getDarkenedBackgroundColour() const
{
    return darkened (getBackgroundColour());
}

void TemporaryLoopPauseEditor::Impl::paint (juce::Graphics& g)
{
    const int w = editor.getWidth();
    const int h = editor.getHeight();
    g.setColour (getBackgroundColour());
    // Only the body is filled; the margin stays transparent around it.
    g.fillRect (bodyBounds (w, h));

    // The tip is a screen position and is made local by subtracting the editor's screen x; the
    // half centres it on its pixel. When the window's edge has pushed the body aside, the pointer
    // thus still aims at the tip instead of sitting at a fixed offset.
    const float tipX = static_cast<float> (getTipPoint().x - editor.getScreenX()) + 0.5f;
    const auto bottom = static_cast<float> (h);
    const auto d = static_cast<float> (pointerSize);
    juce::Path pointer;
    // The tip touches the editor's bottom edge, and the base lies 5 pixels above it.
    pointer.addTriangle (tipX, bottom, tipX + d, bottom - d, tipX - d, bottom - d);
    g.fillPath (pointer);
}

// The separators take 1 pixel each and the margins 10 per control; the rest is shared 1.1 : 1.2 :
// 0.4. A body 302 wide leaves 302 − 2 − 30 = 270, which gives 110 for the combo box, 120 for the
// pause button and 40 for the cancel button.
void TemporaryLoopPauseEditor::Impl::resized()
{
    const auto body = bodyBounds (editor.getWidth(), editor.getHeight());
    const auto controlMargin = juce::FlexItem::Margin (6.0f, 5.0f, 6.0f, 5.0f);
    // The separators are a little shorter than the body, and their centred alignment splits the
    // gap evenly above and below.
    const float separatorHeight = separatorHeightShare * static_cast<float> (body.getHeight());

    juce::FlexBox row;
    row.items.add (juce::FlexItem (comboBox).withFlex (1.1f, 1.0f).withMargin (controlMargin));
    row.items.add (juce::FlexItem (separator1)
                       .withFlex (0.0f, 1.0f)
                       .withWidth (1.0f)
                       .withHeight (separatorHeight)
                       .withAlignSelf (juce::FlexItem::AlignSelf::center));
    row.items.add (juce::FlexItem (pauseButton).withFlex (1.2f, 1.0f).withMargin (controlMargin));
    row.items.add (juce::FlexItem (separator2)
                       .withFlex (0.0f, 1.0f)
                       .withWidth (1.0f)
                       .withHeight (separatorHeight)
                       .withAlignSelf (juce::FlexItem::AlignSelf::center));
    row.items.add (juce::FlexItem (cancelButton).withFlex (0.4f, 1.0f).withMargin (controlMargin));
    row.performLayout (body);
}

} // namespace ostrel::Vendrall::Features::MainView
