/*
 * Gives a test its own folder from g_dir_make_tmp, removed with everything in it when the
 * TestFolder is destroyed, plus small helpers that write, read or make executable files there;
 * operator/ builds names inside it as plain strings that std::filesystem, GLib and streams all
 * accept.
 */
#pragma once

// A private temporary folder for one test, removed with everything in it.

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tessary::testing {

class TestFolder {
  public:
    TestFolder() {
        gchar* made = g_dir_make_tmp("tessary-test-XXXXXX", nullptr);
        // If g_dir_make_tmp fails, path_ stays empty; otherwise the GLib string is copied and then
        // freed.
        path_ = made != nullptr ? made : "";
        g_free(made);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder() {
        std::error_code ignored;
        // Owner rights are added back first, so a folder a test locked does not stop remove_all;
        // errors from both calls go to ignored rather than being thrown.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string operator/(std::string_view name) const {
        // Plain joining with no normalising: folder / "bin/xterm" is path_ + "/bin/xterm".
        return path_ + "/" + std::string(name);
    }

  private:
    std::string path_;
};

inline void writeText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shell script with mode 0755.
inline void writeScript(const std::string& path, std::string_view body) {
    writeText(path, "#!/bin/sh\n" + std::string(body) + "\n");
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
}

}  // namespace tessary::testing
