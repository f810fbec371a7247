/*
 * Installs a per-user menu entry and its icons under the user's data folder, for a bundle run from
 * outside a system install. add writes both icons and then the .desktop file, stopping at the
 * first failure. remove deletes the entry before the icons, so through these calls an entry on
 * disk never outlives its icons. status counts an entry as this bundle's only if its Exec equals
 * the line entryText writes now.
 */
#include "platform/UserMenuEntry.h"

#include <glib.h>

#include <array>
#include <memory>
#include <system_error>

#include "MenuEntryIcons.h"
#include "platform/DesktopExec.h"
#include "platform/DurableFile.h"
#include "platform/GioHandles.h"

namespace tessary::platform {

namespace {

// Lets a unique_ptr free the key file on every return path.
struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct IconFile {
    std::string_view folder;  // under icons/hicolor
    std::string_view suffix;  // after the application id
    std::string_view contents;
};

// iconFiles follows this order, and add relies on it to pair each path with its contents by index.
const std::array<IconFile, 2> iconTable{{
    {"scalable/apps", ".svg", icons::full},
    {"symbolic/apps", "-symbolic.svg", icons::symbolic},
}};

// The owner may read and write; group and others may only read.
constexpr unsigned fileMode = 0644;

}  // namespace

UserMenuEntry::UserMenuEntry(std::filesystem::path dataHome, std::filesystem::path bundle)
    : dataHome_(std::move(dataHome)), bundle_(std::move(bundle)) {}

UserMenuEntry UserMenuEntry::forCurrentUser(const std::filesystem::path& bundle) {
    return UserMenuEntry(g_get_user_data_dir(), bundle);
}

// A bundle at PREFIX/lib/tessary counts as installed only if PREFIX/share/applications holds the
// app's .desktop file: /usr/lib/tessary looks for /usr/share/applications/<id>.desktop. The
// error_code overload turns an unreadable folder into false instead of an exception.
bool UserMenuEntry::isInstalledBundle(const std::filesystem::path& bundle) {
    const auto lib = bundle.parent_path();
    if (bundle.filename() != "tessary" || lib.filename() != "lib")
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(
        lib.parent_path() / "share" / "applications" / (std::string(applicationID) + ".desktop"),
        error);
}

std::string UserMenuEntry::program() const {
    return (bundle_ / "tessary-desktop").string();
}

std::filesystem::path UserMenuEntry::entryFile() const {
    return dataHome_ / "applications" / (std::string(applicationID) + ".desktop");
}

std::vector<std::filesystem::path> UserMenuEntry::iconFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& icon : iconTable)
        files.push_back(dataHome_ / "icons" / "hicolor" / icon.folder /
                        (std::string(applicationID) + std::string(icon.suffix)));
    return files;
}

std::string UserMenuEntry::entryText() const {
    KeyFile keys(g_key_file_new());
    const char* group = G_KEY_FILE_DESKTOP_GROUP;
    const std::string id(applicationID);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE,
                          G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Tessary");
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_GENERIC_NAME,
                          "Agent Workspace");
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT,
                          "See and steer the coding agents working in your folders");
    // The menu hides the entry once the bundle is gone.
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, program().c_str());
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC,
                          execLine({program()}).c_str());
    // The icon is named by the app id, the same name iconFiles gives the scalable icon, with
    // "-symbolic" added for the other.
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, id.c_str());
    g_key_file_set_boolean(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, FALSE);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, "Development;");
    g_key_file_set_string(keys.get(), group, "Keywords", "agents;engine;workspace;");
    g_key_file_set_boolean(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_NOTIFY, TRUE);
    g_key_file_set_string(keys.get(), group, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS, id.c_str());
    gsize length = 0;
    // The returned buffer belongs to the caller; it is copied by its length and then freed.
    char* text = g_key_file_to_data(keys.get(), &length, nullptr);
    std::string result(text, length);
    g_free(text);
    return result;
}

MenuEntry UserMenuEntry::status() const {
    if (isInstalledBundle(bundle_))
        return MenuEntry::unavailable;
    KeyFile keys(g_key_file_new());
    // A missing file, an unreadable one, or one that is not a key file reads as off.
    if (!g_key_file_load_from_file(keys.get(), entryFile().c_str(), G_KEY_FILE_NONE, nullptr))
        return MenuEntry::off;
    GError* raw = nullptr;
    char* exec = g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP,
                                       G_KEY_FILE_DESKTOP_KEY_EXEC, &raw);
    gio::Error error(raw);
    // An entry written by a bundle at another path has a different Exec and reads as off, so add
    // would replace it. A missing Exec key leaves exec null and also reads as off.
    const bool ours = exec && execLine({program()}) == exec;
    g_free(exec);
    return ours ? MenuEntry::on : MenuEntry::off;
}

Status UserMenuEntry::add() {
    if (isInstalledBundle(bundle_))
        return fail("Tessary is installed on this computer and already has its menu entry.");
    const auto files = iconFiles();
    for (std::size_t index = 0; index < iconTable.size(); ++index)
        if (auto written = replaceFileDurably(files[index], iconTable[index].contents, fileMode);
            !written)
            return written;
    // An existing entry is replaced whole, whichever bundle wrote it.
    return replaceFileDurably(entryFile(), entryText(), fileMode);
}

Status UserMenuEntry::remove() {
    if (auto removed = removeFileDurably(entryFile()); !removed)
        return removed;
    for (const auto& file : iconFiles())
        if (auto removed = removeFileDurably(file); !removed)
            return removed;
    return {};
}

}  // namespace tessary::platform
