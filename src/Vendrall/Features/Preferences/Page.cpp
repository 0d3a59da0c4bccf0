/*
 * Builds the preferences page as a column of collapsible groups inside a viewport and puts it into
 * the main window on demand. A click on a header or a change in a group's rows ends in
 * Content::updateSize, which sets the groups' visibility, derives the page's height and lays the
 * column out again. Showing goes through the view state: the command sets mainWindowContent, and
 * Feature::Impl answers the change by handing its component to the window. Escape goes back
 * through the ViewStateController. createImpl has to run before showPluginSettings, getPage or
 * getViewport, which use impl unchecked.
 */
#include "Page.h"

#include <Vendrall/Appearance/ListColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
constexpr int headerColourId = Appearance::ListColours::groupHeaderColourId;
constexpr int separatorColourId = Appearance::ListColours::groupSeparatorColourId;
constexpr int thumbColourId = Appearance::Palette::mutedColourId;

// The shadow's colour is transparent, so nothing of it is drawn; its radius is 1 because
// juce::DropShadow asserts a radius above 0.
Appearance::IconButton::Style collapseStyle()
{
    return Appearance::IconButton::Style (
        "Collapse", Appearance::Icons::Chevron_Down_svg, Appearance::Icons::Chevron_Up_svg, false,
        headerColourId, headerColourId, juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}
} // namespace

// --- GroupContent
// --------------------------------------------------------------------------------------------

void GroupContent::layOutRows (juce::Rectangle<int> area, const juce::Array<juce::Component*>& rows)
{
    // Rows keep their order from top to bottom. Each takes rowHeight plus rowMargin above and
    // below, so n rows need n * (rowHeight + 2 * rowMargin); flex items shrink by default, so a
    // lower area would squeeze them. The 20 is the left inset. Entries must not be null.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto* row : rows)
        box.items.add (
            juce::FlexItem (*row)
                .withHeight (static_cast<float> (rowHeight))
                .withMargin ({static_cast<float> (rowMargin), 0.0f, static_cast<float> (rowMargin), 20.0f}));
    box.performLayout (area);
}

// --- GroupHeader
// ---------------------------------------------------------------------------------------------

GroupHeader::GroupHeader (const juce::String& titleText) : collapseButton (collapseStyle())
{
    title.setText (titleText.toUpperCase(), juce::dontSendNotification);
    auto font = juce::Font (23.0f);
    font.setTypefaceStyle ("Light");
    title.setFont (font);
    // The colour is looked up once and stored in the label, so a later change in the look-and-feel
    // does not reach it by itself. The look-and-feel has to be in place before the header is
    // built.
    title.setColour (juce::Label::textColourId, findColour (headerColourId, false));
    // A scale of 1 keeps a long title from being squeezed horizontally to fit.
    title.setMinimumHorizontalScale (1.0f);

    // The button's toggle state is the one place where "expanded" is stored; isExpanded reads it
    // back. The initial state is set without a notification, as nobody can have set
    // onExpandedChanged yet.
    collapseButton.setClickingTogglesState (true);
    collapseButton.setToggleState (true, juce::dontSendNotification);
    // onExpandedChanged is looked up at the time of the click, so the page may set it later. The
    // test for empty is needed because calling an empty std::function throws.
    collapseButton.onClick = [this]
    {
        if (onExpandedChanged)
            onExpandedChanged();
    };

    separator.setColour (SeparatorLine::firstLineColourId, findColour (separatorColourId, false));

    addAndMakeVisible (title);
    addAndMakeVisible (collapseButton);
    addAndMakeVisible (separator);
}

GroupHeader::~GroupHeader() = default;

bool GroupHeader::isExpanded() const
{
    return collapseButton.getToggleState();
}

void GroupHeader::setExpanded (bool expanded)
{
    // Like a click: the page hears of a change through onClick.
    if (expanded != isExpanded())
        collapseButton.setToggleState (expanded, juce::sendNotificationSync);
}

void GroupHeader::resized()
{
    // The title takes what the 30 pixels of the button leave. In a header 30 high, the line gets
    // 28 and the separator 2. The outer box refers to the inner one without copying it, so both
    // must live until performLayout returns.
    juce::FlexBox line;
    line.flexDirection = juce::FlexBox::Direction::row;
    line.items.add (juce::FlexItem (title).withFlex (1.0f));
    line.items.add (juce::FlexItem (collapseButton).withWidth (30.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignItems = juce::FlexBox::AlignItems::stretch;
    column.items.add (juce::FlexItem (line).withFlex (1.0f));
    column.items.add (juce::FlexItem (separator).withHeight (2.0f));
    column.performLayout (getLocalBounds());
}

// --- Content
// -------------------------------------------------------------------------------------------------

Content::Content (Application& app)
    : application (app), generalHeader (juce::translate ("labelGeneralSettings")),
      pluginHeader (juce::translate ("labelPluginSettings")),
      midiExportHeader (juce::translate ("labelMidiExportSettings")),
      defaultAppsHeader (juce::translate ("labelDefaultAppsSettings")),
      projectLibraryHeader (juce::translate ("labelProjectLibrarySettings")),
      audioHeader (juce::translate ("labelAudioSettings")),
      keyboardHeader (juce::translate ("labelKeyboardShortcuts")), general (app),
      plugins (app, true, [this] { plugins.applySelectedPlugin(); }), defaultApps (app), projectLibrary (app),
      audio (app), keyboard (app), midiExport (app)
{
    // Runs last, when the headers and groups exist: it stores pointers to them and asks the
    // expanded groups for their heights.
    updateGroups();
}

Content::~Content() = default;

// Sets the display order and connects the callbacks. The components are taken out first because
// adding a child that is already there would leave its place among the children as it was. On the
// first call the table is empty and nothing is removed.
void Content::updateGroups()
{
    for (auto& [header, group] : groups)
    {
        removeChildComponent (header);
        removeChildComponent (group);
    }

    // The order here is the order on the page, and callers rely on it by index. The pointers refer
    // to members of this object and own nothing. A new group needs its header in the same entry.
    groups = {{&generalHeader, &general},
              {&pluginHeader, &plugins},
              {&midiExportHeader, &midiExport},
              {&defaultAppsHeader, &defaultApps},
              {&projectLibraryHeader, &projectLibrary},
              {&audioHeader, &audio},
              {&keyboardHeader, &keyboard}};

    for (auto& [header, group] : groups)
    {
        header->onExpandedChanged = [this] { updateSize(); };
        group->onLayoutChanged = [this] { updateSize(); };
        addAndMakeVisible (header);
        // Added without being made visible: updateSize below decides that from the header's state.
        addChildComponent (group);
    }
    updateSize();
}

// A collapsed group still costs its header and spacing, 30 + 16 = 46. Four groups of 660, 0, 240
// and 120 give 4 * 46 + 1020 = 1204 when all are expanded, and 964 once the one of 240 is
// collapsed.
int Content::applyExpandedStates (const Groups& groups)
{
    int total = 0;
    for (auto& [header, group] : groups)
    {
        total += headerHeight + groupSpacing;
        group->setVisible (header->isExpanded());
        if (header->isExpanded())
            total += group->getContentHeight();
    }
    return total;
}

void Content::layOut (const Groups& groups, int width, int height)
{
    // Heights are given as minimums because the parts add up to the whole page height while the
    // area is 20 lower; with plain heights the flex box would shrink them. For a page of 1204 the
    // column starts at 10, the last spacing runs from 1198 to 1214, and the last group ends 6
    // above the page's bottom.
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    for (auto& [header, group] : groups)
    {
        box.items.add (juce::FlexItem (*header).withMinHeight (static_cast<float> (headerHeight)));
        // A collapsed group gets no item, so it keeps its old bounds while hidden, and the next
        // header moves up by the group's height.
        if (header->isExpanded())
            box.items.add (
                juce::FlexItem (*group).withMinHeight (static_cast<float> (group->getContentHeight())));
        box.items.add (juce::FlexItem().withMinHeight (static_cast<float> (groupSpacing)));
    }
    // The page's height counts no top inset: the last spacing reaches below the page, where nothing is drawn.
    box.performLayout (juce::Rectangle<int> (10, 10, width - 20, height - 20).toFloat());
}

void Content::updateSize()
{
    // Visibility and height come first, as the bounds need the total. getY() is kept because the
    // viewport scrolls by moving this component: at y = -200 the page is scrolled down by 200.
    // Setting 0 would jump to the top at each collapse.
    const auto total = applyExpandedStates (groups);
    setBounds (0, getY(), getWidth(), total);
    // Also when the size stayed: a group may have changed its rows.
    resized();
}

void Content::resized()
{
    layOut (groups, getWidth(), getHeight());
}

// --- MainWindowContent
// ---------------------------------------------------------------------------------------

class MainWindowContent::Impl : public juce::KeyListener
{
public:
    /** The page's Escape on its window, for keys that reach the window with no component focused there
        (or the window itself): they pass by no component of the page. A component that has the focus
        gets the key first, and the page's own listener after it. */
    struct WindowKeys final : juce::KeyListener
    {
        explicit WindowKeys (Impl& implToUse) : impl (implToUse) {}

        bool keyPressed (const juce::KeyPress& key, juce::Component* window) override
        {
            // A key that a focused component does not use travels up to the window, so without
            // this test an Escape pressed in a component outside the page would leave it too.
            // isShowing is asked for each key, since visibility can change without the change of
            // parents that updates watchWindow.
            const auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (!impl.owner.isShowing() || (focused != nullptr && focused != window))
                return false;
            // A dialog over the page (the scan's progress) keeps the key from what lies behind it.
            if (auto* main = dynamic_cast<Views::MainWindow*> (window);
                main != nullptr && main->getImpl().isCoveredByDialog())
                return false;
            return impl.leaveOnEscape (key);
        }

        Impl& impl;
    };

    Impl (MainWindowContent& ownerIn, Application& app) : owner (ownerIn), application (app), content (app)
    {
        // The viewport must not delete the page, which is a member here.
        viewport.setViewedComponent (&content, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        // Only the vertical bar is shown, and sideways scrolling stays off even without a bar.
        viewport.setScrollBarsShown (true, false, false, false);
        auto& bar = viewport.getVerticalScrollBar();
        bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
        bar.setColour (juce::ScrollBar::thumbColourId,
                       owner.findColour (thumbColourId, false).withAlpha (0.7f));
        owner.addAndMakeVisible (viewport);
        owner.addKeyListener (this);
    }

    ~Impl() override
    {
        // windowKeys dies with this object while the window may live on, so it has to come off the
        // window's listeners first.
        watchWindow (nullptr);
        owner.removeKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (leaveOnEscape (key))
            return true;
        DBG (key.getTextDescription());
        return false;
    }

    /** Escape without Shift, Ctrl or Alt goes back to the view shown before; true when it was that. */
    bool leaveOnEscape (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() ||
            mods.isAltDown())
            return false;
        // Restoring can take the page off its window before the call returns, which runs
        // watchWindow from within the key callback. The key counts as used even when there is no
        // controller.
        if (auto* controller = application.getController<ViewStateController>())
            controller->restoreMainWindowContent();
        return true;
    }

    /** The window whose keys the page also hears: its own while it is showing, none otherwise. */
    void watchWindow (juce::Component* window)
    {
        // Any change among the parents leads here, often with the same window again. A window
        // deleted meanwhile reads as null, so nothing is called on it.
        if (window == watchedWindow.getComponent())
            return;
        if (auto* old = watchedWindow.getComponent())
            old->removeKeyListener (&windowKeys);
        // The old window was left before the new one is joined, so the listener sits on one window
        // at most.
        watchedWindow = window;
        if (window != nullptr)
            window->addKeyListener (&windowKeys);
    }

    MainWindowContent& owner;
    Application& application;
    // Declared before the viewport, so that the viewport is destroyed first, while the page it
    // shows still exists.
    Content content;
    juce::Viewport viewport;
    WindowKeys windowKeys{*this};
    juce::Component::SafePointer<juce::Component> watchedWindow;
};

MainWindowContent::MainWindowContent()
{
    // Needed for the page itself to take the focus in parentHierarchyChanged and
    // takeFocusBackAfterWindow.
    setWantsKeyboardFocus (true);
}

MainWindowContent::~MainWindowContent() = default;

void MainWindowContent::createImpl (Application& application)
{
    impl = std::make_unique<Impl> (*this, application);
    // Any earlier resized() returned without doing anything because impl was null, so the layout
    // is made up for here.
    resized();
}

void MainWindowContent::showPluginSettings()
{
    auto& page = impl->content;
    for (auto& [header, group] : page.getGroups())
        header->setExpanded (false);
    page.getPluginHeader().setExpanded (true);
    page.updateSize();
    // The position is set last because the header's y depends on the groups above it being
    // collapsed: with the general group closed it is 10 + 30 + 16 = 56. The viewport limits the
    // value to what can be scrolled.
    impl->viewport.setViewPosition (0, page.getPluginHeader().getY());
}

void MainWindowContent::parentHierarchyChanged()
{
    // Runs when the page enters or leaves a window. Leaving passes null, which takes the key
    // listener off the old window; a component without impl has none to remove.
    if (impl != nullptr)
        impl->watchWindow (isShowing() ? getTopLevelComponent() : nullptr);
    if (isShowing())
        grabKeyboardFocus();
}

void MainWindowContent::takeFocusBackAfterWindow (juce::Component& onThePage)
{
    // The search starts at the parent, so when the page itself is passed, none is found and the
    // fallback picks the page all the same.
    juce::Component* page = onThePage.findParentComponentOfClass<MainWindowContent>();
    juce::Component::SafePointer<juce::Component> taker (page != nullptr ? page : &onThePage);
    // Posted: the window goes, and the framework hands its focus on, within the message that ends it.
    juce::MessageManager::callAsync (
        [taker]
        {
            // By the time the message runs, the component may have been deleted or hidden; the
            // SafePointer then reads null or the visibility test ends it.
            if (taker == nullptr || !taker->isShowing())
                return;
            if (auto* peer = taker->getPeer(); peer != nullptr && !peer->isFocused())
                peer->grabFocus();
            taker->grabKeyboardFocus();
        });
}

void MainWindowContent::resized()
{
    if (impl == nullptr)
        return;
    // The limits keep the sizes from going negative while the component is still small. At a width
    // of 1200 the viewport gets 1180 and the page 1170, which leaves 10 for the scroll bar. The
    // page's own height and scroll position are kept.
    impl->viewport.setBounds (10, 10, std::max (0, getWidth() - 20), std::max (0, getHeight() - 20));
    auto& page = impl->content;
    page.setBounds (0, page.getY(), impl->viewport.getWidth() - 10, page.getHeight());
}

Content& MainWindowContent::getPage()
{
    return impl->content;
}

juce::Viewport& MainWindowContent::getViewport()
{
    return impl->viewport;
}

// --- Feature
// -------------------------------------------------------------------------------------------------

class Feature::Impl : public ModelPropertyListener
{
public:
    explicit Impl (Application& app) : application (app)
    {
        // The page is complete before listenTo below, because propertyChanged hands it to the
        // window.
        content.createImpl (application);
        auto& viewState = application.getModel().file.getViewState();
        target.addCommand (StdFunctionCommand::create (
            showPreferencesView, "cmdShowPreferencesViewName", "cmdShowPreferencesViewDescription",
            "cmdCategoryApplication", {{',', juce::ModifierKeys::ctrlModifier}},
            [&app]
            {
                if (auto* view = app.getController<ViewStateController>())
                    view->showMainWindowContent (Model::MainWindowContent::preferencesView);
            }));
        listenTo (viewState.mainWindowContent);
    }

    ~Impl() override
    {
        // Listening ends first, so that no change during the teardown can put the page back into
        // the window.
        unlistenAll();
        // The window keeps a plain pointer to its central view: it must not outlive the content there.
        if (content.getParentComponent() != nullptr)
            if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
                window->setMainContent (nullptr, false);
    }

    void propertyChanged (const ModelPropertySpec& spec) override
    {
        // Only the switch to the preferences is handled. When another view is chosen nothing
        // happens here: whoever provides that view replaces this page in the window.
        const auto& shown = application.getModel().file.getViewState().mainWindowContent;
        if (spec.tree == shown.tree && spec.property == shown.property &&
            shown.get() == Model::MainWindowContent::preferencesView)
            if (auto* window = dynamic_cast<Views::MainWindow*> (application.getMainWindow()))
                window->setMainContent (&content, false);
    }

    Application& application;
    MainWindowContent content;
    CommandTarget target;
};

Feature::Feature (Application& application) : impl (std::make_unique<Impl> (application))
{
    commandTarget = &impl->target;
}

Feature::~Feature() = default;

void Feature::showPluginSettings()
{
    // The view is switched first, so that the page has its size from the window before it is
    // scrolled to the plug-in header.
    if (auto* view = impl->application.getController<ViewStateController>())
        view->showMainWindowContent (Model::MainWindowContent::preferencesView);
    impl->content.showPluginSettings();
}

MainWindowContent& Feature::getContent() noexcept
{
    return impl->content;
}

} // namespace ostrel::Vendrall::Features::Preferences
