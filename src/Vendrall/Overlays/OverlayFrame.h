#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>
#include <memory>
#include <utility>

namespace ostrel::Vendrall
{

/** The application's colour ids that every overlay uses. */
namespace OverlayColourIds
{
/** The backdrop's base colour; each overlay replaces its alpha. */
static constexpr int backdropBase = Appearance::Palette::panelColourId;
/** The text of every label. */
static constexpr int labelText = Appearance::Palette::panelTextColourId;
} // namespace OverlayColourIds

/**
    What every overlay of the application shares: it covers the whole content of the main window with
    its backdrop (its own colour under the box's colour id), takes the keyboard focus whenever it comes on
    screen, closes on a plain Escape (no shift, ctrl or alt) unless it does something else then, and
    hides when the application is quitting. Keys with a modifier, and every key the overlay does not use,
    go on to the components below it.

    show builds an overlay and hands it to the placer in closing mode 0 (the container takes neither
    clicks nor keys, so the overlay alone decides when it closes) with coordinates that cover the whole
    parent; it may close the main window's registered overlays first and register the new one, so that
    a quit request closes it. The container owns the overlay from then on and deletes it when it closes.

    Message thread only.
*/
class OverlayFrame : public ColoredBox, public OverlayPlacer::Overlay, public Application::Listener
{
public:
    /** The alpha of most backdrops, and the message overlay's. */
    static constexpr juce::uint8 backdropAlpha = 230;
    static constexpr juce::uint8 messageBackdropAlpha = 217;

    /** How show puts an overlay up, beside its own arguments. */
    struct ShowRules
    {
        /** Closes the overlays registered with the main window before this one is built. */
        bool closeOthersFirst = false;
        /** Registers this one with the main window (an empty token too), so that a quit request closes it. */
        bool registerWithMainWindow = false;
        /** Called once when the overlay starts to hide. */
        std::function<void()> onHide;
        /** Goes under the overlays already shown that stay on top (a message raised while the start still
            puts up its own overlays is read first). */
        bool underMessages = false;
    };

    /**
        Builds an OverlayType from the application and the arguments and shows it over the main window.
        Returns its hide token, empty when there was nothing to show it over; the overlay is then deleted
        without having been shown.
    */
    template <typename OverlayType, typename... Arguments>
    static OverlayPlacer::HideToken show (Application& application, ShowRules rules, Arguments&&... arguments)
    {
        if (rules.closeOthersFirst)
            application.closeAllOverlays();
        std::unique_ptr<juce::Component> overlay =
            std::make_unique<OverlayType> (application, std::forward<Arguments> (arguments)...);
        return place (application, overlay, rules);
    }

    /** The placer options of every overlay: closing mode 0, the whole parent, the given on-hide callback. */
    static OverlayPlacer::Options makePlacerOptions (std::function<void()> onHide = {});

    /** Asks the token's container, if it still exists, to hide; nothing once it is gone or closing. */
    static void hideThrough (OverlayPlacer::HideToken token, bool deleteAsynchronously, bool immediately);

    ~OverlayFrame() override;

    /** Takes the keyboard focus whenever the overlay is on screen after the change. */
    void parentHierarchyChanged() override;
    /** Keys with shift, ctrl or alt are never used; a plain Escape always is. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Hides through the token, at once and synchronously. */
    void applicationQuitting() override;

    /** Whether the overlay stays above the overlays shown after it under the rule underMessages (a message
        the user must read); such an overlay takes the focus back too. */
    virtual bool staysOnTop() const { return false; }

protected:
    /** Registers as application listener; the backdrop is the overlay's to set. */
    explicit OverlayFrame (Application& application);

    /** What a plain Escape does: hide through the token, synchronously, with the hide animation. */
    virtual void escapePressed();
    /** Keys other than Escape without shift, ctrl or alt; true when used. */
    virtual bool plainKeyPressed (const juce::KeyPress& key);

    /** The colour of the backdrop base id, as found on the overlay, with its alpha replaced. */
    juce::Colour findBackdropColour (juce::uint8 alpha) const;
    void setBackdropColour (juce::Colour colour);

    /** A label as every overlay shows them: text colour of the label id, a plain font of the height,
        centred unless told otherwise. */
    void styleLabel (juce::Label& label, float fontHeight,
                     juce::Justification justification = juce::Justification::centred) const;

    Application& application;

private:
    // An overlay still fading out when the message loop ended is deleted by the framework after the
    // application has gone.
    juce::WeakReference<Application> listenedTo;

    static OverlayPlacer::HideToken place (Application& application,
                                           std::unique_ptr<juce::Component>& overlay, const ShowRules& rules);

    JUCE_DECLARE_NON_COPYABLE (OverlayFrame)
};

} // namespace ostrel::Vendrall
