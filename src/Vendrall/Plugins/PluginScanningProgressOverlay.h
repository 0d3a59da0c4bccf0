#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <plugins/PluginScanner.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    Covers the main window while a plug-in scan runs: one line per probed file with its state (being
    scanned, found, failed, cancelled) and a Cancel button. When the scan has ended the lines are sorted,
    the title says "Available plug-ins" and the button closes the overlay. Escape cancels a running scan
    but never closes the overlay. It follows the scanner as its listener and leaves it when it goes, so a
    notification delivered later reaches no destroyed listener. Message thread only.
*/
class PluginScanningProgressOverlay final : public OverlayFrame, public PluginScanner::Listener
{
public:
    /** The framed, scrolling list of lines. */
    class ScanProgressComponent final : public juce::Component
    {
    public:
        class Content final : public juce::Component, public PluginScanner::Listener
        {
        public:
            /** One probed file. */
            class Item final : public juce::Component
            {
            public:
                enum State
                {
                    found = 1,
                    failed = 2,
                    cancelled = 3,
                    scanning = 4
                };

                explicit Item (const juce::String& file);

                void setResult (const juce::PluginDescription& result, int status);
                void updateLabel();
                /** The descriptive name when found, else the file's last path part. */
                juce::String getDisplayName() const;
                void parentHierarchyChanged() override;
                void resized() override;

                const juce::String fileOrIdentifier;
                juce::PluginDescription description;
                int state = scanning;
                /** The scan's status of the file (a PluginScanner::FileStatus): why it failed. */
                int status = PluginScanner::failed;
                /** Another found line has the same name (VST names are cut at 32 characters): the file
                    name tells them apart. */
                bool showsFileName = false;
                juce::Label label;
            };

            explicit Content (PluginScanner* scannerToFollow);
            ~Content() override;

            void scanStarted() override;
            void fileScanStarted (juce::String file) override;
            void fileScanFinished (juce::String file, juce::PluginDescription description,
                                   int status) override;
            void scanFinished() override;
            void resized() override;

            std::function<void()> onItemsChanged;
            const std::vector<std::unique_ptr<Item>>& getItems() const noexcept { return items; }

        private:
            PluginScanner* scanner;
            std::vector<std::unique_ptr<Item>> items;
        };

        explicit ScanProgressComponent (PluginScanner* scanner);

        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Viewport& getViewport() noexcept { return viewport; }
        Content& getContent() noexcept { return content; }

    private:
        juce::Viewport viewport;
        Content content;
    };

    /** Shows it over the main window; the token is empty when it could not be placed. */
    static OverlayPlacer::HideToken show (Application& application, PluginScanner* scanner,
                                          const juce::String& title);

    PluginScanningProgressOverlay (Application& application, PluginScanner* scanner,
                                   const juce::String& title);
    ~PluginScanningProgressOverlay() override;

    /** Cancels a running scan; after it, turns the button into Close. */
    void cancelOrClose();

    void scanFinished() override;
    void resized() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    Appearance::OverlayButton& getButton() noexcept { return button; }
    ScanProgressComponent& getProgress() noexcept { return *progress; }

private:
    void escapePressed() override;
    void becomeCloseButton();

    PluginScanner* scanner;
    juce::Label titleLabel;
    Appearance::OverlayButton button;
    std::unique_ptr<ScanProgressComponent> progress;
    /** What had the keyboard before the overlay took it, which gets it back at the close. */
    juce::Component::SafePointer<juce::Component> focusBefore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanningProgressOverlay)
};

} // namespace ostrel::Vendrall
