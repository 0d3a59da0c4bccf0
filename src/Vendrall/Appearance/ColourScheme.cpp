#include "ColourScheme.h"

#include <vector>

namespace ostrel::Vendrall::Appearance
{

namespace
{

/** One entry of a scheme: a literal colour, or the colour another id has, optionally at an alpha. */
struct Entry
{
    int id;
    juce::uint32 argb;
    int baseId;  // 0: a literal
    float alpha; // < 0: the base's own alpha
};

constexpr int id (int offset)
{
    return firstColourId + offset;
}

Entry literal (int offset, juce::uint32 argb)
{
    return {id (offset), argb, 0, -1.0f};
}

Entry copyOf (int offset, int baseOffset)
{
    return {id (offset), 0, id (baseOffset), -1.0f};
}

Entry atAlpha (int colourId, int baseId, float alpha)
{
    return {colourId, 0, baseId, alpha};
}

/** The light scheme's table, in table order. */
std::vector<Entry> lightTable()
{
    const juce::uint32 literals[] = {
        0xff39434d, 0xff465059, 0xff6b727a, 0xffb0b7bd,
        0xffb0b7bd, 0xffb0b7bd, 0xcc0f244d, 0x660f244d, // 00-07
        0xcc0f244d, 0xff0e388c, 0xff2e5aaf, 0xff6688cc,
        0xff6688cc, 0xff6688cc, 0xff6688cc, 0xff4d88ff, // 08-0f
        0xff2e5aaf, 0xff95b0e6, 0xffb3ccff, 0xffccddff,
        0xffdbe7ff, 0xffdbe7ff, 0xffffffff, 0xffedf3ff, // 10-17
        0xff7ab6fd, 0xff4d88ff, 0x590056ff, 0x590056ff,
        0xfff7f8fb, 0xffffffff, 0xffffffff, 0xff303840, // 18-1f
        0xff9aa0a6, 0xffe1e3e6, 0xfff7f8fb, 0xffe1e3e6,
        0xff002a80, 0x80000f2d, 0xccdbe7ff, 0x804e6187, // 20-27
        0x804e6187, 0xffffedf1, 0xffff7396, 0xffffa6bc,
        0xffff396a, 0x33ff4c79, 0xffab5252, 0xffab5252, // 28-2f
        0xffedeff2,                                     // 30
    };
    std::vector<Entry> table;
    for (int i = 0; i < (int)std::size (literals); ++i)
        table.push_back (literal (i, literals[i]));

    table.insert (
        table.end(),
        {copyOf (0x31, 0x05),        copyOf (0x32, 0x00),        copyOf (0x33, 0x11),
         copyOf (0x34, 0x05),        copyOf (0x35, 0x11),        copyOf (0x36, 0x1c),
         copyOf (0x37, 0x20),        copyOf (0x38, 0x20),        copyOf (0x39, 0x1d),
         copyOf (0x3a, 0x21),        copyOf (0x3b, 0x01),        copyOf (0x3c, 0x00),
         copyOf (0x3d, 0x01),        copyOf (0x3e, 0x12),        literal (0x3f, 0xffffffff),
         literal (0x40, 0xffffffff), literal (0x41, 0xfff0f0f0), literal (0x42, 0x00000000),
         copyOf (0x43, 0x05),        copyOf (0x44, 0x08),        atAlpha (id (0x45), id (0x08), 0.4f),
         literal (0x46, 0x00000000), copyOf (0x47, 0x05),        copyOf (0x48, 0x01),
         copyOf (0x49, 0x01),        literal (0x4a, 0x731e2026), copyOf (0x4b, 0x14),
         copyOf (0x4c, 0x01),        literal (0x4d, 0xffffffff), literal (0x4e, 0x66ffffff),
         copyOf (0x4f, 0x18),        copyOf (0x50, 0x17),        copyOf (0x51, 0x1c),
         copyOf (0x52, 0x1f),        literal (0x53, 0xffdbe7ff), literal (0x54, 0xffccddff),
         literal (0x55, 0xffe1e3e6), literal (0x56, 0xff70b6fd), literal (0x57, 0xffb0b7bd),
         copyOf (0x58, 0x00),        literal (0x59, 0xffa6c3ff), literal (0x5a, 0xff1b2028),
         literal (0x5b, 0xff7a8599)});
    return table;
}

/** The dark scheme's table, in table order. */
std::vector<Entry> darkTable()
{
    const juce::uint32 literals[] = {
        0xff15181c, 0xffd9e6ff, 0xff6b727a, 0xff656d80,
        0xff1a1c1f, 0xff3d424d, 0x80b0c1e8, 0x990e1a2f, // 00-07
        0x808f9bb3, 0xffa2c1ff, 0xff626f8c, 0xff7b838c,
        0xff191d24, 0xff3e4960, 0xff5e6c8c, 0xff4377e1, // 08-0f
        0xff5387f9, 0xff1a1d1f, 0xff212326, 0xff232629,
        0xff242629, 0xff596580, 0xff656d80, 0xff292c30, // 10-17
        0xff4377e1, 0xff4d88ff, 0x4c1546a9, 0x66080d19,
        0xff212226, 0xffd9e6ff, 0xff656d80, 0xff1d2026, // 18-1f
        0xff3d424c, 0xff1d1e21, 0xff33383b, 0xff33383b,
        0x00000000, 0x00000000, 0x00000000, 0xff5c6373, // 20-27
        0x807c84a6, 0x00000000, 0xffff7396, 0xffffa6bc,
        0xffff396a, 0x59ff4d79, 0xffbf4d69, 0xff993c56, // 28-2f
        0xff282a2e,                                     // 30
    };
    std::vector<Entry> table;
    for (int i = 0; i < (int)std::size (literals); ++i)
        table.push_back (literal (i, literals[i]));

    table.insert (table.end(),
                  {literal (0x31, 0xffb0b7bd), literal (0x32, 0xff39434d), literal (0x33, 0xff4d88ff),
                   copyOf (0x34, 0x15),        copyOf (0x35, 0x15),        copyOf (0x36, 0x17),
                   literal (0x37, 0xff656d80), copyOf (0x38, 0x1d),        copyOf (0x39, 0x1c),
                   copyOf (0x3a, 0x21),        copyOf (0x3b, 0x11),        copyOf (0x3c, 0x14),
                   literal (0x3d, 0xff2e3237), copyOf (0x3e, 0x1d),        copyOf (0x3f, 0x11),
                   literal (0x40, 0xff303338), literal (0x41, 0xff303338), literal (0x42, 0xff373a40),
                   copyOf (0x43, 0x02),        copyOf (0x44, 0x08),        literal (0x45, 0x80c1d0f2),
                   copyOf (0x46, 0x15),        literal (0x47, 0xffb0b7bd), literal (0x48, 0xff465059),
                   copyOf (0x49, 0x05),        literal (0x4a, 0x4c8695b3), literal (0x4b, 0xffdbe7ff),
                   literal (0x4c, 0xff465059), literal (0x4d, 0xffffffff), literal (0x4e, 0x66ffffff),
                   literal (0x4f, 0xff7ab6fd), literal (0x50, 0xffedf3ff), literal (0x51, 0xfff7f8fb),
                   literal (0x52, 0xff303840), literal (0x53, 0xffdbe7ff), literal (0x54, 0xffccddff),
                   literal (0x55, 0xffe1e3e6), literal (0x56, 0xff70b6fd), copyOf (0x57, 0x03),
                   copyOf (0x58, 0x30),        literal (0x59, 0xffa6c3ff), literal (0x5a, 0xff1b2028),
                   literal (0x5b, 0xff7a8599)});
    return table;
}

/** The framework ids of both schemes, after the application ids. */
std::vector<Entry> frameworkTable (int scheme)
{
    const bool dark = scheme == 1;
    return {
        {juce::Label::textColourId, dark ? 0xffffffffu : 0xff000000u, 0, -1.0f},
        {juce::ScrollBar::backgroundColourId, 0x00000000u, 0, -1.0f},
        atAlpha (juce::ScrollBar::thumbColourId, id (0x05), 0.7f),
        atAlpha (juce::PopupMenu::textColourId, id (0x1d), -1.0f),
        atAlpha (juce::PopupMenu::headerTextColourId, id (0x1d), -1.0f),
        atAlpha (juce::PopupMenu::backgroundColourId, id (0x00), -1.0f),
        atAlpha (juce::PopupMenu::highlightedTextColourId, id (0x0f), -1.0f),
        atAlpha (juce::PopupMenu::highlightedBackgroundColourId, dark ? id (0x20) : id (0x27), -1.0f),
        {juce::Slider::textBoxTextColourId, dark ? 0xffffffffu : 0xff000000u, 0, -1.0f},
    };
}

void write (juce::LookAndFeel& lookAndFeel, const Entry& entry)
{
    if (entry.baseId == 0)
    {
        lookAndFeel.setColour (entry.id, juce::Colour (entry.argb));
        return;
    }
    const auto base = lookAndFeel.findColour (entry.baseId);
    lookAndFeel.setColour (entry.id, entry.alpha < 0.0f ? base : base.withAlpha (entry.alpha));
}

} // namespace

void applyColourScheme (int scheme, juce::LookAndFeel& lookAndFeel)
{
    if (scheme != 0 && scheme != 1)
        return;

    const auto table = scheme == 0 ? lightTable() : darkTable();

    // Base colours first, then the ids that copy them, so a derived id never sees a stale base.
    for (const auto& entry : table)
        if (entry.baseId == 0)
            write (lookAndFeel, entry);
    for (const auto& entry : table)
        if (entry.baseId != 0)
            write (lookAndFeel, entry);

    for (const auto& entry : frameworkTable (scheme))
        write (lookAndFeel, entry);

    // Both schemes close with the popup menu's header, highlight and highlighted text.
    write (lookAndFeel, atAlpha (juce::PopupMenu::headerTextColourId, id (0x1d), -1.0f));
    write (lookAndFeel, atAlpha (juce::PopupMenu::highlightedBackgroundColourId,
                                 scheme == 0 ? id (0x27) : id (0x20), -1.0f));
    write (lookAndFeel, atAlpha (juce::PopupMenu::highlightedTextColourId, id (0x0f), -1.0f));
}

} // namespace ostrel::Vendrall::Appearance
