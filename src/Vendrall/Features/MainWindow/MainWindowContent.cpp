/*
 * Fills the main window with a bar row above one replaceable central view, and lays a sheet over
 * both while files are dragged. Full-screen state runs both ways: a change of the model property
 * sets or clears the desktop's kiosk component, and a layout writes the desktop's actual state
 * back to the property. A drag is of interest when at least one path has a known extension; the
 * drop then hands the first path to the file controller.
 */
#include "MainWindowContent.h"

#include "MainWindow.h"
#include "TopBar.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/FileController.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel::Vendrall
{

namespace
{
// The dot belongs to the value because getExtension keeps it: "song.Vendrall" yields ".Vendrall".
const juce::String projectExtension (".Vendrall");

Appearance::IconButton::Style plusStyle()
{
    // The drawing keeps its own colours.
    return Appearance::IconButton::Style ("Plus", Appearance::Icons::PLUS_190_svg, nullptr, false, -1, -1,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}
} // namespace

//==============================================================================
DragAndDropOverlay::DragAndDropOverlay() : plusButton (plusStyle())
{
    // The alpha counts from 0 to 255, so 230 makes the sheet about 90 percent opaque.
    setColour (backgroundColourId,
               findColourFromIds (this, {sheetColourId}, juce::Colours::white).withAlpha (sheetAlpha));
    addAndMakeVisible (plusButton);
    // Shown only while files are dragged over the window.
    setVisible (false);
}

DragAndDropOverlay::~DragAndDropOverlay() = default;

void DragAndDropOverlay::resized()
{
    // Centred, and allowed to reach past a smaller sheet.
    plusButton.setBounds (
        juce::Rectangle<int> (plusSize, plusSize).withCentre (getLocalBounds().getCentre()));
}

//==============================================================================
MainWindowContent::MainWindowContent (Application& app, Views::TopBar* barToShow)
    : ColoredBox (backgroundColourId), application (app), topBar (barToShow)
{
    if (auto* bar = topBar.getComponent())
        addAndMakeVisible (bar);
    listenTo (application.getModel().file.getViewState().isInFullscreenMode);
}

MainWindowContent::~MainWindowContent()
{
    // Comes first, so that no property change calls into a half-destroyed object.
    unlistenAll();
    // The top bar belongs to the application, which deletes it itself.
    if (auto* bar = topBar.getComponent())
        removeChildComponent (bar);
}

void MainWindowContent::setContent (juce::Component* component, bool owned)
{
    // Must precede centralView.set, which may delete the old view. The parent check leaves alone a
    // view that has since moved to another component.
    if (auto* old = centralView.get(); old != nullptr && old->getParentComponent() == this)
        removeChildComponent (old);

    // Deletes the old view only when it was owned and is not the new one.
    centralView.set (component, owned);

    if (component != nullptr)
        addAndMakeVisible (component);

    if (dragAndDropOverlay.getParentComponent() != this)
        addChildComponent (dragAndDropOverlay);
    // Keeps the sheet above a central view that a later call adds after it.
    dragAndDropOverlay.setAlwaysOnTop (true);

    // The window's size has not changed, so nothing else would give the new view its bounds.
    resized();
}

juce::Component* MainWindowContent::findMainWindow() const
{
    return findParentComponentOfClass<Views::MainWindow>();
}

void MainWindowContent::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    juce::FlexItem bar;
    bar.associatedComponent = topBar.getComponent();
    column.items.add (bar.withHeight (static_cast<float> (Views::TopBar::barHeight)));
    juce::FlexItem centre;
    centre.associatedComponent = centralView.get();
    column.items.add (centre.withFlex (1.0f));
    column.performLayout (getLocalBounds().toFloat());

    // Kiosk mode may have been left without the property (by the platform, for one); the property follows.
    auto* window = findMainWindow();
    const bool fullscreen =
        window != nullptr && juce::Desktop::getInstance().getKioskModeComponent() == window;
    auto& property = application.getModel().file.getViewState().isInFullscreenMode;
    // Setting only on a difference ends the round trip: the set reaches propertyChanged, which
    // changes kiosk mode, and a layout that follows finds both sides equal.
    if (fullscreen != property.get())
        property.set (fullscreen);

    dragAndDropOverlay.setBounds (getLocalBounds());
}

juce::String MainWindowContent::getExtension (const juce::String& path)
{
    // "/a/song.tar.gz" gives ".gz". In "/a.b/song" the last dot (2) lies before the last slash
    // (4), so the result is empty.
    const int dot = path.lastIndexOfChar ('.');
    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return {};
    return path.substring (dot);
}

bool MainWindowContent::isAcceptedPath (const juce::String& path) const
{
    const auto extension = getExtension (path);
    if (extension.isEmpty())
        return false;
    // "a.vendrall" fails the first comparison and is accepted only if a format claims that
    // extension.
    return extension == projectExtension ||
           application.getFileFilterFormatManager().findFormatForFileExtension (extension) != nullptr;
}

bool MainWindowContent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isAcceptedPath (path))
            return true;
    return false;
}

void MainWindowContent::fileDragEnter (const juce::StringArray&, int, int)
{
    dragAndDropOverlay.setVisible (true);
}

void MainWindowContent::fileDragExit (const juce::StringArray&)
{
    dragAndDropOverlay.setVisible (false);
}

void MainWindowContent::filesDropped (const juce::StringArray& files, int, int)
{
    // JUCE ends a drag with either an exit or a drop, so the sheet has to be hidden here as well.
    dragAndDropOverlay.setVisible (false);
    if (files.isEmpty())
        return;

    // Only the first path, accepted or not: the file controller reports what it cannot open.
    if (auto* controller = application.getController<FileController>())
        controller->openFile (juce::URL (juce::File::getCurrentWorkingDirectory().getChildFile (files[0])));
}

void MainWindowContent::propertyChanged (const ModelPropertySpec& spec)
{
    auto& property = application.getModel().file.getViewState().isInFullscreenMode;
    if (spec.tree != property.tree || spec.property != property.property)
        return;
    // Null ends kiosk mode.
    juce::Desktop::getInstance().setKioskModeComponent (property.get() ? findMainWindow() : nullptr);
}

} // namespace ostrel::Vendrall
