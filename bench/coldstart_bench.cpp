// A cold start of the built program, each run a new process under a new home folder, until its window is
// usable: mapped by the X server (the first window), painted, and answering a click on the main-menu
// button with the menu. Two kinds of start: a first start, whose prompts (what's new, the audio
// settings, the welcome overlay, the feedback warning) cover the top bar and are closed with Escape as a
// user would, each once it has settled, and a later start, whose settings and library exist with every
// start-up prompt off. Target for a later start: under 0.3 s. Needs an X display of its own whose screen
// holds the first start's window, 1320 x 800 (cmake/run-on-own-display). The window is watched through
// Xlib in a tight loop and clicked and keyed through the XTEST extension, so the probe adds about a
// millisecond, plus the settling it waits for on a first start before each key, and before the click on
// the main-menu button the two equal pictures of the menu's area, one repaint apart, that show the window
// has settled (a picture taken while it still paints differs from the next for no click). Each figure is
// the median of the starts (usable_s, first_window_s, painted_s), every start's in the label; the time
// column is the mean. No other program starts this application, so there is no peer to run beside it.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Library/Database/LibraryDatabase.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <string>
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

    /** Presses and releases Escape, which goes to the window that has the keyboard. */
    void pressEscape()
    {
        const auto code = XKeysymToKeycode (display, XK_Escape);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

    /** Gives the window the keyboard, as a click on it would under a window manager. */
    void focus (Window window)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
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

/** Whether the top bar's logo and icons show at their own brightness: every start-up prompt covers them,
    dimmed or hidden. */
bool showsTopBar (const std::vector<unsigned long>& pixels)
{
    unsigned long brightest = 0;
    for (const auto pixel : pixels)
        brightest = std::max ({brightest, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff});
    // The logo's grey is above 0.4 of full brightness, dimmed below 0.25.
    return brightest > static_cast<unsigned long> (0.33 * 255);
}

/** The start's figures, in seconds from the exec. */
struct StartFigures
{
    double mapped = 0.0, painted = 0.0, usable = 0.0;
    int promptsClosed = 0;
};

enum class Start
{
    first,
    later
};

/** Writes the settings and the library of a later start, every start-up prompt off. */
bool seedLaterStart (const juce::File& home)
{
    const auto config = home.getChildFile ("home/.config/ostrel/Vendrall");
    if (!writeSettingsPastFirstStart (config.getChildFile ("Vendrall.settings")))
        return false;
    config.getChildFile ("Library").createDirectory();
    ostrel::Vendrall::LibraryDatabase library (config.getChildFile ("Library/Vendrall.library"));
    return library.getStatus().code == ostrel::Vendrall::LibraryDatabase::ok;
}

/** One start until its main window answers the main-menu button; an error text when it did not. */
juce::String startToUsableWindow (DisplayProbe& probe, Start kind, StartFigures& figures)
{
    ScopedHome home;
    if (kind == Start::later && !seedLaterStart (home.folder))
        return "the later start's settings could not be written";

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
        return "the window did not appear; the program wrote: " + program.getOutput().getLastCharacters (600);
    figures.mapped = elapsed();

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
        return "the window was not painted";
    figures.painted = elapsed();

    const juce::Rectangle<int> topBar (0, 0, bounds.getWidth(), TopBar::barHeight);
    const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                         bounds.getHeight() - TopBar::barHeight);
    // Settled: the top bar and the menu's area stayed the same over this many milliseconds, so that a
    // key reaches a prompt that has finished sliding in and a click meets the view it was aimed at.
    constexpr int settleMilliseconds = 60;
    auto picture = [&]
    { return std::make_pair (probe.getPixels (window, topBar), probe.getPixels (window, menuArea)); };
    auto settledPicture = [&]
    {
        auto last = picture();
        for (;;)
        {
            juce::Thread::sleep (settleMilliseconds);
            auto next = picture();
            if (next == last || elapsed() > giveUpSeconds)
                return next;
            last = std::move (next);
        }
    };

    if (kind == Start::first)
    {
        // The prompts that the sequence waits for are closed as their step comes; the ones it leaves
        // open (the welcome overlay, the feedback warning over it) once the sequence has ended.
        const juce::StringArray waitedPrompts{"what's new", "initial audio settings"};
        int stepsAtLastKey = -1;
        for (;;)
        {
            if (elapsed() > giveUpSeconds)
                return "the first start's prompts were not closed";
            const auto steps = program.linesAfter ("Post-launch step: ");
            const bool ended = program.getOutput().contains ("Post-launch sequence ended");
            const bool atWaitedPrompt = !steps.isEmpty() && waitedPrompts.contains (steps[steps.size() - 1]);
            const int progress = steps.size() + (ended ? 1 : 0);
            if (!(ended || atWaitedPrompt) || (progress == stepsAtLastKey && !ended))
            {
                juce::Thread::sleep (1);
                continue;
            }
            const auto shown = settledPicture();
            if (showsTopBar (shown.first))
            {
                if (ended)
                    break;
                continue;
            }
            probe.focus (window);
            // A click on an empty spot of the prompt gives it the keyboard.
            probe.click (bounds.getPosition() + juce::Point<int> (20, 100));
            probe.pressEscape();
            ++figures.promptsClosed;
            stepsAtLastKey = progress;
            // The closed prompt fades out before the next step's comes, or before the next one shows.
            pollUntil ([&] { return picture() != shown; });
        }
    }

    // The framework looks for areas to repaint at 100 Hz where the display states no refresh rate (as
    // Xvfb): two equal pictures that far apart show a window that has settled.
    constexpr int repaintMilliseconds = 10;
    auto withoutMenu = kind == Start::first ? settledPicture().second : probe.getPixels (window, menuArea);
    for (;;)
    {
        if (elapsed() > giveUpSeconds)
            return "the window did not settle";
        juce::Thread::sleep (repaintMilliseconds);
        auto next = probe.getPixels (window, menuArea);
        if (next == withoutMenu)
            break;
        withoutMenu = std::move (next);
    }
    // Where the window is now: one placed again after its first paint is clicked where it shows.
    bounds = probe.getBounds (window);
    probe.click (
        bounds.getPosition() +
        juce::Point<int> (TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2, TopBar::barHeight / 2));
    if (!pollUntil ([&] { return probe.getPixels (window, menuArea) != withoutMenu; }))
        return "the main-menu button was not answered";
    figures.usable = elapsed();
    program.terminate();
    return {};
}

void coldStartToUsableWindow (benchmark::State& state, Start kind)
{
    DisplayProbe probe;
    if (!probe.isOpen())
    {
        state.SkipWithError ("needs an X display");
        return;
    }

    std::vector<double> mapped, painted, usable, prompts;
    for (auto _ : state)
    {
        StartFigures figures;
        const auto error = startToUsableWindow (probe, kind, figures);
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        state.SetIterationTime (figures.usable);
        mapped.push_back (figures.mapped);
        painted.push_back (figures.painted);
        usable.push_back (figures.usable);
        prompts.push_back (figures.promptsClosed);
    }

    const auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.empty()           ? 0.0
               : values.size() % 2 != 0 ? values[middle]
                                        : (values[middle - 1] + values[middle]) / 2.0;
    };
    state.counters["usable_s"] = median (usable);
    state.counters["first_window_s"] = median (mapped);
    state.counters["painted_s"] = median (painted);
    state.counters["prompts_closed"] = median (prompts);
    juce::String label ("usable ms");
    for (const auto seconds : usable)
        label << " " << juce::roundToInt (seconds * 1000.0);
    label << "; first window ms";
    for (const auto seconds : mapped)
        label << " " << juce::roundToInt (seconds * 1000.0);
    state.SetLabel (label.toStdString());
}

} // namespace

// The iteration's time is exec to a usable main window.
BENCHMARK_CAPTURE (coldStartToUsableWindow, firstStart, Start::first)
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (coldStartToUsableWindow, laterStart, Start::later)
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
