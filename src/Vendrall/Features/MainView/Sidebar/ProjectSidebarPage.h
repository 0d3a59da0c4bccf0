#pragma once

#include "BookmarksList.h"
#include "ProjectSidebar.h"
#include "SectionsList.h"

#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <ui/components/LabelAlignedToBaseline.h>

#include <array>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The song page's content: a summary line (key, time signature, tempo), the "Show Chords" switch bound
    to "areChordsVisible", and two tabs over the bookmark and section lists. It only shows analysis
    results; a new page always opens on the bookmarks tab. Message thread only.
*/
class ProjectSidebarPage::Impl : private Model::File::Listener, private ModelPropertyListener
{
public:
    static constexpr int summaryHeight = 47;
    static constexpr int blockHeight = 48;
    static constexpr int separatorHeight = 3;
    static constexpr int listShadeHeight = 6;
    static constexpr float largeFontHeight = 20.0f;
    static constexpr float smallFontHeight = 14.0f;

    Impl (ProjectSidebarPage& owner, Application& application);
    ~Impl() override;

    void resized();
    void updateKey();
    void updateTempo();
    void updateTimeSignature();
    void showBookmarksTab (bool showBookmarks);

    ProjectSidebarPage& owner;
    Application& application;
    std::array<SeparatorLine, 4> separators;
    LabelAlignedToBaseline keyDisplay;
    LabelAlignedToBaseline tempoDisplay;
    juce::Label timeSignatureLabel;
    juce::Label chordsLabel;
    Appearance::SettingsToggleButton chordsSwitch;
    Appearance::SidebarTextButton bookmarksTab;
    Appearance::SidebarTextButton sectionsTab;
    BookmarksList bookmarksList;
    SectionsList sectionsList;
    ColourGradientBox listShade;
    juce::Component keyAndTempoTooltipRegion;
    juce::Component chordsTooltipRegion;
    juce::Component tabsTooltipRegion;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileStateChanged (int newState) override;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
