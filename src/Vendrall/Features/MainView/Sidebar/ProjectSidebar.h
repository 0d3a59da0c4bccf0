#pragma once

#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Application/Application.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView
{

/**
    The 238 px panel at the window's left edge, below the top bar: the song page, or after "Edit Key & Time"
    the edit page. It exists while it is shown as an overlay over the main view and hides itself when the
    view state's "isProjectSidebarShowing" turns false. Message thread only.
*/
class ProjectSidebar : public ColoredBox, public OverlayPlacer::Overlay
{
public:
    class Impl;

    static constexpr int width = 238;
    static constexpr int backgroundColourId = Appearance::MainViewColours::sidebarBackgroundColourId;

    explicit ProjectSidebar (Application& application);
    ~ProjectSidebar() override;

    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

    /** Where the sidebar goes for the component it is shown over: from the top bar's left edge, 238 wide,
        between the top bar's bottom and the component's bottom, in the window's coordinates. */
    static OverlayPlacer::Coordinates getCoordinates (Application& application,
                                                      const juce::Component& shownOver);
    /** The rectangle between the top bar's bottom left corner and the component's bottom edge, 238 wide. */
    static juce::Rectangle<int> getRectangle (juce::Rectangle<int> topBar, juce::Rectangle<int> shownOver);
    /** What the overlay placer calls when the sidebar hides, however it hides: the flag follows. */
    static void sidebarHidden (Application& application);

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectSidebar)
};

/** The sidebar's song page: key, time signature and tempo, the chords switch, bookmarks and sections. */
class ProjectSidebarPage : public juce::Component
{
public:
    class Impl;

    explicit ProjectSidebarPage (Application& application);
    ~ProjectSidebarPage() override;

    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectSidebarPage)
};

/** The sidebar's page for correcting key, time signature, downbeat, tempo and beat grid. */
class ProjectSidebarEditPage : public juce::Component
{
public:
    class Impl;

    explicit ProjectSidebarEditPage (Application& application);
    ~ProjectSidebarEditPage() override;

    void resized() override;
    /** Hiding the page (the song page taking its place) ends the correction mode it controls. */
    void visibilityChanged() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectSidebarEditPage)
};

/** The "Edit Key & Time" button at the sidebar's foot: its toggle state is the page choice. */
class EditKeyAndTimeButton : public juce::Button
{
public:
    static constexpr float fontHeight = 18.0f;

    EditKeyAndTimeButton();

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditKeyAndTimeButton)
};

/**
    The sidebar's content: cover, title and artist line, the chosen page and the page-switch button. The
    page choice is the view state's "isProjectSidebarEditPageShowing", bound to the button's toggle state,
    so it outlives the sidebar.
*/
class ProjectSidebar::Impl : private Application::Listener, private ModelPropertyListener
{
public:
    static constexpr int coverHeight = 238;
    static constexpr int buttonRowHeight = 64;

    Impl (ProjectSidebar& owner, Application& application);
    ~Impl() override;

    void resized();
    void updatePageVisibility();
    /** Decodes the song's cover (or the default one) off the message thread and shows it once decoded. */
    void updateCoverImage();

    ProjectSidebar& owner;
    Application& application;
    juce::ImageComponent cover;
    juce::Label title;
    juce::Label artist;
    SeparatorLine separator;
    ColoredBox buttonBackground;
    EditKeyAndTimeButton editButton;
    ColourGradientBox buttonRowShade;
    ColourGradientBox rightEdgeShade;
    ProjectSidebarPage page;
    ProjectSidebarEditPage editPage;
    juce::Component metadataTooltipRegion;
    juce::Component editTooltipRegion;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void applicationQuitting() override;

    /** Counts the cover's decodings: only the latest one's picture is shown. */
    int coverRequests = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
