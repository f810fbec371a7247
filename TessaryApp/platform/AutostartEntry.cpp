#include "platform/AutostartEntry.h"

#include <glib.h>

#include <memory>
#include <system_error>

#include "platform/DesktopExec.h"
#include "platform/DurableFile.h"
#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

std::string ownExecutable() {
    GError* raw = nullptr;
    char* target = g_file_read_link("/proc/self/exe", &raw);
    gio::Error error(raw);
    if (!target)
        return {};
    std::string path(target);
    g_free(target);
    return path;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path autostartFolder, std::string executable)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)) {}

AutostartEntry AutostartEntry::forCurrentUser() {
    return AutostartEntry(std::filesystem::path(g_get_user_config_dir()) / "autostart",
                          ownExecutable());
}

LoginItem AutostartEntry::status() const {
    KeyFile keys(g_key_file_new());
    if (!g_key_file_load_from_file(keys.get(), file().c_str(), G_KEY_FILE_NONE, nullptr))
        return LoginItem::off;
    GError* raw = nullptr;
    const bool hidden = g_key_file_get_boolean(keys.get(), G_KEY_FILE_DESKTOP_GROUP,
                                               G_KEY_FILE_DESKTOP_KEY_HIDDEN, &raw);
    gio::Error error(raw);
    return hidden ? LoginItem::off : LoginItem::on;
}

Status AutostartEntry::registerItem() {
    if (executable_.empty())
        return fail("The app could not find its own program file.");
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    if (made)
        return fail(folder_.string() + ": " + made.message());

    KeyFile keys(g_key_file_new());
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Tessary");
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          execLine({executable_}).c_str());
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, "app.tessary.Tessary");
    g_key_file_set_boolean(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_boolean(keys.get(), group, "X-GNOME-Autostart-enabled", TRUE);

    gsize length = 0;
    char* text = g_key_file_to_data(keys.get(), &length, nullptr);
    // Written aside, flushed and renamed into place with its folder flushed
    // too, so the desktop never reads half a file, even after a power cut.
    const std::string contents(text, length);
    g_free(text);
    return replaceFileDurably(file(), contents, 0644);
}

Status AutostartEntry::unregisterItem() {
    return removeFileDurably(file());
}

}  // namespace tessary::platform
