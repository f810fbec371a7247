// The built bundle's first window on screens of several sizes, each a virtual
// X server of its own: 1120 x 880 (the header bar included) where that fits,
// shrunk to the monitor's work area where it does not, never below the
// content's minimum of 740 x 650.

#include <gtest/gtest.h>

#include "BundleHarness.h"

namespace tessary::shell {
namespace {

using namespace testing;

// A virtual X server of the given size, for as long as the value lives.
class VirtualDisplay {
  public:
    VirtualDisplay(int width, int height) {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(pipe[1]);
        pid_ = fork();
        if (pid_ == 0) {
            ::close(pipe[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(pipe[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int ignored = 0;
            waitpid(pid_, &ignored, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Announces a work area on the display as a window manager does (EWMH): a
// check window, _NET_WORKAREA among the supported hints, and the area. The
// announcement lasts while the connection stays open.
class WorkArea {
  public:
    WorkArea(const std::string& display, long x, long y, long width, long height)
        : display_(XOpenDisplay(display.c_str())) {
        if (!display_)
            return;
        const Window root = DefaultRootWindow(display_);
        const Window check = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
        const auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
        const auto setWindow = [&](Window on, const char* name, Window value) {
            XChangeProperty(display_, on, atom(name), XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&value), 1);
        };
        setWindow(root, "_NET_SUPPORTING_WM_CHECK", check);
        setWindow(check, "_NET_SUPPORTING_WM_CHECK", check);
        const Atom supported[] = {atom("_NET_WORKAREA")};
        XChangeProperty(display_, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 1);
        const long area[] = {x, y, width, height};
        XChangeProperty(display_, root, atom("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
        XSync(display_, False);
    }
    ~WorkArea() {
        if (display_)
            XCloseDisplay(display_);
    }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

  private:
    Display* display_;
};

// The main window's size on a screen of the given size, with an optional
// top bar of `panel` pixels; nothing when it did not show.
std::optional<Screen::Size> firstWindowSize(int width, int height, int panel = 0) {
    VirtualDisplay display(width, height);
    if (display.name().empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return std::nullopt;
    }
    std::optional<WorkArea> workArea;
    if (panel > 0)
        workArea.emplace(display.name(), 0, panel, width, height - panel);
    Screen screen(display.name().c_str());
    Home home;
    const auto repo = home.folder("sized");
    Launch app(home, {"--repo", repo.string()}, "app.log", {{"DISPLAY", display.name()}});
    std::optional<Window> window;
    const bool shown = waitFor(
        [&] { return (window = screen.shown("Tessary \u2014 sized")).has_value() || app.ended(); });
    std::optional<Screen::Size> size;
    if (shown && window)
        size = screen.size(*window);
    else
        ADD_FAILURE() << "the window did not show: " << app.output();
    // The next launch must not find this instance still running.
    app.signal(SIGTERM);
    EXPECT_TRUE(waitFor([&] { return app.ended(); })) << app.output();
    return size;
}

TEST(WindowSize, TheDefaultSizeWhereItFitsAndTheWorkAreaWhereItDoesNot) {
    Screen test;
    if (!test.open())
        GTEST_SKIP() << "no display; run under xvfb-run";

    // On a large screen: 1120 x 880 and whatever thin frame the toolkit draws
    // around the window without a compositor.
    const auto large = firstWindowSize(1920, 1200);
    ASSERT_TRUE(large);
    EXPECT_GE(large->width, 1120);
    EXPECT_LE(large->width, 1140);
    EXPECT_GE(large->height, 880);
    EXPECT_LE(large->height, 900);

    struct Case {
        const char* name;
        int width;
        int height;
        int panel;
        int expectedWidth;
        int expectedHeight;
    };
    const Case cases[] = {
        {"a 1366 x 768 laptop", 1366, 768, 0, large->width, 768},
        {"a 1280 x 800 display", 1280, 800, 0, large->width, 800},
        {"a 1366 x 768 laptop with a 32-pixel top bar", 1366, 768, 32, large->width, 736},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = firstWindowSize(c.width, c.height, c.panel);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.expectedWidth);
        EXPECT_EQ(size->height, c.expectedHeight);
    }

    // Smaller than the minimum: as wide as the screen, and never shorter than
    // the content's 650 pixels below the header bar.
    const auto tiny = firstWindowSize(1024, 600);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width, 1024);
    EXPECT_GT(tiny->height, 650);
}

}  // namespace
}  // namespace tessary::shell
