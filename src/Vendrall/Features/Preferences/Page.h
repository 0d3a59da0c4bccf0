#pragma once

#include "AudioSettings.h"
#include "FileAndExportGroups.h"
#include "GeneralSettings.h"
#include "Groups.h"
#include "KeyboardSettings.h"
#include "PluginSettings.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Application/FeatureBase.h>
#include <model/ModelProperty.h>
#include <ui/commands/Commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::Preferences
{

/** A group's title in upper case, its collapse button (starts expanded) and a separator line below. */
class GroupHeader : public juce::Component
{
public:
    explicit GroupHeader (const juce::String& title);
    ~GroupHeader() override;

    bool isExpanded() const;
    /** Notifies like a click: onExpandedChanged is called when the state changes. */
    void setExpanded (bool expanded);

    void resized() override;

    juce::Label title;
    std::function<void()> onExpandedChanged;
    Appearance::IconButton collapseButton;
    SeparatorLine separator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupHeader)
};

/**
    The preferences page: the seven groups, each under its header, in one column. Its height is what the
    headers, spacings and expanded groups need; the viewport around it scrolls.
*/
class Content : public juce::Component
{
public:
    using Groups = std::vector<std::pair<GroupHeader*, GroupContent*>>;

    explicit Content (Application& application);
    ~Content() override;

    void updateGroups();
    void updateSize();
    void resized() override;

    GroupHeader& getPluginHeader() noexcept { return pluginHeader; }
    const Groups& getGroups() const noexcept { return groups; }

    static constexpr int headerHeight = 30;
    static constexpr int groupSpacing = 16;

    /** Headers and spacings of every group plus the expanded groups' heights; shows exactly the expanded. */
    static int applyExpandedStates (const Groups& groups);
    /** Headers, expanded groups and spacings in one column inside (10, 10) of a page of the given size. */
    static void layOut (const Groups& groups, int width, int height);

private:
    Application& application;
    Groups groups;

    GroupHeader generalHeader, pluginHeader, midiExportHeader, defaultAppsHeader, projectLibraryHeader,
        audioHeader, keyboardHeader;

    // Constructed in this order; shown in the order of updateGroups.
    GeneralSettings general;
    PluginSettings plugins;
    DefaultAppsSettings defaultApps;
    ProjectLibrarySettings projectLibrary;
    AudioSettings audio;
    KeyboardSettings keyboard;
    MidiExportSettings midiExport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

/**
    The page in its viewport: what the main window shows for the preferences. Escape leaves it, also when
    the keyboard focus is on no component of the page: the focus goes to the window itself when the
    window gets the window system's focus back (from the plug-in window, or from a dialog that leaves the
    framework nothing to restore), and to no component after a window of the page's own (a chooser, a
    menu) has gone.
*/
class MainWindowContent : public juce::Component
{
public:
    class Impl;

    MainWindowContent();
    ~MainWindowContent() override;

    /** Once, by the feature, after the component exists. */
    void createImpl (Application& application);

    /** Only the plug-in group open, its header scrolled to the top as far as the page allows. */
    void showPluginSettings();

    /**
        After a window of the page's own has gone (a chooser, a menu), the page takes the keyboard focus
        back, and its window the window system's, once the messages of the going are through: without a
        window manager the window system's focus goes to no window, so that keys a keyboard sends would
        reach the program only while the pointer happens to be over its window. Off the page (the plug-in
        window's own plug-in group) the component takes them itself.
    */
    static void takeFocusBackAfterWindow (juce::Component& onThePage);

    void parentHierarchyChanged() override;
    void resized() override;

    Content& getPage();
    juce::Viewport& getViewport();

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

/**
    The preferences' entry into the application: the command `showPreferencesView` (Ctrl + comma) shows the
   page; the page is put into the main window whenever the view state asks for the preferences.

    Message thread only.
*/
class Feature : public FeatureBase
{
public:
    class Impl;

    explicit Feature (Application& application);
    ~Feature() override;

    /** Shows the page with only the plug-in group open. */
    void showPluginSettings();

    MainWindowContent& getContent() noexcept;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

} // namespace ostrel::Vendrall::Features::Preferences
