#include "platform/AutostartEntry.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <memory>
#include <system_error>

#include "platform/DesktopExec.h"
#include "platform/DurableFile.h"
#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

// GNOME's switch for an autostart entry; its settings set it to false rather
// than remove the file.
constexpr const char* enabledKey = "X-GNOME-Autostart-enabled";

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

// A Boolean key's value; `absent` when the key is missing or holds no
// Boolean, which is how desktops read it too.
bool flag(GKeyFile* keys, const char* group, const char* key, bool absent) {
    GError* raw = nullptr;
    const bool value = g_key_file_get_boolean(keys, group, key, &raw);
    gio::Error error(raw);
    return error ? absent : value;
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
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    if (flag(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) ||
        !flag(keys.get(), group, enabledKey, true))
        return LoginItem::off;
    char* exec = g_key_file_get_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr);
    const std::string program = exec != nullptr ? execProgram(exec) : std::string();
    g_free(exec);
    return startsThisProgram(program) ? LoginItem::on : LoginItem::off;
}

bool AutostartEntry::startsThisProgram(const std::string& program) const {
    if (program.empty())
        return false;
    // A bare name is looked up in PATH, as the desktop does.
    char* found = g_find_program_in_path(program.c_str());
    if (found == nullptr)
        return false;
    struct stat entry {};
    const bool runnable = ::stat(found, &entry) == 0 && S_ISREG(entry.st_mode);
    g_free(found);
    if (!runnable)
        return false;
    // Without its own path the app cannot tell which program it is; an
    // entry that starts some program is then the best it knows.
    if (executable_.empty())
        return true;
    struct stat own {};
    return ::stat(executable_.c_str(), &own) == 0 && own.st_dev == entry.st_dev &&
           own.st_ino == entry.st_ino;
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
    g_key_file_set_boolean(keys.get(), group, enabledKey, TRUE);

    gsize length = 0;
    char* text = g_key_file_to_data(keys.get(), &length, nullptr);
    // The whole entry is written anew, so turning launch at login on also
    // undoes a desktop's own switch and points it at this program. It is
    // written aside, flushed and renamed into place with its folder flushed
    // too, so the desktop never reads half a file, even after a power cut.
    const std::string contents(text, length);
    g_free(text);
    return replaceFileDurably(file(), contents, 0644);
}

Status AutostartEntry::unregisterItem() {
    return removeFileDurably(file());
}

}  // namespace tessary::platform
