/*
 * Lists the application's commands by category and lets the user add, change or remove the key
 * presses of each one. The KeyPressMappingSet of the command manager is the shared state: boxes
 * and overlay write to it, and its change message makes each row rebuild its boxes. Adding or
 * changing opens an EditOverlay, which collects a key press and writes it only on OK, after a
 * further question if a command already holds that key. Collapsing a category hides its rows, lays
 * out the rest and reports the new height through onLayoutChanged.
 */
#include "KeyboardSettings.h"

#include "Page.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/MessageOverlay.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
constexpr int textColourId = Appearance::Palette::activeColourId;
constexpr int overlayTextColourId = Appearance::Palette::panelTextColourId;
constexpr int overlayBackgroundColourId = Appearance::Palette::panelColourId;
// 0.85 of full opacity: the page stays faintly visible behind the prompt.
constexpr juce::uint8 overlayBackgroundAlpha = 217;
constexpr int keyPressBoxWidth = 150;
constexpr int keyPressBoxGap = 10;
constexpr int addButtonMinWidth = 44;
constexpr float hoverAmount = 0.7f;

using ValueComponent = KeyboardSettings::CommandComponent::ValueComponent;

juce::String shortNameOf (juce::KeyPressMappingSet& keyMappings, juce::CommandID id)
{
    return keyMappings.getCommandManager().getNameOfCommand (id);
}

// Gives the text for both the boxes and the overlay, so a key press reads the same in either
// place.
juce::String describe (const juce::KeyPress& key)
{
    return key.getTextDescription().toUpperCase();
}

/** The text with every "%" replaced by the name. */
juce::String translatedWithName (const char* key, const juce::String& name)
{
    return juce::translate (key).replace ("%", name);
}
} // namespace

// --- KeyPressLookAndFeel
// -------------------------------------------------------------------------------------

KeyboardSettings::KeyPressLookAndFeel::KeyPressLookAndFeel (int colourTheme)
    : ComboBoxLookAndFeel (nullptr, false, colourTheme == 1)
{
    Appearance::applyColourScheme (colourTheme, *this);
}

KeyboardSettings::KeyPressLookAndFeel::~KeyPressLookAndFeel() = default;

void KeyboardSettings::KeyPressLookAndFeel::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int,
                                                          int, juce::ComboBox& box)
{
    // The arrow's geometry and the pressed state are ignored: the box is painted with a button's
    // background, and its menu still opens as in any ComboBox.
    Appearance::paintButtonBackground (box, g, false);
}

void KeyboardSettings::KeyPressLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text gets the full box, with no strip kept free for an arrow.
    label.setBounds (box.getLocalBounds());
}

// --- KeyPressComponent
// ---------------------------------------------------------------------------------------

ValueComponent::KeyPressComponent::KeyPressComponent (const juce::KeyPress& key,
                                                      juce::LookAndFeel& lookAndFeel)
    : keyPress (key)
{
    // The look-and-feel is shared by the boxes of all rows and belongs to KeyboardSettings, so the
    // box only borrows it and lets go of it in the destructor.
    comboBox.setLookAndFeel (&lookAndFeel);
    // Asked of the look-and-feel directly, as this component has no parent yet from which it could
    // inherit one.
    comboBox.setColour (juce::ComboBox::textColourId, lookAndFeel.findColour (textColourId));
    // An item whose translation is empty is left out, because ComboBox::addItem does not accept
    // empty text.
    for (const auto& [id, textKey] : {std::pair{changeItem, "labelChangeKeyboardShortcut"},
                                      std::pair{removeItem, "labelRemoveKeyboardShortcut"}})
        if (const auto text = juce::translate (textKey); text.isNotEmpty())
            comboBox.addItem (text, id);
    // The text matches no menu item, so the box has no selected id, and a later choice of either
    // item counts as a change. The callback is attached only afterwards.
    comboBox.setText (describe (keyPress), juce::dontSendNotification);
    comboBox.onChange = [this] { itemChosen(); };
    addAndMakeVisible (comboBox);
    Appearance::HoverAndDisableStateEffectSetter::install (*this, true, hoverAmount);
}

ValueComponent::KeyPressComponent::~KeyPressComponent()
{
    // A juce::LookAndFeel must not be destroyed while a component still uses it, so the box gives
    // it up here.
    comboBox.setLookAndFeel (nullptr);
}

void ValueComponent::KeyPressComponent::resized()
{
    comboBox.setBounds (getLocalBounds());
}

// Runs on each change of the box and acts on the two menu ids alone. The callbacks are set by
// refreshKeyPresses: changing opens the overlay, removing edits the mapping set.
void ValueComponent::KeyPressComponent::itemChosen()
{
    const auto chosen = comboBox.getSelectedId();
    if (chosen == changeItem)
    {
        // Only opens the overlay and returns at once; the new key press is not known yet when the
        // text is reset below.
        if (changeCallback)
            changeCallback();
        // The box shows its key press again, not the menu's word; this also makes "Change" choosable again.
        comboBox.setText (describe (keyPress), juce::dontSendNotification);
    }
    else if (chosen == removeItem)
    {
        // The mapping set tells the row later, so this box is not deleted while it is still busy here.
        if (removeCallback)
            removeCallback();
    }
}

// --- EditOverlay
// ---------------------------------------------------------------------------------------------

ValueComponent::EditOverlay::EditOverlay (Application& app, int id, const juce::KeyPress& oldKey,
                                          juce::KeyPressMappingSet& mappings)
    : application (app), keyMappings (mappings), commandId (id), oldKeyPress (oldKey), okButton ("OK"),
      cancelButton ("Cancel")
{
    // Looked up without asking a parent, since the overlay is not part of any window at this
    // point.
    const auto textColour = findColour (overlayTextColourId, false);
    for (auto* label : {&promptLabel, &pendingLabel, &noteLabel})
    {
        label->setJustificationType (juce::Justification::centred);
        label->setFont (juce::Font (20.0f, juce::Font::plain));
        label->setColour (juce::Label::textColourId, textColour);
        addAndMakeVisible (label);
    }
    pendingLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold));
    promptLabel.setText (juce::translate ("labelPressKeyboardShortcut"), juce::dontSendNotification);

    okButton.setButtonText (juce::translate ("labelOk").toUpperCase());
    cancelButton.setButtonText (juce::translate ("labelCancel").toUpperCase());
    okButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { hide(); };
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (okButton);

    // Needed for grabKeyboardFocus to work on the overlay itself; without the focus, keyPressed
    // would not be called.
    setWantsKeyboardFocus (true);
    // focusLost covers focus taken from this overlay; this listener also hears of moves between
    // other components. The Desktop keeps a plain pointer, so the destructor has to unregister it.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ValueComponent::EditOverlay::~EditOverlay()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

// Decides whether focus that went to the given component should return to the overlay. Focus on
// one of its own children, such as the OK button, stays there, and so does focus that went
// nowhere.
bool ValueComponent::EditOverlay::shouldTakeFocusBackFrom (juce::Component* focused)
{
    // The window, given the focus back by the window system (after the row's menu, say), would send the
    // keys to the application's commands. Other overlays and other windows keep what they take.
    if (focused == nullptr || focused == this || isParentOf (focused) || !isShowing())
        return false;
    // An overlay that is closing must let go, or it would pull the focus away from the page that
    // has just got it back through onHide.
    if (auto* container = getHideToken().getContainer(); container == nullptr || container->isClosing())
        return false;
    return focused->getTopLevelComponent() == getTopLevelComponent() &&
           dynamic_cast<OverlayPlacer::Container*> (focused) == nullptr &&
           focused->findParentComponentOfClass<OverlayPlacer::Container>() == nullptr;
}

// JUCE has already made the new component the focused one when it calls this, so asking for the
// current one tells where the focus went.
void ValueComponent::EditOverlay::focusLost (FocusChangeType)
{
    // At once, so that no key reaches the window in between.
    if (shouldTakeFocusBackFrom (juce::Component::getCurrentlyFocusedComponent()))
        grabKeyboardFocus();
}

void ValueComponent::EditOverlay::globalFocusChanged (juce::Component* focused)
{
    // Told later: for focus that moved without this overlay having it at that moment.
    if (shouldTakeFocusBackFrom (focused))
        grabKeyboardFocus();
}

void ValueComponent::EditOverlay::parentHierarchyChanged()
{
    // Done here and not in the constructor, because the look-and-feel that supplies the colour is
    // found through the parents.
    setColour (backgroundColourId, findColour (overlayBackgroundColourId).withAlpha (overlayBackgroundAlpha));
    // Posted, since a component can take the focus only once it is showing, which need not be the
    // case while it is being attached. The overlay may be deleted before the message arrives, so
    // it is held weakly. The check for a parent covers this method's other occasion, being removed
    // from one.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<EditOverlay> (this)]
        {
            if (weak != nullptr && weak->getParentComponent() != nullptr)
                weak->grabKeyboardFocus();
        });
}

// Records the key without touching the mapping set; only confirm writes. A second key replaces the
// first: after K and then L, just L is pending.
bool ValueComponent::EditOverlay::keyPressed (const juce::KeyPress& key)
{
    // Every key is the new combination, so none reaches the application's commands while the overlay is up.
    pendingKeyPress = key;
    pendingLabel.setText (describe (key), juce::dontSendNotification);
    // The command holding this key, or 0 if it is free. The note is then set in either case, so
    // that a remark about an earlier key disappears when a free one follows.
    const auto holder = keyMappings.findCommandForKeyPress (key);
    noteLabel.setText (holder != 0 ? translatedWithName ("labelKeyboardShortcutAssignedTo",
                                                         shortNameOf (keyMappings, holder))
                                   : juce::String(),
                       juce::dontSendNotification);
    return true;
}

// Centres a block of fixed height between two stretching spacers. The parts add up to 28 + 10 + 28
// + 10 + 28 + 20 + 44 = 168 pixels, so an overlay 600 high keeps (600 - 168) / 2 = 216 above and
// below.
void ValueComponent::EditOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.flexDirection = juce::FlexBox::Direction::row;
    buttons.items.add (juce::FlexItem (cancelButton).withFlex (1.0f));
    buttons.items.add (juce::FlexItem().withWidth (10.0f));
    buttons.items.add (juce::FlexItem (okButton).withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.flexWrap = juce::FlexBox::Wrap::noWrap;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (promptLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (pendingLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (10.0f));
    column.items.add (juce::FlexItem (noteLabel).withHeight (28.0f));
    column.items.add (juce::FlexItem().withHeight (20.0f));
    // The item refers to the inner FlexBox instead of copying it, so buttons must live until
    // performLayout has run. Each button becomes (292 - 10) / 2 = 141 pixels wide.
    column.items.add (juce::FlexItem (buttons).withWidth (292.0f).withHeight (44.0f).withAlignSelf (
        juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());
}

// Takes one of three ways: a key that is already held asks first, a free key is written at once,
// and no key at all changes nothing. The overlay hides in each case.
void ValueComponent::EditOverlay::confirm()
{
    // Searched again instead of kept from keyPressed, so the decision rests on the mapping set as
    // it is now.
    const auto other = keyMappings.findCommandForKeyPress (pendingKeyPress);
    if (other != 0)
    {
        MessageOverlay::Options options;
        options.type = MessageOverlay::Options::warning;
        options.buttons = MessageOverlay::Options::okAndCancel;
        options.title = juce::translate ("labelConfirmReassignKeyboarShortcutTitle");
        options.message =
            translatedWithName ("labelKeyboardShortcutAssignedTo", shortNameOf (keyMappings, other)) + "\n" +
            translatedWithName ("labelConfirmReassignKeyboarShortcutDescription",
                                shortNameOf (keyMappings, commandId));
        // This overlay is hidden before the question is answered, so the callback captures copies
        // and a pointer to the mapping set, never this.
        options.callback = [mappings = &keyMappings, id = commandId, key = pendingKeyPress,
                            other] (OverlayPlacer::HideToken token, MessageOverlay::Options::Buttons pressed)
        {
            // With Cancel the mapping set stays as it was, and the key has to be entered again in
            // a new overlay.
            if (pressed == MessageOverlay::Options::ok)
            {
                // Moved, not copied: the key press being changed stays with the edited command.
                mappings->removeKeyPress (other,
                                          mappings->getKeyPressesAssignedToCommand (other).indexOf (key));
                // An insert index of -1 appends, so the key becomes the last one of the edited
                // command.
                mappings->addKeyPress (id, key, -1);
            }
            OverlayFrame::hideThrough (token, true, false);
        };
        MessageOverlay::show (application, std::move (options));
    }
    else if (pendingKeyPress.isValid())
    {
        // OK before any key was pressed keeps the old key press: nothing would replace it.
        if (oldKeyPress.isValid())
            keyMappings.removeKeyPress (
                commandId, keyMappings.getKeyPressesAssignedToCommand (commandId).indexOf (oldKeyPress));
        // The replacement also goes to the end: a command with A and B whose A is changed to C
        // ends up with B, C. When adding, oldKeyPress is invalid and nothing was removed before.
        keyMappings.addKeyPress (commandId, pendingKeyPress, -1);
    }
    hide();
}

// --- ValueComponent
// ------------------------------------------------------------------------------------------

ValueComponent::ValueComponent (Application& app, int id, juce::KeyPressMappingSet& mappings,
                                juce::LookAndFeel& lookAndFeel)
    : application (app), keyPressLookAndFeel (lookAndFeel), commandId (id), keyMappings (mappings)
{
    addButton.setButtonText (juce::translate ("labelAddKeyboardShortcut"));
    // An empty KeyPress is invalid, which confirm takes as adding a key instead of replacing one.
    addButton.onClick = [this] { showEditOverlay ({}); };
    addAndMakeVisible (addButton);
    keyMappings.addChangeListener (this);
    // The listener reports later changes only, so the first boxes are made here.
    refreshKeyPresses();
}

ValueComponent::~ValueComponent()
{
    keyMappings.removeChangeListener (this);
}

// Rebuilds the boxes from the mapping set instead of patching them, so box n always starts out
// standing for key press n of the command.
void ValueComponent::refreshKeyPresses()
{
    // Deleting a box also takes it out of this component, as JUCE detaches a child on destruction.
    // This must therefore not run from within a box's own callback.
    keyPressComponents.clear();
    const auto keys = keyMappings.getKeyPressesAssignedToCommand (commandId);
    for (int n = 0; n < keys.size(); ++n)
    {
        auto box = std::make_unique<KeyPressComponent> (keys[n], keyPressLookAndFeel);
        // Captures the key press itself, because confirm looks up its position when the user
        // presses OK, and that may have moved by then.
        box->changeCallback = [this, key = keys[n]] { showEditOverlay (key); };
        // Captures the position, which holds only until the mapping set changes; the change
        // message then replaces this box and its callback.
        box->removeCallback = [this, n] { keyMappings.removeKeyPress (commandId, n); };
        addAndMakeVisible (*box);
        keyPressComponents.push_back (std::move (box));
    }
    // The component's own size has not changed, so JUCE would not lay out the new boxes unasked.
    resized();
}

// Opens the editor over the whole window rather than over this row: the top-level component is the
// parent, and the coordinates are its full local bounds. An invalid old key press means adding.
void ValueComponent::showEditOverlay (const juce::KeyPress& oldKeyPress)
{
    auto* topLevel = getTopLevelComponent();
    std::unique_ptr<juce::Component> overlay =
        std::make_unique<EditOverlay> (application, commandId, oldKeyPress, keyMappings);

    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    options.coordinates = [] (const juce::Component& parent)
    { return OverlayPlacer::Coordinates (parent.getLocalBounds()); };
    // The page, and this row with it, may be gone before the overlay (at shutdown).
    options.onHide = [row = juce::Component::SafePointer<ValueComponent> (this)]
    {
        if (row == nullptr)
            return;
        // Brings the row up to date without waiting for the mapping set's change message, which is
        // asynchronous. A reassignment still waiting for its answer shows up later, through
        // changeListenerCallback.
        row->refreshKeyPresses();
        // The overlay had the focus and takes it along: the page gets it back, so that its keys
        // (Escape leaves it) work without a click first.
        for (auto* c = row->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (c->getWantsKeyboardFocus())
            {
                c->grabKeyboardFocus();
                break;
            }
    };

    auto* container = OverlayPlacer::Container::create (overlay, topLevel, options);
    // Nothing is registered with the application in this case, and no overlay appears.
    if (container == nullptr)
        return;
    // Places the container at once with the same function that is passed in the options.
    if (auto* parent = container->getParentComponent())
        container->setCoordinates (options.coordinates (*parent));
    application.addOverlay (OverlayPlacer::HideToken (container));
}

// Puts the boxes side by side from the left and the add button after them. Given enough width,
// each box takes 150 + 10 pixels, so with three of them the button starts at 480.
void ValueComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto& keyPress : keyPressComponents)
        box.items.add (juce::FlexItem (*keyPress)
                           .withWidth (static_cast<float> (keyPressBoxWidth))
                           .withMargin ({0.0f, static_cast<float> (keyPressBoxGap), 0.0f, 0.0f}));
    box.items.add (juce::FlexItem (addButton).withMinWidth (static_cast<float> (addButtonMinWidth)));
    box.performLayout (getLocalBounds());
}

// The message does not say which command changed, so each row reads its keys again. This is how a
// command that lost its key to another one gets rid of the old box.
void ValueComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshKeyPresses();
}

// --- CommandComponent
// ----------------------------------------------------------------------------------------

KeyboardSettings::CommandComponent::CommandComponent (Application& application, int id,
                                                      juce::KeyPressMappingSet& keyMappings,
                                                      juce::LookAndFeel& keyPressLookAndFeel)
    : SettingBase (shortNameOf (keyMappings, id)), commandId (id),
      valueComponent (application, id, keyMappings, keyPressLookAndFeel)
{
}

KeyboardSettings::CommandComponent::~CommandComponent() = default;

// --- KeyboardSettings
// ----------------------------------------------------------------------------------------

KeyboardSettings::KeyboardSettings (Application& application)
    : keyPressLookAndFeel (application.getModel().settings.colourTheme.get() == Model::ColourTheme::dark ? 1
                                                                                                         : 0),
      keyMappings (application.getCommandManager().getKeyMappings())
{
    // The rows below are given the dereferenced mapping set, so it has to exist before the first
    // one is made.
    jassert (keyMappings != nullptr);
    auto& commands = application.getCommandManager();
    // Creates an empty entry per category; the loop below then fills the entries in the
    // container's own order.
    for (const auto& name : commands.getCommandCategories())
        categories[name];

    for (auto& [name, category] : categories)
    {
        category.header = std::make_unique<GroupHeader> (name);
        addAndMakeVisible (*category.header);
        // The header belongs to this object's categories, so capturing this is sound: the callback
        // goes with the header.
        category.header->onExpandedChanged = [this] { updateRowVisibility(); };

        for (const auto id : commands.getCommandsInCategory (name))
        {
            category.rows.push_back (
                std::make_unique<CommandComponent> (application, id, *keyMappings, keyPressLookAndFeel));
            addAndMakeVisible (*category.rows.back());
        }
    }
    // Each row has been made visible so far; this hides those whose header starts collapsed and
    // does the first layout.
    updateRowVisibility();
}

KeyboardSettings::~KeyboardSettings()
{
    // The rows' boxes point at the look-and-feel: they go first.
    categories.clear();
}

// Rows of a collapsed category have to be hidden as well as skipped in resized, or they would stay
// visible at their former places.
void KeyboardSettings::updateRowVisibility()
{
    for (auto& [name, category] : categories)
        for (auto& row : category.rows)
            row->setVisible (category.header->isExpanded());
    resized();
    // Empty while the constructor runs, since the page can set it only on a finished object.
    if (onLayoutChanged)
        onLayoutChanged();
}

// Has to add up the same parts as resized. With two categories, the first expanded with three rows
// and the second collapsed, this gives 3 * spacing + 2 * headerHeight + 3 * 60.
int KeyboardSettings::getContentHeight()
{
    int height = spacing;
    for (auto& [name, category] : categories)
    {
        height += spacing + headerHeight;
        if (category.header->isExpanded())
            height += heightOfRows (static_cast<int> (category.rows.size()));
    }
    return height;
}

// Stacks each header, its rows if expanded, and a gap. A row takes 16 + 28 + 16 = 60 pixels, as
// heightOfRows counts it. Its left margin comes on top of the indent of the whole area, so rows
// start at 2 * rowIndent and headers at rowIndent.
void KeyboardSettings::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto& [name, category] : categories)
    {
        box.items.add (juce::FlexItem (*category.header).withMinHeight (static_cast<float> (headerHeight)));
        if (category.header->isExpanded())
            for (auto& row : category.rows)
                box.items.add (
                    juce::FlexItem (*row)
                        .withHeight (static_cast<float> (rowHeight))
                        .withMargin ({static_cast<float> (rowMargin), 0.0f, static_cast<float> (rowMargin),
                                      static_cast<float> (rowIndent)}));
        box.items.add (juce::FlexItem().withMinHeight (static_cast<float> (spacing)));
    }
    // The constructor already gets here with a size of 0 by 0; the limits keep width and height
    // from turning negative then.
    box.performLayout (juce::Rectangle<int> (rowIndent, spacing, std::max (0, getWidth() - rowIndent),
                                             std::max (0, getHeight() - spacing)));
}

} // namespace ostrel::Vendrall::Features::Preferences
