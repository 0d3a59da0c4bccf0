#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>
#include <model/ModelPropertyListener.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall
{

namespace Views
{
class TopBar;
}

/** The sheet with a large plus sign that covers the window while files are dragged over it. */
class DragAndDropOverlay : public ColoredBox
{
public:
    /** The sheet's colour is the top bar's background, nearly opaque. */
    static constexpr int sheetColourId = Appearance::Palette::panelColourId;
    static constexpr juce::uint8 sheetAlpha = 230;
    static constexpr int plusSize = 200;

    DragAndDropOverlay();
    ~DragAndDropOverlay() override;

    void resized() override;

    Appearance::IconButton& getPlusButton() noexcept { return plusButton; }

private:
    Appearance::IconButton plusButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragAndDropOverlay)
};

/**
    The one component inside the main window: the top bar over the central view that a feature
    installs. It opens the first of the files dropped on the window as a song or project, and keeps
    the window's kiosk mode in step with "isInFullscreenMode".
*/
class MainWindowContent : public ColoredBox, public juce::FileDragAndDropTarget, public ModelPropertyListener
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::windowBackgroundColourId;

    /** The top bar stays owned by the caller; null leaves its row empty. */
    MainWindowContent (Application& application, Views::TopBar* topBar);
    ~MainWindowContent() override;

    /** Replaces the central view; an old view is deleted only when it was owned and differs from the new
        one. Null leaves the centre empty. */
    void setContent (juce::Component* component, bool owned);
    juce::Component* getContent() const noexcept { return centralView.get(); }

    /** Whether a drop of this path would be taken: the project extension (with case) or an extension of
        the application's file-filter formats (without). */
    bool isAcceptedPath (const juce::String& path) const;
    /** The text from the last "." to the end when that dot lies in the file name; empty otherwise. */
    static juce::String getExtension (const juce::String& path);

    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void propertyChanged (const ModelPropertySpec& spec) override;

    DragAndDropOverlay& getDragAndDropOverlay() noexcept { return dragAndDropOverlay; }

private:
    juce::Component* findMainWindow() const;

    Application& application;
    juce::Component::SafePointer<juce::Component> topBar;
    juce::OptionalScopedPointer<juce::Component> centralView;
    DragAndDropOverlay dragAndDropOverlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindowContent)
};

} // namespace ostrel::Vendrall
