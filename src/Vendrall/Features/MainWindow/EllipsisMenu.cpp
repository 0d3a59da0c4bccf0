/*
 * Lays out and runs a drop-down panel: a header above a column of entries and separator lines. A
 * click reaches Entry::buttonClicked, which calls one of two callbacks that addEntry has wired to
 * the menu: one toggles the entry, the other hides the panel. Toggling first changes the expanded
 * flags and the visibility of lines, then updateSize turns the new sum of row heights into a new
 * size or a fresh layout. The order of the rows matters beyond drawing, since the line to hide is
 * found as the neighbour of the open entry. Rows are owned by the menu and give up their commands
 * when destroyed.
 */
#include "EllipsisMenu.h"

#include "MenuShadows.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <ui/lookandfeel/DrawHelpers.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float headerFontHeight = 21.0f;
constexpr float entryFontHeight = 17.0f;
constexpr int headerTextInset = 15;

// Entry rows: the first row's text is indented further than the sub-entries' is (30 vs 40 on the left).
constexpr float mainButtonLeft = 30.0f, subEntryLeft = 40.0f, rightMargin = 20.0f;
constexpr float separatorSideMargin = 20.0f;

Appearance::IconButton::Style expandIconStyle()
{
    // Both chevrons keep their own colours (-1).
    return Appearance::IconButton::Style ("expand", Appearance::Icons::Chevron_Down_svg,
                                          Appearance::Icons::Chevron_Down_On_svg, false, -1, -1, noShadow);
}
} // namespace

//==============================================================================
EllipsisMenu::Header::Header (const juce::String& text) : ColoredBox (backgroundColourId)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (headerFontHeight));
    // Looked up once, at construction, and stored in the label, whereas the entry buttons look
    // their colour up on each paint.
    label.setColour (juce::Label::textColourId,
                     findColourFromIds (this, {textColourId}, juce::Colours::black));
    addAndMakeVisible (label);
}

EllipsisMenu::Header::~Header() = default;

void EllipsisMenu::Header::resized()
{
    // The inset comes off both sides, so a header 223 wide leaves 193 for the text. Below 30 the
    // difference would turn negative and is held at 0.
    label.setBounds (headerTextInset, 0, juce::jmax (0, getWidth() - 2 * headerTextInset),
                     juce::jmax (0, juce::Component::getHeight()));
}

//==============================================================================
void EllipsisMenu::Entry::EntryButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    g.setFont (juce::Font (entryFontHeight, isMouseOverButton ? juce::Font::bold : juce::Font::plain));

    auto colour = findColourFromIds (this, {textColourId}, juce::Colours::black);
    const auto* parent = getParentComponent();
    // Halves whatever alpha the palette colour has: 255 becomes 128. The cast to uint8 picks the
    // withAlpha overload that takes 0 to 255; the float overload expects a share from 0 to 1.
    if (!isEnabled() || (parent != nullptr && !parent->isEnabled()))
        colour = colour.withAlpha (
            static_cast<juce::uint8> (juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5f))));
    g.setColour (colour);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, true);
}

EllipsisMenu::Entry::Entry (const juce::String& text, juce::CommandID commandId,
                            juce::ApplicationCommandManager& commands)
    : expandIcon (expandIconStyle())
{
    // The chevron is not added as a child here; that waits for the first sub-entry, so a plain
    // entry shows none.
    setUpButton (mainButton, text, commandId, commands);
    mainButton.setVisible (true);

    // The chevron only shows the state; clicks go to the main button beneath it.
    expandIcon.setInterceptsMouseClicks (false, false);
}

EllipsisMenu::Entry::~Entry()
{
    // Buttons leave the command manager before they go, so none is asked about its command later.
    mainButton.setCommandToTrigger (nullptr, 0, false);
    mainButton.setEnabled (true);
    for (auto& sub : subEntries)
        sub->setCommandToTrigger (nullptr, 0, false);
}

void EllipsisMenu::Entry::setUpButton (EntryButton& button, const juce::String& text,
                                       juce::CommandID commandId, juce::ApplicationCommandManager& commands)
{
    // Added without being shown: the constructor shows the main button itself, and a sub-entry
    // follows the expanded state.
    addChildComponent (button);
    button.setButtonText (text);
    button.addListener (this);
    // With a command attached, the button invokes it and takes its enabled state from the command
    // manager. Without one it just reports clicks to this listener.
    if (commandId > 0)
        button.setCommandToTrigger (&commands, commandId, true);
}

EllipsisMenu::Entry::EntryButton& EllipsisMenu::Entry::addSubEntry (const juce::String& text,
                                                                    juce::CommandID commandId,
                                                                    juce::ApplicationCommandManager& commands)
{
    // Held by pointer, so the returned reference stays valid when the vector grows.
    auto& button = *subEntries.emplace_back (std::make_unique<EntryButton>());
    setUpButton (button, text, commandId, commands);
    button.setVisible (expanded);
    if (expandIcon.getParentComponent() != this)
        addAndMakeVisible (expandIcon);
    resized();
    return button;
}

void EllipsisMenu::Entry::setExpanded (bool shouldBeExpanded)
{
    // Changes state and visibility but no bounds. The caller has to resize the menu afterwards, as
    // toggleEntry does through updateSize.
    if (shouldBeExpanded == expanded)
        return;
    expanded = shouldBeExpanded;
    expandIcon.setToggleState (expanded, juce::dontSendNotification);
    for (auto& sub : subEntries)
        sub->setVisible (expanded);
    repaint();
}

int EllipsisMenu::Entry::getPreferredHeight() const
{
    // With three sub-entries this is 36 when collapsed and 36 + 3 * 39 = 153 when expanded.
    return expanded ? entryHeight + subEntryHeight * getNumSubEntries() : entryHeight;
}

void EllipsisMenu::Entry::paint (juce::Graphics& g)
{
    if (!expanded)
        return;

    // The block below the first row. The height is held at 0 or more because the entry can be
    // shorter than its first row while the menu is still unfolding.
    const juce::Rectangle<int> area (0, entryHeight, getWidth(),
                                     juce::jmax (0, juce::Component::getHeight() - entryHeight));
    g.setColour (findColourFromIds (this, {expandedBackgroundColourId}, juce::Colours::transparentBlack));
    g.fillRect (area);

    // A faint shade along the sides, then a deeper one under the first row; the bottom stays open.
    juce::Path path;
    path.addRectangle (area);
    DrawHelpers helpers;
    // A reference into the helper's configuration, so the values set below take effect at the next
    // drawShadows; the second pass must reset the side colour to leave the sides as they are.
    auto& style = helpers.getCurrentConfiguration().enabledStyle;
    style.shadowSize = 2.0f;
    style.topShadowColour = juce::Colours::transparentBlack;
    style.sideShadowColour = juce::Colours::black.withAlpha (static_cast<juce::uint8> (26));
    helpers.drawShadows (g, path, true);
    style.shadowSize = 6.0f;
    style.topShadowColour = juce::Colours::black;
    style.sideShadowColour = juce::Colours::transparentBlack;
    helpers.drawShadows (g, path, true);
}

void EllipsisMenu::Entry::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    // Margins run top, right, bottom, left. In an entry 223 wide the button starts at 30 and is
    // 173 wide.
    box.items.add (juce::FlexItem (mainButton)
                       .withHeight (static_cast<float> (entryHeight))
                       .withMargin ({0.0f, rightMargin, 0.0f, mainButtonLeft}));
    if (expanded)
        for (auto& sub : subEntries)
            box.items.add (juce::FlexItem (*sub)
                               .withHeight (static_cast<float> (subEntryHeight))
                               .withMargin ({0.0f, rightMargin, 0.0f, subEntryLeft}));
    box.performLayout (getLocalBounds());

    if (hasSubEntries())
    {
        // Read after performLayout, since the chevron is placed over the right end of the button's
        // new bounds.
        const auto main = mainButton.getBounds();
        float imageWidth = 0.0f;
        if (auto* image = expandIcon.getCurrentImage())
            imageWidth = image->getDrawableBounds().getWidth();
        // Cut down to whole pixels: a drawing 13.27 wide gives 14.27, hence 14. It never exceeds
        // the button's width.
        const int width =
            static_cast<int> (juce::jmin (static_cast<float> (main.getWidth()), imageWidth + 1.0f));
        expandIcon.setBounds (main.getRight() - width, main.getY(), width, main.getHeight());
    }
}

void EllipsisMenu::Entry::buttonClicked (juce::Button* button)
{
    // Commands are invoked by the button itself, so this decides just what the menu does. The main
    // button of an entry with sub-entries expands or collapses it; a sub-entry or a plain entry
    // closes the menu.
    if (button == &mainButton && hasSubEntries())
        onExpand (*this);
    else
        onClick();
}

//==============================================================================
EllipsisMenu::EllipsisMenu (Application& app, const juce::String& headerText)
    : ColoredBox (backgroundColourId), application (app), header (headerText), shadower (menuShadow)
{
    shadower.setOwner (this);
    addAndMakeVisible (header);
    application.addListener (this);
    listening = true;
}

EllipsisMenu::~EllipsisMenu()
{
    // False once applicationQuitting has run, in which case the application is not touched again.
    if (listening)
        application.removeListener (this);
    rows.clear();
}

EllipsisMenu::Entry& EllipsisMenu::addEntry (const juce::String& text, juce::CommandID commandId)
{
    auto entry = std::make_unique<Entry> (text, commandId, application.getCommandManager());
    auto& added = *entry;
    addAndMakeVisible (added);
    // Both callbacks capture the menu, which owns the entry and so outlives it.
    added.onExpand = [this] (Entry& e) { toggleEntry (e); };
    added.onClick = [this] { hide(); };
    rows.push_back (std::move (entry));
    return added;
}

void EllipsisMenu::addSubEntry (const juce::String& entryText, const juce::String& text,
                                juce::CommandID commandId)
{
    if (auto* entry = findEntry (entryText))
        entry->addSubEntry (text, commandId, application.getCommandManager());
}

void EllipsisMenu::addSeparator()
{
    auto line = std::make_unique<SeparatorLine>();
    addAndMakeVisible (*line);
    rows.push_back (std::move (line));
}

int EllipsisMenu::getHeight() const
{
    // Hides the component's own getHeight, which returns the current height; code that needs that
    // one must write juce::Component::getHeight. Five collapsed entries with four separators give
    // 42 + 5 * 36 + 4 * 3 = 234.
    int height = headerHeight + gapUnderHeader;
    for (const auto& row : rows)
        if (auto* entry = dynamic_cast<const Entry*> (row.get()))
            height += entry->getPreferredHeight();
        else
            height += separatorHeight;
    return height;
}

EllipsisMenu::Entry* EllipsisMenu::findEntry (const juce::String& text) const
{
    for (const auto& row : rows)
        if (auto* entry = dynamic_cast<Entry*> (row.get()))
            if (entry->getMainButton().getButtonText() == text)
                return entry;
    return nullptr;
}

void EllipsisMenu::toggleEntry (Entry& entry)
{
    entry.setExpanded (!entry.isExpanded());

    // Collapsing an entry leaves the others alone, as none of them can be open then.
    if (entry.isExpanded())
        for (const auto& row : rows)
            if (auto* other = dynamic_cast<Entry*> (row.get()))
                if (other != &entry)
                    other->setExpanded (false);

    // The line right under the open entry would cut through its shaded block.
    const juce::Component* hiddenLine = nullptr;
    // Stops one short of the end because the last row has nothing under it. If the next row is
    // another entry, the cast gives null and no line is hidden.
    if (entry.isExpanded())
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].get() == &entry)
                hiddenLine = dynamic_cast<SeparatorLine*> (rows[i + 1].get());

    // Goes over all lines, so the one hidden for a previously open entry comes back.
    for (const auto& row : rows)
        if (auto* line = dynamic_cast<SeparatorLine*> (row.get()))
            line->setVisible (line != hiddenLine);

    updateSize();
}

void EllipsisMenu::updateSize()
{
    const int wanted = getHeight();
    // Switching between two entries with two sub-entries each leaves the total at 234 + 78 = 312.
    // setSize would then see no change and not call resized, and the rows would keep their old
    // places.
    if (wanted == juce::Component::getHeight())
        resized();
    else
        setSize (getWidth(), juce::jmax (0, wanted));
}

void EllipsisMenu::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem (header).withHeight (static_cast<float> (headerHeight)));
    box.items.add (juce::FlexItem().withHeight (static_cast<float> (gapUnderHeader)));
    for (const auto& row : rows)
    {
        // These heights have to agree with those summed in getHeight, or the rows no longer fill
        // the panel exactly.
        if (auto* entry = dynamic_cast<Entry*> (row.get()))
            box.items.add (
                juce::FlexItem (*entry).withHeight (static_cast<float> (entry->getPreferredHeight())));
        else
            box.items.add (juce::FlexItem (*row)
                               .withHeight (static_cast<float> (separatorHeight))
                               .withMargin ({0.0f, separatorSideMargin, 0.0f, separatorSideMargin}));
    }
    box.performLayout (getLocalBounds());
}

void EllipsisMenu::applicationQuitting()
{
    if (listening)
    {
        application.removeListener (this);
        listening = false;
    }
    // Destroys the entries now, which detaches their buttons from the command manager during the
    // quit. The menu object itself lives on, with a wanted height of 42.
    rows.clear();
}

} // namespace ostrel::Vendrall
