#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    The application's default look-and-feel: JUCE's V4 look with the five Roboto faces the program
    carries inside itself. Fonts named "Roboto" or the default sans-serif name are served from the
    embedded faces by style name; every other typeface name goes to the system fonts.

    Constructing it makes it the desktop's default look-and-feel (creating the desktop when needed),
    so build it before the first window and destroy it after the last one.
*/
class RobotoTypefaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RobotoTypefaceLookAndFeel();
    ~RobotoTypefaceLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    /** One embedded font file, as the toolkit's other look-and-feels use it too. */
    struct EmbeddedFont
    {
        const char* data;
        int size;
    };
    static EmbeddedFont thinFont();
    static EmbeddedFont lightFont();
    static EmbeddedFont regularFont();
    static EmbeddedFont mediumFont();
    static EmbeddedFont boldFont();

    /** The five embedded faces, made from the embedded data in the order above. */
    struct Faces
    {
        Faces();
        /** The face for a font named "Roboto" or the default sans-serif name, chosen by its whole
            style name; null for any other typeface name or a face that could not be made. */
        juce::Typeface::Ptr choose (const juce::Font& font) const;

        juce::Typeface::Ptr thin, light, regular, medium, bold;
    };

private:
    Faces faces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RobotoTypefaceLookAndFeel)
};

} // namespace ostrel
