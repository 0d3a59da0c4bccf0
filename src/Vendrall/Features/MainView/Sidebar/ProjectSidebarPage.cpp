/*
 * Fills and lays out the sidebar page: key, time signature and tempo from the file's analysis, a
 * switch for the chords and one of two lists. The constructor calls the three update methods for a
 * first state, and propertyChanged() and fileStateChanged() call them again when the model reports
 * a change. A tab click runs showBookmarksTab(), which sets the lists' visibility before it calls
 * resized(), because the layout picks its list by visibility. The outer page owns the Impl and
 * passes its own resizes on to it.
 */
#include "ProjectSidebarPage.h"

#include "SidebarLayout.h"

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/ChordSymbols.h>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
using SidebarLayout::flexBox;
using SidebarLayout::makeRegion;
using SidebarLayout::rounded;
using SidebarLayout::separatorMargin;
using SidebarLayout::shadeColour;
using SidebarLayout::spacer;
using SidebarLayout::textColourId;

// With a spacer of at least 10 px on either side, a row fills 10 + 28 + 10 = 48 px, which is
// blockHeight. A change here or to spacerSize has to be matched there.
constexpr int rowHeight = 28;
constexpr int rowMargin = 12;
constexpr int gapInRow = 5;
constexpr int switchWidth = 64;

/** A spacer, a 28 px row with the items and a spacer: the chords and tabs blocks. */
juce::FlexBox block (juce::FlexBox& row)
{
    auto column = flexBox (juce::FlexBox::Direction::column);
    column.items.add (spacer());
    // The FlexItem keeps a pointer to the row, not a copy, so the caller's row must stay alive
    // until performLayout() has run.
    column.items.add (
        juce::FlexItem (row)
            .withHeight ((float)rowHeight)
            .withMargin (juce::FlexItem::Margin (0.0f, (float)rowMargin, 0.0f, (float)rowMargin)));
    column.items.add (spacer());
    return column;
}
} // namespace

ProjectSidebarPage::Impl::Impl (ProjectSidebarPage& ownerToUse, Application& app)
    : owner (ownerToUse), application (app), bookmarksList (app), sectionsList (app),
      // The shade under the tabs: clear at the list's top edge plus its height, darkest at the edge.
      listShade (juce::Colours::transparentBlack, shadeColour, ColourGradientBox::vertical,
                 ColourGradientBox::quadratic)
{
    const auto textColour = owner.findColour (textColourId);
    for (juce::Component* c : {(juce::Component*)&keyDisplay, (juce::Component*)&tempoDisplay,
                               (juce::Component*)&timeSignatureLabel, (juce::Component*)&chordsLabel})
        c->setColour (juce::Label::textColourId, textColour);

    timeSignatureLabel.setJustificationType (juce::Justification::centred);
    // A scale of 1 stops the label from squeezing its text horizontally when space is short.
    timeSignatureLabel.setMinimumHorizontalScale (1.0f);
    timeSignatureLabel.setFont (juce::Font (largeFontHeight));
    chordsLabel.setText (juce::translate ("labelShowChords"), juce::dontSendNotification);

    auto& viewState = application.getModel().file.getViewState();
    chordsSwitch.setClickingTogglesState (true);
    // The button's state shares the model property itself, so a click writes it with the
    // property's undo manager and a change made elsewhere shows on the button. No click handler or
    // listener is needed for it.
    chordsSwitch.getToggleStateValue().referTo (viewState.areChordsVisible.tree.getPropertyAsValue (
        viewState.areChordsVisible.property, viewState.areChordsVisible.getUndoManager()));

    bookmarksTab.setButtonText (juce::translate ("labelBookmarks"));
    sectionsTab.setButtonText (juce::translate ("labelSections"));
    bookmarksTab.setFont (juce::Font (smallFontHeight));
    sectionsTab.setFont (juce::Font (smallFontHeight));
    bookmarksTab.onClick = [this] { showBookmarksTab (true); };
    sectionsTab.onClick = [this] { showBookmarksTab (false); };

    makeRegion (keyAndTempoTooltipRegion, "tooltipKeyAndTempo");
    makeRegion (chordsTooltipRegion, "tooltipShowChords");
    makeRegion (tabsTooltipRegion, "tooltipBookmarkSectionsTabs");

    addAndMakeAllVisible (owner, {&separators[0], &separators[1], &separators[2], &separators[3], &keyDisplay,
                                  &timeSignatureLabel, &tempoDisplay, &bookmarksTab, &sectionsTab, &listShade,
                                  &keyAndTempoTooltipRegion, &tabsTooltipRegion, &chordsLabel, &chordsSwitch,
                                  &chordsTooltipRegion});
    // Both lists join hidden and on top of the children added before them. showBookmarksTab() then
    // shows one and moves both behind the shade.
    owner.addChildComponent (bookmarksList);
    owner.addChildComponent (sectionsList);

    // The listeners registered below hear of later changes only, so the current values are read
    // here first.
    updateKey();
    updateTempo();
    updateTimeSignature();
    showBookmarksTab (true);

    auto& file = application.getModel().file;
    file.addListener (this);
    auto& analysis = file.getAnalysis();
    listenTo (analysis.key, analysis.tempo, analysis.timeSignature);
}

ProjectSidebarPage::Impl::~Impl()
{
    application.getModel().file.removeListener (this);
    unlistenAll();
}

void ProjectSidebarPage::Impl::updateKey()
{
    // Clearing comes before the early return, so a key without a tonic leaves the display empty
    // instead of showing the previous key.
    keyDisplay.clear();
    const auto key = application.getModel().file.getAnalysis().key.get();
    if (key.getTonic() == MusicTheory::PitchClass (MusicTheory::AlphabeticPitchClass::none, 0))
        return;

    keyDisplay.appendText (juce::String (key.getTonic().getName()), juce::Font (largeFontHeight));
    // Any scale other than major gets the word for a minor triad, so there are just two possible
    // words after the tonic.
    const auto& triad = key.getType().getScale() == MusicTheory::DiatonicScale::major
                            ? MusicTheory::ChordType::major
                            : MusicTheory::ChordType::minor;
    const auto word = MusicTheory::WikiLongChordFormatRenderer::getInstance().render (
        MusicTheory::WikiLongChordFormat::getInstance().format (triad));
    keyDisplay.appendText (" " + juce::String (word), juce::Font (smallFontHeight));
}

void ProjectSidebarPage::Impl::updateTempo()
{
    tempoDisplay.clear();
    // Unlike the time signature, the tempo is shown whether or not the file is analysed. A value
    // of 119.6 gives "120 BPM", and 122.5 gives "122 BPM".
    const auto bpm = application.getModel().file.getAnalysis().tempo.get().getBeatsPerMinute();
    // roundToInt rounds halves to even, as the tempo shown elsewhere does.
    tempoDisplay.appendText (juce::String (juce::roundToInt (bpm)), juce::Font (largeFontHeight));
    tempoDisplay.appendText (" BPM", juce::Font (smallFontHeight));
}

void ProjectSidebarPage::Impl::updateTimeSignature()
{
    auto& file = application.getModel().file;
    juce::String text;
    // Until the file is analysed the text stays empty, which also wipes the signature of a file
    // shown before. Afterwards a numerator of 6 and a denominator of 8 read "6/8".
    if (file.isAnalysed())
    {
        const auto signature = file.getAnalysis().timeSignature.get();
        text = juce::String (signature.getNumerator()) + "/" + juce::String (signature.getDenominator());
    }
    timeSignatureLabel.setText (text, juce::dontSendNotification);
}

void ProjectSidebarPage::Impl::showBookmarksTab (bool showBookmarks)
{
    bookmarksList.setVisible (showBookmarks);
    sectionsList.setVisible (!showBookmarks);
    // Both lists have to lie behind the shade, or their rows would cover the gradient at the top
    // edge.
    bookmarksList.toBehind (&listShade);
    sectionsList.toBehind (&listShade);
    // The toggle states are set without a notification, so they do not run the tabs' onClick
    // handlers, which would call this method again.
    bookmarksTab.setToggleState (showBookmarks, juce::dontSendNotification);
    sectionsTab.setToggleState (!showBookmarks, juce::dontSendNotification);
    // This calls the Impl's own resized(), not the owner's: during construction the owner's impl
    // pointer is not set yet.
    resized();
}

void ProjectSidebarPage::Impl::resized()
{
    // The two separators take 3 px each and the rest is shared 1.8 : 1 : 2. A page 246 px wide
    // leaves 240 px, which gives the key 90, the time signature 50 and the tempo 100.
    auto summary = flexBox (juce::FlexBox::Direction::row);
    summary.items.add (juce::FlexItem (keyDisplay).withFlex (1.8f));
    summary.items.add (juce::FlexItem (separators[0]).withWidth ((float)separatorHeight));
    summary.items.add (juce::FlexItem (timeSignatureLabel).withFlex (1.0f));
    summary.items.add (juce::FlexItem (separators[1]).withWidth ((float)separatorHeight));
    summary.items.add (juce::FlexItem (tempoDisplay).withFlex (2.0f));

    auto chordsRow = flexBox (juce::FlexBox::Direction::row);
    chordsRow.items.add (juce::FlexItem (chordsLabel).withFlex (1.0f));
    chordsRow.items.add (juce::FlexItem().withWidth ((float)gapInRow));
    chordsRow.items.add (juce::FlexItem (chordsSwitch).withWidth ((float)switchWidth));
    auto chords = block (chordsRow);

    auto tabsRow = flexBox (juce::FlexBox::Direction::row);
    tabsRow.items.add (juce::FlexItem (bookmarksTab).withFlex (1.0f));
    tabsRow.items.add (juce::FlexItem().withWidth ((float)gapInRow));
    tabsRow.items.add (juce::FlexItem (sectionsTab).withFlex (1.0f));
    auto tabs = block (tabsRow);

    const juce::FlexItem::Margin separatorMargins (0.0f, (float)separatorMargin, 0.0f,
                                                   (float)separatorMargin);
    // The hidden list keeps its old bounds, which is why switching tabs has to lay out the page
    // again.
    juce::Component& list = bookmarksList.isVisible() ? static_cast<juce::Component&> (bookmarksList)
                                                      : static_cast<juce::Component&> (sectionsList);

    // The fixed parts add up to 47 + 3 + 48 + 3 + 48 = 149 px, and the list takes the height that
    // remains.
    auto page = flexBox (juce::FlexBox::Direction::column);
    page.items.add (juce::FlexItem (summary).withHeight ((float)summaryHeight));
    page.items.add (
        juce::FlexItem (separators[2]).withHeight ((float)separatorHeight).withMargin (separatorMargins));
    page.items.add (juce::FlexItem (chords).withHeight ((float)blockHeight));
    page.items.add (
        juce::FlexItem (separators[3]).withHeight ((float)separatorHeight).withMargin (separatorMargins));
    page.items.add (juce::FlexItem (tabs).withHeight ((float)blockHeight));
    page.items.add (juce::FlexItem (list).withFlex (1.0f));
    page.performLayout (owner.getLocalBounds());

    const auto listArea = list.getBounds();
    // The shade needs the list's final bounds, so it is placed after performLayout(). It is 6 px
    // high, or as high as the list if that is less.
    listShade.setBounds (listArea.withHeight (juce::jmin (listArea.getHeight(), listShadeHeight)));
    // Indices 0, 2 and 4 are the summary, chords and tabs in the order they were added to the
    // page, with separators between them. An item inserted earlier shifts them.
    keyAndTempoTooltipRegion.setBounds (rounded (page.items[0].currentBounds));
    chordsTooltipRegion.setBounds (rounded (page.items[2].currentBounds));
    tabsTooltipRegion.setBounds (rounded (page.items[4].currentBounds));
}

void ProjectSidebarPage::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& analysis = application.getModel().file.getAnalysis();
    // A property is matched by its tree as well as its name, since the same name can occur in
    // another tree. Properties that match none of the three are ignored.
    const auto is = [&spec] (const ModelPropertySpec& p)
    { return spec.tree == p.tree && spec.property == p.property; };
    if (is (analysis.key))
        updateKey();
    else if (is (analysis.tempo))
        updateTempo();
    else if (is (analysis.timeSignature))
        updateTimeSignature();
}

void ProjectSidebarPage::Impl::fileStateChanged (int)
{
    // The time signature's text depends on isAnalysed(), which can change without a change to the
    // property itself.
    updateTimeSignature();
}

ProjectSidebarPage::ProjectSidebarPage (Application& application)
    : impl (std::make_unique<Impl> (*this, application))
{
}

ProjectSidebarPage::~ProjectSidebarPage()
{
    // Destroys the Impl while the page is still intact, as its destructor unregisters the
    // listeners and its child components then leave the page.
    impl = nullptr;
}

void ProjectSidebarPage::resized()
{
    impl->resized();
}

} // namespace ostrel::Vendrall::Features::MainView
