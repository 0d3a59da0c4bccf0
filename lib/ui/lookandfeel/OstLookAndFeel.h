#pragma once

#include "RobotoTypefaceLookAndFeel.h"
#include "UnityBackgroundComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    The base look-and-feel of the toolkit's own panels, dialogs and information pages: JUCE's V3
    look with the embedded Roboto faces, two ready fonts, a few default colours, the maker's logo,
    dialog status images and the product-information text, and the painters those components call
    by name. Concrete toolkit look-and-feels derive from it through DrawHelperLookAndFeel.
*/
class ostLookAndFeel : public juce::LookAndFeel_V3, public UnityBackgroundComponent::ostLookAndFeelMethods
{
public:
    /** The toolkit's page background. */
    static constexpr int backgroundColourId = 0xfee;

    /** Dialog icon kinds. */
    enum IconKind
    {
        informationIcon = 0,
        warningIcon = 1,
        errorIcon = 2
    };

    /** Addresses a product may give its information pages; all empty unless it sets them. */
    struct ProductLinks
    {
        juce::String productText1, productText2;
        juce::String webSite, userGuidePath, manualDownload;
    };

    ostLookAndFeel();
    ~ostLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& component,
                              bool showProductInformation) override;

    /** Room a subclass may reserve around its content; none here. */
    virtual juce::BorderSize<int> getReservedInsets() { return {}; }
    /** A hook for subclasses to refresh resources; nothing to do here. */
    virtual void refreshResources() {}

    static void fillPanelBackground (juce::Graphics& g, int width, int height);
    static void drawPanelOutline (juce::Graphics& g, int width, int height);
    /** The outline and inner shadows of the toolkit's buttons and editors. */
    static void drawBevel (juce::Graphics& g, int width, int height, bool isMouseOver, bool isDown);
    /** A page heading: the title, then the name split at its first capital (light, then medium). */
    static juce::TextLayout createTitleLayout (const juce::String& title, const juce::String& name);

    /** Where drawDialogContent puts the icon and the message, for a dialog of this size and kind. */
    struct DialogLayout
    {
        juce::Rectangle<int> iconBox;
        juce::Point<int> iconPosition;
        juce::Rectangle<float> textArea;
    };
    DialogLayout layoutDialogContent (int width, int height, int iconKind,
                                      const juce::TextLayout& message) const;
    /** Draws a dialog's status icon and message; returns the message's area. */
    juce::Rectangle<float> drawDialogContent (juce::Graphics& g, int width, int height, int iconKind,
                                              const juce::AttributedString& message);

    juce::Font& getLightFont() noexcept { return lightFont; }
    juce::Font& getMediumFont() noexcept { return mediumFont; }
    const juce::TextLayout& getProductInformationLayout() const noexcept { return productInformationLayout; }
    juce::Drawable* getLogoDrawable() const noexcept { return logoDrawable.get(); }
    /** The image of an icon kind, or a null image for any other kind. */
    juce::Image getStatusImage (int iconKind) const;

    ProductLinks getProductLinks() const { return productLinks; }
    void setProductLinks (const ProductLinks& links) { productLinks = links; }

    /** "Version: 1.3.2 (<build>) - x64\nDate: dd-mm-yyyy" as the page shows it. */
    static juce::String productInformationText();

private:
    RobotoTypefaceLookAndFeel::Faces faces;

public:
    juce::Font lightFont, mediumFont;

private:
    juce::TextLayout productInformationLayout;
    std::unique_ptr<juce::Drawable> logoDrawable;
    ProductLinks productLinks;
    juce::Image informationImage, warningImage, errorImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ostLookAndFeel)
};

/** The look-and-feel serving the component (its own or its nearest ancestor's, else the default)
    when it is the toolkit's, else null. Also for a null component (the default one is asked). */
ostLookAndFeel* getOstLookAndFeel (juce::Component* component);
inline ostLookAndFeel* findOstLookAndFeel (juce::Component* component)
{
    return getOstLookAndFeel (component);
}

/**
    The first colour found for the ids in order, each asked of the component itself first, then of
    the look-and-feel serving it (the default one for a null component); the default colour when
    none is defined anywhere.
*/
juce::Colour findColourFromIds (const juce::Component* component, const juce::Array<int>& ids,
                                juce::Colour defaultColour);
inline juce::Colour findColourWithFallbacks (const juce::Component* component, const juce::Array<int>& ids,
                                             juce::Colour defaultColour)
{
    return findColourFromIds (component, ids, defaultColour);
}

} // namespace ostrel
