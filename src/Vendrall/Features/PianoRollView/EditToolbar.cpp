/*
 * Builds the row of note-grid toggles and the close button, and ties the toggles to the edit state
 * through juce::Value objects. A toggle has no separate model callback: reading its state asks a
 * value source, and a click writes through that source into the model's properties. Snap combines
 * two flags, triplets compares a mode, and the grid buttons share one resolution property. Impl
 * owns and binds the buttons, while the toolbar shows them and lays them out. Closing goes through
 * the edit controller instead.
 */
#include "EditToolbar.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/FlexItemPresets.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/ValueForms.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

namespace
{
// Gives a live view of the property's place in the tree, not a copy of its value. Writes through
// it use the undo manager that the property itself supplies.
template <typename T> juce::Value valueOf (ModelProperty<T>& property)
{
    return property.tree.getPropertyAsValue (property.property, property.getUndoManager());
}

using ResolutionSource = EnumValueSource<Model::GridResolution>;
} // namespace

//==============================================================================
SnapToGridValueSource::SnapToGridValueSource (Model::EditState& editState)
    : enabled (valueOf (editState.isSnapToGridEnabled)),
      inverted (valueOf (editState.isSnapToGridInvertedByKeyboard))
{
    // Either flag can change the combined result, so both are watched.
    enabled.addListener (this);
    inverted.addListener (this);
}

SnapToGridValueSource::~SnapToGridValueSource()
{
    enabled.removeListener (this);
    inverted.removeListener (this);
}

juce::var SnapToGridValueSource::getValue() const
{
    // An exclusive or: snapping is on when exactly one flag is set. Enabled and inverted together
    // read as off. The casts reduce both sides to plain booleans, so an unset property counts as
    // false.
    return static_cast<bool> (enabled.getValue()) != static_cast<bool> (inverted.getValue());
}

void SnapToGridValueSource::setValue (const juce::var& newValue)
{
    // Solves getValue for the enabled flag and leaves the inversion alone. If inverted is true and
    // the button is switched on, enabled becomes true != true, which is false; getValue then gives
    // false != true, the requested on.
    enabled = static_cast<bool> (newValue) != static_cast<bool> (inverted.getValue());
}

//==============================================================================
TripletValueSource::TripletValueSource (Model::EditState& editState)
    : tupletMode (valueOf (editState.noteGridTupletMode))
{
    tupletMode.addListener (this);
}

TripletValueSource::~TripletValueSource()
{
    tupletMode.removeListener (this);
}

juce::var TripletValueSource::getValue() const
{
    // A property that was never set is void; it reads as off without reaching the conversion. A
    // stored mode other than triplets also reads as off.
    const auto stored = tupletMode.getValue();
    return !stored.isVoid() && Model::tupletModeFromVar (stored) == Model::GridTupletMode::triplets;
}

void TripletValueSource::setValue (const juce::var& newValue)
{
    tupletMode = Model::tupletModeToVar (static_cast<bool> (newValue) ? Model::GridTupletMode::triplets
                                                                      : Model::GridTupletMode::straight);
}

//==============================================================================
CloseButton::CloseButton (Application& app)
    : Appearance::IconButton (Style ("Close", Appearance::Icons::xicon_svg, nullptr, false, iconColourId, -1,
                                     juce::DropShadow (juce::Colours::transparentBlack, 1, {}))),
      application (app)
{
}

void CloseButton::clicked()
{
    // Without an EditController the click has no effect. The button does not hide the toolbar
    // itself; it just asks for note editing to end.
    if (auto* edit = application.getController<EditController>())
        edit->setNoteEditing (false);
}

//==============================================================================
struct EditToolbar::Impl
{
    explicit Impl (Application& app) : application (app), model (app.getModel())
    {
        auto& edit = model.file.getEditState();
        // Entry i labels gridButtons[i], which is bound to gridResolutions[i] below, so all three
        // must keep the same order and length.
        const char* gridTexts[] = {"labelGrid64", "labelGrid32", "labelGrid16",
                                   "labelGrid8",  "labelGrid4",  "labelGrid2"};

        // Texts are translated once, here, so the language mappings have to be in place before a
        // toolbar is built.
        snapButton.setButtonText (juce::translate ("labelSnapToGrid"));
        for (size_t i = 0; i < gridButtons.size(); ++i)
            gridButtons[i].setButtonText (juce::translate (gridTexts[i]));
        tripletsButton.setButtonText (juce::translate ("labelTriplets"));

        // The juce::Value keeps the new source alive by reference counting, so it needs no
        // deletion here. referTo makes the button's toggle state share that source.
        snapButton.getToggleStateValue().referTo (juce::Value (new SnapToGridValueSource (edit)));
        // All six buttons look at this one property, each with its own resolution. That shared
        // property links them; no radio group is set up.
        const auto resolution = valueOf (edit.noteGridResolution);
        for (size_t i = 0; i < gridButtons.size(); ++i)
            gridButtons[i].getToggleStateValue().referTo (
                ResolutionSource::makeValue (resolution, gridResolutions[i]));
        tripletsButton.getToggleStateValue().referTo (juce::Value (new TripletValueSource (edit)));

        forEachToggle (
            [] (juce::Button& b)
            {
                // JUCE flips the state, and so writes to the bound value, before it calls onClick;
                // the handler below therefore reads the outcome of the write.
                b.setClickingTogglesState (true);
                // A click can write nothing (the lit grid button) or something that reads otherwise than
                // written; the button then keeps a remembered state that differs from what it shows, and
                // would not repaint at the next change. It takes the state it reads after every click.
                b.onClick = [&b] { b.setToggleState (b.getToggleState(), juce::dontSendNotification); };
            });
    }

    // Leaves out the close button, which has no on or off state to bind.
    template <typename Function> void forEachToggle (Function&& f)
    {
        f (snapButton);
        for (auto& b : gridButtons)
            f (b);
        f (tripletsButton);
    }

    // Must stay declared above closeButton, whose initialiser uses it; members are initialised in
    // order of declaration.
    Application& application;
    Model::Model& model;
    Appearance::EditToolbarButton snapButton;
    std::array<Appearance::EditToolbarButton, 6> gridButtons;
    Appearance::EditToolbarButton tripletsButton;
    CloseButton closeButton{application};
};

//==============================================================================
EditToolbar::EditToolbar (Application& application) : impl (std::make_unique<Impl> (application))
{
    HelpOverlays::setTooltipId (*this, "tooltipPianoRollEditToolbar", HelpOverlays::TooltipMode::detailed);
    impl->forEachToggle ([this] (juce::Button& b) { addAndMakeVisible (b); });
    addAndMakeVisible (impl->closeButton);
}

// Defined where Impl is complete, as unique_ptr needs that to delete it. Impl goes before the
// Component base, so the buttons detach from a parent that still exists.
EditToolbar::~EditToolbar() = default;

void EditToolbar::paint (juce::Graphics& g)
{
    // Only a shadow along the top; the layers below show through the rest.
    g.setGradientFill (juce::ColourGradient::vertical (
        juce::Colour (0x001740).withAlpha ((juce::uint8)20), 0.0f,
        juce::Colour (0x002F84).withAlpha ((juce::uint8)0), static_cast<float> (shadowHeight)));
    // The gradient has faded to zero alpha at this height, so filling further down would add
    // nothing.
    g.fillRect (0, 0, getWidth(), shadowHeight);
}

void EditToolbar::resized()
{
    namespace Presets = Appearance::FlexItemPresets;
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.alignContent = juce::FlexBox::AlignContent::center;
    row.alignItems = juce::FlexBox::AlignItems::center;

    // Spacers share out the spare width by weight. If they alone grow, 215 spare pixels split into
    // 100, 20, 20 and 75, from left to right.
    const auto spacer = [] (float grow) { return juce::FlexItem().withFlex (grow); };
    const auto button = [] (juce::Component& c)
    {
        // Takes a copy of the preset, so that setting the component does not alter the shared one.
        auto item = Presets::width64Height28;
        item.associatedComponent = &c;
        return item;
    };

    row.items.add (spacer (1.0f));
    row.items.add (button (impl->snapButton));
    row.items.add (spacer (0.2f));
    for (size_t i = 0; i < impl->gridButtons.size(); ++i)
    {
        // Gaps go between grid buttons and not before the first: six buttons, five gaps.
        if (i > 0)
            row.items.add (Presets::minSize20x20);
        row.items.add (button (impl->gridButtons[i]));
    }
    row.items.add (spacer (0.2f));
    row.items.add (button (impl->tripletsButton));
    row.items.add (spacer (0.75f));
    row.items.add (button (impl->closeButton));
    // Sets the bounds of the associated components; items without one merely take up room.
    row.performLayout (getLocalBounds());
}

Appearance::EditToolbarButton& EditToolbar::getSnapButton() noexcept
{
    return impl->snapButton;
}

Appearance::EditToolbarButton& EditToolbar::getGridButton (int index) noexcept
{
    // The index is not checked and must be from 0 to 5, in the order of the labels: 0 is
    // labelGrid64, 5 is labelGrid2.
    return impl->gridButtons[static_cast<size_t> (index)];
}

Appearance::EditToolbarButton& EditToolbar::getTripletsButton() noexcept
{
    return impl->tripletsButton;
}

CloseButton& EditToolbar::getCloseButton() noexcept
{
    return impl->closeButton;
}

} // namespace ostrel::Vendrall::Features::PianoRollView
