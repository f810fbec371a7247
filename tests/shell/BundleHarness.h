#pragma once

// What the tests of the whole bundle share: starting the built app as a user
// would (a private home, the test's display and session bus), waiting for it,
// and looking at its windows through the X server.

#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with GoogleTest's names, so it
// comes last and its users include GoogleTest first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tessary::shell::testing {

using namespace std::chrono_literals;

// Starting the app starts WebKit's processes and the engine; the deadline
// only keeps a broken build from hanging the run.
inline constexpr auto deadline = 90s;

// Waits for a condition, running the test's own main context meanwhile so
// that services the test offers on the bus answer the app.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = deadline) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(100ms);
    }
}

// Lets the app run for a while (it must do nothing meanwhile), serving the
// test's bus services.
inline void idleFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    waitFor([&] { return std::chrono::steady_clock::now() > end; });
}

// The processes whose command line mentions `text`.
inline int processesMentioning(const std::string& text) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The top-level windows of a display, by their titles.
class Screen {
  public:
    // The display named, or the test's own (DISPLAY) without a name.
    explicit Screen(const char* name = nullptr) : display_(XOpenDisplay(name)) {
        // Windows come and go between listing and reading them; a request
        // about one that is gone only means it is not shown.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~Screen() {
        if (display_)
            XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    [[nodiscard]] bool open() const { return display_ != nullptr; }

    // A window on screen with exactly this title.
    [[nodiscard]] std::optional<Window> shown(const std::string& title) {
        for (const Window window : toplevels())
            if (isViewable(window) && titleOf(window) == title)
                return window;
        return std::nullopt;
    }

    // A window on screen that stands over `owner` (a dialog of it).
    [[nodiscard]] std::optional<Window> shownOver(Window owner) {
        for (const Window window : toplevels()) {
            Window over = 0;
            if (isViewable(window) && XGetTransientForHint(display_, window, &over) &&
                over == owner)
                return window;
        }
        return std::nullopt;
    }

    struct Size {
        int width = 0;
        int height = 0;
    };
    [[nodiscard]] Size size(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return {attributes.width, attributes.height};
    }

    // Asks the window to close, as a window manager's close button does.
    void close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // Types Control and a key into the window, through the server's own
    // input (GTK reads the keyboard through XInput 2, which ignores events
    // sent by other clients).
    void pressWithControl(Window window, const char* key) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        XTestFakeMotionEvent(display_, -1, attributes.x + attributes.width / 2,
                             attributes.y + attributes.height / 2, CurrentTime);
        // Let the toolkit see its window take the focus before the keys come.
        XSync(display_, False);
        std::this_thread::sleep_for(300ms);
        const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        const KeyCode letter = XKeysymToKeycode(display_, XStringToKeysym(key));
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        XTestFakeKeyEvent(display_, letter, True, CurrentTime);
        XTestFakeKeyEvent(display_, letter, False, CurrentTime);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        XFlush(display_);
    }

  private:
    std::vector<Window> toplevels() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> windows;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            windows.assign(children, children + count);
            XFree(children);
        }
        return windows;
    }

    bool isViewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display_, window, &attributes) &&
               attributes.map_state == IsViewable;
    }

    std::string titleOf(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long length = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        std::string title;
        if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format,
                               &length, &remaining, &data) == Success &&
            data) {
            title.assign(reinterpret_cast<const char*>(data), length);
            XFree(data);
        }
        return title;
    }

    Display* display_;
};

// A private home for the app: settings, caches and the engine's home.
class Home {
  public:
    Home() {
        gchar* made = g_dir_make_tmp("tessary-smoke-XXXXXX", nullptr);
        path_ = made ? made : "";
        g_free(made);
    }
    ~Home() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    [[nodiscard]] std::filesystem::path folder(const std::string& name) const {
        const auto path = path_ / name;
        std::filesystem::create_directories(path);
        return path;
    }

    // The test's environment with the homes moved here, `changes` on top and
    // the variables named in `removed` left out.
    [[nodiscard]] std::vector<std::string> environment(
        const std::map<std::string, std::string>& changes = {},
        const std::vector<std::string>& removed = {}) const {
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        values["HOME"] = path_.string();
        values["XDG_CONFIG_HOME"] = (path_ / "config").string();
        values["XDG_CACHE_HOME"] = (path_ / "cache").string();
        values["XDG_DATA_HOME"] = (path_ / "data").string();
        values["TESSARY_HOME"] = (path_ / "tessary-home").string();
        // No accessibility bus in the test session.
        values["NO_AT_BRIDGE"] = "1";
        for (const auto& [name, value] : changes)
            values[name] = value;
        for (const auto& name : removed)
            values.erase(name);
        std::vector<std::string> entries;
        for (const auto& [name, value] : values)
            entries.push_back(name + "=" + value);
        return entries;
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Whether a launch keeps standard output in the same file as standard error.
enum class OutputStreams { together, apart };

// One run of the bundle's executable, its output kept in a file of the home.
class Launch {
  public:
    Launch(const Home& home, std::vector<std::string> arguments, const std::string& logName,
           const std::map<std::string, std::string>& environmentChanges = {},
           const std::vector<std::string>& environmentRemoved = {},
           const std::filesystem::path& executable = TESSARY_DESKTOP_EXECUTABLE,
           OutputStreams streams = OutputStreams::together)
        : log_(home.path() / logName),
          standardOutputLog_(streams == OutputStreams::apart ? home.path() / (logName + ".stdout")
                                                             : log_) {
        std::vector<std::string> argv{executable.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto environment = home.environment(environmentChanges, environmentRemoved);
        std::vector<char*> args;
        for (const auto& word : argv)
            args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        const int errors = g_open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int output =
            streams == OutputStreams::apart
                ? g_open(standardOutputLog_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                : errors;
        GError* error = nullptr;
        GSpawnFlags flags = G_SPAWN_DO_NOT_REAP_CHILD;
        started_ = g_spawn_async_with_fds(nullptr, args.data(), envp.data(), flags, nullptr,
                                          nullptr, &pid_, -1, output, errors, &error);
        if (error)
            g_error_free(error);
        if (output >= 0 && output != errors)
            close(output);
        if (errors >= 0)
            close(errors);
    }
    ~Launch() {
        if (started_ && !status_) {
            kill(pid_, SIGKILL);
            int ignored = 0;
            waitpid(pid_, &ignored, 0);
        }
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    [[nodiscard]] bool started() const { return started_; }
    void signal(int number) const { kill(pid_, number); }

    // Whether the process has ended; reaps it the first time.
    bool ended() {
        if (status_)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = status;
        return status_.has_value();
    }
    // The exit status once ended normally; -1 otherwise.
    [[nodiscard]] int exitStatus() const {
        return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

    // What the app wrote on standard error (and standard output, unless the
    // launch keeps them apart).
    [[nodiscard]] std::string output() const { return contents(log_); }
    // What the app wrote on standard output, for a launch that keeps it apart.
    [[nodiscard]] std::string standardOutput() const { return contents(standardOutputLog_); }

  private:
    static std::string contents(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path log_;
    std::filesystem::path standardOutputLog_;
    GPid pid_ = 0;
    bool started_ = false;
    std::optional<int> status_;
};

// A copy of the built bundle in `folder` whose Info.json has these members
// added (string values); its files are hard links to the built ones where the
// file system allows, copies otherwise. The copy's app to launch.
inline std::filesystem::path bundleWithInfo(const std::filesystem::path& folder,
                                            const std::map<std::string, std::string>& added) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(TESSARY_DESKTOP_EXECUTABLE).parent_path();
    std::error_code error;
    fs::copy(built, folder, fs::copy_options::recursive | fs::copy_options::create_hard_links,
             error);
    if (error) {
        fs::remove_all(folder);
        fs::copy(built, folder, fs::copy_options::recursive);
    }
    // A new file, not the built one through its link.
    const fs::path info = folder / "Resources" / "Info.json";
    std::ifstream in(info);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    fs::remove(info);
    std::string members;
    for (const auto& [name, value] : added)
        members += ",\n  \"" + name + "\": \"" + value + "\"";
    text.insert(text.rfind('}'), members + "\n");
    std::ofstream(info) << text;
    return folder / fs::path(TESSARY_DESKTOP_EXECUTABLE).filename();
}

// The app's actions, through org.gtk.Actions on its bus name.
inline GVariant* callApp(const char* method, GVariant* parameters) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "app.tessary.Tessary", "/app/tessary/Tessary", "org.gtk.Actions", method, parameters,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

inline bool actionEnabled(const char* action) {
    GVariant* reply = callApp("Describe", g_variant_new("(s)", action));
    if (!reply)
        return false;
    gboolean enabled = FALSE;
    GVariant* description = g_variant_get_child_value(reply, 0);
    g_variant_get_child(description, 0, "b", &enabled);
    g_variant_unref(description);
    g_variant_unref(reply);
    return enabled;
}

inline void activateAction(const char* action) {
    GVariant* reply =
        callApp("Activate", g_variant_new("(s@av@a{sv})", action,
                                          g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)));
    if (reply)
        g_variant_unref(reply);
}

}  // namespace tessary::shell::testing
