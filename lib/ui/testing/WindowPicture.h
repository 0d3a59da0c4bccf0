#pragma once

// What the X server shows of a window, as opposed to what its components would draw now: a test that
// compares the two finds the areas a view changed without asking for them to be drawn again. Read with
// xwd (Debian's x11-apps) on the test's own virtual display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::uitest
{

/**
    The picture of an X window dump in the Z-pixmap form of a true-colour screen with 32 bits per pixel,
    the form xwd writes on the virtual server's 24-bit screen; an invalid image for anything else.
*/
inline juce::Image readWindowDump (const juce::MemoryBlock& dump)
{
    // The header: 25 big-endian 32-bit fields, then the window's name, then the colour map.
    constexpr size_t headerFields = 25;
    constexpr size_t colourEntryBytes = 12;
    constexpr juce::uint32 zPixmap = 2, trueColour = 4;
    if (dump.getSize() < headerFields * 4)
        return {};

    auto field = [&dump] (int index)
    { return juce::ByteOrder::bigEndianInt (static_cast<const char*> (dump.getData()) + index * 4); };
    const auto headerSize = field (0), format = field (2), width = field (4), height = field (5),
               byteOrder = field (7), bitsPerPixel = field (11), bytesPerLine = field (12),
               visualClass = field (13), redMask = field (14), greenMask = field (15), blueMask = field (16),
               colours = field (19);
    const size_t pixels = headerSize + colours * colourEntryBytes;
    if (format != zPixmap || bitsPerPixel != 32 || visualClass != trueColour || width == 0 || height == 0 ||
        bytesPerLine < width * 4 || dump.getSize() < pixels + static_cast<size_t> (bytesPerLine) * height)
        return {};

    auto shiftOf = [] (juce::uint32 mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const int redShift = shiftOf (redMask), greenShift = shiftOf (greenMask), blueShift = shiftOf (blueMask);

    // Written as 32-bit ARGB words straight into the lines: tests read many pictures while they wait.
    juce::Image image (juce::Image::ARGB, static_cast<int> (width), static_cast<int> (height), false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const auto* bytes = static_cast<const juce::uint8*> (dump.getData()) + pixels;
    for (juce::uint32 y = 0; y < height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (static_cast<int> (y)));
        for (juce::uint32 x = 0; x < width; ++x)
        {
            const auto* p = bytes + y * bytesPerLine + x * 4;
            // Byte order 0: least significant byte first.
            const juce::uint32 v =
                byteOrder == 0 ? juce::ByteOrder::littleEndianInt (p) : juce::ByteOrder::bigEndianInt (p);
            line[x].setARGB (0xff, static_cast<juce::uint8> ((v & redMask) >> redShift),
                             static_cast<juce::uint8> ((v & greenMask) >> greenShift),
                             static_cast<juce::uint8> ((v & blueMask) >> blueShift));
        }
    }
    return image;
}

/** The pixels the X server shows now for the window of that X id (of this or another process); an
    invalid image when xwd fails. */
inline juce::Image grabWindow (unsigned long window)
{
    const auto dumpFile = juce::File::createTempFile (".xwd");
    juce::ChildProcess process;
    const bool grabbed = process.start (juce::StringArray{"xwd", "-silent", "-id", juce::String (window),
                                                          "-out", dumpFile.getFullPathName()}) &&
                         process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    juce::MemoryBlock dump;
    const bool read = grabbed && dumpFile.loadFileAsData (dump);
    dumpFile.deleteFile();
    return read ? readWindowDump (dump) : juce::Image();
}

/** The pixels the X server shows for the peer's window now; an invalid image when xwd fails. */
inline juce::Image grabWindow (juce::ComponentPeer& peer)
{
    return grabWindow (
        static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_int> (peer.getNativeHandle())));
}

/**
    The pixels the X server shows now for the window of that X id and the windows inside it, read with
    XGetImage through a connection of this process's own; an invalid image when it cannot be read. For a
    window that holds windows of other programs' or libraries' own connections (a hosted plug-in's
    editor): xwd takes their colour maps for another visual and dumps the screen at the wrong place.
*/
juce::Image grabWindowWithInnerWindows (unsigned long window);

} // namespace ostrel::uitest
