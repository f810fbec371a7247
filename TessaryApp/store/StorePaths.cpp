/*
 * Turns paths into absolute, cleaned text and finds the folder the app works in, using GLib for
 * the current directory, the home directory and the environment. standardizedPath works only on
 * strings and never touches the disk, while tessaryHome creates the folder and resolves it on
 * disk. The one-argument overloads fill in the process's current or home directory.
 */
#include "store/StorePaths.h"

#include <glib.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>
#include <vector>

namespace tessary::store {

std::string standardizedPath(std::string_view path, std::string_view currentDirectory) {
    std::string absolute;
    // A relative or empty path is prefixed with the current directory, so an empty path yields
    // that directory cleaned.
    if (path.empty() || path.front() != '/') {
        absolute.assign(currentDirectory);
        absolute.push_back('/');
    }
    absolute.append(path);

    std::vector<std::string_view> kept;
    std::string_view rest(absolute);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (piece.empty() || piece == ".") {
            continue;
        }
        // A ".." at the root is dropped: "/../a" gives "/a", and "a/./b/../c" against "/home/u"
        // gives "/home/u/a/c".
        if (piece == "..") {
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(piece);
    }
    // When every component cancels out, the result is the root.
    if (kept.empty()) {
        return "/";
    }
    std::string result;
    for (const std::string_view piece : kept) {
        result.push_back('/');
        result.append(piece);
    }
    return result;
}

std::string standardizedPath(std::string_view path) {
    const std::unique_ptr<gchar, decltype(&g_free)> current(g_get_current_dir(), g_free);
    return standardizedPath(path, current.get());
}

std::optional<std::string> tessaryHome(const std::map<std::string, std::string>& environment,
                                       std::string_view homeDirectory) {
    std::string folder;
    // A relative or empty TESSARY_HOME is ignored and the home folder is used instead.
    if (const auto given = environment.find("TESSARY_HOME");
        given != environment.end() && !given->second.empty() && given->second.front() == '/') {
        folder = given->second;
    } else {
        folder = std::string(homeDirectory) + "/.tessary";
    }
    // Mode 0755 applies only to folders created here; a failure gives nothing.
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return std::nullopt;
    }
    // realpath needs the folder to exist, which is why it runs after creation.
    const std::unique_ptr<char, decltype(&free)> resolved(realpath(folder.c_str(), nullptr), free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::optional<std::string> tessaryHome(const std::map<std::string, std::string>& environment) {
    return tessaryHome(environment, g_get_home_dir());
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    gchar** names = g_listenv();
    for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
        // A variable can vanish between listing and reading; such a null value is skipped.
        if (const gchar* value = g_getenv(*name)) {
            environment.emplace(*name, value);
        }
    }
    g_strfreev(names);
    return environment;
}

}  // namespace tessary::store
