#include "ChordSelector.h"

#include "PanelShadow.h"

#include <Vendrall/Appearance/ButtonColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

namespace
{
constexpr int backgroundColourId = Appearance::Palette::oddRowColourId;
constexpr int separatorColourId = Appearance::Palette::selectorBackgroundColourId;
constexpr int hotOrOnFillColourId = Appearance::ButtonColours::overlayButtonColourId;
constexpr int markedTextColourId = Appearance::Palette::accentColourId;
constexpr int hotOrOnTextColourId = Appearance::Palette::oddRowColourId;
constexpr int textColourId = Appearance::Palette::inactiveColourId;
constexpr int rootRadioGroup = 1;
constexpr int typeRadioGroup = 2;
/** Types of up to three intervals (the triads) go into the first type column. */
constexpr int firstColumnMaxIntervals = 3;

template <typename ButtonType>
juce::FlexBox makeColumn (const std::vector<std::unique_ptr<ButtonType>>& buttons)
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.justifyContent = juce::FlexBox::JustifyContent::center;
    for (const auto& button : buttons)
        column.items.add (
            juce::FlexItem (*button).withHeight (static_cast<float> (ChordSelector::buttonHeight)));
    return column;
}
} // namespace

//==============================================================================
ChordSelector::ButtonBase::ButtonBase (const juce::String& text) : Appearance::HoverEffectTextButton (text)
{
    setRepaintsOnMouseActivity (true);
}

void ChordSelector::ButtonBase::setMarked (bool shouldBeMarked)
{
    marked = shouldBeMarked;
    repaint();
}

void ChordSelector::ButtonBase::paint (juce::Graphics& g)
{
    const bool on = getToggleState();
    // isEnabled is false inside a disabled parent as well.
    const bool hot = isMouseOver (false) && isEnabled();

    if (on || hot)
        g.fillAll (findColour (hotOrOnFillColourId));
    if (on)
        Appearance::paintInwardShadow (getLocalBounds(), g);

    const int colourId = marked ? markedTextColourId : (hot || on) ? hotOrOnTextColourId : textColourId;
    Appearance::paintButtonText (*this, g, juce::Font (on ? 21.0f : 16.0f, juce::Font::plain), colourId,
                                 juce::Justification::centred);
}

ChordSelector::RootButton::RootButton (const MusicTheory::PitchClass& pitchClassToShow)
    : ButtonBase (pitchClassToShow.getName()), pitchClass (pitchClassToShow)
{
}

ChordSelector::TypeButton::TypeButton (const MusicTheory::ChordType& chordTypeToShow)
    : ButtonBase (chordTypeToShow.getName()), chordType (chordTypeToShow)
{
}

//==============================================================================
ChordSelector::ChordSelector (Application& app)
    : previewUpdater ([this] { updatePreview(); }), application (app), separator1 (separatorColourId),
      separator2 (separatorColourId)
{
    auto* editController = controller();
    if (editController != nullptr)
    {
        editController->addListener (this);

        // The spellings of the song key now: they stay for the selector's life.
        for (const auto& pitchClass : editController->getSpellingPitchClasses())
            rootButtons.push_back (std::make_unique<RootButton> (pitchClass));
    }

    for (const auto& type : ChordEditController::getChordTypes())
    {
        auto& column = type.getNumIntervals() <= firstColumnMaxIntervals ? typeButtons1 : typeButtons2;
        column.push_back (std::make_unique<TypeButton> (type));
    }

    auto setUp = [this] (ButtonBase& button, int radioGroup)
    {
        button.setClickingTogglesState (true);
        button.setRadioGroupId (radioGroup);
        button.addListener (this);
        button.addMouseListener (this, false);
        addAndMakeVisible (button);
    };
    for (auto& button : rootButtons)
        setUp (*button, rootRadioGroup);
    for (auto& button : typeButtons1)
        setUp (*button, typeRadioGroup);
    for (auto& button : typeButtons2)
        setUp (*button, typeRadioGroup);
    addAndMakeVisible (separator1);
    addAndMakeVisible (separator2);

    shadow.setShadowProperties (panelShadow());
    setComponentEffect (&shadow);

    updateToggleStates();
    updateMarks();
}

ChordSelector::~ChordSelector()
{
    setComponentEffect (nullptr);
    if (auto* editController = controller())
        editController->removeListener (this);
    for (auto& button : rootButtons)
        button->removeMouseListener (this);
    forEachTypeButton ([this] (TypeButton& button) { button.removeMouseListener (this); });
}

ChordEditController* ChordSelector::controller() const
{
    return application.getController<ChordEditController>();
}

void ChordSelector::forEachTypeButton (const std::function<void (TypeButton&)>& function) const
{
    for (auto& button : typeButtons1)
        function (*button);
    for (auto& button : typeButtons2)
        function (*button);
}

void ChordSelector::resized()
{
    const auto inner = getLocalBounds().reduced (shadowMargin);
    if (inner.isEmpty())
        return;

    auto rootColumn = makeColumn (rootButtons);
    auto typeColumn1 = makeColumn (typeButtons1);
    auto typeColumn2 = makeColumn (typeButtons2);

    juce::FlexBox row;
    row.items.add (juce::FlexItem (rootColumn).withFlex (1.0f, 1.0f, 0.0f));
    row.items.add (juce::FlexItem (separator1).withWidth (1.0f));
    row.items.add (juce::FlexItem (typeColumn1).withFlex (1.0f, 1.0f, 0.0f));
    row.items.add (juce::FlexItem (separator2).withWidth (1.0f));
    row.items.add (juce::FlexItem (typeColumn2).withFlex (1.0f, 1.0f, 0.0f));
    row.performLayout (inner);
}

void ChordSelector::paint (juce::Graphics& g)
{
    const auto inner = getLocalBounds().reduced (shadowMargin);
    g.setColour (findColour (backgroundColourId));
    g.fillRect (inner);

    // A shade under the top edge, as if the panel above cast it.
    const float top = static_cast<float> (shadowMargin);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80000000), 0.0f, top,
                                             juce::Colours::transparentBlack, 0.0f, top + 6.0f, false));
    g.fillRect (shadowMargin, shadowMargin, juce::jmax (getWidth() - 2 * shadowMargin, 0), 6);
}

void ChordSelector::paintOverChildren (juce::Graphics& g)
{
    g.setColour (juce::Colour (0x99000000));
    g.fillRect (getLocalBounds().reduced (shadowMargin));
}

void ChordSelector::followHover (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    if (dynamic_cast<RootButton*> (event.eventComponent) != nullptr ||
        dynamic_cast<TypeButton*> (event.eventComponent) != nullptr)
        previewUpdater.triggerAsyncUpdate();
}

void ChordSelector::mouseEnter (const juce::MouseEvent& event)
{
    followHover (event);
}

void ChordSelector::mouseExit (const juce::MouseEvent& event)
{
    followHover (event);
}

void ChordSelector::updatePreview()
{
    auto* editController = controller();
    if (editController == nullptr)
        return;

    const auto hoveredRoot = findRoot ([] (const RootButton& b) { return b.isMouseOver (false); });
    const auto hoveredType = findType ([] (const TypeButton& b) { return b.isMouseOver (false); });

    std::optional<MusicTheory::PitchClass> root = hoveredRoot;
    if (!root.has_value() && hoveredType.has_value())
        root = findRoot ([] (const RootButton& b) { return b.getToggleState(); });

    std::optional<MusicTheory::ChordType> type = hoveredType;
    if (!type.has_value() && juce::ModifierKeys::currentModifiers.isShiftDown())
        type = findType ([] (const TypeButton& b) { return b.getToggleState(); });

    if (root.has_value())
        editController->setSelection (ChordEditController::Selection{*root, type});
    else
        editController->setSelection (std::nullopt);
}

void ChordSelector::visibilityChanged()
{
    // Closing the drop-down drops a root chosen without a type.
    if (!isVisible())
        if (auto* editController = controller())
            editController->resetSelection();
}

void ChordSelector::buttonClicked (juce::Button* button)
{
    auto* editController = controller();
    if (editController == nullptr || !isEnabled())
        return;

    const auto root = findRoot ([] (const RootButton& b) { return b.getToggleState(); });
    if (!root.has_value())
        return;

    // A type applies at once; a root alone reverts the chord until a type follows, unless Shift keeps
    // the type that is on.
    std::optional<MusicTheory::ChordType> type;
    if (dynamic_cast<TypeButton*> (button) != nullptr || juce::ModifierKeys::currentModifiers.isShiftDown())
        type = findType ([] (const TypeButton& b) { return b.getToggleState(); });

    editController->getImpl().setSelection (ChordEditController::Selection{*root, type});
}

void ChordSelector::selectionChanged()
{
    updateToggleStates();
    updateMarks();
}

void ChordSelector::updateToggleStates()
{
    auto* editController = controller();
    if (editController == nullptr)
        return;
    const auto selection = editController->getImpl().getSelection();
    if (!selection.has_value())
        return;

    // Exact spelling: the controller reports its root spelled for the song key, as the buttons are.
    if (auto* root = findRootButton ([&] (const RootButton& b) { return b.pitchClass == selection->root; }))
        root->setToggleState (true, juce::dontSendNotification);
    else if (auto* on = findRootButton ([] (const RootButton& b) { return b.getToggleState(); }))
        on->setToggleState (false, juce::dontSendNotification);

    TypeButton* type = nullptr;
    if (selection->chordType.has_value())
        type = findTypeButton ([&] (const TypeButton& b) { return b.chordType == *selection->chordType; });
    if (type != nullptr)
        type->setToggleState (true, juce::dontSendNotification);
    else if (auto* on = findTypeButton ([] (const TypeButton& b) { return b.getToggleState(); }))
        on->setToggleState (false, juce::dontSendNotification);
}

void ChordSelector::updateMarks()
{
    auto* editController = controller();
    if (editController == nullptr)
        return;

    // Roots compare enharmonically: any spelling of a scale tone is marked.
    const auto scaleRoots = editController->getKeyPitchClasses();
    for (auto& button : rootButtons)
    {
        const auto chroma = button->pitchClass.getChromaIndex();
        button->setMarked (std::any_of (scaleRoots.begin(), scaleRoots.end(),
                                        [&] (const MusicTheory::PitchClass& p)
                                        { return p.getChromaIndex() == chroma; }));
    }

    const auto suggested = editController->getSuggestedChordTypes();
    forEachTypeButton (
        [&] (TypeButton& button) {
            button.setMarked (std::find (suggested.begin(), suggested.end(), button.chordType) !=
                              suggested.end());
        });
}

ChordSelector::RootButton*
ChordSelector::findRootButton (const std::function<bool (const RootButton&)>& predicate) const
{
    for (auto& button : rootButtons)
        if (predicate (*button))
            return button.get();
    return nullptr;
}

ChordSelector::TypeButton*
ChordSelector::findTypeButton (const std::function<bool (const TypeButton&)>& predicate) const
{
    for (const auto* column : {&typeButtons1, &typeButtons2})
        for (auto& button : *column)
            if (predicate (*button))
                return button.get();
    return nullptr;
}

std::optional<MusicTheory::PitchClass>
ChordSelector::findRoot (const std::function<bool (const RootButton&)>& predicate) const
{
    if (auto* button = findRootButton (predicate))
        return button->pitchClass;
    return std::nullopt;
}

std::optional<MusicTheory::ChordType>
ChordSelector::findType (const std::function<bool (const TypeButton&)>& predicate) const
{
    if (auto* button = findTypeButton (predicate))
        return button->chordType;
    return std::nullopt;
}

//==============================================================================
ChordSelectorButton::ChordSelectorButton (Application& app)
    : juce::Button ("ChordSelectorButton"), application (app)
{
    if (auto* controller = application.getController<ChordEditController>())
        controller->addListener (this);
    updateText();
}

ChordSelectorButton::~ChordSelectorButton()
{
    if (auto* controller = application.getController<ChordEditController>())
        controller->removeListener (this);
}

void ChordSelectorButton::updateText()
{
    juce::String text;
    if (auto* controller = application.getController<ChordEditController>())
        if (const auto selection = controller->getImpl().getSelection();
            selection.has_value() && selection->chordType.has_value())
            text = juce::String (selection->root.getName()) + " " +
                   juce::String (selection->chordType->getName());
    setButtonText (text);
}

void ChordSelectorButton::paintButton (juce::Graphics& g, bool, bool)
{
    paintChordEditField (g, *this, getButtonText(), getToggleState());
}

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
