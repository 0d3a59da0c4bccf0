#include "UiTestSupport.h"
#include "WindowPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace ostrel::uitest
{

namespace
{
/** Holds our connection until the program ends, after JUCE's own has closed. */
struct KeptDisplay
{
    Display* display = nullptr;
    ~KeptDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};
KeptDisplay keptDisplay;
} // namespace

bool internWindowManagerAtoms()
{
    static const bool done = []
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        const char* names[] = {"WM_PROTOCOLS",
                               "WM_TAKE_FOCUS",
                               "WM_DELETE_WINDOW",
                               "WM_CHANGE_STATE",
                               "WM_STATE",
                               "_NET_WM_PING",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_NORMAL",
                               "_NET_WM_WINDOW_TYPE_COMBO",
                               "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN",
                               "_NET_WM_STATE_ABOVE",
                               "_NET_WM_STATE_SKIP_TASKBAR"};
        for (auto* name : names)
            XInternAtom (display, name, False);

        // Kept open for the life of the program: a bare X server resets, and forgets its atoms, when
        // its last client disconnects, which happens between two tests that each open JUCE's display.
        XSync (display, False);
        keptDisplay.display = display;
        return true;
    }();
    return done;
}

namespace
{
/** The visual of that id among the screens the server announced, or null. */
const xcb_visualtype_t* findVisual (const xcb_setup_t* setup, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator (setup); screens.rem != 0; xcb_screen_next (&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator (screens.data); depths.rem != 0;
             xcb_depth_next (&depths))
            for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem != 0;
                 xcb_visualtype_next (&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
    return nullptr;
}

/** The bits per pixel and the line padding the server uses for images of that depth; 0 and 0 if none. */
std::pair<int, int> findPixmapFormat (const xcb_setup_t* setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator (setup); formats.rem != 0;
         xcb_format_next (&formats))
        if (formats.data->depth == depth)
            return {formats.data->bits_per_pixel, formats.data->scanline_pad};
    return {0, 0};
}

int shiftOf (uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

template <typename Reply> using ReplyHolder = std::unique_ptr<Reply, decltype (&std::free)>;

/** The window's pixels through the connection, when it is viewable and shown in 32-bit true colour (the
    virtual server's 24-bit screen); an invalid image otherwise. Each request's error comes back with its
    reply, so a window that went meanwhile only makes the picture invalid. */
juce::Image readWindow (xcb_connection_t* connection, xcb_window_t window)
{
    const ReplyHolder<xcb_get_window_attributes_reply_t> attributes (
        xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr),
        &std::free);
    const ReplyHolder<xcb_get_geometry_reply_t> geometry (
        xcb_get_geometry_reply (connection, xcb_get_geometry (connection, window), nullptr), &std::free);
    if (attributes == nullptr || geometry == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        geometry->width == 0 || geometry->height == 0)
        return {};

    const auto* setup = xcb_get_setup (connection);
    const auto* visual = findVisual (setup, attributes->visual);
    const auto [bitsPerPixel, linePad] = findPixmapFormat (setup, geometry->depth);
    if (visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || bitsPerPixel != 32 ||
        linePad == 0)
        return {};

    // Only the part on the screen can be read: a window reaching past an edge is read clipped there.
    const ReplyHolder<xcb_translate_coordinates_reply_t> origin (
        xcb_translate_coordinates_reply (
            connection, xcb_translate_coordinates (connection, window, geometry->root, 0, 0), nullptr),
        &std::free);
    const xcb_screen_t* screen = nullptr;
    for (auto screens = xcb_setup_roots_iterator (setup); screens.rem != 0; xcb_screen_next (&screens))
        if (screens.data->root == geometry->root)
            screen = screens.data;
    if (origin == nullptr || screen == nullptr)
        return {};
    const auto onScreen =
        juce::Rectangle<int> (origin->dst_x, origin->dst_y, geometry->width, geometry->height)
            .getIntersection ({0, 0, screen->width_in_pixels, screen->height_in_pixels});
    if (onScreen.isEmpty())
        return {};

    // Inner windows of the same depth are part of the image.
    const int width = onScreen.getWidth(), height = onScreen.getHeight();
    const ReplyHolder<xcb_get_image_reply_t> pixels (
        xcb_get_image_reply (connection,
                             xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                            static_cast<int16_t> (onScreen.getX() - origin->dst_x),
                                            static_cast<int16_t> (onScreen.getY() - origin->dst_y),
                                            static_cast<uint16_t> (width), static_cast<uint16_t> (height),
                                            ~0u),
                             nullptr),
        &std::free);
    if (pixels == nullptr)
        return {};
    const size_t bytesPerLine =
        static_cast<size_t> ((width * bitsPerPixel + linePad - 1) / linePad * linePad / 8);
    const auto* bytes = xcb_get_image_data (pixels.get());
    if (static_cast<size_t> (xcb_get_image_data_length (pixels.get())) <
        bytesPerLine * static_cast<size_t> (height))
        return {};

    const auto redMask = visual->red_mask, greenMask = visual->green_mask, blueMask = visual->blue_mask;
    const int redShift = shiftOf (redMask), greenShift = shiftOf (greenMask), blueShift = shiftOf (blueMask);
    const bool leastSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // The virtual server's own form is the image's: lines are copied and made opaque.
    const bool sameForm = leastSignificantFirst == (juce::ByteOrder::isBigEndian() == false) &&
                          redMask == 0xff0000 && greenMask == 0xff00 && blueMask == 0xff;
    juce::Image image (juce::Image::ARGB, width, height, false);
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* row = bytes + static_cast<size_t> (y) * bytesPerLine;
        if (sameForm)
        {
            auto* line = reinterpret_cast<juce::uint32*> (bitmap.getLinePointer (y));
            std::memcpy (line, row, static_cast<size_t> (width) * 4);
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
            continue;
        }
        auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const auto* p = row + x * 4;
            const juce::uint32 v = leastSignificantFirst ? juce::ByteOrder::littleEndianInt (p)
                                                         : juce::ByteOrder::bigEndianInt (p);
            line[x].setARGB (0xff, static_cast<juce::uint8> ((v & redMask) >> redShift),
                             static_cast<juce::uint8> ((v & greenMask) >> greenShift),
                             static_cast<juce::uint8> ((v & blueMask) >> blueShift));
        }
    }
    return image;
}
} // namespace

juce::Image grabWindow (unsigned long window)
{
    // A connection for each picture: nothing of one test's pictures outlives it.
    auto* connection = xcb_connect (nullptr, nullptr);
    juce::Image image;
    if (xcb_connection_has_error (connection) == 0)
        image = readWindow (connection, static_cast<xcb_window_t> (window));
    xcb_disconnect (connection);
    return image;
}

void ignoreServerPointerEvents();

void movePointer (juce::Point<int> screenPosition)
{
    // The tests deliver pointer input through the peers, and the server's own events from the move
    // would repeat it out of step: a motion with no button held, for one, lets go of a drag. The
    // program's windows stop listening to the server's pointer events before the move.
    ignoreServerPointerEvents();
    juce::Desktop::setMousePosition (screenPosition);
    // A round trip: the move has reached the server when this returns.
    juce::ignoreUnused (juce::Desktop::getMousePosition());
}

bool bringToFront (juce::Component& window)
{
    const juce::WeakReference<juce::Component> focusedBefore (
        juce::Component::getCurrentlyFocusedComponent());
    // Also gives the keyboard focus to the window's component once the server has given the window its.
    window.toFront (true);
    const bool focused = pumpUntil (
        [&window]
        {
            auto* peer = window.getPeer();
            if (peer == nullptr)
                return false;
            if (peer->isFocused())
                return true;
            window.toFront (true);
            return false;
        });
    // The server has moved the focus, and its focus event is on its way or waiting in the queue. Were it
    // handled later, in the middle of a test, the framework would hand the keyboard focus back to the
    // window and take it from the button or overlay the test had just clicked.
    handleWindowSystemEvents();
    // With a window manager that event comes as the window opens, before anything inside took the
    // keyboard focus; handled now, it handed the focus to the window itself. What had it keeps it.
    if (auto* inside = focusedBefore.get(); inside != nullptr && window.isParentOf (inside) &&
                                            inside->isShowing() &&
                                            juce::Component::getCurrentlyFocusedComponent() == &window)
        inside->grabKeyboardFocus();
    pump (5);
    return focused && juce::Process::isForegroundProcess();
}

} // namespace ostrel::uitest
