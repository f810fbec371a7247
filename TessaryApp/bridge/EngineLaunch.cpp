/*
 * Works out how the engine is launched: which file to run and what environment it gets.
 * resolveEnginePath takes the first of an override, the "--bridge" argument or the bundle
 * resource, and isExecutableFile lets the caller check that choice before starting it.
 * engineEnvironment copies the app's environment without PATH and TESSARY_SURFACE, then appends a
 * PATH built by enginePath and a fixed surface value. hasName and lookup find entries by their
 * "NAME=" prefix.
 */
#include "bridge/EngineLaunch.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "bridge/Argument.h"

namespace tessary::bridge {

namespace {

constexpr std::string_view bundleResource = "Resources/tessary";

// Entries under the user's home come first, then the fixed folders. The
// engine looks for agent tools on this PATH, so the order matters.
constexpr std::array<std::string_view, 3> homeEntries{"/.local/bin", "/.gemini/antigravity/bin",
                                                      "/.bun/bin"};
constexpr std::array<std::string_view, 7> fixedEntries{
    "/Applications/Antigravity.app/Contents/Resources/app/bin",
    "/opt/homebrew/bin",
    "/usr/local/bin",
    "/usr/bin",
    "/bin",
    "/usr/sbin",
    "/sbin"};

// g_build_filename returns newly allocated memory, so it is copied into the string and freed
// before returning.
std::string joinPath(const std::string& dir, std::string_view name) {
    gchar* joined = g_build_filename(dir.c_str(), std::string(name).c_str(), nullptr);
    std::string result(joined);
    g_free(joined);
    return result;
}

// Matches only the exact name followed by '=': "PATHEXT=x" fails for "PATH" because the byte after
// the name is 'E', and a bare "PATH" fails the length check.
bool hasName(const std::string& entry, std::string_view name) {
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
           entry[name.size()] == '=';
}

// The first matching entry wins; "PATH=/a:/b" gives "/a:/b", and "PATH=" gives an empty string
// rather than nothing.
std::optional<std::string> lookup(const std::vector<std::string>& environment,
                                  std::string_view name) {
    for (const auto& entry : environment) {
        if (hasName(entry, name)) {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string resolveEnginePath(const std::optional<std::string>& executableOverride,
                              const BridgeLaunchContext& context) {
    if (executableOverride) {
        return *executableOverride;
    }
    if (auto fromCommandLine = argument(context.arguments, "--bridge")) {
        return *fromCommandLine;
    }
    // The bundle's resource "tessary" and the file at the bundle's own
    // location name the same file in this layout, so one path serves both.
    return joinPath(context.bundleDir, bundleResource);
}

bool isExecutableFile(const std::string& path) {
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) &&
           g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

std::string enginePath(const std::string& home, const std::optional<std::string>& inheritedPath) {
    std::vector<std::string> entries;
    for (auto suffix : homeEntries) {
        entries.push_back(home + std::string(suffix));
    }
    entries.insert(entries.end(), fixedEntries.begin(), fixedEntries.end());
    // With home "/h" and inherited "/x:/y", the result runs "/h/.local/bin:...:/sbin:/x:/y". A
    // missing or empty inherited PATH becomes an empty entry, which the loop below skips.
    entries.push_back(inheritedPath.value_or(""));

    std::string joined;
    for (const auto& entry : entries) {
        if (entry.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ':';
        }
        joined += entry;
    }
    return joined;
}

std::vector<std::string> engineEnvironment(const BridgeLaunchContext& context) {
    std::vector<std::string> environment;
    for (const auto& entry : context.environment) {
        // Dropping both names first leaves exactly one entry for each after the two appends below.
        if (!hasName(entry, "PATH") && !hasName(entry, "TESSARY_SURFACE")) {
            environment.push_back(entry);
        }
    }
    environment.push_back("PATH=" + enginePath(context.home, lookup(context.environment, "PATH")));
    environment.push_back("TESSARY_SURFACE=mac");
    return environment;
}

}  // namespace tessary::bridge
