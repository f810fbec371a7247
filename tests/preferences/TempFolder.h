#pragma once

// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end.

#include <glib.h>

#include <filesystem>
#include <string>

namespace tessary::testing {

class TempFolder {
  public:
    TempFolder() {
        gchar* made = g_dir_make_tmp("tessary-prefs-XXXXXX", nullptr);
        path_ = made ? made : "";
        g_free(made);
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace tessary::testing
