/*
 * Builds the start screen and keeps its layout in step with content that arrives after it is
 * shown. The Impl constructor wires up the buttons and then starts two deliveries: the tutorial
 * list, asked for from a posted message, and the latest version. They come back through weak
 * references to refreshTutorialLists and showLatestVersion, which change what is shown and then
 * call updateLayout. That method arranges the whole column and passes the room left for the
 * tutorials to layoutTutorialRow. A delivery can outlive the overlay, so it has to check its
 * reference before touching anything.
 */
#include "WelcomeOverlay.h"

#include "Feature.h"
#include "StepByStepTutorial.h"

#include <Vendrall/Overlays/WhatsNewOverlay.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float headingFontHeight = 28.0f;
constexpr float headingKerning = 0.1f;
constexpr float textFontHeight = 19.0f;
constexpr float linkFontHeight = 21.0f;
// Also the height of the title, the logo and the tutorials heading, not just a distance between
// items.
constexpr float gap = 35.0f;
constexpr float smallGap = 15.0f;
constexpr float buttonRowHeight = 44.0f;
constexpr float buttonWidth = 140.0f;
constexpr float buttonGap = 20.0f;
constexpr float optionRowHeight = 28.0f;
constexpr float optionRowMargin = 18.0f;
constexpr float optionToggleWidth = 64.0f;
// The status line takes nearly the whole row between its two springs.
constexpr float statusGrow = 10.0f;

// Takes a share of the room that the fixed items leave over, in proportion to grow.
juce::FlexItem spring (float grow = 1.0f)
{
    return juce::FlexItem().withFlex (grow);
}

// The flag names the direction of the box the gap goes into: a height for a column, a width for a
// row.
juce::FlexItem space (float size, bool vertical = true)
{
    return vertical ? juce::FlexItem().withHeight (size) : juce::FlexItem().withWidth (size);
}
} // namespace

//==============================================================================
OverlayPlacer::HideToken WelcomeOverlay::show (Application& application)
{
    // A message the start raised before it (a repaired library) stays readable over it.
    return OverlayFrame::show<WelcomeOverlay> (application, {false, true, {}, true});
}

WelcomeOverlay::WelcomeOverlay (Application& app) : OverlayFrame (app)
{
    setBackdropColour (findBackdropColour (backdropAlpha));
    impl = std::make_unique<Impl> (*this, app);
}

WelcomeOverlay::~WelcomeOverlay()
{
    // Reset here because the Impl destructor still removes children from the overlay, which has to
    // be whole for that.
    impl = nullptr;
}

void WelcomeOverlay::visibilityChanged()
{
    // This is called for hiding too, and JUCE gives the focus only to a component that is showing.
    if (isShowing())
        grabKeyboardFocus();
}

void WelcomeOverlay::resized()
{
    // The pointer is null until the Impl constructor has returned and again while Impl is
    // destroyed; a resize at those times lays out nothing.
    if (impl != nullptr)
        impl->updateLayout();
}

//==============================================================================
WelcomeOverlay::Impl::Impl (WelcomeOverlay& ownerIn, Application& app)
    : owner (ownerIn), application (app), versionChecker (&app.getThreadPool()),
      logo (makeAnnouncementLogoStyle()),
      newVersionLink (linkFontHeight, juce::Justification::horizontallyCentred)
{
    // The colour id picks the font size as well: the heading colour gives 28, any other 19.
    const auto style = [this] (juce::Label& label, int colourId, float kerning = 0.0f)
    {
        juce::Font font (colourId == headingColourId ? headingFontHeight : textFontHeight);
        font.setExtraKerningFactor (kerning);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, owner.findColour (colourId));
        label.setJustificationType (juce::Justification::centred);
    };
    titleLabel.setText (juce::translate ("labelWelcome").toUpperCase(), juce::dontSendNotification);
    style (titleLabel, headingColourId);
    tutorialsLabel.setText (juce::translate ("labelTutorials").toUpperCase(), juce::dontSendNotification);
    style (tutorialsLabel, headingColourId, headingKerning);
    statusLabel.setText (juce::translate ("labelDownloadingTutorialLinks"), juce::dontSendNotification);
    style (statusLabel, textColourId);
    showOnStartupLabel.setText (juce::translate ("labelShowWelcomeScreenOnStartup"),
                                juce::dontSendNotification);
    style (showOnStartupLabel, textColourId);

    // Each click writes the setting; the switch always shows what is stored.
    auto& setting = application.getModel().settings.showWelcomeScreenOnStartup;
    // Without this a click would leave the toggle state, and so the setting bound to it below, as
    // it was.
    showOnStartupButton.setClickingTogglesState (true);
    // referTo makes the toggle state and the tree property one shared value, so no click handler
    // is needed; writes go through the setting's own undo manager.
    showOnStartupButton.getToggleStateValue().referTo (
        setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager()));

    whatsNewButton.setButtonText (juce::translate ("labelWhatsNew"));
    firstStepsButton.setButtonText (juce::translate ("labelFirstSteps"));
    closeButton.setButtonText (juce::translate ("labelClose"));
    // The keys stay the overlay's.
    for (juce::Button* b :
         {static_cast<juce::Button*> (&showOnStartupButton), static_cast<juce::Button*> (&whatsNewButton),
          static_cast<juce::Button*> (&firstStepsButton), static_cast<juce::Button*> (&closeButton)})
        b->setWantsKeyboardFocus (false);

    closeButton.onClick = [this] { OverlayFrame::hideThrough (owner.getHideToken(), false, false); };
    firstStepsButton.onClick = [this]
    {
        // One lesson at a time: the help, and this overlay with it, can be reached over a running one.
        auto& app = application;
        // Without the help feature there is no lesson to ask about, and the tutorial starts
        // straight away.
        if (auto* help = app.getFeature<Features::HelpOverlays::Feature>();
            help != nullptr && help->isTutorialRunning())
        {
            OverlayFrame::hideThrough (owner.getHideToken(), false, false);
            return;
        }
        // The tutorial closes the registered overlays first, this one among them: nothing of this object
        // may be touched after the call.
        Features::HelpOverlays::StepByStepTutorial::show (app);
    };
    whatsNewButton.onClick = [this]
    {
        // It keeps its place, out of sight, and comes back if it is still there when the other one goes.
        owner.setVisible (false);
        // The welcome overlay can be closed while the other one is open. The SafePointer is null
        // by then, where a captured this would dangle.
        WhatsNewOverlay::show (application,
                               [welcome = juce::Component::SafePointer<WelcomeOverlay> (&owner)]
                               {
                                   if (welcome != nullptr)
                                       welcome->setVisible (true);
                               });
    };

    addAndMakeAllVisible (owner, {&titleLabel, &logo, &tutorialsLabel, &showOnStartupLabel,
                                  &showOnStartupButton, &whatsNewButton, &firstStepsButton, &closeButton});
    // These two start invisible. updateLayout gives the version line room only once it is visible,
    // and decides itself when the status line shows.
    owner.addChildComponent (newVersionLink);
    owner.addChildComponent (statusLabel);

    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<Impl> (this)]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            self->tutorialVideos = std::make_unique<TutorialVideos> (&self->application.getThreadPool(),
                                                                     [weak]
                                                                     {
                                                                         if (auto* impl = weak.get())
                                                                             impl->refreshTutorialLists();
                                                                     });
            // The member has to be set before the update, because refreshTutorialLists reads the
            // sections through it.
            self->tutorialVideos->update();
        });

    versionChecker.requestLatestVersion (
        [weak = juce::WeakReference<Impl> (this)] (VersionChecker::LatestVersion latest)
        {
            if (auto* self = weak.get())
                self->showLatestVersion (latest);
        });
}

WelcomeOverlay::Impl::~Impl()
{
    // Cleared first, so that a delivery still queued finds null instead of a half-destroyed
    // object.
    masterReference.clear();
    // Lists without links were not added to the overlay; removing a component that is no child
    // does nothing.
    for (auto& list : tutorialLists)
        owner.removeChildComponent (list.get());
}

// Builds one list per section, those without links included. An empty tutorialLists therefore
// means that there were no sections at all, and only then does the status text change; with
// sections that hold no links the line keeps its text.
void WelcomeOverlay::Impl::refreshTutorialLists()
{
    for (auto& list : tutorialLists)
        owner.removeChildComponent (list.get());
    tutorialLists.clear();

    if (tutorialVideos != nullptr)
        for (const auto& section : tutorialVideos->sections)
        {
            auto list = std::make_unique<HyperlinkList>();
            list->setTitle (section.title);
            for (const auto& item : section.items)
                list->addLink (HyperlinkComponent (
                    {item.title, item.url, item.type, item.length, {}, owner.findColour (textColourId)}));
            tutorialLists.push_back (std::move (list));
        }

    for (auto* list : getShownLists())
        owner.addAndMakeVisible (*list);

    if (tutorialLists.empty())
        statusLabel.setText (juce::translate ("labelNoTutorialsAvailable"), juce::dontSendNotification);

    updateLayout();
}

void WelcomeOverlay::Impl::showLatestVersion (const VersionChecker::LatestVersion& latest)
{
    // A record that is not newer leaves a line that is already showing as it is; it does not hide
    // it.
    if (!latest.isNewer)
        return;
    // Visible before the layout, which reserves room for the line by asking isVisible.
    newVersionLink.setVisible (true);
    newVersionLink.announce (latest);
    updateLayout();
}

// The pointers stay owned by tutorialLists, so they are good only until the next
// refreshTutorialLists.
std::vector<HyperlinkList*> WelcomeOverlay::Impl::getShownLists() const
{
    std::vector<HyperlinkList*> shown;
    for (const auto& list : tutorialLists)
        if (!list->isEmpty())
            shown.push_back (list.get());
    return shown;
}

// Two equal springs at the ends centre whatever lies between them. A single list 300 wide in a row
// 1000 wide takes 320 with its margins, which leaves 340 for each spring and puts the list at 350.
std::vector<juce::Rectangle<int>> WelcomeOverlay::Impl::layoutTutorialRow (juce::Rectangle<float> row,
                                                                           const std::vector<int>& listWidths)
{
    const auto margin = static_cast<float> (listMargin);
    juce::FlexBox box;
    box.items.add (spring());
    for (const int width : listWidths)
        box.items.add (juce::FlexItem()
                           .withWidth (static_cast<float> (width))
                           .withMargin ({0.0f, margin, 0.0f, margin}));
    if (listWidths.empty())
        box.items.add (spring (statusGrow));
    box.items.add (spring());
    box.performLayout (row);

    std::vector<juce::Rectangle<int>> places;
    // The first and last items are the springs. What is left is one place per width in the same
    // order, or the single place for the status line, so the result is not empty even without
    // lists.
    for (int i = 1; i < box.items.size() - 1; ++i)
        places.push_back (box.items.getReference (i).currentBounds.toNearestInt());
    return places;
}

// Works in two passes: the column gives the tutorial row its rectangle, then the lists or the
// status line are placed in it. The fixed items take 298 pixels without the version line, and the
// springs share the rest 1 : 3 : 1. In an overlay 800 high that leaves 502, of which the row gets
// about 301.
void WelcomeOverlay::Impl::updateLayout()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring());
    column.items.add (juce::FlexItem (titleLabel).withHeight (gap));
    column.items.add (juce::FlexItem (logo).withHeight (gap));
    if (newVersionLink.isVisible())
        column.items.add (juce::FlexItem (newVersionLink)
                              .withWidth (static_cast<float> (newVersionLinkWidth))
                              .withHeight (static_cast<float> (rowHeight))
                              .withAlignSelf (juce::FlexItem::AlignSelf::center)
                              .withMargin ({gap, 0.0f, 0.0f, 0.0f}));
    else
        column.items.add (juce::FlexItem());
    column.items.add (space (gap));
    column.items.add (juce::FlexItem (tutorialsLabel).withHeight (gap));
    column.items.add (space (smallGap));
    // Kept as an index, since the items added after it can move the array's storage. The row's
    // bounds are read only after performLayout has set them.
    const int tutorialRow = column.items.size();
    column.items.add (spring (3.0f));
    column.items.add (space (gap));

    juce::FlexBox buttons;
    buttons.justifyContent = juce::FlexBox::JustifyContent::center;
    buttons.items.add (juce::FlexItem (closeButton).withWidth (buttonWidth));
    buttons.items.add (space (buttonGap, false));
    buttons.items.add (juce::FlexItem (firstStepsButton).withWidth (buttonWidth));
    buttons.items.add (space (buttonGap, false));
    buttons.items.add (juce::FlexItem (whatsNewButton).withWidth (buttonWidth));
    // The item refers to the box rather than copying it, so buttons, like option below, has to
    // live until the column's performLayout, which lays out the nested boxes too.
    column.items.add (juce::FlexItem (buttons).withHeight (buttonRowHeight));
    column.items.add (spring());

    juce::FlexBox option;
    option.items.add (spring());
    // The label's borders are not added: the text alone, next to the switch.
    option.items.add (
        juce::FlexItem (showOnStartupLabel)
            .withWidth (showOnStartupLabel.getFont().getStringWidthFloat (showOnStartupLabel.getText())));
    option.items.add (juce::FlexItem (showOnStartupButton)
                          .withWidth (optionToggleWidth)
                          .withHeight (optionRowHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    option.items.add (spring());
    column.items.add (juce::FlexItem (option)
                          .withHeight (optionRowHeight)
                          .withMargin ({optionRowMargin, 0.0f, optionRowMargin, 0.0f}));

    column.performLayout (owner.getLocalBounds().toFloat());

    const auto lists = getShownLists();
    std::vector<int> widths;
    for (auto* list : lists)
        widths.push_back (list->getMaxItemWidth());
    const auto places = layoutTutorialRow (column.items.getReference (tutorialRow).currentBounds, widths);

    // With no list to show, layoutTutorialRow was given no widths and returned just the status
    // line's place, so front is valid. Otherwise places and lists match index by index.
    statusLabel.setVisible (lists.empty());
    if (lists.empty())
        statusLabel.setBounds (places.front());
    for (size_t i = 0; i < lists.size(); ++i)
        lists[i]->setBounds (places[i]);
}

} // namespace ostrel::Vendrall
