// A cold start of the built program, each run a new process under a new home folder (a first start),
// until its window is usable: mapped by the X server, painted, and answering a click on the main-menu
// button with the menu. Target: under 1 s. Needs an X display whose screen holds the first start's
// window, 1320 x 800 (xvfb-run -s "-screen 0 1920x1080x24"). The window is watched through
// Xlib in a tight loop and clicked through the XTEST extension, so the probe adds about a millisecond.
// No other program starts this application, so there is no peer to run beside it.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Views/MainWindow.h>
#include <Vendrall/Views/TopBar.h>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <vector>

namespace
{

using namespace ostrel::Vendrall::testing;
using ostrel::Vendrall::Views::MainWindow;
using ostrel::Vendrall::Views::TopBar;

// A run that takes longer than this failed; the target is far below it.
constexpr double giveUpSeconds = 20.0;

/** The display as this benchmark sees it: windows by process id, their pixels, and synthetic clicks. */
class DisplayProbe
{
public:
    DisplayProbe() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            pidAtom = XInternAtom (display, "_NET_WM_PID", False);
        // Windows come and go between a query and the next request; such a request just finds nothing.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
    ~DisplayProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    DisplayProbe (const DisplayProbe&) = delete;
    DisplayProbe& operator= (const DisplayProbe&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    /** A top-level window of the process that the server shows, or 0. */
    Window findViewableWindow (pid_t pid)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
            if (getPid (children[i]) == pid && isViewable (children[i]))
                found = children[i];
        if (children != nullptr)
            XFree (children);
        return found;
    }

    /** The window's place on the screen. */
    juce::Rectangle<int> getBounds (Window window)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    /** The area's pixels, row by row; empty when the server gives none. */
    std::vector<unsigned long> getPixels (Window window, juce::Rectangle<int> area)
    {
        std::vector<unsigned long> pixels;
        auto* image =
            XGetImage (display, window, area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()),
                       static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        pixels.reserve (static_cast<size_t> (area.getWidth() * area.getHeight()));
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back (XGetPixel (image, x, y));
        XDestroyImage (image);
        return pixels;
    }

    /** Moves the pointer to a point of the screen and clicks the first button there. */
    void click (juce::Point<int> screenPoint)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), screenPoint.x, screenPoint.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

private:
    pid_t getPid (Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                &remaining, &data) == Success &&
            data != nullptr)
        {
            if (items == 1 && format == 32)
                pid = static_cast<pid_t> (*reinterpret_cast<unsigned long*> (data));
            XFree (data);
        }
        return pid;
    }

    bool isViewable (Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    Display* display;
    Atom pidAtom = 0;
};

void coldStartToUsableWindow (benchmark::State& state)
{
    DisplayProbe probe;
    if (!probe.isOpen())
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    double mappedSeconds = 0.0, paintedSeconds = 0.0;
    for (auto _ : state)
    {
        ScopedHome home;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto elapsed = [start] { return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0; };
        auto pollUntil = [&] (const std::function<bool()>& done)
        {
            while (!done())
            {
                if (elapsed() > giveUpSeconds)
                    return false;
                juce::Thread::sleep (1);
            }
            return true;
        };

        ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                            home.folder.getChildFile ("output.txt"));

        Window window = 0;
        if (!pollUntil ([&] { return (window = probe.findViewableWindow (program.pid)) != 0; }))
        {
            state.SkipWithError ("the window did not appear");
            return;
        }
        mappedSeconds += elapsed();

        // Painted: the top bar's background differs from the content's below it. The window may be
        // mapped before it is moved to its place and size, so its bounds are read until then.
        juce::Rectangle<int> bounds;
        if (!pollUntil (
                [&]
                {
                    bounds = probe.getBounds (window);
                    const auto column = probe.getPixels (window, {0, 0, 1, bounds.getHeight()});
                    return !column.empty() && column.front() != column.back() &&
                           bounds.getWidth() == MainWindow::defaultWidth;
                }))
        {
            state.SkipWithError ("the window was not painted");
            return;
        }
        paintedSeconds += elapsed();

        const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                             bounds.getHeight() - TopBar::barHeight);
        const auto withoutMenu = probe.getPixels (window, menuArea);
        probe.click (bounds.getPosition() +
                     juce::Point<int> (TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2,
                                       TopBar::barHeight / 2));
        if (!pollUntil ([&] { return probe.getPixels (window, menuArea) != withoutMenu; }))
        {
            state.SkipWithError ("the main-menu button was not answered");
            return;
        }
        state.SetIterationTime (elapsed());
        program.terminate();
    }

    const auto runs = static_cast<double> (state.iterations());
    state.counters["mapped_s"] = mappedSeconds / runs;
    state.counters["painted_s"] = paintedSeconds / runs;
}

} // namespace

BENCHMARK (coldStartToUsableWindow)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
