/*
 * Reads environment variables and works out the engine's home folder. environmentFlag and
 * tessaryHome both build on environmentValue. tessaryHome creates the folder before resolving it,
 * because resolving fails on a path that does not exist.
 */
#include "Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "Files.h"

namespace tessary::engine {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool environmentFlag(const char* name) {
    auto value = environmentValue(name);
    if (!value)
        return false;
    std::transform(value->begin(), value->end(), value->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The comparison follows lowercasing, so "OFF" or "No" count as off. Anything else, e.g. "2"
    // or "yes", counts as on.
    constexpr std::array<std::string_view, 5> offWords = {"", "0", "false", "no", "off"};
    return std::find(offWords.begin(), offWords.end(), *value) == offWords.end();
}

namespace {

std::optional<std::string> userHome() {
    // An empty HOME is passed over in favour of the user's entry in the password database.
    if (auto home = environmentValue("HOME"); home && !home->empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return std::string(entry->pw_dir);
    return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> tessaryHome() {
    std::filesystem::path home;
    // A relative TESSARY_HOME is ignored rather than reported; the user's home folder is used
    // instead.
    if (auto chosen = environmentValue("TESSARY_HOME"); chosen && chosen->starts_with('/')) {
        home = *chosen;
    } else if (auto user = userHome()) {
        home = std::filesystem::path(*user) / ".tessary";
    } else {
        return fail(std::string("no home folder is known for this user"));
    }
    if (auto made = makeDirectories(home); !made)
        return fail(made.error());
    // Resolved only after it exists. A path that resolves to something other than a folder fails
    // here.
    auto real = realDirectory(home.string());
    if (!real)
        return fail(home.string() + ": not a folder");
    return std::filesystem::path(*real);
}

}  // namespace tessary::engine
