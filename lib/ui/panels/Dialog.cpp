/*
 * Builds a modal panel with a title, a message, an optional content component and a row of
 * buttons. A button's value travels as its component ID: addButton() writes it as text, and a
 * click reads it back as a number and ends the modal state with it. The constructor sizes the
 * panel from its texts. After that resized() is the centre of the layout: it places the buttons
 * and the content, wraps the message for paint() to draw, and may then ask for another size.
 */
#include "Panel.h"

namespace ostrel
{

namespace
{
const juce::Font titleFont()
{
    return juce::Font ("Roboto", "Light", 18.0f);
}
constexpr float maximumLayoutHeight = 10000000.0f;
} // namespace

Dialog::Dialog (const juce::String& titleText, const juce::String& messageText, int iconKindIn,
                juce::Component* owner)
    : Panel ({0, 0, 200, 100}, nullptr, false, true, owner), iconKind (iconKindIn)
{
    setName ("Dialog");
    title.append (titleText, titleFont(), juce::Colour (0xfff1f1f1));
    title.setJustification (juce::Justification::centredTop);
    if (messageText.isNotEmpty())
        message.append (messageText, juce::Font ("Roboto", "Light", 15.0f), juce::Colour (0xffcdcdcd));
    message.setJustification (juce::Justification::centred);
    // The texts must be complete before this, since computeBounds() measures them.
    setBounds (computeBounds());
}

Dialog::~Dialog()
{
    for (auto* b : buttons)
        b->removeListener (this);
}

ostLookAndFeel& Dialog::toolkitLook()
{
    if (auto* look = getOstLookAndFeel (this))
        return *look;
    // Made on first need and kept, because the caller gets a plain reference.
    // SharedResourcePointer lets the dialogs without a look of their own use one common instance.
    if (sharedLook == nullptr)
        sharedLook = std::make_unique<juce::SharedResourcePointer<ostLookAndFeel>>();
    return sharedLook->get();
}

juce::Rectangle<int> Dialog::computeBounds() const
{
    juce::AttributedString text;
    // Both texts are measured in the 18-point title font, larger than the message's 15, so the
    // message fits the width found. Lines wider than 1000 wrap.
    text.append (title.getText() + "\n" + message.getText(), titleFont());
    juce::TextLayout layout;
    layout.createLayout (text, 1000.0f, maximumLayoutHeight);
    const int tw = (int)std::ceil (layout.getWidth());

    int w = 0, h = 0;
    if (content != nullptr)
    {
        w = juce::jmax (getWidth(), content->getWidth());
        h = juce::jmax (getHeight(), content->getHeight());
    }
    else
    {
        w = juce::jmax (tw, 200);
        h = getHeight();
    }
    // Adds the margins resized() takes off again: 20 left and right, 10 above and below. A text
    // 300 wide gives a width of 340.
    return {-20, -10, w + 40, h + 20};
}

juce::TextButton* Dialog::addButton (const juce::String& label, int value)
{
    auto* button = buttons.add (new juce::TextButton (label));
    button->setComponentID (juce::String (value));
    button->addListener (this);
    button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff1f1f1));
    addAndMakeVisible (button);
    resized(); // a button added to a dialog on show takes its place at once
    return button;
}

void Dialog::setContentComponent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    if (content == nullptr)
        return;
    // Content that has no size yet gets half the dialog's: 120 wide in a dialog of 240.
    const int w = content->getWidth() > 0 ? content->getWidth() : getWidth() / 2;
    const int h = content->getHeight() > 0 ? content->getHeight() : getHeight() / 2;
    content->setBounds (0, 0, w, h);
    addAndMakeVisible (*content);
    setBounds (computeBounds());
}

juce::TextButton* Dialog::getButton (int value) const
{
    for (auto* b : buttons)
        if (b->getComponentID().getIntValue() == value)
            return b;
    return nullptr;
}

// With no buttons the result is -1, for which getButton() then finds nothing.
int Dialog::getLowestButtonValue() const
{
    if (buttons.isEmpty())
        return -1;
    int lowest = std::numeric_limits<int>::max();
    for (auto* b : buttons)
        lowest = juce::jmin (lowest, b->getComponentID().getIntValue());
    return lowest;
}

void Dialog::exitWithValue (int value)
{
    result = value;
    exitModalState (value);
}

void Dialog::buttonClicked (juce::Button* button)
{
    // An id that is no number reads as 0, the value of a cancel.
    exitWithValue (button->getComponentID().getIntValue());
}

Dialog* Dialog::showMessage (const juce::String& titleText, const juce::String& messageText, int kind,
                             juce::Component* owner)
{
    auto* dialog = new Dialog (titleText, messageText, kind, owner);
    if (kind == ostLookAndFeel::informationIcon || kind == ostLookAndFeel::errorIcon)
        dialog->addButton ("OK", 1);
    dialog->showOnMessageThread();
    return dialog;
}

void Dialog::parentHierarchyChanged()
{
    Panel::parentHierarchyChanged();
    // The button with the lowest value takes the focus, so with "OK" as 1 and "Cancel" as 0 the
    // keyboard starts on "Cancel".
    if (auto* b = getButton (getLowestButtonValue()))
        if (isShowing())
        {
            b->toFront (false);
            b->grabKeyboardFocus();
        }
}

void Dialog::resized()
{
    const int width = getWidth(), height = getHeight();
    const int cw = juce::jmax (width - 40, 0), ch = juce::jmax (height - 20, 0);
    // At 240 by 120, cw is 200, ch 100 and bh 21, so the button row starts at 89 and the content
    // area is 79 high.
    const int bh = juce::jmin (ch, 21);
    const int rowTop = ch - bh + 10;
    contentArea = {20, 10, cw, ch - bh};

    if (!buttons.isEmpty())
    {
        const int slot = juce::roundToInt ((double)cw / buttons.size());
        int bw = 60;
        for (auto* b : buttons)
            bw = juce::jmax (bw, getLookAndFeel().getTextButtonWidthToFitText (*b, bh));
        int x = 20, remaining = cw;
        for (auto* b : buttons)
        {
            // Rounding can make the slots wider than the row: 200 over three buttons gives 67, 67
            // and a last one of 66.
            const int s = juce::jmin (remaining, slot);
            b->setBounds (x + (s - bw) / 2 + 5, rowTop, bw - 10, bh);
            x += s;
            remaining -= s;
        }
    }

    messageLayout.createLayout (message, (float)cw, maximumLayoutHeight);
    repaint();

    auto& look = toolkitLook();
    const auto icon = look.getStatusImage (iconKind);
    const int titleWidth = juce::jmax (0, icon.isValid() ? cw - icon.getWidth() / 2 - 3 : cw - 3);
    juce::TextLayout titleLayout;
    titleLayout.createLayout (title, (float)titleWidth, maximumLayoutHeight);
    const float th = titleLayout.getHeight();

    float total = th + messageLayout.getHeight() + 30.0f;
    if (content != nullptr)
    {
        const int l = ch - bh;
        const int contentHeight = content->getHeight();
        // Leaves 10 pixels between content and button row; content too tall for that starts at the
        // top margin.
        content->setTopLeftPosition (20, l - juce::jmin (l, contentHeight + 10) + 10);
        total += (float)contentHeight;
    }

    // Derived from the texts, the width and the content, not from the current height, so repeated
    // passes do not keep growing.
    int newHeight = (int)std::ceil (total) + 40, newWidth = width;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
    {
        newHeight = juce::jmin (newHeight, display->userArea.getHeight());
        newWidth = juce::jmin (newWidth, display->userArea.getWidth());
    }
    // Changing the size runs this again; the second pass finds the size it asks for.
    if (newWidth != width || newHeight != height)
        setSize (newWidth, newHeight);
}

void Dialog::paint (juce::Graphics& g)
{
    Panel::paint (g);
    const auto titleArea = toolkitLook().drawDialogContent (g, getWidth(), getHeight(), iconKind, title);
    const float top = titleArea.getBottom();
    // The buttons share one top edge, so the first stands for the row.
    const float bottom = buttons.isEmpty() ? (float)getHeight() : (float)buttons.getFirst()->getY();
    messageLayout.draw (g, {0.0f, top, (float)getWidth(), juce::jmax (0.0f, bottom - top)});
}

} // namespace ostrel
