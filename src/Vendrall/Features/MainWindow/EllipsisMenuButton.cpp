/*
 * Opens a menu that fits the main window's content and unfolds it as an overlay under the top bar.
 * A click reads mainWindowContent, lets createMenu build the menu and hands it to OverlayPlacer;
 * content without a menu ends the click there. The same property decides, through propertyChanged,
 * whether the button is enabled. Once a menu is open, setMenuShowing sets isExportMenuShowing and
 * the toggle state, and the onHide callback later calls hideExportMenu on the controller and turns
 * the toggle state off.
 */
#include "EllipsisMenuButton.h"

#include "EllipsisMenu.h"
#include "MenuShadows.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr int iconColourId = Appearance::Palette::inactiveColourId;
constexpr int onIconColourId = Appearance::Palette::activeColourId;

Appearance::IconButton::Style ellipsisButtonStyle()
{
    return Appearance::IconButton::Style ("EllipsisMenu", Appearance::Icons::RMenu_svg,
                                          Appearance::Icons::RMenu_Act_svg, false, iconColourId,
                                          onIconColourId, noShadow);
}

Model::ViewState& viewState (Application& application)
{
    return application.getModel().file.getViewState();
}
} // namespace

EllipsisMenuButton::EllipsisMenuButton (Application& app)
    : IconButton (ellipsisButtonStyle()), application (app)
{
    Features::HelpOverlays::setTooltipId (*this, "tooltipEllipsisMenu",
                                          Features::HelpOverlays::TooltipMode::overview);
    listenTo (viewState (application).mainWindowContent);
}

EllipsisMenuButton::~EllipsisMenuButton()
{
    // The subscription ends here, while the object is still whole, so that no propertyChanged call
    // reaches a partly destroyed button.
    unlistenAll();
}

std::unique_ptr<EllipsisMenu> EllipsisMenuButton::createMenu (Application& application, int mainWindowContent)
{
    // juce::translate returns the key itself when no translation is found, so a missing text shows
    // up as its raw key.
    const auto t = [] (const char* key) { return juce::translate (key); };

    if (mainWindowContent == static_cast<int> (Model::MainWindowContent::mainView))
    {
        auto menu = std::make_unique<EllipsisMenu> (application, t ("labelExport"));
        menu->addEntry (t ("labelProject"), exportProjectCommand);
        menu->addSeparator();
        menu->addEntry (t ("labelAudioLoop"), exportLoopCommand);
        menu->addSeparator();
        // This entry carries command 0 and has no action of its own. The sub-entries name it by
        // its translated caption, their first argument, so all these calls must use the same key.
        menu->addEntry (t ("labelMidiNotes"), 0);
        menu->addSubEntry (t ("labelMidiNotes"), t ("labelMidiNotesSong"), exportSongNotesToMidiFile);
        menu->addSubEntry (t ("labelMidiNotes"), t ("labelMidiNotesLoop"), exportLoopNotesToMidiFile);
        menu->addSubEntry (t ("labelMidiNotes"), t ("labelMidiNotesLoopAndOpen"),
                           exportLoopNotesToMidiFileAndOpen);
        menu->addSeparator();
        menu->addEntry (t ("labelMidiChords"), 0);
        menu->addSubEntry (t ("labelMidiChords"), t ("labelMidiChordsSong"), exportSongChordsToMidiFile);
        menu->addSubEntry (t ("labelMidiChords"), t ("labelMidiChordsLoop"), exportLoopChordsToMidiFile);
        menu->addSeparator();
        menu->addEntry (t ("labelLeadSheet"), 0);
        menu->addSubEntry (t ("labelLeadSheet"), t ("labelLeadSheetSong"), exportSongLeadSheet);
        menu->addSubEntry (t ("labelLeadSheet"), t ("labelLeadSheetLoop"), exportLoopLeadSheet);
        return menu;
    }

    if (mainWindowContent == static_cast<int> (Model::MainWindowContent::libraryView))
    {
        auto menu = std::make_unique<EllipsisMenu> (application, t ("labelSelectedProject"));
        menu->addEntry (t ("labelRemove"), deleteSelectedLibraryItem);
        return menu;
    }

    // Null tells clicked() that there is nothing to open.
    return {};
}

void EllipsisMenuButton::propertyChanged (const ModelPropertySpec& spec)
{
    auto& content = viewState (application).mainWindowContent;
    if (spec.tree != content.tree || spec.property != content.property)
        return;
    // These are the two contents for which createMenu returns a menu. A new kind of menu has to be
    // added in both places, or its button stays disabled.
    const auto value = content.get();
    setEnabled (value == Model::MainWindowContent::mainView ||
                value == Model::MainWindowContent::libraryView);
}

void EllipsisMenuButton::setMenuShowing (bool showing)
{
    viewState (application).isExportMenuShowing.set (showing);
    // With a notification, JUCE would treat the toggle change as a click and run clicked() again.
    setToggleState (showing, juce::dontSendNotification);
}

void EllipsisMenuButton::clicked()
{
    auto menu = createMenu (application, static_cast<int> (viewState (application).mainWindowContent.get()));
    if (menu == nullptr)
        return;

    // The menu is aligned with the parent and shown in the top-level component. Without a parent
    // the method ends here, and the unused menu is deleted by its unique_ptr.
    auto* topBar = getParentComponent();
    auto* top = getTopLevelComponent();
    if (topBar == nullptr || top == nullptr)
        return;

    // The callbacks below run after this method has returned, when the bar or the button may be
    // gone; these pointers then read as null.
    juce::Component::SafePointer<juce::Component> bar (topBar);
    juce::Component::SafePointer<EllipsisMenuButton> self (this);
    // Ownership moves on below, but the placement callback still has to ask the menu for its
    // current height.
    auto* shownMenu = menu.get();

    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    // Right-aligned with the bar and directly under it; the height is asked again on every re-placing,
    // since expanding an entry changes it.
    options.coordinates = [bar, shownMenu] (const juce::Component&)
    {
        // With the bar's right edge at 1000 and its bottom at 60, the menu gets x = 1000 - 223 =
        // 777 and y = 60.
        const auto b = bar != nullptr ? bar->getBounds() : juce::Rectangle<int>();
        return OverlayPlacer::Coordinates (
            {b.getRight() - menuWidth, b.getBottom(), menuWidth, shownMenu->getHeight()},
            OverlayPlacer::Coordinates::topLevel);
    };
    // The application is captured on its own and not through `this`, so the controller is still
    // told when the button has been deleted. Only the toggle state needs the button.
    options.onHide = [self, &app = application]
    {
        if (auto* view = app.getController<ViewStateController>())
            view->hideExportMenu();
        if (self != nullptr)
            self->setToggleState (false, juce::dontSendNotification);
    };

    // Unfolds downwards from the bar: from the menu's width and no height, fading in.
    OverlayPlacer::Animation unfold;
    unfold.size = {menuWidth, 0};
    unfold.shownAlpha = 1.0f;
    unfold.hiddenAlpha = 0.0f;
    unfold.durationMs = unfoldMs;
    unfold.startSpeed = 1.0;
    unfold.endSpeed = 0.0;

    // showAnimated is given the variable itself, not a moved temporary, so it needs a unique_ptr
    // of the base type. From here on `menu` is null.
    std::unique_ptr<juce::Component> overlay (menu.release());
    const auto token = OverlayPlacer::showAnimated (overlay, top, options, unfold);
    auto* container = token.getContainer();
    if (container == nullptr)
        return; // the menu is deleted with `overlay`

    // The property and the lit button say that a menu is open, so they wait until there is one.
    setMenuShowing (true);

    // Folds up again without fading.
    auto fold = unfold;
    fold.hiddenAlpha = 1.0f;
    container->setHideAnimation (fold);

    // Calling an empty std::function would throw, and this callback is optional.
    if (registerOpenOverlay)
        registerOpenOverlay (token);
}

} // namespace ostrel::Vendrall
