#pragma once

#include <Vendrall/Features/MainView/LoopView/BarSelectionLayer.h>

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The beat-grid editor shown over the whole main window while the edit state's "isInCorrectionMode" is
    true: the user draws one bar over the loop view, hears it looped with a click per beat, and accepts it
    as the tempo and phase hint of a new beat tracking or cancels to draw again. It dims everything but the
    loop view, the host panel and the play and metronome buttons, and takes every click except on the host
    panel and those two buttons.

    The edit page owns it and attaches it (setShown); it is never a child of the page itself. Message
    thread only.
*/
class CorrectionOverlay : public juce::Component,
                          private juce::ComponentListener,
                          private ModelPropertyListener
{
public:
    /** The pulsing highlight over the play button, inviting the user to listen to the drawn bar. */
    class AnimatedOverlay : public juce::Component, private juce::Timer
    {
    public:
        /** Milliseconds of the wall clock; replaceable so that a test can set the time. */
        using Clock = std::function<juce::int64()>;

        static constexpr int intervalMs = 100;

        AnimatedOverlay();
        ~AnimatedOverlay() override;

        void startPulse (juce::Colour colour);
        void stopPulse();
        bool isPulsing() const { return isTimerRunning(); }
        /** The colour painted now: the pulse colour faded by how far the clock is from a half second. */
        juce::Colour getCurrentFill() const;

        void paint (juce::Graphics& g) override;

        Clock clock;

    private:
        void timerCallback() override;

        juce::Colour currentColour;

        JUCE_DECLARE_NON_COPYABLE (AnimatedOverlay)
    };

    static constexpr int promptColourId = Appearance::Palette::deepAccentColourId;
    static constexpr float promptFontHeight = 30.0f;
    static constexpr int promptOffset = 18;
    static constexpr int buttonSize = 30;
    static constexpr int buttonGap = 15;
    /** The play and metronome buttons stay undimmed with this much room on either side. */
    static constexpr int buttonHoleMargin = 10;
    static constexpr int pulseInset = 5;
    /** Both the dimming and the pulse. */
    static const juce::Colour dimColour;

    /** The host panel stays clickable and undimmed; it is not owned. */
    CorrectionOverlay (juce::Component& hostPanel, Application& application);
    ~CorrectionOverlay() override;

    /** True: clears the drawn bar, attaches itself on top of the main window's content, starts a new
        drawing and covers the content. False: detaches. Without window content nothing changes. */
    void setShown (bool shouldBeShown);

    /** A press on the bar layer: when stopped the selected loop goes and the pulse stops; the buttons go. */
    void drawingStarted();
    /** The pointer released after drawing: offers the buttons and loops a valid bar. */
    void barDrawn();
    /** Starts the beat correction from the drawn bar and leaves the correction mode. */
    void acceptDrawing();
    /** Discards the drawn bar so that the user can draw again. */
    void cancelDrawing();
    /** The prompt for the drawn bar's state. */
    void updateMessage();
    /** The first prompt, playback stopped and normal looping restored. */
    void restartDrawing();
    /**
        Correction mode was left other than by Accept or Cancel: no drawn bar may stay looping with its
        clicks, so the bar, the buttons and the pulse go and the edit controller gets an empty bar when it
        still loops one. Playback is left as it is.
    */
    void abandonDrawing();

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    BarSelectionLayer& getBarLayer() noexcept { return barLayer; }
    juce::Label& getPrompt() noexcept { return prompt; }
    Appearance::IconButton& getAcceptButton() noexcept { return acceptButton; }
    Appearance::IconButton& getCancelButton() noexcept { return cancelButton; }
    AnimatedOverlay& getPulse() noexcept { return pulse; }

    /** Bounds in this overlay's coordinates of what stays usable: the loop-view content (empty without
        one), the host panel, and the play and metronome buttons (empty without a main view). */
    juce::Rectangle<int> getLoopViewArea() const;
    juce::Rectangle<int> getHostArea() const;
    juce::Rectangle<int> getPlayButtonArea() const;
    juce::Rectangle<int> getMetronomeButtonArea() const;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** The shown time range moves under the drawn bar (the view follows the loop): the buttons follow. */
    void propertyChanged (const ModelPropertySpec& spec) override;
    void setDrawnBar (juce::Range<double> bar);
    void removeButtons();
    juce::Component* getHost() const;
    juce::Rectangle<int> fromScreen (juce::Rectangle<int> screenBounds) const;

    juce::Component& hostPanel;
    Application& application;
    juce::Label prompt;
    BarSelectionLayer barLayer;
    Appearance::IconButton acceptButton;
    Appearance::IconButton cancelButton;
    AnimatedOverlay pulse;
    /** Whether the edit controller loops a drawn bar, so that leaving knows to hand it an empty one. */
    bool barHandedOn = false;
    /** The window we listen to, kept so that we stop listening to the same one. */
    juce::Component::SafePointer<juce::Component> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrectionOverlay)
};

} // namespace ostrel::Vendrall::Features::MainView
