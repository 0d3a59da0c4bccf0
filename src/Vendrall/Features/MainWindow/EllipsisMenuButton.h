#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>
#include <model/ModelPropertyListener.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>

namespace ostrel::Vendrall
{

class EllipsisMenu;

/**
    The rightmost button of the top bar. It opens the ellipsis menu under the bar with what fits
    the main window's content: the song's exports in the main view, the removal of the selected
    project in the library view. Enabled only for those two contents; it stays lit while its menu
    is open ("isExportMenuShowing").
*/
class EllipsisMenuButton : public Appearance::IconButton, public ModelPropertyListener
{
public:
    static constexpr int menuWidth = 223;
    static constexpr int unfoldMs = 150;

    explicit EllipsisMenuButton (Application& application);
    ~EllipsisMenuButton() override;

    /** Hands the open menu's container to whoever keeps the window's open overlays. The top bar sets
        it; without it the menu is only closed by the user. */
    std::function<void (const OverlayPlacer::HideToken&)> registerOpenOverlay;

    /** The menu for a main-window content (1 main view, 2 library view); null for any other. */
    static std::unique_ptr<EllipsisMenu> createMenu (Application& application, int mainWindowContent);

    void propertyChanged (const ModelPropertySpec& spec) override;

protected:
    void clicked() override;

private:
    void setMenuShowing (bool showing);

    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EllipsisMenuButton)
};

} // namespace ostrel::Vendrall
