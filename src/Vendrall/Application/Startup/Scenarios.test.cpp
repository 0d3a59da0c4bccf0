// A new user's practice session with the built program, from outside: a song the test makes (drums, bass
// and chords rendered through the application's sequence renderer and synth) handed over to the running
// program, played with the keys and the bottom bar while ALSA's default device writes what it plays into
// a file, the window closed, the program started again and the song found in the library. What the
// program shows is kept per step in the build folder; what it stores and plays is read back here.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/InstanceChannel.h>
#include <Vendrall/Application/Startup/EndToEndTestSupport.h>
#include <Vendrall/Application/Startup/ScenarioSong.h>
#include <Vendrall/Engine/Files/EngineTestFiles.h>
#include <Vendrall/Features/FocusView/Feature.h>
#include <Vendrall/Features/LibraryView/MainWindowContent.h>
#include <Vendrall/Features/MainView/LoopView/LoopViewContentImplBase.h>
#include <Vendrall/Features/MainView/ChordLane/ChordBar.h>
#include <Vendrall/Features/MainView/ChordEditor/ChordEditor.h>
#include <Vendrall/Features/MainView/MainWindowContent.h>
#include <Vendrall/Features/MainView/Sidebar/ProjectSidebar.h>
#include <Vendrall/Features/MainView/Sidebar/ProjectSidebarEditPage.h>
#include <Vendrall/Features/MainView/Sidebar/ProjectSidebarPage.h>
#include <Vendrall/Features/MainView/RightBar/RightBar.h>
#include <Vendrall/Features/MainView/ChordLane/ScrollingChords.h>
#include <Vendrall/Features/MainView/LoopMarkers/TemporaryLoopPauseEditor.h>
#include <Vendrall/Features/PianoRollView/LoopViewContent.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/PluginWindow/PluginWindow.h>
#include <Vendrall/Overlays/AlternatingList.h>
#include <Vendrall/Features/MainWindow/EllipsisMenu.h>
#include <Vendrall/Features/MainWindow/MainMenu.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <numeric>

namespace
{

using namespace ostrel::Vendrall::testing;
namespace gs = ostrel::Vendrall::generatedsongs;
using ostrel::Vendrall::Features::MainView::BottomBar;
using ostrel::Vendrall::Views::MainWindow;
using ostrel::Vendrall::Views::TopBar;

constexpr double recordingRate = 44100.0;

const gs::Song& testSong()
{
    return scenarioSong();
}

constexpr const char* songTitle = scenarioSongTitle;
constexpr const char* songArtist = scenarioSongArtist;

/** The song as a 16-bit WAV file whose RIFF information names its title and artist; false when it could not
    be written. */
bool writeSongAsWav (const juce::File& file)
{
    const auto& song = testSong();
    juce::AudioBuffer<float> buffer (2, static_cast<int> (song.left.size()));
    buffer.copyFrom (0, 0, song.left.data(), buffer.getNumSamples());
    buffer.copyFrom (1, 0, song.right.data(), buffer.getNumSamples());
    juce::StringPairArray tags;
    tags.set ("INAM", songTitle);
    tags.set ("IART", songArtist);
    return writeWav (file, buffer, song.spec.sampleRate, tags);
}

/** An ID3v2.3 text frame: its id, its size, no flags, the Latin-1 encoding byte and the text. */
void appendTextFrame (ostrel::Vendrall::enginetest::Bytes& to, const std::string& id, const std::string& text)
{
    using namespace ostrel::Vendrall::enginetest;
    appendText (to, id);
    append (to, be (text.size() + 1, 4));
    append (to, be (0, 2));
    to.push_back (0);
    appendText (to, text);
}

/** The song as MP3 frames (FFmpeg's LAME encoder) behind an ID3v2 tag with its title and artist; false
    when FFmpeg has no MP3 encoder. */
bool writeSongAsMp3 (const juce::File& file)
{
    using namespace ostrel::Vendrall::enginetest;
    const auto& song = testSong();
    const auto frames = encodeMp3 ({song.left, song.right}, static_cast<int> (song.spec.sampleRate));
    if (frames.empty())
        return false;
    Bytes body;
    appendTextFrame (body, "TIT2", songTitle);
    appendTextFrame (body, "TPE1", songArtist);
    Bytes tag;
    appendText (tag, "ID3");
    append (tag, {3, 0, 0});
    for (int shift : {21, 14, 7, 0}) // the size in seven-bit bytes
        tag.push_back (static_cast<std::uint8_t> ((body.size() >> shift) & 0x7f));
    append (tag, body);
    append (tag, frames);
    writeBytes (file, tag);
    return true;
}

/**
    What a window manager brings to the display: the atoms of its protocols, which the framework only looks
    up (a window made while they do not exist takes no close request), and the close request its close
    button sends (WM_DELETE_WINDOW). The connection stays open so that the server keeps them.
*/
class WindowManagerConnection
{
public:
    WindowManagerConnection() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"})
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    ~WindowManagerConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerConnection (const WindowManagerConnection&) = delete;
    WindowManagerConnection& operator= (const WindowManagerConnection&) = delete;

    bool isOpen() const { return display != nullptr; }

    /** Asks the window to close, as the close button of its title bar does. */
    bool requestClose (unsigned long window)
    {
        if (display == nullptr)
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent (display, window, False, NoEventMask, &event) != 0;
        XSync (display, False);
        return sent;
    }

private:
    Display* display;
};

/** The root and quality of a chord under the major/minor reduction; root -1 for none. */
struct MajorMinor
{
    int root = -1;
    bool minor = false;
};

MajorMinor reduce (const ostrel::MusicTheory::Chord& chord)
{
    const auto root = chord.getRoot();
    if (root == ostrel::MusicTheory::PitchClass::none)
        return {};
    bool minorThird = false, majorThird = false;
    for (const auto& interval : chord.getType().getIntervals())
    {
        minorThird = minorThird || interval.getNumSemitones() == 3;
        majorThird = majorThird || interval.getNumSemitones() == 4;
    }
    if (minorThird == majorThird)
        return {};
    return {root.getChromaIndex(), minorThird};
}

/** The song's chord at the time, from its truth. */
const gs::Chord* trueChordAt (double time)
{
    for (const auto& c : testSong().chords)
        if (time >= c.start && time < c.end)
            return &c.chord;
    return nullptr;
}

/** The index of the first sample louder than the threshold, or the size. */
size_t firstSound (const std::vector<float>& x, float threshold = 0.01f)
{
    return static_cast<size_t> (
        std::find_if (x.begin(), x.end(), [threshold] (float v) { return std::abs (v) > threshold; }) -
        x.begin());
}

/** The onset strength of the signal: the rise of its log energy from hop to hop. */
std::vector<double> onsetStrength (const std::vector<float>& x, size_t from, size_t to, size_t hop)
{
    std::vector<double> energy;
    for (size_t i = from; i + hop <= to; i += hop)
    {
        double e = 1.0e-9;
        for (size_t j = i; j < i + hop; ++j)
            e += static_cast<double> (x[j]) * x[j];
        energy.push_back (std::log (e));
    }
    std::vector<double> rise (energy.size(), 0.0);
    for (size_t i = 1; i < energy.size(); ++i)
        rise[i] = std::max (0.0, energy[i] - energy[i - 1]);
    return rise;
}

/**
    How fast the played sound runs against the song: the factor f whose stretch of the song's onset strength
    (the song's time t played at t / f) best matches the played onset strength, from the first sound of
    each, with the start allowed to lie up to a quarter of a second apart. Looked for between 0.6 and 1.1
    in steps of 0.0005; over twenty seconds a factor 1 % off drifts by a fifth of a second, a beat's
    length at this tempo.
*/
double measureSpeed (const std::vector<float>& played, size_t playedFirst, const std::vector<float>& song,
                     size_t songFirst, double seconds)
{
    constexpr size_t hop = 512;
    const auto length = static_cast<size_t> (seconds * recordingRate);
    const auto heard =
        onsetStrength (played, playedFirst, std::min (played.size(), playedFirst + length), hop);
    const auto source = onsetStrength (song, songFirst, std::min (song.size(), songFirst + 2 * length), hop);
    constexpr int maxOffset = static_cast<int> (0.25 * recordingRate / hop);
    double bestFactor = 0.0, bestMatch = -1.0;
    for (double factor = 0.6; factor <= 1.1; factor += 0.0005)
        for (int offset = -maxOffset; offset <= maxOffset; ++offset)
        {
            double match = 0.0;
            for (size_t k = 0; k < heard.size(); ++k)
            {
                const double at = static_cast<double> (static_cast<int> (k) + offset) * factor;
                if (at >= 0.0 && static_cast<size_t> (at) + 1 < source.size())
                    match += heard[k] * source[static_cast<size_t> (at)];
            }
            if (match > bestMatch)
            {
                bestMatch = match;
                bestFactor = factor;
            }
        }
    return bestFactor;
}

/** The magnitude spectrum of the signal, Hann-windowed frames of 2^16 averaged. */
std::vector<double> averageSpectrum (const std::vector<float>& x, size_t from, size_t to)
{
    constexpr int order = 16;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> sum (size / 2, 0.0);
    std::vector<float> frame (2 * size);
    for (size_t start = from; start + size <= to; start += size / 2)
    {
        for (int i = 0; i < size; ++i)
            frame[static_cast<size_t> (i)] =
                x[start + static_cast<size_t> (i)] *
                static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
        std::fill (frame.begin() + size, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int i = 0; i < size / 2; ++i)
            sum[static_cast<size_t> (i)] += frame[static_cast<size_t> (i)];
    }
    return sum;
}

/** The spectrum on a logarithmic axis of one cent per step from 80 Hz to 2 kHz, interpolated linearly. */
std::vector<double> onCents (const std::vector<double>& spectrum)
{
    const double binHz = recordingRate / (2.0 * static_cast<double> (spectrum.size()));
    constexpr double lowest = 80.0;
    const auto steps = static_cast<size_t> (1200.0 * std::log2 (2000.0 / lowest));
    std::vector<double> values (steps);
    for (size_t i = 0; i < steps; ++i)
    {
        const double bin = lowest * std::pow (2.0, static_cast<double> (i) / 1200.0) / binHz;
        const auto below = static_cast<size_t> (bin);
        const double part = bin - static_cast<double> (below);
        values[i] = (1.0 - part) * spectrum[below] + part * spectrum[below + 1];
    }
    return values;
}

/** How many cents the second spectrum lies above the first: the shift of its logarithmic frequency axis
    whose normalised correlation with the first is highest, within three semitones either way, interpolated
    between cents. Square roots of the magnitudes, so that the partials of the chords count beside the
    bass's. */
double measurePitchShift (const std::vector<double>& reference, const std::vector<double>& shifted)
{
    auto a = onCents (reference), b = onCents (shifted);
    for (auto* values : {&a, &b})
        for (auto& v : *values)
            v = std::sqrt (v);
    constexpr int range = 300;
    std::vector<double> match (2 * range + 1, 0.0);
    for (int shift = -range; shift <= range; ++shift)
    {
        double product = 0.0, energy = 1.0e-12;
        for (size_t i = range; i + range < a.size(); ++i)
        {
            const double v = b[static_cast<size_t> (static_cast<int> (i) + shift)];
            product += a[i] * v;
            energy += v * v;
        }
        match[static_cast<size_t> (shift + range)] = product / std::sqrt (energy);
    }
    const auto best =
        static_cast<size_t> (std::max_element (match.begin() + 1, match.end() - 1) - match.begin());
    const double p = match[best - 1], q = match[best], r = match[best + 1];
    const double offset = (p - 2 * q + r) != 0.0 ? 0.5 * (p - r) / (p - 2 * q + r) : 0.0;
    return static_cast<double> (best) + offset - range;
}

/** The song as the test made it, as mono samples. */
std::vector<float> songAsMono()
{
    const auto& song = testSong();
    std::vector<float> mono (song.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (song.left[i] + song.right[i]);
    return mono;
}

/** The project the program stored for the song, as a model; false when it could not be read. */
bool readStoredProject (const juce::File& project, ostrel::Vendrall::Model::Model& model)
{
    juce::FileInputStream stream (project);
    return stream.openedOk() &&
           model.file.loadFromTree (ostrel::Vendrall::Model::File::readProject (stream)) == 0;
}

/** The highest normalised correlation of the two signals, the second starting up to the lag earlier or
    later, and that lag in samples (positive: the second is late). */
std::pair<double, int> bestCorrelation (const std::vector<float>& a, const std::vector<float>& b, int maxLag)
{
    std::pair<double, int> best{-1.0, 0};
    for (int lag = -maxLag; lag <= maxLag; lag += 1)
    {
        double product = 0.0, energyA = 1.0e-12, energyB = 1.0e-12;
        for (size_t i = 0; i < a.size(); i += 4)
        {
            const auto j = static_cast<long> (i) + lag;
            if (j < 0 || static_cast<size_t> (j) >= b.size())
                continue;
            product += a[i] * b[static_cast<size_t> (j)];
            energyA += a[i] * a[i];
            energyB += b[static_cast<size_t> (j)] * b[static_cast<size_t> (j)];
        }
        const double correlation = product / std::sqrt (energyA * energyB);
        if (correlation > best.first)
            best = {correlation, lag};
    }
    return best;
}

/** How far above its bottom edge the framework's file dialog has the middle of its file name box. */
constexpr int openDialogFileBoxFromBottom = 63;
/** How far from the dialog's bottom right corner its open button has its middle. */
constexpr int openDialogButtonFromRight = 55, openDialogButtonFromBottom = 24;

/** The chord lane as text: each chord's start and name. */
juce::String describeChords (const ostrel::Vendrall::Model::File& file)
{
    juce::String text;
    for (auto* c : file.getAnalysis().chords.getObjects())
        text << juce::String (c->timestamp.get().inSeconds(), 3) << " " << c->chord.get().toString() << "\n";
    return text;
}

/** The song's chords from its truth as root and quality, one per change. */
std::vector<MajorMinor> trueChordChanges()
{
    std::vector<MajorMinor> changes;
    for (const auto& c : testSong().chords)
        if (changes.empty() || changes.back().root != c.chord.root || changes.back().minor != c.chord.minor)
            changes.push_back ({c.chord.root, c.chord.minor});
    return changes;
}

/** A chord symbol of a chart as root and quality: a letter, sharps or flats, then "m" (not "maj") for
    minor. Root -1 when it names no chord. */
MajorMinor parseChordSymbol (const juce::String& symbol)
{
    static const std::map<juce::juce_wchar, int> letters{{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                         {'G', 7}, {'A', 9}, {'B', 11}};
    const auto found = letters.find (symbol[0]);
    if (found == letters.end())
        return {};
    int root = found->second, at = 1;
    for (; symbol[at] == '#' || symbol[at] == 'b'; ++at)
        root += symbol[at] == '#' ? 1 : -1;
    const auto rest = symbol.substring (at);
    return {(root + 12) % 12, rest.startsWith ("m") && !rest.startsWith ("maj")};
}

/** How many chords of the first sequence appear in the second in the same order: the length of their
    longest common subsequence. */
size_t countInOrder (const std::vector<MajorMinor>& a, const std::vector<MajorMinor>& b)
{
    std::vector<std::vector<size_t>> length (a.size() + 1, std::vector<size_t> (b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            length[i][j] = a[i - 1].root == b[j - 1].root && a[i - 1].minor == b[j - 1].minor
                               ? length[i - 1][j - 1] + 1
                               : std::max (length[i - 1][j], length[i][j - 1]);
    return length[a.size()][b.size()];
}

/** The chord symbols of a chart's grid lines (between bars' "|"), in order, without the empty cells. */
std::vector<MajorMinor> chartChords (const juce::String& chart)
{
    std::vector<MajorMinor> chords;
    for (const auto& line : juce::StringArray::fromLines (chart))
    {
        if (!line.startsWith ("|"))
            continue;
        for (const auto& token : juce::StringArray::fromTokens (line.removeCharacters ("|"), " ", ""))
            if (token.isNotEmpty() && token != ".")
                chords.push_back (parseChordSymbol (token));
    }
    return chords;
}

/** Expects the chords to be the song's: at least 90 % of its chord changes in their order, and not more
    than a tenth more chords than it has. */
void expectTheSongsChords (const std::vector<MajorMinor>& chords)
{
    const auto truth = trueChordChanges();
    EXPECT_GE (countInOrder (truth, chords) * 10, truth.size() * 9)
        << chords.size() << " chords for the song's " << truth.size();
    EXPECT_LE (chords.size() * 10, truth.size() * 11);
}

/** What the main view shows of an analysed song in the first start's window: the bottom bar's key editor
    (whose chevrons transpose) and speed buttons. */
struct BottomBarPlaces
{
    explicit BottomBarPlaces (juce::Rectangle<int> window)
    {
        using Impl = BottomBar::Impl;
        const int top = window.getHeight() - BottomBar::height;
        keyDown = {Impl::editorWidth - 10, top + BottomBar::height * 3 / 4};
        // The speed buttons (1/4, 1/2, 3/4, 1) end the gap before the tempo editor at the bar's right.
        const int speedButtonsRight = window.getWidth() - Impl::editorWidth - Impl::speedToTempoGap;
        threeQuarterSpeed = {speedButtonsRight - Impl::speedButtonWidth * 3 / 2, top + BottomBar::height / 2};
        keyLabel = {0, top, Impl::editorWidth - 40, BottomBar::height};
    }

    juce::Point<int> keyDown, threeQuarterSpeed;
    juce::Rectangle<int> keyLabel;
};

struct Scenarios : ::testing::Test
{
    DisplayHeartbeat heartbeat;
    WindowManagerConnection windowManager;
    ScopedHome home;
    const juce::File recording = home.folder.getChildFile ("played");
    const bool alsa = writeAlsaConfiguration (home.folder.getChildFile ("home"), recording);
    PacedSoundCard card{recording};
    const juce::File library = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Library");
    const juce::File database = library.getChildFile ("Vendrall.library");
    int runs = 0;

    /** The program starts past its first start, with no start-up prompt: the scenarios begin at the main
        window. */
    void SetUp() override
    {
        seedPastFirstStart (home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings"),
                            database);
    }

    juce::Array<juce::File> storedProjects() const
    {
        return ostrel::Vendrall::testing::storedProjects (home.folder);
    }

    /** Starts the program and waits until it serves second starts and shows its window, painted. */
    std::unique_ptr<ProgramRun> start (unsigned long& window, juce::Image& shown)
    {
        const auto number = juce::String (++runs);
        auto program =
            std::make_unique<ProgramRun> (juce::File (VENDRALL_EXECUTABLE), juce::StringArray(), home.folder,
                                          home.folder.getChildFile ("output-" + number + ".txt"));
        const auto socket = ostrel::Vendrall::InstanceChannel::getSocketFile ("Vendrall");
        // A program that ended at its start has nothing more to say.
        EXPECT_TRUE (waitUntil (
            [&] { return ostrel::Vendrall::InstanceChannel::isServed (socket) || !program->isRunning(); }))
            << program->getOutput();
        const auto windowPlaced = [&]
        {
            window = findVisibleWindow (program->pid);
            return window != 0 && !getViewableBounds (window).isEmpty();
        };
        const bool placed =
            waitUntil ([&] { return windowPlaced() || !program->isRunning(); }) && program->isRunning();
        EXPECT_TRUE (placed) << program->getOutput();
        // A song handed over before the start-up has ended may be turned away.
        const bool settled =
            placed &&
            waitUntil ([&] { return program->getOutput().contains ("Post-launch sequence ended"); });
        EXPECT_TRUE (settled) << program->getOutput();
        EXPECT_TRUE (settled &&
                     waitForSettledPicture (window, "start-" + number, shown, [] { return true; }));
        return program;
    }

    /** The test song, written as WAV, handed over by a second start, as a file manager would. */
    SongToHandOver theSongAsWav() const
    {
        return {home.folder.getChildFile ("songs/slow me down.wav"), writeSongAsWav,
                "handover-" + juce::String (runs) + ".txt"};
    }

    /** The program with the test song handed over, analysed and stored. */
    struct OpenedSong
    {
        std::unique_ptr<ProgramRun> program;
        unsigned long window = 0;
        juce::Image started, opened;
        bool analysed = false;
    };

    /** Starts the program, writes the test song as WAV and hands it over; waits until the song is stored
        and the bottom bar shows its key, and keeps that picture under the name. */
    OpenedSong openTheSong (const juce::String& name)
    {
        OpenedSong song;
        song.program = start (song.window, song.started);
        if (!song.started.isValid())
            return song;
        const BottomBarPlaces places (song.started.getBounds());
        song.analysed = handOverAndWaitForAnalysis (
            home.folder, theSongAsWav(), song.window, name, song.opened,
            [&] { return countDifferentPixels (song.started, song.opened, places.keyLabel) > 0; });
        return song;
    }

    /** Closes the window as its close button does and expects the program to end cleanly. */
    void closeWindow (unsigned long window, ProgramRun& program)
    {
        EXPECT_TRUE (waitUntilIdle (window));
        ASSERT_TRUE (windowManager.requestClose (window));
        EXPECT_EQ (program.waitForExit(), std::optional<int> (0)) << program.getOutput();
    }

    /** Opens the export menu with the top bar's rightmost button and clicks its rows at those heights in
        turn, each once the window has changed since the picture before and is still; keeps each step's
        picture. False when the window did not change. */
    static bool chooseInExportMenu (unsigned long window, juce::Image previous, const juce::String& name,
                                    const std::vector<int>& rows)
    {
        const int width = previous.getWidth();
        if (!clickInWindow (window, {width - 20, TopBar::barHeight / 2}))
            return false;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            juce::Image menu;
            if (!waitForSettledPicture (
                    window, name + "-" + juce::String (static_cast<int> (i)), menu,
                    [&] { return countDifferentPixels (previous, menu, menu.getBounds()) > 0; }))
                return false;
            if (!clickInWindow (window, {width - 150, rows[i]}))
                return false;
            previous = menu;
        }
        return true;
    }

    /** Waits for the save dialog, keeps its picture, takes what it proposes with Return and waits until it
        has gone. */
    static ::testing::AssertionResult saveAsProposed (const ProgramRun& program, unsigned long window,
                                                      const juce::String& name)
    {
        unsigned long dialog = 0;
        if (!waitUntil ([&] { return (dialog = findOtherWindow (program.pid, window)) != 0; }))
            return ::testing::AssertionFailure() << "no save dialog came up";
        juce::Image asked;
        if (!waitForSettledPicture (dialog, name, asked, [] { return true; }))
            return ::testing::AssertionFailure() << "the save dialog did not settle";
        if (!pressKey (dialog, "Return"))
            return ::testing::AssertionFailure() << "the key could not be sent";
        if (!waitUntil ([&] { return findOtherWindow (program.pid, window) == 0; }))
            return ::testing::AssertionFailure() << "the save dialog stayed after Return";
        return ::testing::AssertionSuccess();
    }
};

/** The checks of an analysed song against the test song's truth: tempo within 1 %, its key, its chords on
    at least 90 % of the beats, and its first downbeat. */
void expectAnalysisOfTheSong (const ostrel::Vendrall::Model::File& file)
{
    const auto& song = testSong();
    const auto& analysis = file.getAnalysis();
    EXPECT_NEAR (analysis.tempo.get().getBeatsPerMinute(), song.tempo, 0.01 * song.tempo);

    const auto key = analysis.key.get();
    EXPECT_EQ (key.getTonic().getChromaIndex(), song.spec.tonic) << key.toString();
    EXPECT_EQ (key.getType(), ostrel::MusicTheory::KeyType::major) << key.toString();

    // Each beat's chord where the beat's first half ends, clear of a change's smearing.
    const auto& chords = analysis.chords.getObjects();
    const double halfBeat = 30.0 / song.tempo;
    int beats = 0, matched = 0;
    juce::String misses;
    for (double beat : song.beats)
    {
        const auto* truth = trueChordAt (beat + halfBeat);
        if (truth == nullptr)
            continue;
        ++beats;
        const ostrel::Vendrall::Model::Chord* shown = nullptr;
        for (auto* c : chords)
            if (c->timestamp.get().inSeconds() <= beat + halfBeat)
                shown = c;
        const auto reduced = shown != nullptr ? reduce (shown->chord.get()) : MajorMinor();
        if (reduced.root == truth->root && reduced.minor == truth->minor)
            ++matched;
        else if (misses.length() < 400)
            misses << juce::String (beat, 2) << "s ";
    }
    EXPECT_GE (matched, beats * 9 / 10) << "of " << beats << " beats; missed at " << misses;

    // The first bar line the analysis shows is the song's first.
    std::optional<double> firstDownbeat;
    for (auto* beat : analysis.beats.getObjects())
        if (beat->indexInRelationToDownbeat.get() == 0)
        {
            firstDownbeat = beat->timestamp.get().inSeconds();
            break;
        }
    ASSERT_TRUE (firstDownbeat.has_value());
    EXPECT_NEAR (*firstDownbeat, song.downbeats.front(), 0.05);
}

} // namespace

/** The very first start, with no settings and no library: the program starts as a new user meets it. */
struct FirstStartScenario : Scenarios
{
    void SetUp() override {}
};

/** First start: what's new, the initial audio settings, the feedback warning (the device has a capture
    side) over the welcome overlay, in that order, each closed with Escape; then the main window with its top
    bar uncovered shows the demo song. Closed with the window's close, the program has stored that the
    warning was shown (it comes once) with the live input muted, and where the window was. */
TEST_F (FirstStartScenario, TheFirstStartsPromptsComeInTheirOrderAndCloseOnTheMainWindowWithItsTopBar)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    const auto settingsFile = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings");
    ASSERT_FALSE (settingsFile.exists());
    ASSERT_FALSE (database.exists());

    ProgramRun program (juce::File (VENDRALL_EXECUTABLE), {}, home.folder,
                        home.folder.getChildFile ("output-first.txt"));
    unsigned long window = 0;
    juce::Rectangle<int> bounds;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            window = findVisibleWindow (program.pid);
            bounds = window != 0 ? getViewableBounds (window) : juce::Rectangle<int>();
            return bounds.getWidth() == MainWindow::defaultWidth &&
                   bounds.getHeight() == MainWindow::defaultHeight;
        }))
        << program.getOutput();

    juce::Image uncovered;
    closeFirstStartPrompts (program, window, uncovered, "first-start-");
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (showsTopBar (uncovered));
    ASSERT_TRUE (waitUntil ([&] { return program.getOutput().contains ("Post-launch sequence ended"); }))
        << program.getOutput();
    EXPECT_EQ (program.linesAfter ("Post-launch step: "),
               (juce::StringArray{"audio device", "what's new", "AmpliTube search", "library", "main view",
                                  "initial audio settings", "demo project", "demo project progress",
                                  "welcome", "feedback warning"}))
        << program.getOutput();
    // Nothing covers the window any more: it stays as it is, with its top bar, and shows the demo song.
    juce::Image settled;
    EXPECT_TRUE (waitForSettledPicture (window, "first-start-main-window", settled,
                                        [&] { return showsTopBar (settled); }));
    EXPECT_EQ (storedProjects().size(), 1);
    EXPECT_EQ (countVisibleWindows (program.pid), 1);
    closeWindow (window, program);

    ostrel::Vendrall::Model::Model stored (nullptr);
    ASSERT_TRUE (settingsFile.existsAsFile());
    stored.settings.loadFromFile (settingsFile, stored.mixer);
    EXPECT_FALSE (stored.settings.showAudioFeedbackAvoidanceOnStartup.get());
    EXPECT_FALSE (stored.mixer.liveInputEnable.get());
    EXPECT_EQ (stored.settings.lastMainWindowBounds.get(), bounds);
    EXPECT_EQ (readColumn (database, "SELECT COUNT(*) FROM library;"), juce::StringArray ("1"));
}

/** Open: the song as WAV handed over by a second start, and as MP3 chosen in the open command's file dialog
    (Ctrl+O), is analysed, shown and stored with the song's tempo, key, chords and first downbeat. */
TEST_F (Scenarios, OpenASongAsWavOrMp3ItIsAnalysedAsTheSongIs)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    const auto folder = home.folder.getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());
    const auto mp3 = folder.getChildFile ("slow me down.mp3");
    ASSERT_TRUE (writeSongAsMp3 (mp3)) << "FFmpeg has no MP3 encoder";

    unsigned long window = 0;
    juce::Image started;
    auto program = start (window, started);
    ASSERT_TRUE (started.isValid());

    // The WAV file handed over by a second start, as a file manager does.
    juce::Image shown;
    ASSERT_TRUE (handOverAndWaitForAnalysis (home.folder, theSongAsWav(), window, "opened-wav", shown))
        << program->getOutput();

    // The MP3 file through the open command (Ctrl+O): its file dialog, the path typed into its file box.
    ASSERT_TRUE (pressKey (window, "ctrl+o"));
    unsigned long dialog = 0;
    ASSERT_TRUE (waitUntil ([&] { return (dialog = findOtherWindow (program->pid, window)) != 0; }))
        << program->getOutput();
    juce::Image asked;
    ASSERT_TRUE (waitForSettledPicture (dialog, "open-dialog", asked, [] { return true; }));
    ASSERT_TRUE (
        clickInWindow (dialog, {asked.getWidth() / 2, asked.getHeight() - openDialogFileBoxFromBottom}));
    ASSERT_TRUE (
        runTool ({"xdotool", "type", "--window", juce::String (dialog), mp3.getFullPathName()}).has_value());
    juce::Image typed;
    EXPECT_TRUE (
        waitForSettledPicture (dialog, "open-dialog-typed", typed,
                               [&] { return countDifferentPixels (asked, typed, typed.getBounds()) > 0; }));
    // Its open button, at the right of the row under the file box.
    ASSERT_TRUE (clickInWindow (dialog, {asked.getWidth() - openDialogButtonFromRight,
                                         asked.getHeight() - openDialogButtonFromBottom}));
    ASSERT_TRUE (
        waitForSettledPicture (window, "opened-mp3", shown, [&] { return storedProjects().size() == 2; }))
        << program->getOutput();
    closeWindow (window, *program);

    // Each stored project has the analysis of the song; the library lists it under its title and artist.
    const auto projects = storedProjects();
    ASSERT_EQ (projects.size(), 2);
    for (const auto& project : projects)
    {
        SCOPED_TRACE (project.getFullPathName());
        ostrel::Vendrall::Model::Model model (nullptr);
        ASSERT_TRUE (readStoredProject (project, model));
        expectAnalysisOfTheSong (model.file);
    }
    EXPECT_EQ (readColumn (database, "SELECT title || ' / ' || artist FROM library;"),
               juce::StringArray (juce::String (songTitle) + " / " + songArtist,
                                  juce::String (songTitle) + " / " + songArtist));
}

/** Practise: Space plays the song at three quarters of its speed (the bottom bar's speed button) and two
    semitones down (the key editor's lower chevron, twice): what the program plays has the slowed tempo and
    the lowered pitch. Then the window's close, a new start, and the song opened from the library's
    history comes back with its playback settings and the same chords. */
TEST_F (Scenarios, PlayASongSlowerAndLowerThenCloseAndFindItInTheLibraryNextTime)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    auto run = openTheSong ("practice-opened");
    ASSERT_TRUE (run.analysed) << run.program->getOutput();
    auto& program = run.program;
    auto& window = run.window;
    auto& started = run.started;
    const auto& opened = run.opened;
    const BottomBarPlaces places (started.getBounds());
    const auto project = storedProjects().getFirst();

    // Three quarters of the speed and two semitones down, through the bottom bar; the key editor shows F.
    ASSERT_TRUE (clickInWindow (window, places.threeQuarterSpeed));
    ASSERT_TRUE (clickInWindow (window, places.keyDown));
    ASSERT_TRUE (clickInWindow (window, places.keyDown));
    juce::Image set;
    EXPECT_TRUE (waitForSettledPicture (window, "practice-slower-and-lower", set,
                                        [&]
                                        { return countDifferentPixels (opened, set, places.keyLabel) > 0; }));

    // Space plays, and again stops, once twenty seconds of the song have sounded.
    ASSERT_TRUE (card.isReady());
    ASSERT_TRUE (pressKey (window, "space"));
    constexpr double playedSeconds = 20.0;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            const auto played = card.getPlayed();
            const auto first = firstSound (played);
            return first < played.size() &&
                   static_cast<double> (played.size() - first) / recordingRate > playedSeconds;
        }))
        << "played " << card.getPlayed().size() << " frames (none: the program opened no audio device)\n"
        << program->getOutput();
    keepScreenshot (ostrel::uitest::grabWindow (window), "practice-playing");
    ASSERT_TRUE (pressKey (window, "space"));
    juce::Image playing;
    waitForSettledPicture (window, "practice-played", playing, [] { return true; });

    const auto played = card.getPlayed();
    const auto first = firstSound (played);
    const auto end = first + static_cast<size_t> (playedSeconds * recordingRate);
    ASSERT_LE (end, played.size());
    // It runs at three quarters of the song's tempo: its onsets are the song's, stretched by 4/3.
    const auto song = songAsMono();
    const auto songEnd = static_cast<size_t> (0.75 * playedSeconds * recordingRate);
    const double speed = measureSpeed (played, first, song, firstSound (song), playedSeconds);
    EXPECT_NEAR (speed * testSong().tempo, 0.75 * testSong().tempo, 0.01 * 0.75 * testSong().tempo);
    // Its spectrum lies two semitones below the song's over the same stretch of the song.
    EXPECT_NEAR (measurePitchShift (averageSpectrum (song, 0, songEnd), averageSpectrum (played, first, end)),
                 -200.0, 5.0);

    // A bookmark over the loop (Ctrl+D) shows as a star in the expanded overview above the loop view (its
    // chevron at the right end of the button row under the overview). With the loop made longer ("e"), a
    // click on the star brings the loop back: the view below the overview shows what it showed with the
    // bookmark added.
    using ostrel::Vendrall::Features::MainView::Main;
    const int column = started.getWidth() - Main::marginLeft - Main::marginRight - Main::rightBarWidth;
    const int collapsedBottom = TopBar::barHeight + Main::marginTop + Main::collapsedOverviewHeight;
    ASSERT_TRUE (clickInWindow (window, {Main::marginLeft + column - Main::expandOverviewButtonWidth / 2,
                                         collapsedBottom + Main::buttonRowHeight / 2}));
    const juce::Rectangle<int> overview (Main::marginLeft, TopBar::barHeight + Main::marginTop, column,
                                         Main::expandedOverviewHeight);
    const juce::Rectangle<int> loopView (0, overview.getBottom() + Main::buttonRowHeight, started.getWidth(),
                                         started.getHeight() - BottomBar::height - Main::marginBottom -
                                             overview.getBottom() - Main::buttonRowHeight);
    juce::Image stopped;
    ASSERT_TRUE (waitForSettledPicture (window, "bookmark-before", stopped,
                                        [&]
                                        { return countDifferentPixels (playing, stopped, loopView) > 0; }));
    ASSERT_TRUE (pressKey (window, "ctrl+d"));
    juce::Image marked;
    ASSERT_TRUE (waitForSettledPicture (window, "bookmark-added", marked,
                                        [&]
                                        { return countDifferentPixels (stopped, marked, overview) > 0; }));
    const auto star = differingArea (stopped.getClippedImage (overview), marked.getClippedImage (overview))
                          .translated (overview.getX(), overview.getY());
    ASSERT_TRUE (pressKey (window, "e"));
    juce::Image longer;
    ASSERT_TRUE (waitForSettledPicture (window, "bookmark-loop-longer", longer,
                                        [&] { return countDifferentPixels (marked, longer, loopView) > 0; }));
    ASSERT_TRUE (clickInWindow (window, star.getCentre()));
    juce::Image recalled;
    EXPECT_TRUE (waitForSettledPicture (window, "bookmark-recalled", recalled,
                                        [&]
                                        { return countDifferentPixels (marked, recalled, loopView) == 0; }))
        << "the star at " << star.toString() << " did not bring the loop back";

    // Closed with the window's close: the library lists the song by title and artist.
    closeWindow (window, *program);
    EXPECT_EQ (readColumn (database, "SELECT title || ' / ' || artist FROM library;"),
               juce::StringArray (juce::String (songTitle) + " / " + songArtist));
    ostrel::Vendrall::Model::Model firstRun (nullptr);
    ASSERT_TRUE (readStoredProject (project, firstRun));
    EXPECT_EQ (firstRun.file.getEngineState().transpose.get(), -2);
    // The bookmark holds the loop, which is the loop it brought back.
    ASSERT_EQ (firstRun.file.getBookmarks().size(), 1);
    const auto* bookmark = firstRun.file.getBookmarks().getObjects().getFirst();
    const auto loop = firstRun.file.getViewState().zoomBounds.get();
    EXPECT_NEAR (bookmark->timestamp.get().inSeconds(), loop.getStart(), 1.0e-6);
    EXPECT_NEAR (bookmark->length.get().inSeconds(), loop.getLength(), 1.0e-6);
    const double slowed = firstRun.file.getEngineState().tempo.get().getBeatsPerMinute();
    EXPECT_NEAR (slowed, 0.75 * firstRun.file.getAnalysis().tempo.get().getBeatsPerMinute(), 0.01);

    // Started again: the main menu's "Project history" lists the song; a double click on its tile opens it.
    program = start (window, started);
    ASSERT_TRUE (clickInWindow (
        window, {TopBar::Impl::buttonMargin + TopBar::Impl::buttonSize / 2, TopBar::barHeight / 2}));
    using ostrel::Vendrall::MainMenu;
    const juce::Rectangle<int> menuArea (0, TopBar::barHeight, MainWindow::mainMenuWidth,
                                         started.getHeight() - TopBar::barHeight);
    juce::Image menu;
    ASSERT_TRUE (waitForSettledPicture (window, "again-main-menu", menu,
                                        [&] { return countDifferentPixels (started, menu, menuArea) > 0; }));
    constexpr int entryPitch = MainMenu::entryHeight + 2 * MainMenu::entryMargin;
    ASSERT_TRUE (clickInWindow (
        window, {MainWindow::mainMenuWidth / 2,
                 TopBar::barHeight + entryPitch + MainMenu::entryMargin + MainMenu::entryHeight / 2}));
    using LibraryContent = ostrel::Vendrall::Features::LibraryView::MainWindowContent;
    using List = ostrel::Vendrall::Features::LibraryView::GroupedItemList;
    const int tilesTop = TopBar::barHeight + 2 * LibraryContent::searchRowMargin +
                         LibraryContent::searchRowHeight + List::headerHeight + List::gapBelowHeader;
    const juce::Rectangle<int> cover (List::tileAreaInset - List::tileWidening + 18, tilesTop + 11,
                                      List::Item::coverSize, List::Item::coverSize);
    juce::Image history;
    ASSERT_TRUE (waitForSettledPicture (window, "again-history", history,
                                        [&] { return countDifferentPixels (menu, history, cover) > 0; }));
    ASSERT_TRUE (runTool ({"xdotool", "mousemove", "--window", juce::String (window),
                           juce::String (cover.getCentreX()), juce::String (cover.getCentreY()), "click",
                           "--repeat", "2", "--delay", "60", "1"})
                     .has_value());
    // The main view shows it as it was left: its key editor two semitones down, as before the close.
    juce::Image reopened;
    EXPECT_TRUE (
        waitForSettledPicture (window, "again-reopened", reopened,
                               [&] { return countDifferentPixels (set, reopened, places.keyLabel) == 0; }))
        << program->getOutput();
    closeWindow (window, *program);

    // Opened from the library, the song kept its playback settings and its chords.
    ostrel::Vendrall::Model::Model again (nullptr);
    ASSERT_TRUE (readStoredProject (project, again));
    EXPECT_EQ (again.file.getEngineState().transpose.get(), -2);
    EXPECT_EQ (again.file.getEngineState().tempo.get().getBeatsPerMinute(), slowed);
    EXPECT_EQ (describeChords (again.file), describeChords (firstRun.file));
    EXPECT_EQ (again.file.getBookmarks().size(), 1);
    EXPECT_EQ (storedProjects().size(), 1);
}

/** Export: the export menu's "Audio Loop" asks where to save (the home folder, the file named after the song
    and the loop's bars); Return saves the loop as a WAV file that holds the song's samples over the loop.
    The menu opens again for each export: the song's chords as MIDI, the chord chart as plain text and as
    ChordPro through the lead-sheet overlay; each file holds the song's tempo, metre and chords. */
TEST_F (Scenarios, ExportTheLoopAsWavTheChordsAsMidiAndTheChordChartAsTextAndChordProThroughTheExportMenu)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    unsigned long window = 0;
    juce::Image started;
    auto program = start (window, started);
    ASSERT_TRUE (started.isValid());
    juce::Image opened;
    ASSERT_TRUE (handOverAndWaitForAnalysis (home.folder, theSongAsWav(), window, "export-opened", opened))
        << program->getOutput();

    // The export menu under the top bar's rightmost button; its second entry, below the project's.
    using ostrel::Vendrall::EllipsisMenu;
    ASSERT_TRUE (clickInWindow (window, {started.getWidth() - 20, TopBar::barHeight / 2}));
    juce::Image menu;
    ASSERT_TRUE (
        waitForSettledPicture (window, "export-menu", menu,
                               [&] { return countDifferentPixels (opened, menu, menu.getBounds()) > 0; }));
    const int audioLoopRow = TopBar::barHeight + EllipsisMenu::headerHeight + EllipsisMenu::gapUnderHeader +
                             EllipsisMenu::entryHeight + EllipsisMenu::entryHeight / 2;
    ASSERT_TRUE (clickInWindow (window, {started.getWidth() - 150, audioLoopRow}));
    unsigned long dialog = 0;
    ASSERT_TRUE (waitUntil ([&] { return (dialog = findOtherWindow (program->pid, window)) != 0; }))
        << "no dialog shown\n"
        << program->getOutput();
    juce::Image asked;
    waitForSettledPicture (dialog, "export-save-dialog", asked, [] { return true; });
    ASSERT_TRUE (pressKey (dialog, "Return"));
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    ASSERT_TRUE (
        waitUntil ([&] { return home.findChildFiles (juce::File::findFiles, false, "*.wav").size() == 1; }))
        << program->getOutput();
    ASSERT_TRUE (waitUntil ([&] { return findOtherWindow (program->pid, window) == 0; }))
        << "the dialog stayed\n"
        << program->getOutput();
    const auto exportedAs = [&home] (const char* pattern)
    { return home.findChildFiles (juce::File::findFiles, false, pattern); };

    // The song's chords as MIDI: the menu's "MIDI Chords" entry unfolds, its first sub-entry, "Song", asks
    // where to save.
    const int firstRow = TopBar::barHeight + EllipsisMenu::headerHeight + EllipsisMenu::gapUnderHeader;
    const int rowPitch = EllipsisMenu::entryHeight + EllipsisMenu::separatorHeight;
    const int midiChordsRow = firstRow + 3 * rowPitch + EllipsisMenu::entryHeight / 2;
    const int leadSheetRow = firstRow + 4 * rowPitch + EllipsisMenu::entryHeight / 2;
    constexpr int firstSubEntry = EllipsisMenu::entryHeight / 2 + EllipsisMenu::subEntryHeight / 2;
    juce::Image before;
    waitForSettledPicture (window, "export-before-midi", before, [] { return true; });
    ASSERT_TRUE (chooseInExportMenu (window, before, "export-midi-menu",
                                     {midiChordsRow, midiChordsRow + firstSubEntry}))
        << "the export menu did not open again after an export";
    ASSERT_TRUE (saveAsProposed (*program, window, "export-midi-dialog"));
    ASSERT_TRUE (waitUntil ([&] { return exportedAs ("*.mid").size() == 1; })) << program->getOutput();

    // The chord chart, "Lead Sheet" and its "Song": the overlay asks for the format, and whether to open the
    // file afterwards (no: nothing here would open it). Its rows, centred over the window: a title of 35
    // pixels, a gap of 100, the format row (a label of 220, a gap of 14, ChordPro and Plain text, 100 wide
    // with 10 between), the open row (its toggle 64 wide), the PDF row, each 35 high with 14 between, in a
    // column 470 wide; a gap of 100, then Cancel and Export, 100 wide with 20 between, in a row 44 high.
    struct ChartOverlay
    {
        explicit ChartOverlay (juce::Rectangle<int> area)
        {
            const int x = area.getCentreX() - 235, top = area.getY() + (area.getHeight() - 412) / 2;
            chordPro = {x + 234 + 50, top + 135 + 17};
            plainText = {x + 234 + 160, top + 135 + 17};
            openAfterExport = {x + 234 + 32, top + 184 + 17};
            exportButton = {area.getCentreX() + 60, top + 368 + 22};
        }
        juce::Point<int> chordPro, plainText, openAfterExport, exportButton;
    };
    const auto showChartOverlay = [&] (const juce::String& name, juce::Image& shown)
    {
        waitForSettledPicture (window, name + "-before", before, [] { return true; });
        EXPECT_TRUE (
            chooseInExportMenu (window, before, name + "-menu", {leadSheetRow, leadSheetRow + firstSubEntry}))
            << "the export menu did not open again after an export";
        // Its backdrop covers the window below the top bar.
        return waitForSettledPicture (
            window, name + "-overlay", shown,
            [&] { return differingArea (before, shown).getHeight() > shown.getHeight() * 3 / 4; });
    };

    // As plain text, not opened.
    juce::Image chart;
    ASSERT_TRUE (showChartOverlay ("export-text", chart));
    ChartOverlay overlay (differingArea (before, chart));
    ASSERT_TRUE (clickInWindow (window, overlay.plainText));
    ASSERT_TRUE (clickInWindow (window, overlay.openAfterExport));
    juce::Image chosen;
    EXPECT_TRUE (
        waitForSettledPicture (window, "export-text-chosen", chosen,
                               [&] { return countDifferentPixels (chart, chosen, chosen.getBounds()) > 0; }));
    ASSERT_TRUE (clickInWindow (window, overlay.exportButton));
    ASSERT_TRUE (saveAsProposed (*program, window, "export-text-dialog"));
    ASSERT_TRUE (waitUntil ([&] { return exportedAs ("*.txt").size() == 1; })) << program->getOutput();

    // As ChordPro: the overlay remembers plain text and not opening; ChordPro is chosen instead.
    ASSERT_TRUE (showChartOverlay ("export-chordpro", chart));
    overlay = ChartOverlay (differingArea (before, chart));
    const juce::Rectangle<int> formatButtons (overlay.chordPro.x - 50, overlay.chordPro.y - 17, 210, 35);
    EXPECT_EQ (countDifferentPixels (chosen, chart, formatButtons), 0)
        << "the overlay did not show the last choice";
    ASSERT_TRUE (clickInWindow (window, overlay.chordPro));
    EXPECT_TRUE (
        waitForSettledPicture (window, "export-chordpro-chosen", chosen,
                               [&] { return countDifferentPixels (chart, chosen, chosen.getBounds()) > 0; }));
    ASSERT_TRUE (clickInWindow (window, overlay.exportButton));
    ASSERT_TRUE (saveAsProposed (*program, window, "export-chordpro-dialog"));
    ASSERT_TRUE (waitUntil ([&] { return exportedAs ("*.cho").size() == 1; })) << program->getOutput();
    closeWindow (window, *program);

    const auto exported = home.findChildFiles (juce::File::findFiles, false, "*.wav").getFirst();
    ostrel::Vendrall::Model::Model stored (nullptr);
    ASSERT_TRUE (readStoredProject (storedProjects().getFirst(), stored));
    const auto loop = stored.file.getViewState().zoomBounds.get();
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (exported), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels),
                                     static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> mono (static_cast<size_t> (buffer.getNumSamples()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        mono[static_cast<size_t> (i)] =
            0.5f * (buffer.getSample (0, i) + buffer.getSample (buffer.getNumChannels() - 1, i));
    const auto song = songAsMono();
    const auto from = static_cast<size_t> (loop.getStart() * recordingRate);
    const std::vector<float> part (song.begin() + static_cast<long> (from),
                                   song.begin() +
                                       static_cast<long> (std::min (song.size(), from + mono.size())));
    const auto match = bestCorrelation (part, mono, 2205);
    // Named after the song and the loop's bars; the loop's samples, the song's own over the loop's time.
    EXPECT_TRUE (exported.getFileName().startsWith (songTitle)) << exported.getFileName();
    EXPECT_EQ (reader->sampleRate, recordingRate);
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), loop.getLength() * recordingRate, 2.0);
    EXPECT_GT (match.first, 0.99) << "at a lag of " << match.second << " samples";
    EXPECT_LE (std::abs (match.second), 1);

    // The last choice is remembered: ChordPro, not opened.
    stored.settings.loadFromFile (home.getChildFile (".config/ostrel/Vendrall/Vendrall.settings"),
                                  stored.mixer);
    const auto lastChart = stored.settings.lastLeadsheetExportSettings.get();
    EXPECT_EQ (lastChart.format, ostrel::Vendrall::Model::LeadsheetExportSettings::Format::chordPro);
    EXPECT_FALSE (lastChart.openAfterExport);

    // The MIDI file: named after the song, its tempo the song's, in 4/4, its chords the song's.
    const auto midiFile = exportedAs ("*.mid").getFirst();
    EXPECT_EQ (midiFile.getFileName(), juce::String (songTitle) + " chords.mid");
    juce::MidiFile midi;
    juce::FileInputStream midiStream (midiFile);
    ASSERT_TRUE (midi.readFrom (midiStream));
    juce::MidiMessageSequence events;
    for (int track = 0; track < midi.getNumTracks(); ++track)
        events.addSequence (*midi.getTrack (track), 0.0);
    events.sort();
    std::optional<double> midiTempo;
    int numerator = 0, denominator = 0;
    juce::String trackName;
    std::map<double, std::vector<int>> chordNotes; // by start tick
    for (const auto* holder : events)
    {
        const auto& message = holder->message;
        if (message.isTempoMetaEvent() && !midiTempo.has_value())
            midiTempo = 60.0 / message.getTempoSecondsPerQuarterNote();
        else if (message.isTimeSignatureMetaEvent())
            message.getTimeSignatureInfo (numerator, denominator);
        else if (message.isTrackNameEvent())
            trackName = message.getTextFromTextMetaEvent();
        else if (message.isNoteOn())
            chordNotes[message.getTimeStamp()].push_back (message.getNoteNumber());
    }
    ASSERT_TRUE (midiTempo.has_value());
    EXPECT_NEAR (*midiTempo, testSong().tempo, 0.01 * testSong().tempo);
    EXPECT_EQ (numerator, 4);
    EXPECT_EQ (denominator, 4);
    EXPECT_EQ (trackName, midiFile.getFileNameWithoutExtension());
    std::vector<MajorMinor> midiChords;
    for (const auto& [tick, notes] : chordNotes)
    {
        // Named by the major or minor triad its pitch classes hold, whatever the voicing.
        std::set<int> classes;
        for (int note : notes)
            classes.insert (note % 12);
        MajorMinor chord;
        for (int root = 0; root < 12 && chord.root < 0; ++root)
            for (int third : {4, 3})
                if (chord.root < 0 && classes.count (root) > 0 && classes.count ((root + third) % 12) > 0 &&
                    classes.count ((root + 7) % 12) > 0)
                    chord = {root, third == 3};
        midiChords.push_back (chord);
    }
    {
        SCOPED_TRACE ("MIDI");
        expectTheSongsChords (midiChords);
    }

    // The chord charts: title, artist, key, time and tempo of the song, its sections, and its chords.
    const auto text = exportedAs ("*.txt").getFirst();
    const auto chordPro = exportedAs ("*.cho").getFirst();
    EXPECT_EQ (text.getFileName(), juce::String (songTitle) + ".txt");
    EXPECT_EQ (chordPro.getFileName(), juce::String (songTitle) + ".cho");
    const auto textChart = text.loadFileAsString();
    const auto chordProChart = chordPro.loadFileAsString();
    EXPECT_TRUE (textChart.startsWith (juce::String (songTitle) + " (" + songArtist)) << textChart;
    EXPECT_TRUE (textChart.contains ("Key: G\n")) << textChart;
    EXPECT_TRUE (textChart.contains ("Time: 4/4\n")) << textChart;
    EXPECT_TRUE (chordProChart.contains ("{title: " + juce::String (songTitle) + "}\n")) << chordProChart;
    EXPECT_TRUE (chordProChart.contains ("{artist: " + juce::String (songArtist) + "}\n")) << chordProChart;
    EXPECT_TRUE (chordProChart.contains ("{key: G}\n")) << chordProChart;
    EXPECT_TRUE (chordProChart.contains ("{time: 4/4}\n")) << chordProChart;
    const auto tempoLine = chordProChart.fromFirstOccurrenceOf ("{tempo: ", false, false);
    EXPECT_NEAR (tempoLine.getDoubleValue(), testSong().tempo, 0.01 * testSong().tempo) << chordProChart;
    // Each section of the chord lane heads its part of both charts, in order.
    juce::StringArray sections;
    for (auto* section : stored.file.getAnalysis().sections)
        sections.add (section->label.get());
    ASSERT_FALSE (sections.isEmpty());
    int textAt = 0, chordProAt = 0;
    for (const auto& section : sections)
    {
        textAt = textChart.indexOf (textAt, "\n" + section + ":\n");
        chordProAt = chordProChart.indexOf (chordProAt, "{comment: " + section + "}\n");
        EXPECT_GE (textAt, 0) << section;
        EXPECT_GE (chordProAt, 0) << section;
    }
    {
        SCOPED_TRACE ("plain text");
        expectTheSongsChords (chartChords (textChart));
    }
    {
        SCOPED_TRACE ("ChordPro");
        expectTheSongsChords (chartChords (chordProChart));
    }
}

/** Live input: the test effect, scanned before and set as the input's default plug-in, is loaded for the
    song; the right bar's plug-in window button opens its editor in the plug-in window, where a click
    changes the effect's gain; the automatic store and the store at the window's close keep the effect with
    that state, and the next start loads the effect with it again and shows its editor.
    (The scan through the preferences page has its own end-to-end test.) */
TEST_F (Scenarios, TheInputEffectsEditorOpensInItsWindowAndItsStateIsStoredWithTheSong)
{
    using ostrel::Vendrall::Features::MainView::Main;
    using ostrel::Vendrall::Features::MainView::RightBar;
    using ostrel::Vendrall::Views::WindowContent;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (
        found,
        juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile ("Vendrall Test Effect.vst3").getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto effect = *found[0];
    seedPastFirstStart (home.folder.getChildFile ("home/.config/ostrel/Vendrall/Vendrall.settings"), database,
                        [&] (ostrel::Vendrall::Model::Model& model)
                        { model.settings.defaultPluginDescription.set (effect); });
    unsigned long window = 0;
    juce::Image started;
    auto program = start (window, started);
    ASSERT_TRUE (started.isValid());
    juce::Image opened;
    ASSERT_TRUE (handOverAndWaitForAnalysis (home.folder, theSongAsWav(), window, "effect-opened", opened))
        << program->getOutput();

    // The right bar's plug-in window button: under the balance fader (10 pixels under the bar's top, 125
    // high) and the mixer toggle (7 under it, 34 high), 5 under that, 44 square, right of the bar's shadow.
    const int barTop = TopBar::barHeight, barLeft = started.getWidth() - Main::rightBarWidth;
    const juce::Point<int> pluginWindowButton (barLeft + RightBar::shadowWidth + 22,
                                               barTop + 10 + 125 + 7 + 34 + 5 + 22);
    // The test effect's editor is 300 by 200: the window keeps its least width, the editor under the bars.
    constexpr int barsHeight = WindowContent::headerHeight + WindowContent::toolbarHeight;
    const auto openPluginWindow = [&] (const juce::String& name, juce::Image& shown)
    {
        unsigned long pluginWindow = 0;
        juce::Rectangle<int> bounds;
        EXPECT_TRUE (clickInWindow (window, pluginWindowButton));
        EXPECT_TRUE (waitUntil (
            [&]
            {
                // The editor's own window is one of the process's shown windows too, inside this one.
                const auto found =
                    runTool ({"xdotool", "search", "--onlyvisible", "--pid", juce::String (program->pid)});
                for (const auto& line : juce::StringArray::fromLines (found.value_or ("").trim()))
                {
                    pluginWindow = static_cast<unsigned long> (line.getLargeIntValue());
                    bounds = getViewableBounds (pluginWindow);
                    if (pluginWindow != window && bounds.getWidth() == WindowContent::minimumWidth &&
                        bounds.getHeight() == barsHeight + 200)
                        return true;
                }
                return false;
            }))
            << bounds.toString() << " " << program->getOutput();
        EXPECT_TRUE (waitForSettledPicture (pluginWindow, name, shown, [] { return true; }));
        return pluginWindow;
    };

    // The editor, centred under the bars, paints itself dark slate grey.
    const juce::Point<int> editorCentre (WindowContent::minimumWidth / 2, barsHeight + 100);
    const auto editorShows = [&] (const juce::Image& picture)
    {
        return picture.isValid() &&
               isNear (picture.getPixelAt (editorCentre.x, editorCentre.y), juce::Colours::darkslategrey);
    };

    // Its header's close button hides it.
    const auto closePluginWindow = [&] (unsigned long pluginWindow)
    {
        EXPECT_TRUE (
            clickInWindow (pluginWindow, {WindowContent::minimumWidth - WindowContent::headerHeight / 2,
                                          WindowContent::headerHeight / 2}));
        EXPECT_TRUE (waitUntil ([&] { return countVisibleWindows (program->pid) == 1; }))
            << countVisibleWindows (program->pid) << " windows\n"
            << program->getOutput();
    };

    // The effect's gain as a stored project holds it, normalised: the host keeps a VST3 plug-in's state
    // as XML in the framework's binary wrapping, whose "IComponent" holds the plug-in's own state in base
    // 64; the effect's own is XML with each parameter's normalised value. -1 when there is none.
    const auto storedGain = [&] (const juce::File& project)
    {
        ostrel::Vendrall::Model::Model stored (nullptr);
        if (!readStoredProject (project, stored))
            return -1.0;
        const auto state = stored.file.getEngineState().pluginState.get();
        if (!state.hasValue() || !state.value().pluginDescription.isDuplicateOf (effect))
            return -1.0;
        const auto hostState = juce::AudioProcessor::getXmlFromBinary (
            state.value().state.getData(), static_cast<int> (state.value().state.getSize()));
        juce::MemoryBlock componentState;
        if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr ||
            !componentState.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText()))
            return -1.0;
        const std::string effectState (static_cast<const char*> (componentState.getData()),
                                       componentState.getSize());
        const auto gainAt = effectState.find ("gain=\"");
        return gainAt == std::string::npos ? -1.0 : std::atof (effectState.c_str() + gainAt + 6);
    };
    // The store after the analysis took the effect as loaded: its gain at 1, half of its range up to 2.
    EXPECT_NEAR (storedGain (storedProjects().getFirst()), 0.5, 1.0e-6);

    juce::Image shown;
    auto pluginWindow = openPluginWindow ("effect-window", shown);
    ASSERT_NE (pluginWindow, 0ul);
    EXPECT_TRUE (editorShows (shown));

    // A click in the editor sets the gain to a quarter of its range: an edit of the song, which the
    // automatic store takes into the temporary project ten seconds later.
    constexpr double editedGain = 0.25;
    ASSERT_TRUE (clickInWindow (pluginWindow, editorCentre));
    const auto automaticProject = home.folder.getChildFile ("home/.config/ostrel/Vendrall/Temp/project.ovt");
    EXPECT_TRUE (waitUntil ([&] { return std::abs (storedGain (automaticProject) - editedGain) < 1.0e-6; }))
        << storedGain (automaticProject) << "\n"
        << program->getOutput();
    closePluginWindow (pluginWindow);

    // The window's close stores the song with the effect's state as it is now.
    closeWindow (window, *program);
    EXPECT_NEAR (storedGain (storedProjects().getFirst()), editedGain, 1.0e-6);

    // The next start reopens the song and loads the effect with it, the edit too: the store at the next
    // close takes it from the running effect again. Its editor opens again.
    program = start (window, started);
    ASSERT_TRUE (started.isValid());
    ASSERT_TRUE (
        waitUntil ([&] { return program->getOutput().contains ("Try loading: VST3-Vendrall Test Effect"); }))
        << program->getOutput();
    juce::Image again;
    pluginWindow = openPluginWindow ("effect-window-again", again);
    ASSERT_NE (pluginWindow, 0ul);
    EXPECT_TRUE (editorShows (again));
    closePluginWindow (pluginWindow);
    closeWindow (window, *program);
    EXPECT_NEAR (storedGain (storedProjects().getFirst()), editedGain, 1.0e-6);
}

namespace
{

/** The energy of an averaged magnitude spectrum between the two frequencies. */
double bandEnergy (const std::vector<double>& spectrum, double lowHz, double highHz)
{
    const double binHz = recordingRate / (2.0 * static_cast<double> (spectrum.size()));
    double energy = 0.0;
    for (auto i = static_cast<size_t> (lowHz / binHz); i < static_cast<size_t> (highHz / binHz); ++i)
        energy += spectrum[i] * spectrum[i];
    return energy;
}

/** Runs xdotool with the arguments: pointer moves, buttons and pauses in one go; false when it failed. */
bool runPointer (const juce::StringArray& arguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    return runTool (command).has_value();
}

} // namespace

/** Detail views: Ctrl+2 shows the piano roll, Ctrl+1 the waveform again, F the focus view beside it. In the
    piano roll's note editing (P) two clicks write two notes; one of them is dragged up to another pitch,
    its pitch bubble standing above the pointer while the button is held. A drag in the focus display keeps
    a band of frequencies: played, the song loses what lies outside the band against the song played
    without the focus. The stored project holds both notes, the dragged one at its new pitch, and the band. */
TEST_F (Scenarios, WriteAndDragNotesInThePianoRollThenFocusABandOfFrequenciesAndHearTheRestGo)
{
    namespace PianoRollView = ostrel::Vendrall::Features::PianoRollView;
    namespace FocusView = ostrel::Vendrall::Features::FocusView;
    using ostrel::Vendrall::Features::MainView::Main;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    ASSERT_TRUE (card.isReady());
    auto run = openTheSong ("detail-opened");
    ASSERT_TRUE (run.analysed) << run.program->getOutput();
    auto& program = run.program;
    auto& window = run.window;
    auto& started = run.started;
    // The loop and the piano roll's pitch range the analysis gave the song.
    ostrel::Vendrall::Model::Model analysed (nullptr);
    ASSERT_TRUE (waitUntil ([&] { return readStoredProject (storedProjects().getFirst(), analysed); }))
        << storedProjects().size() << " projects stored\n"
        << program->getOutput();
    const auto loop = analysed.file.getViewState().zoomBounds.get();
    const auto pitchRange = analysed.file.getViewState().spectrogramRange.get();
    const double tuningHz = analysed.file.getAnalysis().tuningFrequency.get().getHz();
    ASSERT_GT (loop.getLength(), 2.0);
    ASSERT_GT (tuningHz, 0.0);

    // The loop view's row under the overview's buttons: its content, and the expanded focus view at its right
    // end (its button column, then the display inside its labels).
    const int width = started.getWidth(), height = started.getHeight();
    const int rowTop =
        TopBar::barHeight + Main::marginTop + Main::collapsedOverviewHeight + Main::buttonRowHeight;
    const int rowBottom = height - BottomBar::height - Main::marginBottom;
    const int rowRight = width - Main::marginRight - Main::rightBarWidth;
    const int focusWidth =
        juce::roundToInt (std::min (Main::expandedFocusShare * (float)width, (float)Main::maximumFocusWidth));
    const auto focusArea = juce::Rectangle<int>::leftTopRightBottom (
        rowRight - focusWidth + FocusView::LoopViewContent::expandedButtonWidth, rowTop, rowRight, rowBottom);
    const auto display = focusArea.withTrimmedLeft (FocusView::Focus::displayLeft)
                             .withTrimmedTop (FocusView::Focus::displayTop)
                             .withWidth (focusArea.getWidth() - FocusView::Focus::horizontalMargins)
                             .withHeight (focusArea.getHeight() - FocusView::Focus::verticalMargins);
    // The piano roll: its keyboard at the left edge under the markers' strip; in note editing the notes lie
    // over the spectrogram beside it, down to the edit toolbar, and left of the focus view.
    using PianoRoll = PianoRollView::LoopViewContent;
    const int keyColumn = Main::marginLeft + 8; // through the white keys only
    const int keysTop = rowTop + PianoRoll::viewTop;
    const auto notesArea = juce::Rectangle<int>::leftTopRightBottom (
        Main::marginLeft + PianoRoll::keyboardWidth - PianoRoll::contentOverlap, keysTop,
        rowRight - focusWidth, rowBottom - PianoRoll::toolbarHeight);
    // The middle of a pitch's lane: the notes share the piano roll's logarithmic pitch axis.
    const auto rowOf = [&] (int midiNote)
    {
        const double hz = tuningHz * std::pow (2.0, (midiNote - 69) / 12.0);
        const double low = std::log (pitchRange.getStart().getHz()),
                     high = std::log (pitchRange.getEnd().getHz());
        return notesArea.getY() +
               juce::roundToInt (notesArea.getHeight() * (high - std::log (hz)) / (high - low));
    };
    ASSERT_GE (rowOf (60) - rowOf (61), 6) << "lanes too narrow to aim at";

    // Ctrl+2: the keyboard's many key borders; Ctrl+1: the waveform, none; F: the focus display's field.
    ASSERT_TRUE (pressKey (window, "ctrl+2"));
    juce::Image pianoRoll;
    EXPECT_TRUE (waitForSettledPicture (
        window, "detail-piano-roll", pianoRoll,
        [&] { return countColourChangesDown (pianoRoll, keyColumn, keysTop, rowBottom) > 40; }));
    ASSERT_TRUE (pressKey (window, "ctrl+1"));
    juce::Image waveform;
    EXPECT_TRUE (waitForSettledPicture (
        window, "detail-waveform", waveform,
        [&] { return countColourChangesDown (waveform, keyColumn, keysTop, rowBottom) < 20; }));
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (
        static_cast<int> (ostrel::Vendrall::Model::ColourTheme::dark), colours);
    const auto displayColour = colours.findColour (FocusView::AnimatedFocusDisplay::backgroundColourId);
    const auto inner = display.reduced (4);
    ASSERT_TRUE (pressKey (window, "f"));
    juce::Image focused;
    ASSERT_TRUE (waitForSettledPicture (window, "detail-focus-view", focused,
                                        [&] {
                                            return countPixelsNear (focused, inner, displayColour) >
                                                   inner.getWidth() * inner.getHeight() * 3 / 4;
                                        }))
        << program->getOutput();

    // Back to the piano roll, beside the focus view, and P: note editing, its toolbar at the bottom. The
    // spectrogram is made anew for the focus: the notes are written on its final picture, with which the
    // pictures of the drag are compared.
    const int spectrograms = countSpectrogramsReady (*program);
    ASSERT_TRUE (pressKey (window, "ctrl+2"));
    ASSERT_TRUE (waitUntil ([&] { return countSpectrogramsReady (*program) > spectrograms; }))
        << program->getOutput();
    ASSERT_TRUE (waitForSettledPicture (
        window, "detail-piano-roll-beside-focus", pianoRoll,
        [&] { return countColourChangesDown (pianoRoll, keyColumn, keysTop, rowBottom) > 40; }));
    ASSERT_TRUE (pressKey (window, "p"));
    const juce::Rectangle<int> toolbarButtons (
        notesArea.getX(), rowBottom - PianoRoll::toolbarHeight / 2 - 14, notesArea.getWidth(), 28);
    juce::Image editing;
    ASSERT_TRUE (waitForSettledPicture (window, "detail-note-editing", editing,
                                        [&] {
                                            return countDifferentPixels (pianoRoll, editing, toolbarButtons) >
                                                   toolbarButtons.getWidth() * 2;
                                        }));

    // Two clicks write D4 at a third of the notes' width and G3 at two thirds. Each note is found where the
    // picture changed in its lane around the click.
    constexpr int firstPitch = 62, secondPitch = 55, draggedPitch = 60;
    const int lane = rowOf (60) - rowOf (61);
    const auto writeNote = [&] (int x, int midiNote, const juce::String& name, juce::Rectangle<int>& note)
    {
        const juce::Point<int> click (x, rowOf (midiNote));
        const auto around = juce::Rectangle<int> (160, lane + 4).withCentre (click);
        juce::Image before = editing;
        ASSERT_TRUE (clickInWindow (window, click));
        ASSERT_TRUE (waitForSettledPicture (
            window, name, editing, [&] { return countDifferentPixels (before, editing, around) > 0; }));
        note = differingArea (before.getClippedImage (around), editing.getClippedImage (around)) +
               around.getPosition();
        EXPECT_TRUE (note.contains (click)) << note.toString();
    };
    juce::Rectangle<int> first, second;
    writeNote (notesArea.getX() + notesArea.getWidth() / 3, firstPitch, "detail-first-note", first);
    ASSERT_FALSE (HasFatalFailure());
    writeNote (notesArea.getX() + notesArea.getWidth() * 2 / 3, secondPitch, "detail-second-note", second);
    ASSERT_FALSE (HasFatalFailure());

    // The second note dragged by its middle up to C4, held a while first: the note follows only after
    // 200 ms. While the button is held the pitch bubble stands above the pointer, clear of the note: its
    // body from 42 to 8 pixels above it and 21 to either side, looked at beside the pointer's column, down
    // which the scrub cursor runs. Over a black key's lane only the body's edges and the grid show it,
    // drawn in the lane's own colour.
    const auto from = second.getCentre();
    const juce::Point<int> to (from.x, from.y + rowOf (draggedPitch) - rowOf (secondPitch));
    const juce::Rectangle<int> bubbleLeft (to.x - 20, to.y - 42, 14, 34),
        bubbleRight (to.x + 8, to.y - 42, 13, 34);
    const int bubbleArea =
        bubbleLeft.getWidth() * bubbleLeft.getHeight() + bubbleRight.getWidth() * bubbleRight.getHeight();
    const auto changedBesidePointer = [&] (const juce::Image& picture)
    {
        return countDifferentPixels (editing, picture, bubbleLeft) +
               countDifferentPixels (editing, picture, bubbleRight);
    };
    const auto w = juce::String (window);
    // The hold starts once the display server has taken the press (pressButtonAndWait).
    juce::StringArray take{"mousemove", "--window", w, juce::String (from.x), juce::String (from.y)};
    take.addArray (pressButtonAndWait);
    ASSERT_TRUE (runPointer (take));
    juce::StringArray steps{"sleep", "0.3"};
    for (int y = from.y - 6; y > to.y; y -= 6)
        steps.addArray ({"mousemove", "--window", w, juce::String (to.x), juce::String (y), "sleep", "0.05"});
    steps.addArray ({"mousemove", "--window", w, juce::String (to.x), juce::String (to.y), "sleep", "0.1",
                     "mousemove", "--window", w, juce::String (to.x + 1), juce::String (to.y)});
    EXPECT_TRUE (runPointer (steps));
    juce::Image held;
    EXPECT_TRUE (waitForPicture (window, "detail-drag-bubble", held,
                                 [&] { return changedBesidePointer (held) > bubbleArea / 4; }))
        << "no pitch bubble above " << to.toString() << ": " << changedBesidePointer (held)
        << " pixels changed";
    ASSERT_TRUE (runPointer ({"mouseup", "1"}));
    // Released, the bubble goes: the place above the pointer shows what it showed before.
    juce::Image dropped;
    EXPECT_TRUE (waitForSettledPicture (window, "detail-dragged", dropped,
                                        [&] { return changedBesidePointer (dropped) < bubbleArea / 20; }));

    // A drag in the focus display over its whole width from 1200 Hz down to 150 Hz (the press's own square
    // reaches 22 pixels left of and above it): the display's axis runs logarithmically from 8 kHz at its
    // top to 50 Hz at its bottom.
    const auto displayRow = [&] (double hz)
    {
        return display.getY() +
               juce::roundToInt (display.getHeight() * std::log (8000.0 / hz) / std::log (160.0));
    };
    constexpr double bandLow = 150.0, bandHigh = 1200.0;
    const juce::Point<int> press (display.getX() + FocusView::SelectionRectangle::minimumSize / 2,
                                  displayRow (bandHigh) + FocusView::SelectionRectangle::minimumSize / 2);
    const juce::Point<int> release (display.getRight() + 4, displayRow (bandLow));
    ASSERT_TRUE (dragInWindow (window, press, release));
    juce::Image selected;
    EXPECT_TRUE (waitForSettledPicture (window, "detail-focus-band", selected,
                                        [&]
                                        { return countDifferentPixels (dropped, selected, display) > 0; }));

    // Played for the loop's length (at most twelve seconds) from its first sound, with the focus and then
    // without it (F twice more: inverted, then off).
    const double seconds = std::min (loop.getLength(), 12.0);
    const auto record = [&] (const juce::String& name, std::vector<float>& sound)
    {
        const auto before = card.getPlayed().size();
        ASSERT_TRUE (pressKey (window, "space"));
        size_t begin = 0;
        ASSERT_TRUE (waitUntil (
            [&]
            {
                const auto played = card.getPlayed();
                const auto heard =
                    std::find_if (played.begin() + static_cast<long> (std::min (before, played.size())),
                                  played.end(), [] (float v) { return std::abs (v) > 0.01f; });
                begin = static_cast<size_t> (heard - played.begin());
                return heard != played.end() &&
                       static_cast<double> (played.size() - begin) / recordingRate > seconds;
            }))
            << name << ": played " << card.getPlayed().size() - before << " frames\n"
            << program->getOutput();
        keepScreenshot (ostrel::uitest::grabWindow (window), name);
        ASSERT_TRUE (pressKey (window, "space"));
        const auto played = card.getPlayed();
        sound.assign (played.begin() + static_cast<long> (begin),
                      played.begin() +
                          static_cast<long> (begin + static_cast<size_t> (seconds * recordingRate)));
        juce::Image stopped;
        waitForSettledPicture (window, name + "-stopped", stopped, [] { return true; });
    };
    std::vector<float> withFocus, withoutFocus;
    record ("detail-played-focused", withFocus);
    ASSERT_FALSE (HasFatalFailure());
    ASSERT_TRUE (pressKey (window, "f"));
    ASSERT_TRUE (pressKey (window, "f"));
    record ("detail-played-plain", withoutFocus);
    ASSERT_FALSE (HasFatalFailure());
    closeWindow (window, *program);

    // Against what it keeps (200 to 900 Hz), the bass and kick below (55 to 110 Hz) and the hats and
    // overtones above (2.4 to 7 kHz) lose most of their energy with the focus.
    const auto focusedSpectrum = averageSpectrum (withFocus, 0, withFocus.size());
    const auto plainSpectrum = averageSpectrum (withoutFocus, 0, withoutFocus.size());
    const auto share = [] (const std::vector<double>& spectrum, double lowHz, double highHz)
    { return bandEnergy (spectrum, lowHz, highHz) / bandEnergy (spectrum, 200.0, 900.0); };
    const std::pair<double, double> outside[] = {{55.0, 110.0}, {2400.0, 7000.0}};
    for (const auto& [lowHz, highHz] : outside)
    {
        SCOPED_TRACE (juce::String (lowHz) + " to " + juce::String (highHz) + " Hz");
        // 20 dB down: the focus takes 30 dB and more; the ratio cancels its level compensation.
        EXPECT_LT (share (focusedSpectrum, lowHz, highHz), 0.01 * share (plainSpectrum, lowHz, highHz))
            << share (focusedSpectrum, lowHz, highHz) << " with the focus, "
            << share (plainSpectrum, lowHz, highHz) << " without";
    }

    // Stored: both notes, the first where it was written, the dragged one at C4; the focus's band.
    ostrel::Vendrall::Model::Model stored (nullptr);
    ASSERT_TRUE (readStoredProject (storedProjects().getFirst(), stored));
    std::vector<std::pair<double, int>> notes; // start, MIDI note number
    for (auto* note : stored.file.getAnalysis().notes)
        notes.emplace_back (note->timestamp.get().inSeconds(), note->pitch.get().getMidiNoteNumber());
    std::sort (notes.begin(), notes.end());
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].second, firstPitch);
    EXPECT_EQ (notes[1].second, draggedPitch);
    // The second recording was made with the focus off.
    EXPECT_FALSE (stored.file.getEngineState().getFocus().isEnabled());
    const auto band = stored.file.getEngineState().getFocus().untransposedFrequencyRange.get();
    // A pixel of the display is about 1.5 % of frequency.
    EXPECT_NEAR (band.getStart().getHz(), bandLow, 0.05 * bandLow);
    EXPECT_NEAR (band.getEnd().getHz(), bandHigh, 0.05 * bandHigh);
}

namespace
{

/** Where the played recording holds the piece: the start, from `from` up to `to`, at which the recording
    correlates best with the piece, normalised, and that correlation. The correlation at every start comes
    at once through the FFT; the best start's is measured again directly. */
std::pair<size_t, double> locate (const std::vector<float>& played, const std::vector<float>& piece,
                                  size_t from, size_t to)
{
    to = std::min (to, played.size() > piece.size() ? played.size() - piece.size() : size_t (0));
    if (piece.empty() || to <= from)
        return {from, -1.0};
    const size_t span = to - from + piece.size();
    int order = 1;
    while ((size_t (1) << order) < span + piece.size())
        ++order;
    const size_t size = size_t (1) << order;
    juce::dsp::FFT fft (order);
    // The framework's complex type by its standard name: the X11 headers define its own as a macro.
    using Bin = std::complex<float>;
    std::vector<Bin> recording (size), wanted (size), recordingSpectrum (size), wantedSpectrum (size);
    for (size_t i = 0; i < span; ++i)
        recording[i] = played[from + i];
    for (size_t i = 0; i < piece.size(); ++i)
        wanted[i] = piece[i];
    fft.perform (recording.data(), recordingSpectrum.data(), false);
    fft.perform (wanted.data(), wantedSpectrum.data(), false);
    for (size_t i = 0; i < size; ++i)
        recordingSpectrum[i] *= std::conj (wantedSpectrum[i]);
    fft.perform (recordingSpectrum.data(), recording.data(), true);
    std::vector<double> energy (span + 1, 0.0);
    for (size_t i = 0; i < span; ++i)
        energy[i + 1] = energy[i] + static_cast<double> (played[from + i]) * played[from + i];
    size_t best = from;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (size_t k = 0; k <= to - from; ++k)
    {
        const double value = recording[k].real() / std::sqrt (energy[k + piece.size()] - energy[k] + 1.0e-9);
        if (value > bestValue)
        {
            bestValue = value;
            best = from + k;
        }
    }
    double product = 0.0, energyPiece = 1.0e-12, energyPlayed = 1.0e-12;
    for (size_t i = 0; i < piece.size(); ++i)
    {
        product += static_cast<double> (piece[i]) * played[best + i];
        energyPiece += static_cast<double> (piece[i]) * piece[i];
        energyPlayed += static_cast<double> (played[best + i]) * played[best + i];
    }
    return {best, product / std::sqrt (energyPiece * energyPlayed)};
}

/** The energy of the samples from `at` on, over the seconds. */
double energyOver (const std::vector<float>& x, double at, double seconds)
{
    const auto from = static_cast<size_t> (std::max (0.0, at));
    const auto to = std::min (x.size(), from + static_cast<size_t> (seconds * recordingRate));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return sum;
}

/** The loop view of the main view in the window, with the overview collapsed and no sidebar, and its
    mapping between the loop's seconds and its columns. */
struct LoopViewPlaces
{
    LoopViewPlaces (juce::Rectangle<int> window, juce::Range<double> loopToShow) : loop (loopToShow)
    {
        using ostrel::Vendrall::Features::MainView::Main;
        const int top =
            TopBar::barHeight + Main::marginTop + Main::collapsedOverviewHeight + Main::buttonRowHeight;
        area = {Main::marginLeft, top,
                window.getWidth() - Main::marginLeft - Main::marginRight - Main::rightBarWidth,
                window.getHeight() - BottomBar::height - Main::marginBottom - top};
    }

    int xOf (double seconds) const
    {
        return area.getX() +
               juce::roundToInt ((seconds - loop.getStart()) / loop.getLength() * area.getWidth());
    }

    double timeOf (int x) const
    {
        return loop.getStart() + static_cast<double> (x - area.getX()) * loop.getLength() / area.getWidth();
    }

    /** The middle row of the strip across the top of the view on which a temporary loop is drawn. */
    int markersRow() const
    {
        return area.getY() + ostrel::Vendrall::LoopViewContentImplBase::markersHeight / 2;
    }

    /** The top of the view, where the scrolling chords and the strip come while playing: the temporary
        loop's highlight pulses in it. */
    juce::Rectangle<int> pulsingBand() const
    {
        using ostrel::Vendrall::LoopViewContentImplBase;
        return area.withHeight (LoopViewContentImplBase::largeScrollingChordsHeight +
                                LoopViewContentImplBase::markersHeight);
    }

    juce::Range<double> loop;
    juce::Rectangle<int> area;
};

/** Grabs the window until its picture outside the band has stayed the same for settledMilliseconds and the
    check holds; keeps the last picture under the name. A temporary loop's highlight pulses while looping is
    on, so that a window with one never settles as a whole. */
::testing::AssertionResult waitForPictureSettledOutside (unsigned long window, const juce::String& name,
                                                         juce::Image& picture, juce::Rectangle<int> band,
                                                         const std::function<bool()>& shows)
{
    picture = {};
    juce::uint32 unchangedSince = 0;
    const bool seen = waitUntil (
        [&]
        {
            const auto previous = picture;
            picture = ostrel::uitest::grabWindow (window);
            const auto now = juce::Time::getMillisecondCounter();
            if (!picture.isValid())
                return false;
            if (!previous.isValid() || unchangedSince == 0 ||
                countDifferentPixels (previous, picture, picture.getBounds()) !=
                    countDifferentPixels (previous, picture, band))
            {
                unchangedSince = now;
                return false;
            }
            return now - unchangedSince >= settledMilliseconds && shows();
        });
    keepScreenshot (picture, name);
    if (seen)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window outside " << band.toString()
                                         << " never settled showing what was waited for; the last picture is "
                                         << screenshotFile (name).getFullPathName();
}

/** How far the area's content moved left from the first picture to the second: the shift s (up to the
    limit) for which the second picture at x shows most nearly what the first showed at x + s, with the
    pixels apart at that shift and at none, over every other row. A play cursor crossing the area sets apart
    only its own column. */
struct Scroll
{
    int shift = 0;
    int apartAtShift = 0, apartUnmoved = 0;
};

Scroll measureScroll (const juce::Image& first, const juce::Image& second, juce::Rectangle<int> area,
                      int limit)
{
    const auto apartAt = [&] (int s)
    {
        int apart = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x + s < area.getRight(); ++x)
                apart += isNear (second.getPixelAt (x, y), first.getPixelAt (x + s, y)) ? 0 : 1;
        return apart;
    };
    Scroll scroll;
    scroll.apartUnmoved = scroll.apartAtShift = apartAt (0);
    for (int s = 1; s <= limit; ++s)
    {
        // Fewer columns overlap at a larger shift: counted per overlapping column.
        const int apart = apartAt (s);
        if (static_cast<double> (apart) / (area.getWidth() - s) <
            static_cast<double> (scroll.apartAtShift) / (area.getWidth() - scroll.shift))
        {
            scroll.shift = s;
            scroll.apartAtShift = apart;
        }
    }
    return scroll;
}

} // namespace

/** Loop: the metronome on in quarters (its button, and its menu's quarter resolution) with a count-in of one
    bar (its menu): Space plays the section in view after a bar of clicks on the song's beats, while the
    chords scroll along the strip above the view. Two bars drawn by a drag on the loop view's strip: Space
    plays them again and again, from their start at once (a count-in comes only before a loop that fills the
    view). The loop's end marker dragged one bar back and a pause between the passes switched on in the
    callout above it: the passes come one bar and the pause apart. Closed, the program has stored the loop,
    the pause, the metronome and its count-in. */
TEST_F (Scenarios, CountInWithTheMetronomeThenLoopTwoBarsDrawnInTheLoopViewThenShortenItAndPauseBetweenPasses)
{
    using ostrel::Vendrall::Features::MainView::ButtonWithMenu;
    using ostrel::Vendrall::Features::MainView::MetronomeButton;
    using ostrel::Vendrall::Features::MainView::ScrollingChords;
    using ostrel::Vendrall::Features::MainView::TemporaryLoopPauseEditor;
    namespace Model = ostrel::Vendrall::Model;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    ASSERT_TRUE (card.isReady());
    auto run = openTheSong ("loop-opened");
    ASSERT_TRUE (run.analysed) << run.program->getOutput();
    auto& program = run.program;
    auto& window = run.window;
    auto& started = run.started;
    const auto& opened = run.opened;
    const BottomBarPlaces places (started.getBounds());
    const auto project = storedProjects().getFirst();

    // The analysis as the program stores it ten seconds after applying it: the loop in view and the bars.
    std::unique_ptr<Model::Model> analysed;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            analysed = std::make_unique<Model::Model> (nullptr);
            return readStoredProject (project, *analysed) && analysed->file.getAnalysis().beats.size() > 0;
        }))
        << program->getOutput();
    const LoopViewPlaces view (started.getBounds(), analysed->file.getViewState().zoomBounds.get());
    std::vector<double> downbeats, beats;
    for (auto* beat : analysed->file.getAnalysis().beats.getObjects())
    {
        const double time = beat->timestamp.get().inSeconds();
        beats.push_back (time);
        // Bars that begin a bar into the song and well inside the view.
        if (beat->indexInRelationToDownbeat.get() == 0 && time > 1.5 &&
            view.xOf (time) > view.area.getX() + 40 && view.xOf (time) < view.area.getRight() - 40)
            downbeats.push_back (time);
    }
    ASSERT_GE (downbeats.size(), 3u) << "in the view " << view.loop.getStart() << " to "
                                     << view.loop.getEnd();

    // The metronome's button switches it on; its menu's chevron opens the menu, whose upper row holds the
    // count-ins (repeated, one bar, two bars) and lower row the resolutions (1/16, 1/8, 1/4).
    const int transportMiddle = started.getWidth() / 2;
    constexpr int buttonPitch =
        BottomBar::Impl::transportButtonWidth + 2 * BottomBar::Impl::transportButtonMargin;
    const juce::Rectangle<int> metronome (
        transportMiddle - buttonPitch - BottomBar::Impl::transportButtonWidth / 2,
        started.getHeight() - BottomBar::height, BottomBar::Impl::transportButtonWidth, BottomBar::height);
    ASSERT_TRUE (clickInWindow (window, metronome.getTopLeft() + juce::Point<int> (20, 20)));
    juce::Image metronomeOn;
    ASSERT_TRUE (
        waitForSettledPicture (window, "loop-metronome-on", metronomeOn,
                               [&] { return countDifferentPixels (opened, metronomeOn, metronome) > 0; }));
    const auto chevron =
        ButtonWithMenu::computeExpandButtonBounds (metronome.getWidth(), metronome.getHeight()) +
        metronome.getPosition();
    ASSERT_TRUE (clickInWindow (window, chevron.getCentre()));
    const auto menu = ButtonWithMenu::computeMenuBounds (
        metronome, {0, 0, MetronomeButton::menuWidth, MetronomeButton::menuHeight}, ButtonWithMenu::above);
    juce::Image menuShown;
    ASSERT_TRUE (waitForSettledPicture (window, "loop-metronome-menu", menuShown,
                                        [&]
                                        { return countDifferentPixels (metronomeOn, menuShown, menu) > 0; }));
    const int cell = menu.getWidth() / 3;
    ASSERT_TRUE (clickInWindow (window, {menu.getX() + cell * 3 / 2, menu.getY() + menu.getHeight() / 4}));
    ASSERT_TRUE (
        clickInWindow (window, {menu.getX() + cell * 5 / 2, menu.getY() + menu.getHeight() * 3 / 4}));
    juce::Image chosen;
    EXPECT_TRUE (waitForSettledPicture (window, "loop-metronome-chosen", chosen,
                                        [&] { return countDifferentPixels (menuShown, chosen, menu) > 0; }));
    ASSERT_TRUE (pressKey (window, "Escape"));
    juce::Image menuClosed;
    ASSERT_TRUE (
        waitForSettledPicture (window, "loop-metronome-menu-closed", menuClosed,
                               [&] { return countDifferentPixels (metronomeOn, menuClosed, menu) == 0; }));

    // Space plays the section in view from its start, counted in: the metronome's clicks on the beats of the
    // song's grid, carried on before its first beat, and nothing between them, until the song sounds.
    const double beat = 60.0 / analysed->file.getAnalysis().tempo.get().getBeatsPerMinute();
    const auto song = songAsMono();
    const auto pieceOf = [&song] (double from, double seconds)
    {
        const auto begin = static_cast<size_t> (from * recordingRate);
        return std::vector<float> (
            song.begin() + static_cast<long> (begin),
            song.begin() + static_cast<long> (std::min (
                               song.size(), begin + static_cast<size_t> (seconds * recordingRate))));
    };
    const auto seconds = [] (size_t samples) { return static_cast<double> (samples) / recordingRate; };
    const auto samples = [] (double time)
    { return static_cast<size_t> (std::max (0.0, time) * recordingRate); };
    // The time-stretch engine settles in the first moments of playing: pieces are taken a little later.
    constexpr double settle = 0.25;
    // The metronome's clicks heard on the song's beats where a recording plays the song from `songTime` on,
    // at the sample `at`, for the seconds: the recording less the song's own samples (at the song's level
    // in it) sounds on each beat, and not half a beat earlier. Returns the number of beats looked at.
    const auto countClicksOnTheBeats =
        [&] (const std::vector<float>& recording, size_t at, double songTime, double length)
    {
        const auto songFrom = samples (songTime);
        const auto stretch = std::min ({samples (length), recording.size() - std::min (at, recording.size()),
                                        song.size() - std::min (songFrom, song.size())});
        double product = 0.0, songEnergy = 1.0e-12;
        for (size_t i = 0; i < stretch; ++i)
        {
            product += static_cast<double> (recording[at + i]) * song[songFrom + i];
            songEnergy += static_cast<double> (song[songFrom + i]) * song[songFrom + i];
        }
        const double level = product / songEnergy;
        std::vector<float> rest (recording.size(), 0.0f);
        for (size_t i = 0; i < stretch; ++i)
            rest[at + i] = recording[at + i] - static_cast<float> (level * song[songFrom + i]);
        const auto sampleOf = [&] (double time)
        { return static_cast<double> (at) + (time - songTime) * recordingRate; };
        int clicks = 0;
        for (const double b : beats)
        {
            // The analysis' grid also holds the eighths between the beats, where a quarter's metronome
            // is silent; the beats lie whole beats from the first, as the count-in's clicks do.
            const double inBeats = (b - beats.front()) / beat;
            if (std::abs (inBeats - std::round (inBeats)) > 0.1 || b - beat / 2.0 < songTime ||
                b + 0.05 > songTime + seconds (stretch))
                continue;
            SCOPED_TRACE ("the beat at " + juce::String (b, 3) + " s");
            ++clicks;
            const double onBeat = energyOver (rest, sampleOf (b) - 0.005 * recordingRate, 0.05);
            const double before = energyOver (rest, sampleOf (b - beat / 2.0) - 0.005 * recordingRate, 0.05);
            EXPECT_GT (onBeat, 0.05);
            EXPECT_GT (onBeat, 20.0 * before) << onBeat << " against " << before;
        }
        return clicks;
    };
    const auto playFor = [&] (double wanted, const std::function<void()>& whilePlaying = {})
    {
        const auto from = card.getPlayed().size();
        EXPECT_TRUE (pressKey (window, "space"));
        if (whilePlaying)
            whilePlaying();
        EXPECT_TRUE (waitUntil (
            [&]
            {
                const auto played = card.getPlayed();
                const std::vector<float> after (played.begin() + static_cast<long> (from), played.end());
                const auto first = firstSound (after);
                return first < after.size() && seconds (after.size() - first) > wanted;
            }))
            << "played " << card.getPlayed().size() << " frames\n"
            << program->getOutput();
        keepScreenshot (ostrel::uitest::grabWindow (window), "loop-playing-" + juce::String (from));
        EXPECT_TRUE (pressKey (window, "space"));
        const auto played = card.getPlayed();
        return std::vector<float> (played.begin() + static_cast<long> (from), played.end());
    };
    ASSERT_TRUE (card.isReady());
    {
        // While it plays, the chords scroll along the strip that then heads the loop view (the view shows
        // more than the strip's ten seconds): its content moves left.
        const auto chordStrip = view.area.withHeight (ScrollingChords::preferredHeight).reduced (0, 4);
        const auto counted = playFor (
            5.0,
            [&]
            {
                juce::Image early, later;
                EXPECT_TRUE (waitForPicture (window, "loop-chords-playing", early,
                                             [&] {
                                                 return countDifferentPixels (menuClosed, early, chordStrip) >
                                                        chordStrip.getWidth() * 10;
                                             }));
                Scroll scroll;
                EXPECT_TRUE (waitForPicture (window, "loop-chords-scrolled", later,
                                             [&]
                                             {
                                                 scroll = measureScroll (early, later, chordStrip, 150);
                                                 return scroll.shift >= 5 &&
                                                        3 * scroll.apartAtShift < scroll.apartUnmoved;
                                             }))
                    << "moved " << scroll.shift << " pixels, " << scroll.apartAtShift
                    << " pixels apart there, " << scroll.apartUnmoved << " unmoved";
            });
        const auto songFirst = seconds (firstSound (song));
        const auto songStart = locate (counted, pieceOf (songFirst + settle, 1.0), 0, samples (4.0));
        EXPECT_GT (songStart.second, 0.9);
        // Where the song's time 0 sounds.
        const double zero = static_cast<double> (songStart.first) - (songFirst + settle) * recordingRate;
        const auto first = static_cast<double> (firstSound (counted));
        int clicks = 0;
        for (int k = 1; k <= 5; ++k)
        {
            const double at = zero + (beats.front() - k * beat) * recordingRate;
            if (at < first - 0.01 * recordingRate)
                continue;
            SCOPED_TRACE ("the click " + juce::String (k) + " beats before the song's first");
            ++clicks;
            const double onBeat = energyOver (counted, at - 0.005 * recordingRate, 0.05);
            const double before = energyOver (counted, at - (beat / 2.0 + 0.005) * recordingRate, 0.05);
            EXPECT_GT (onBeat, 0.05);
            EXPECT_GT (onBeat, 100.0 * before) << onBeat << " against " << before;
        }
        // One bar: four clicks.
        EXPECT_EQ (clicks, 4) << "the first sound " << (zero - first) / recordingRate
                              << " s before the song's time 0";
        // And then on the song's beats as it plays (the recording holds about three seconds of the song).
        EXPECT_GE (countClicksOnTheBeats (counted, songStart.first, songFirst + settle,
                                          std::min (4.0, seconds (counted.size() - songStart.first) - 0.2)),
                   3);
    }
    juce::Image countedIn;
    ASSERT_TRUE (waitForSettledPicture (window, "loop-counted-in", countedIn, [] { return true; }));

    // Two bars drawn by a drag along the strip at the top of the loop view; the callout above the loop's end
    // comes, and Escape closes it, leaving the loop.
    const double loopStart = view.timeOf (view.xOf (downbeats[0]));
    const int startX = view.xOf (downbeats[0]), endX = view.xOf (downbeats[2]);
    const double loopEnd = view.timeOf (endX);
    ASSERT_TRUE (dragInWindow (window, {startX, view.markersRow()}, {endX, view.markersRow()}));
    juce::Image drawn;
    ASSERT_TRUE (waitForPictureSettledOutside (
        window, "loop-drawn", drawn, view.pulsingBand(),
        [&] { return countDifferentPixels (countedIn, drawn, view.area) > 0; }));
    ASSERT_TRUE (pressKey (window, "Escape"));
    juce::Image loopDrawn;
    ASSERT_TRUE (waitForPictureSettledOutside (window, "loop-callout-closed", loopDrawn, view.pulsingBand(),
                                               [&] { return true; }));

    // Space plays the drawn loop's samples again and again from its start, at once: a count-in comes only
    // before a loop that fills the view.
    const double loopLength = loopEnd - loopStart;
    const auto loopPiece = pieceOf (loopStart + settle, std::min (1.5, loopLength - settle));
    const auto heard = playFor (2.0 * loopLength + 1.5);
    const auto first = firstSound (heard);
    const auto firstPass = locate (heard, loopPiece, first, first + samples (settle + 0.5));
    const auto secondPass = locate (heard, loopPiece, firstPass.first + samples (loopLength - 0.3),
                                    firstPass.first + samples (loopLength + 0.3));
    EXPECT_GT (firstPass.second, 0.9);
    EXPECT_GT (secondPass.second, 0.9);
    EXPECT_NEAR (seconds (firstPass.first - first), settle, 0.03);
    // Each pass begins on the first audio block after the one that ends the pass before.
    const double passGap = 0.025;
    EXPECT_GE (seconds (secondPass.first - firstPass.first), loopLength - 0.003);
    EXPECT_LE (seconds (secondPass.first - firstPass.first), loopLength + passGap);
    // The metronome goes on clicking inside the loop.
    EXPECT_GE (
        countClicksOnTheBeats (heard, firstPass.first, loopStart + settle, loopEnd - loopStart - settle), 6)
        << "two bars of four beats, less those the pass's settling leaves out";

    // The end marker (its triangle ends at the loop's end) dragged one bar back; the callout above the new
    // end switches the pause on (the middle of its row: the length box, the pause button, Cancel share what
    // their margins and separators leave, 1.1 : 1.2 : 0.4), and Escape closes it.
    juce::Image stopped;
    ASSERT_TRUE (waitForPictureSettledOutside (window, "loop-stopped", stopped, view.pulsingBand(),
                                               [&] { return true; }));
    const int shortEndX = view.xOf (downbeats[1]);
    const int grip =
        endX - juce::roundToInt (0.8 * ostrel::Vendrall::LoopViewContentImplBase::markersHeight) / 2;
    ASSERT_TRUE (
        dragInWindow (window, {grip, view.markersRow()}, {grip + shortEndX - endX, view.markersRow()}));
    const double shortEnd = view.timeOf (shortEndX);
    const auto callout =
        TemporaryLoopPauseEditor::computeBounds ({shortEndX, view.area.getY()}, started.getBounds());
    juce::Image moved;
    ASSERT_TRUE (
        waitForPictureSettledOutside (window, "loop-end-moved", moved, view.pulsingBand(),
                                      [&] { return countDifferentPixels (stopped, moved, callout) > 0; }));
    const auto body = callout.reduced (TemporaryLoopPauseEditor::margin);
    const double share = (TemporaryLoopPauseEditor::bodyWidth - 32) / 2.7;
    ASSERT_TRUE (
        clickInWindow (window, {body.getX() + juce::roundToInt (16 + 1.7 * share), body.getCentreY()}));
    juce::Image paused;
    ASSERT_TRUE (waitForPictureSettledOutside (window, "loop-pause-on", paused, view.pulsingBand(),
                                               [&]
                                               { return countDifferentPixels (moved, paused, body) > 0; }));
    ASSERT_TRUE (pressKey (window, "Escape"));
    juce::Image shortened;
    ASSERT_TRUE (
        waitForPictureSettledOutside (window, "loop-shortened", shortened, view.pulsingBand(),
                                      [&] { return countDifferentPixels (paused, shortened, body) > 0; }));

    // Space plays again: a pass of one bar, a second of silence, the pass again.
    constexpr double pause = 1.0;
    const double period = shortEnd - loopStart + pause;
    const auto heardAgain = playFor (3.0 * period + 1.5);
    const auto pass = locate (heardAgain, loopPiece, 0, samples (settle + period + 0.5));
    const auto nextPass = locate (heardAgain, loopPiece, pass.first + samples (period - 0.3),
                                  pass.first + samples (period + 0.3));
    EXPECT_GT (pass.second, 0.9);
    EXPECT_GT (nextPass.second, 0.9);
    EXPECT_GE (seconds (nextPass.first - pass.first), period - 0.003);
    EXPECT_LE (seconds (nextPass.first - pass.first), period + passGap);

    // Closed with the window's close: the program stored the loop, the pause, the metronome and its count-in.
    juce::Image last;
    EXPECT_TRUE (waitForPictureSettledOutside (window, "loop-before-close", last, view.pulsingBand(),
                                               [&] { return true; }));
    ASSERT_TRUE (windowManager.requestClose (window));
    EXPECT_EQ (program->waitForExit(), std::optional<int> (0)) << program->getOutput();
    Model::Model stored (nullptr);
    ASSERT_TRUE (readStoredProject (project, stored));
    const auto selection = stored.file.getViewState().selectedLoopBounds.get();
    ASSERT_TRUE (selection.hasValue());
    const double pixel = view.loop.getLength() / view.area.getWidth();
    EXPECT_NEAR (selection.value().getStart().inSeconds(), loopStart, pixel / 2);
    EXPECT_NEAR (selection.value().getEnd().inSeconds(), shortEnd, pixel / 2);
    const auto& engineState = stored.file.getEngineState();
    EXPECT_TRUE (engineState.isLooping.get());
    EXPECT_EQ (engineState.pauseAfterLoop.get().inSeconds(), pause);
    EXPECT_TRUE (engineState.isMetronomeEnabled.get());
    EXPECT_EQ (engineState.numPrerollBars.get(), 1);
    EXPECT_EQ (engineState.metronomeResolution.get(), Model::GridPointType::quarter);
}

namespace
{

/** Reads the stored project again and again until the check holds on it, within the wait limit: the program
    stores an edit some ten seconds after it. Keeps the last project read. */
bool waitForStoredProject (const juce::File& project, std::unique_ptr<ostrel::Vendrall::Model::Model>& stored,
                           const std::function<bool (const ostrel::Vendrall::Model::File&)>& holds)
{
    return waitUntil (
        [&]
        {
            auto model = std::make_unique<ostrel::Vendrall::Model::Model> (nullptr);
            if (!readStoredProject (project, *model))
                return false;
            stored = std::move (model);
            return holds (stored->file);
        });
}

/** The chord of the document that starts at the time, or null. */
const ostrel::Vendrall::Model::Chord* chordStartingAt (const ostrel::Vendrall::Model::File& file, double time)
{
    for (auto* c : file.getAnalysis().chords.getObjects())
        if (std::abs (c->timestamp.get().inSeconds() - time) < 0.001)
            return c;
    return nullptr;
}

/** Whether the document's chord at the time has that root and chord type. */
bool hasChordAt (const ostrel::Vendrall::Model::File& file, double time,
                 const ostrel::MusicTheory::Chord& wanted)
{
    const auto* c = chordStartingAt (file, time);
    return c != nullptr && c->chord.get().getRoot() == wanted.getRoot() &&
           c->chord.get().getType() == wanted.getType();
}

/** The beats of the document as (time, place in the bar). */
std::vector<std::pair<double, int>> beatsOf (const ostrel::Vendrall::Model::File& file)
{
    std::vector<std::pair<double, int>> beats;
    for (auto* beat : file.getAnalysis().beats.getObjects())
        beats.emplace_back (beat->timestamp.get().inSeconds(), beat->indexInRelationToDownbeat.get());
    return beats;
}

} // namespace

/** Correct the analysis: one chord changed through the chord lane's editor (its chevron, a root and a chord
    type in its selector), taken back with the editor's Undo and chosen again (the editor offers no redo);
    the downbeat moved one place of the beat grid later with the right shift button of the sidebar's edit page
   (Alt+E); and a section renamed in the sections list of the sidebar's song page. The window shows each step;
   after the window's close the stored document holds the changed chord, the later downbeats and the new name.
 */
TEST_F (Scenarios, CorrectTheAnalysisChangeAChordUndoItShiftTheDownbeatAndRenameASection)
{
    namespace Model = ostrel::Vendrall::Model;
    using ostrel::Vendrall::ChordEditController;
    using ostrel::Vendrall::Features::MainView::ChordBar;
    using ostrel::Vendrall::Features::MainView::ProjectSidebar;
    using ostrel::Vendrall::Features::MainView::ProjectSidebarEditPage;
    using ostrel::Vendrall::Features::MainView::ProjectSidebarPage;
    using Editor = ostrel::Vendrall::Features::MainView::ChordEditor::Editor;
    using Selector = ostrel::Vendrall::Features::MainView::ChordEditor::ChordSelector;
    using ostrel::Vendrall::AlternatingList;
    using ostrel::Vendrall::LoopViewContentImplBase;
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    ASSERT_TRUE (alsa);
    auto run = openTheSong ("correct-opened");
    ASSERT_TRUE (run.analysed) << run.program->getOutput();
    auto& program = run.program;
    auto& window = run.window;
    const auto& started = run.started;
    const auto& opened = run.opened;
    const auto project = storedProjects().getFirst();
    std::unique_ptr<Model::Model> analysed;
    ASSERT_TRUE (waitForStoredProject (project, analysed,
                                       [] (const Model::File& file) {
                                           return file.getAnalysis().beats.size() > 0 &&
                                                  file.getAnalysis().chords.size() > 1;
                                       }))
        << program->getOutput();
    const auto& analysis = analysed->file.getAnalysis();

    // The chord to change: the first whose label lies whole in the view, with room for the editor's panel
    // on its right.
    const LoopViewPlaces view (started.getBounds(), analysed->file.getViewState().zoomBounds.get());
    const auto& chords = analysis.chords.getObjects();
    int edited = -1;
    for (int i = 0; i + 1 < chords.size() && edited < 0; ++i)
    {
        const int x = view.xOf (chords[i]->timestamp.get().inSeconds());
        if (x > view.area.getX() + 20 &&
            view.xOf (chords[i + 1]->timestamp.get().inSeconds()) - x >= ChordBar::maxLabelWidth &&
            x + Editor::editModeWidth < view.area.getRight() - 20)
            edited = i;
    }
    ASSERT_GE (edited, 0) << describeChords (analysed->file);
    const double chordTime = chords[edited]->timestamp.get().inSeconds();
    const auto original = chords[edited]->chord.get();
    const int labelX = view.xOf (chordTime);
    const int laneTop = view.area.getY() + LoopViewContentImplBase::markersHeight;

    // Its chevron (the label's lower right corner) opens the editor: its panel above the view's top, the
    // chord button at its left, then Undo (shown once the chord has changed), and the close button at
    // its right end.
    ASSERT_TRUE (
        clickInWindow (window, {labelX + ChordBar::maxLabelWidth - 7, laneTop + ChordBar::labelHeight - 6}));
    const juce::Rectangle<int> panel (labelX, view.area.getY() - Editor::gapAboveAnchor - Editor::panelHeight,
                                      Editor::editModeWidth, Editor::panelHeight);
    juce::Image editing;
    ASSERT_TRUE (waitForSettledPicture (
        window, "correct-chord-editor", editing,
        [&] { return countDifferentPixels (opened, editing, panel) > panel.getWidth() * 10; }))
        << "no editor over the chord at " << chordTime << " s";
    ASSERT_TRUE (clickInWindow (window, {panel.getX() + Editor::chordButtonWidth / 2, panel.getCentreY()}));
    const juce::Rectangle<int> selector (panel.getX() - Editor::margin, panel.getBottom() - Editor::margin,
                                         Selector::width, Selector::height);
    juce::Image selecting;
    ASSERT_TRUE (waitForSettledPicture (
        window, "correct-chord-selector", selecting,
        [&] { return countDifferentPixels (editing, selecting, selector) > selector.getWidth() * 100; }));

    // The selector's columns, the roots (the song key's spellings) and the chord types of up to three
    // intervals, then the rest, share its inside between two separators; each column's buttons are centred.
    const auto inside = selector.reduced (Selector::shadowMargin);
    const double columnWidth = (inside.getWidth() - 2) / 3.0;
    const auto buttonPlace = [&] (int column, int index, int count)
    {
        const int top = inside.getY() + (inside.getHeight() - count * Selector::buttonHeight) / 2;
        return juce::Point<int> (inside.getX() + juce::roundToInt ((column + 0.5) * columnWidth) + column,
                                 top + index * Selector::buttonHeight + Selector::buttonHeight / 2);
    };
    const auto& roots = analysed->file.getKeySpelling();
    ASSERT_GT (roots.size(), 1u);
    std::vector<ostrel::MusicTheory::ChordType> triads;
    for (const auto& type : ChordEditController::getChordTypes())
        if (type.getNumIntervals() <= 3)
            triads.push_back (type);
    ASSERT_FALSE (triads.empty());
    // A root other than the chord's, and the first triad.
    size_t rootIndex = 0;
    while (rootIndex < roots.size() &&
           roots[rootIndex].getChromaIndex() == original.getRoot().getChromaIndex())
        ++rootIndex;
    ASSERT_LT (rootIndex, roots.size());
    const ostrel::MusicTheory::Chord changed (roots[rootIndex], triads.front());
    const auto chooseChanged = [&]
    {
        EXPECT_TRUE (clickInWindow (
            window, buttonPlace (0, static_cast<int> (rootIndex), static_cast<int> (roots.size()))));
        EXPECT_TRUE (waitUntilIdle (window));
        EXPECT_TRUE (clickInWindow (window, buttonPlace (1, 0, static_cast<int> (triads.size()))));
    };
    // The chord button names the new chord and Undo shows; Undo hides again once it has taken the change
    // back, and comes back with the change chosen again (the editor offers no redo). What the document
    // holds in the end is read after the close.
    const juce::Rectangle<int> chordButton (panel.getX(), panel.getY(), Editor::chordButtonWidth,
                                            panel.getHeight());
    const juce::Rectangle<int> undoButton (chordButton.getRight(), panel.getY(), 2 * 8 + 17,
                                           panel.getHeight());
    chooseChanged();
    juce::Image chosen;
    ASSERT_TRUE (waitForSettledPicture (window, "correct-chord-changed", chosen,
                                        [&]
                                        {
                                            return countDifferentPixels (selecting, chosen, chordButton) >
                                                       0 &&
                                                   countDifferentPixels (selecting, chosen, undoButton) > 0;
                                        }));
    ASSERT_TRUE (clickInWindow (window, undoButton.getCentre()));
    juce::Image undone;
    EXPECT_TRUE (waitForSettledPicture (window, "correct-chord-undone", undone,
                                        [&]
                                        {
                                            return countDifferentPixels (chosen, undone, chordButton) > 0 &&
                                                   countDifferentPixels (selecting, undone, undoButton) == 0;
                                        }));
    chooseChanged();
    juce::Image again;
    EXPECT_TRUE (waitForSettledPicture (window, "correct-chord-again", again,
                                        [&]
                                        {
                                            return countDifferentPixels (chosen, again, chordButton) == 0 &&
                                                   countDifferentPixels (undone, again, undoButton) > 0;
                                        }));
    // The beat grid as stored before the shift below.
    std::unique_ptr<Model::Model> stored;
    ASSERT_TRUE (waitForStoredProject (project, stored, [] (const Model::File&) { return true; }))
        << "no project stored at " << project.getFullPathName() << "\n"
        << program->getOutput();
    // The close button ends the edit: the panel goes.
    ASSERT_TRUE (clickInWindow (window, {panel.getRight() - 15, panel.getCentreY()}));
    juce::Image closedEditor;
    ASSERT_TRUE (waitForSettledPicture (
        window, "correct-chord-editor-closed", closedEditor,
        [&] { return countDifferentPixels (again, closedEditor, panel) > panel.getWidth() * 10; }));

    // Alt+E: the sidebar's edit page, below the cover, the title's two lines and a separator; its rows of
    // key, time, downbeat and tempo, each a label column and an editor column (9 : 15). The downbeat row
    // holds the shift buttons at either end.
    using EditPage = ProjectSidebarEditPage::Impl;
    const int pageTop = TopBar::barHeight + ProjectSidebar::Impl::coverHeight + 10 + 28 + 10 + 3;
    const int gridWidth = ProjectSidebar::width - static_cast<int> (EditPage::itemMargin);
    const int margin = static_cast<int> (EditPage::itemMargin);
    const juce::Rectangle<int> downbeatRow (
        gridWidth * 9 / 24 + margin, pageTop + 2 * EditPage::gridRowHeight + margin,
        gridWidth * 15 / 24 - 2 * margin, EditPage::gridRowHeight - 2 * margin);
    ASSERT_TRUE (pressKey (window, "alt+e"));
    juce::Image editPage;
    ASSERT_TRUE (waitForSettledPicture (
        window, "correct-edit-page", editPage,
        [&] { return countDifferentPixels (closedEditor, editPage, downbeatRow) > 0; }));
    ASSERT_TRUE (clickInWindow (
        window, {downbeatRow.getRight() - EditPage::shiftButtonWidth / 2, downbeatRow.getCentreY()}));
    // The beats stay where they were; each is one place earlier in its bar, so that the downbeats fall one
    // place of the grid later (the grid holds eighths: two places to a quarter).
    const auto before = beatsOf (stored->file);
    int beatsPerBar = 0;
    for (const auto& beat : before)
        beatsPerBar = std::max (beatsPerBar, beat.second + 1);
    ASSERT_GT (beatsPerBar, 1);
    auto shifted = before;
    for (auto& beat : shifted)
        beat.second = (beat.second + beatsPerBar - 1) % beatsPerBar;
    // The view beside the sidebar redraws the bars from the new downbeats.
    const juce::Rectangle<int> besideSidebar (ProjectSidebar::width, TopBar::barHeight,
                                              started.getWidth() - ProjectSidebar::width,
                                              started.getHeight() - TopBar::barHeight);
    juce::Image moved;
    EXPECT_TRUE (
        waitForSettledPicture (window, "correct-downbeat-shifted", moved,
                               [&] { return countDifferentPixels (editPage, moved, besideSidebar) > 0; }));

    // The foot's button back to the song page; its sections tab (right of the bookmarks tab under the
    // summary and the chords switch), whose list's first row is renamed in place.
    ASSERT_TRUE (clickInWindow (window, {ProjectSidebar::width / 2,
                                         started.getHeight() - ProjectSidebar::Impl::buttonRowHeight / 2}));
    using SongPage = ProjectSidebarPage::Impl;
    const int tabsTop = pageTop + SongPage::summaryHeight + SongPage::separatorHeight +
                        SongPage::blockHeight + SongPage::separatorHeight;
    const juce::Rectangle<int> tabs (0, tabsTop, ProjectSidebar::width, SongPage::blockHeight);
    const juce::Point<int> sectionsTab (tabs.getWidth() * 3 / 4, tabs.getCentreY());
    juce::Image songPage;
    ASSERT_TRUE (waitForSettledPicture (window, "correct-song-page", songPage,
                                        [&]
                                        { return countDifferentPixels (moved, songPage, downbeatRow) > 0; }));
    ASSERT_TRUE (clickInWindow (window, sectionsTab));
    const juce::Rectangle<int> firstRow (0, tabsTop + SongPage::blockHeight, ProjectSidebar::width,
                                         AlternatingList::rowHeight);
    juce::Image sectionsShown;
    ASSERT_TRUE (
        waitForSettledPicture (window, "correct-sections", sectionsShown,
                               [&] { return countDifferentPixels (songPage, sectionsShown, tabs) > 0; }));
    // A click on a row that is not selected selects it (the loop then spans its section); a click on a
    // selected row opens its rename box with the name highlighted. The loop may span the first section
    // already, so the first click shows either. The box's caret blinks: its picture never settles.
    juce::LookAndFeel_V4 colours;
    ostrel::Vendrall::Appearance::applyColourScheme (static_cast<int> (Model::ColourTheme::dark), colours);
    const auto rowColour = colours.findColour (AlternatingList::evenRowColourId);
    const auto highlighted =
        rowColour.overlaidWith (colours.findColour (AlternatingList::textHighlightColourId));
    const auto showsRenameBox = [&] (const juce::Image& picture)
    { return countPixelsNear (picture, firstRow, highlighted) > 2 * AlternatingList::rowHeight; };
    ASSERT_GT (countPixelsNear (sectionsShown, firstRow, rowColour),
               firstRow.getWidth() * firstRow.getHeight() / 2);
    ASSERT_FALSE (showsRenameBox (sectionsShown));
    ASSERT_TRUE (clickInWindow (window, firstRow.getCentre()));
    juce::Image renaming;
    ASSERT_TRUE (waitForPicture (window, "correct-section-clicked", renaming,
                                 [&]
                                 { return countDifferentPixels (sectionsShown, renaming, firstRow) > 0; }));
    if (!showsRenameBox (renaming))
    {
        juce::Image selected;
        ASSERT_TRUE (waitForSettledPicture (window, "correct-section-selected", selected,
                                            [&] {
                                                return countDifferentPixels (sectionsShown, selected,
                                                                             firstRow) > 0 &&
                                                       !showsRenameBox (selected);
                                            }));
        ASSERT_TRUE (clickInWindow (window, firstRow.getCentre()));
        ASSERT_TRUE (waitForPicture (window, "correct-section-renaming", renaming,
                                     [&] { return showsRenameBox (renaming); }));
    }
    const juce::String newName ("Intro");
    ASSERT_TRUE (pressKey (window, "ctrl+a"));
    ASSERT_TRUE (runTool ({"xdotool", "type", "--window", juce::String (window), newName}).has_value());
    ASSERT_TRUE (pressKey (window, "Return"));
    const auto firstSectionIs = [] (const Model::File& file, const juce::String& name)
    {
        const auto& sections = file.getAnalysis().sections;
        return sections.size() > 0 && sections[0]->label.get() == name;
    };
    juce::Image renamed;
    EXPECT_TRUE (waitForSettledPicture (
        window, "correct-section-renamed", renamed,
        [&] { return countDifferentPixels (renaming, renamed, firstRow) > 0 && !showsRenameBox (renamed); }));

    // Closed: the document holds the changed chord, the later downbeats and the section's name.
    closeWindow (window, *program);
    Model::Model last (nullptr);
    ASSERT_TRUE (readStoredProject (project, last));
    EXPECT_TRUE (hasChordAt (last.file, chordTime, changed)) << describeChords (last.file);
    EXPECT_EQ (beatsOf (last.file), shifted);
    EXPECT_TRUE (firstSectionIs (last.file, newName));
    EXPECT_EQ (last.file.getAnalysis().chords.size(), chords.size());
}
