// The measurement script's eyes and hands on the virtual X screen: it tells
// when the screen last changed and clicks where it is told, timing the click
// to the first change it causes. scripts/measure.py drives it through
// standard input, one command a line, and reads one answer a line:
//
//   watch QUIET_MS TIMEOUT_MS      "watching NOW", then, once the screen has not
//                                  changed for QUIET_MS: "settled LAST CHANGES"
//                                  (or "timeout LAST CHANGES" at TIMEOUT_MS)
//   click X Y QUIET_MS TIMEOUT_MS  "clicked FIRST SETTLED": nanoseconds from the
//                                  button's release to the first change and to
//                                  the last one before QUIET_MS of calm; FIRST
//                                  is -1 when nothing changed
//   window PID                     "window ID X Y WIDTH HEIGHT" for the largest
//                                  shown top-level window of that process, or
//                                  "none"
//   close ID                       "closed": asks the window to close, as a
//                                  window manager's close button does
//   scroll X Y TICKS EVERY_MS AX AY AW AH
//                                  turns the wheel down TICKS times, one notch
//                                  every EVERY_MS, with the pointer at X Y, and
//                                  watches the area AX AY AW AH: "scrolled N
//                                  GAP..." with the N gaps in milliseconds
//                                  between its changes, from the first notch
//                                  until it is calm for half a second
//   now                            "now NOW"
//
// NOW and LAST are CLOCK_MONOTONIC nanoseconds (Python's time.monotonic_ns()
// reads the same clock); LAST is 0 when nothing changed. The screen is read
// whole (XShmGetImage) each time the X server reports drawing on it (the
// DAMAGE extension), so a repaint that leaves every pixel as it was is no
// change, and the probe costs nothing while nothing draws.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Nanoseconds = std::int64_t;

Nanoseconds now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return Nanoseconds(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

constexpr Nanoseconds milliseconds(long long count) {
    return Nanoseconds(count) * 1'000'000;
}

// A change this soon after the last read is read together with whatever
// follows it, so a burst of small draws costs one read of the screen.
constexpr Nanoseconds readSpacing = milliseconds(4);
// Without any notice from the server the screen is still read now and then,
// in case a driver draws without reporting it.
constexpr Nanoseconds unreportedCheck = milliseconds(500);

class ScreenWatch {
  public:
    bool open() {
        display_ = XOpenDisplay(nullptr);
        if (display_)
            visual_ = DefaultVisual(display_, DefaultScreen(display_));
        if (!display_)
            return fail("cannot open the X display");
        root_ = DefaultRootWindow(display_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, root_, &attributes);
        width_ = attributes.width;
        height_ = attributes.height;

        int damageError = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &damageError))
            return fail("the X server has no DAMAGE extension");
        damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);

        int ignored = 0;
        if (!XShmQueryExtension(display_) ||
            !XQueryExtension(display_, "XTEST", &ignored, &ignored, &ignored))
            return fail("the X server lacks MIT-SHM or XTEST");
        depth_ = unsigned(attributes.depth);
        return whole_.make(display_, visual_, depth_, width_, height_) ||
               fail("cannot share an image of the screen");
    }

    // Forgets drawing reported so far and reads the screen as it is.
    std::uint64_t settle() {
        drainReports();
        return read();
    }

    // Waits until the server reports drawing or the deadline passes; returns
    // the moment of the report, or 0 at the deadline.
    Nanoseconds awaitDrawing(Nanoseconds deadline) {
        while (true) {
            if (drainReports())
                return now();
            const Nanoseconds left = deadline - now();
            if (left <= 0)
                return 0;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, int(std::max<Nanoseconds>(1, left / 1'000'000)));
        }
    }

    // A digest of every pixel on the screen.
    std::uint64_t read() { return digest(whole_, 0, 0); }

    // A digest of every pixel in one area; reading less of the screen keeps
    // the probe from taking the processor from what it watches while
    // frames come fast.
    std::uint64_t read(int x, int y, int width, int height) {
        if (area_.image && (area_.image->width != width || area_.image->height != height))
            area_.release(display_);
        if (!area_.image && !area_.make(display_, visual_, depth_, width, height))
            return read();
        return digest(area_, x, y);
    }

    [[nodiscard]] Nanoseconds lastRead() const { return lastRead_; }

    // Presses and releases a button where the pointer is: 1 is the first
    // button, 5 one notch of the wheel down.
    void click(unsigned button = 1) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XFlush(display_);
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }

    // The largest viewable top-level window whose _NET_WM_PID is `pid`.
    std::string window(long pid) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, root_, &rootReturn, &parent, &children, &count);
        std::string found = "none";
        long largest = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (windowPid(children[i], pidAtom) != pid)
                continue;
            const long area = long(attributes.width) * attributes.height;
            if (area <= largest)
                continue;
            largest = area;
            std::ostringstream text;
            text << "window " << children[i] << ' ' << attributes.x << ' ' << attributes.y << ' '
                 << attributes.width << ' ' << attributes.height;
            found = text.str();
        }
        if (children)
            XFree(children);
        return found;
    }

    void close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

  private:
    // An image in memory shared with the X server, which copies the screen
    // into it without sending it through the socket.
    struct SharedImage {
        XImage* image = nullptr;
        XShmSegmentInfo segment{};

        bool make(Display* display, Visual* visual, unsigned depth, int width, int height) {
            image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &segment,
                                    unsigned(width), unsigned(height));
            if (!image)
                return false;
            segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height),
                                   IPC_CREAT | 0600);
            if (segment.shmid < 0)
                return false;
            segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
            segment.readOnly = False;
            XShmAttach(display, &segment);
            XSync(display, False);
            // Removed now, so the segment goes with the process however it ends.
            shmctl(segment.shmid, IPC_RMID, nullptr);
            return true;
        }

        void release(Display* display) {
            XShmDetach(display, &segment);
            XSync(display, False);
            shmdt(segment.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
    };

    std::uint64_t digest(SharedImage& shared, int x, int y) {
        XShmGetImage(display_, root_, shared.image, x, y, AllPlanes);
        lastRead_ = now();
        // FNV-1a over 64-bit words: fast, and a change in any pixel changes it.
        std::uint64_t digest = 1469598103934665603ULL;
        const auto* words = reinterpret_cast<const std::uint64_t*>(shared.image->data);
        const size_t count = size_t(shared.image->bytes_per_line) * size_t(shared.image->height) /
                             sizeof(std::uint64_t);
        for (size_t i = 0; i < count; ++i)
            digest = (digest ^ words[i]) * 1099511628211ULL;
        return digest;
    }

    static bool fail(const char* text) {
        std::fprintf(stderr, "tessary-screen-probe: %s\n", text);
        return false;
    }

    long windowPid(Window window, Atom pidAtom) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data && items == 1 && format == 32)
            pid = long(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    // Takes every event the server has sent; true when one reported drawing.
    bool drainReports() {
        bool drawn = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == damageEvent_ + XDamageNotify)
                drawn = true;
        }
        if (drawn) {
            // Clears the damage, so the next drawing is reported again.
            XDamageSubtract(display_, damage_, None, None);
            XFlush(display_);
        }
        return drawn;
    }

    Display* display_ = nullptr;
    Visual* visual_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    unsigned depth_ = 0;
    int damageEvent_ = 0;
    Damage damage_ = 0;
    SharedImage whole_;
    SharedImage area_;
    Nanoseconds lastRead_ = 0;
};

// TESSARY_PROBE_TRACE=1 writes the time of every click and every change to
// standard error, to see what keeps a screen from settling and to line a
// click up with a system-wide profile taken on the same clock.
bool traceChanges() {
    static const bool wanted = std::getenv("TESSARY_PROBE_TRACE") != nullptr;
    return wanted;
}

struct Calm {
    Nanoseconds lastChange = 0;  // 0: nothing changed
    long changes = 0;
    bool settled = false;
};

// Follows the screen from `digest` until it has not changed for `quiet` or
// the deadline passes. A change is dated by the report that led to it.
Calm followUntilCalm(ScreenWatch& screen, std::uint64_t& digest, Nanoseconds since,
                     Nanoseconds quiet, Nanoseconds deadline) {
    Calm calm;
    while (true) {
        const Nanoseconds calmFrom = calm.lastChange ? calm.lastChange : since;
        const Nanoseconds clock = now();
        if (clock - calmFrom >= quiet) {
            calm.settled = true;
            return calm;
        }
        if (clock >= deadline)
            return calm;
        const Nanoseconds wakeAt =
            std::min({calmFrom + quiet, deadline, screen.lastRead() + unreportedCheck});
        Nanoseconds reported = screen.awaitDrawing(wakeAt);
        if (!reported && now() < screen.lastRead() + unreportedCheck)
            continue;
        if (!reported)
            reported = now();
        const Nanoseconds spacing = screen.lastRead() + readSpacing - now();
        if (spacing > 0) {
            const timespec pause{0, long(spacing)};
            nanosleep(&pause, nullptr);
        }
        const std::uint64_t next = screen.read();
        if (next != digest) {
            digest = next;
            calm.lastChange = reported;
            ++calm.changes;
            if (traceChanges())
                std::fprintf(stderr, "change %lld\n", static_cast<long long>(reported));
        }
    }
}

void watch(ScreenWatch& screen, long quietMs, long timeoutMs) {
    std::uint64_t digest = screen.settle();
    const Nanoseconds start = now();
    std::cout << "watching " << start << std::endl;
    const Calm calm = followUntilCalm(screen, digest, start, milliseconds(quietMs),
                                      start + milliseconds(timeoutMs));
    std::cout << (calm.settled ? "settled " : "timeout ") << calm.lastChange << ' ' << calm.changes
              << std::endl;
}

void click(ScreenWatch& screen, int x, int y, long quietMs, long timeoutMs) {
    // The pointer arrives first and whatever it lights up settles before the
    // click, so only the click's own effect is timed.
    screen.move(x, y);
    std::uint64_t digest = screen.settle();
    followUntilCalm(screen, digest, now(), milliseconds(300), now() + milliseconds(timeoutMs));
    digest = screen.settle();

    screen.click();
    const Nanoseconds clicked = now();
    if (traceChanges())
        std::fprintf(stderr, "click %lld\n", static_cast<long long>(clicked));
    const Nanoseconds deadline = clicked + milliseconds(timeoutMs);
    Nanoseconds first = -1;
    while (now() < deadline) {
        const Nanoseconds reported = screen.awaitDrawing(deadline);
        if (!reported)
            break;
        const std::uint64_t next = screen.read();
        if (next != digest) {
            digest = next;
            first = reported - clicked;
            if (traceChanges())
                std::fprintf(stderr, "change %lld\n", static_cast<long long>(reported));
            break;
        }
    }
    Nanoseconds settled = first;
    if (first >= 0) {
        const Calm calm =
            followUntilCalm(screen, digest, clicked + first, milliseconds(quietMs), deadline);
        if (calm.lastChange)
            settled = calm.lastChange - clicked;
    }
    std::cout << "clicked " << first << ' ' << settled << std::endl;
}

// Scrolls with the wheel at a steady pace and times the frames the area shows.
void scroll(ScreenWatch& screen, int x, int y, int ticks, long everyMs, int areaX, int areaY,
            int areaWidth, int areaHeight) {
    screen.move(x, y);
    std::uint64_t digest = screen.settle();
    followUntilCalm(screen, digest, now(), milliseconds(300), now() + milliseconds(5000));
    screen.settle();
    digest = screen.read(areaX, areaY, areaWidth, areaHeight);

    constexpr unsigned wheelDown = 5;
    const Nanoseconds start = now();
    const auto tickAt = [&](int index) { return start + milliseconds(everyMs) * index; };
    int sent = 0;
    Nanoseconds lastChange = start;
    std::vector<Nanoseconds> changes;
    while (true) {
        if (sent < ticks && now() >= tickAt(sent)) {
            screen.click(wheelDown);
            ++sent;
            continue;
        }
        const Nanoseconds calmSince = std::max(lastChange, tickAt(sent - 1));
        if (sent == ticks && now() - calmSince >= milliseconds(500))
            break;
        const Nanoseconds wakeAt = sent < ticks ? tickAt(sent) : calmSince + milliseconds(500);
        const Nanoseconds reported = screen.awaitDrawing(wakeAt);
        if (!reported)
            continue;
        const std::uint64_t next = screen.read(areaX, areaY, areaWidth, areaHeight);
        if (next != digest) {
            digest = next;
            changes.push_back(reported);
            lastChange = reported;
        }
    }
    std::cout << "scrolled " << (changes.empty() ? 0 : changes.size() - 1);
    for (size_t i = 1; i < changes.size(); ++i)
        std::cout << ' ' << double(changes[i] - changes[i - 1]) / 1e6;
    std::cout << std::endl;
}

}  // namespace

int main() {
    ScreenWatch screen;
    if (!screen.open())
        return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "watch") {
            long quiet = 0;
            long timeout = 0;
            words >> quiet >> timeout;
            watch(screen, quiet, timeout);
        } else if (command == "click") {
            int x = 0;
            int y = 0;
            long quiet = 0;
            long timeout = 0;
            words >> x >> y >> quiet >> timeout;
            click(screen, x, y, quiet, timeout);
        } else if (command == "window") {
            long pid = 0;
            words >> pid;
            std::cout << screen.window(pid) << std::endl;
        } else if (command == "close") {
            unsigned long window = 0;
            words >> window;
            screen.close(Window(window));
            std::cout << "closed" << std::endl;
        } else if (command == "scroll") {
            int x = 0, y = 0, ticks = 0, areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
            long every = 0;
            words >> x >> y >> ticks >> every >> areaX >> areaY >> areaWidth >> areaHeight;
            scroll(screen, x, y, ticks, every, areaX, areaY, areaWidth, areaHeight);
        } else if (command == "now") {
            std::cout << "now " << now() << std::endl;
        } else if (!command.empty()) {
            std::cout << "error unknown command " << command << std::endl;
        }
    }
    return 0;
}
