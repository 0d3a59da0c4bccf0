/*
 * Ties the main-menu button and the menu panel together through the view state, not through direct
 * calls. The button's toggle value is backed by a value source that computes on or off from
 * isMainMenuShowing and mainWindowContent, and writes clicks back to them. The panel listens to
 * isMainMenuShowing and hides itself when that turns false. Its entries trigger application
 * commands, so the panel detaches from the command manager and drops its registrations when the
 * application quits.
 */
#include "MainMenu.h"

#include "MenuShadows.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <ui/components/HoverEffects.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float entryHoverFactor = 0.7f;

Appearance::IconButton::Style mainMenuButtonStyle()
{
    // The second image shows while the button is on (menu open or preferences shown), not on hover.
    return Appearance::IconButton::Style ("MainMenu", Appearance::Icons::HamMen0_svg,
                                          Appearance::Icons::HamMen1_svg, false, MainMenuButton::iconColourId,
                                          MainMenuButton::iconColourId,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}
} // namespace

//==============================================================================
MainMenuIconEnablementValueSource::MainMenuIconEnablementValueSource (Model::ViewState& state)
    : viewState (state)
{
    // Both properties that getValue() reads are listened to, since a change in either can alter
    // the result. A further input there needs a listener here too.
    listenTo (viewState.isMainMenuShowing, viewState.mainWindowContent);
}

MainMenuIconEnablementValueSource::~MainMenuIconEnablementValueSource()
{
    unlistenAll();
}

juce::var MainMenuIconEnablementValueSource::getValue() const
{
    return viewState.isMainMenuShowing.get() ||
           viewState.mainWindowContent.get() == Model::MainWindowContent::preferencesView;
}

// Turning off undoes one reason at a time, the open menu first. With the menu open over the
// preferences, the first call closes the menu and getValue() still returns true; the next call
// goes back to the main view. With neither reason present, turning off changes nothing.
void MainMenuIconEnablementValueSource::setValue (const juce::var& newValue)
{
    if (static_cast<bool> (newValue))
        viewState.isMainMenuShowing.set (true);
    else if (viewState.isMainMenuShowing.get())
        viewState.isMainMenuShowing.set (false);
    else if (viewState.mainWindowContent.get() == Model::MainWindowContent::preferencesView)
        viewState.mainWindowContent.set (Model::MainWindowContent::mainView);
}

void MainMenuIconEnablementValueSource::propertyChanged (const ModelPropertySpec&)
{
    // Which property changed does not matter, because getValue() works from both afresh. The
    // argument false asks for an asynchronous message, so several changes in a row can reach the
    // button as one.
    sendChangeMessage (false);
}

//==============================================================================
MainMenuButton::MainMenuButton (Application& app) : IconButton (mainMenuButtonStyle()), application (app)
{
    Features::HelpOverlays::setTooltipId (*this, "tooltipMainMenu",
                                          Features::HelpOverlays::TooltipMode::overview);
    // A click now inverts the toggle state, which arrives in the value source's setValue(); this
    // class needs no click handler.
    setClickingTogglesState (true);
    // The Value keeps the source alive by reference counting, so nobody deletes it by hand. The
    // source holds a reference to the view state, which must outlive it.
    getToggleStateValue().referTo (
        juce::Value (new MainMenuIconEnablementValueSource (application.getModel().file.getViewState())));
}

MainMenuButton::~MainMenuButton() = default;

//==============================================================================
MainMenu::Entry::Entry (const char* svg, const juce::String& captionText) : juce::Button ({})
{
    // A null or unparsable SVG leaves `icon` null. The entry then shows only its caption, and
    // resized() still keeps the icon's space free.
    if (svg != nullptr)
        if (auto xml = juce::parseXML (juce::String (svg)))
        {
            icon = juce::Drawable::createFromSVG (*xml);
            // The drawing is placed by its view box, not by the extent of its strokes, so that it keeps
            // its designed size and margins in its box.
            const auto box = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), " ,", {});
            // A view box of "0 0 24 24" gives four tokens and an area 24 wide and 24 high at the
            // origin. Any other count, such as zero for a missing attribute, falls back to the
            // drawn extent.
            if (box.size() == 4)
                iconArea = {box[0].getFloatValue(), box[1].getFloatValue(), box[2].getFloatValue(),
                            box[3].getFloatValue()};
            else if (icon != nullptr)
                iconArea = icon->getDrawableBounds();
        }

    caption.setText (captionText.toUpperCase(), juce::dontSendNotification);
    caption.setFont (juce::Font (captionFontHeight));
    caption.setColour (juce::Label::textColourId,
                       findColourFromIds (this, {textColourId}, juce::Colours::black));
    // The label covers much of the entry; if it took the mouse, hovering and clicking there would
    // not reach the button.
    caption.setInterceptsMouseClicks (false, false);

    if (icon != nullptr)
        addAndMakeVisible (*icon);
    addAndMakeVisible (caption);

    HoverAndDisableStateEffectSetter::attachTo (*this, entryHoverFactor);
}

MainMenu::Entry::~Entry() = default;

void MainMenu::Entry::resized()
{
    // The caption starts at 14 + 23 + 14 = 51 and takes the remaining width, so an entry 200 wide
    // leaves it 149.
    juce::FlexBox row;
    row.alignContent = juce::FlexBox::AlignContent::center;
    row.items.add (juce::FlexItem().withWidth (static_cast<float> (iconGap)));
    // This item has no component and only reserves the icon's square. Its bounds are read back
    // below by index 1, so it must stay second in the row.
    row.items.add (juce::FlexItem()
                       .withWidth (static_cast<float> (iconSize))
                       .withHeight (static_cast<float> (iconSize))
                       .withAlignSelf (juce::FlexItem::AlignSelf::center));
    row.items.add (juce::FlexItem().withWidth (static_cast<float> (iconGap)));
    row.items.add (juce::FlexItem (caption).withFlex (1.0f));
    // The layout has to run before the icon's bounds are read. A 24 by 24 view box is then scaled
    // by 23/24, about 0.96, to fit the square of 23.
    row.performLayout (getLocalBounds().toFloat());

    // A drawable is placed by its transform, which maps the SVG's own area onto the item.
    if (icon != nullptr && !iconArea.isEmpty())
        icon->setTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .getTransformToFit (iconArea, row.items.getReference (1).currentBounds));
}

//==============================================================================
MainMenu::MainMenu (Application& app)
    : ColoredBox (backgroundColourId), application (app), shadower (menuShadow)
{
    struct Row
    {
        const char* icon;
        const char* captionKey;
        juce::CommandID command;
    };
    // The order must match EntryIndex: the loops below pair rows and entries by position, while
    // resized() picks entries by enum name.
    const Row rows[numEntries]{
        {Appearance::Icons::HomeL1_svg, "labelCurrentProject", showMainView},
        {Appearance::Icons::History1_svg, "labelProjectHistory", showProjectHistory},
        {Appearance::Icons::FolderB1_svg, "labelOpen", openFileFromDiskCommand},
        {Appearance::Icons::Settings1_svg, "labelSettings", showPreferencesView},
    };

    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = std::make_unique<Entry> (rows[i].icon, juce::translate (rows[i].captionKey));

    shadower.setOwner (this);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The last argument lets JUCE build the tooltip from the command. With a manager attached,
        // the button also follows the command's enabled state.
        entries[i]->setCommandToTrigger (&application.getCommandManager(), rows[i].command, true);
        entries[i]->addListener (this);
    }

    for (auto& entry : entries)
        addAndMakeVisible (*entry);
    for (auto& separator : separators)
        addAndMakeVisible (separator);

    application.addListener (this);
    listenTo (application.getModel().file.getViewState().isMainMenuShowing);
    registered = true;
}

MainMenu::~MainMenu()
{
    if (registered)
        unregister();
}

// Runs once per menu, from applicationQuitting() or else from the destructor. Clearing
// `registered` keeps a destructor that runs after quitting from calling into the application
// again.
void MainMenu::unregister()
{
    unlistenAll();
    application.removeListener (this);
    registered = false;
}

void MainMenu::resized()
{
    const auto withMargin = [] (juce::Component& c, int height)
    {
        return juce::FlexItem (c)
            .withHeight (static_cast<float> (height))
            .withMargin (juce::FlexItem::Margin (static_cast<float> (entryMargin)));
    };
    const auto separator = [] (juce::Component& c)
    { return juce::FlexItem (c).withHeight (static_cast<float> (separatorHeight)); };

    // The fixed parts add up to 275: three entries of 58 + 2 * 5 = 68, two separators of 4, and
    // the settings entry of 53 + 10 = 63. In a panel 600 high the flexible item between the
    // separators takes the other 325.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (withMargin (*entries[currentProject], entryHeight));
    column.items.add (withMargin (*entries[projectHistory], entryHeight));
    column.items.add (withMargin (*entries[open], entryHeight));
    column.items.add (separator (separators[0]));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (separator (separators[1]));
    // The settings entry sits at the bottom of the panel.
    column.items.add (withMargin (*entries[settings], settingsEntryHeight));
    column.performLayout (getLocalBounds().toFloat());
}

void MainMenu::applicationQuitting()
{
    if (registered)
        unregister();

    // The command manager goes with the application; no entry may still listen to it.
    for (auto& entry : entries)
        entry->setCommandToTrigger (nullptr, 0, false);
}

void MainMenu::buttonClicked (juce::Button*)
{
    // The entry's command is already on its way (the button posts it before telling its listeners).
    if (auto* view = application.getController<ViewStateController>())
        view->hideMainMenu();
}

void MainMenu::propertyChanged (const ModelPropertySpec& spec)
{
    // Only a change to false matters here; other properties and a change to true are ignored.
    auto& showing = application.getModel().file.getViewState().isMainMenuShowing;
    if (!refersTo (spec, showing) || showing.get())
        return;
    // Slides out, then goes through the message queue; nothing when the container is already gone.
    hide (true);
}

} // namespace ostrel::Vendrall
