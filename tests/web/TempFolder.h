#pragma once

// A private folder under the system's temporary directory, removed with
// everything in it when the test ends.

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tessary::web::testing {

class TempFolder {
  public:
    TempFolder() {
        gchar* made = g_dir_make_tmp("tessary-web-XXXXXX", nullptr);
        if (!made)
            throw std::runtime_error("no temporary folder");
        path_ = made;
        g_free(made);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Writes a file below the folder, making its parent folders.
    std::filesystem::path write(const std::string& relative, const std::string& contents) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
        return file;
    }

    // The file URL of a path.
    [[nodiscard]] static std::string url(const std::filesystem::path& file) {
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        std::string text = uri ? uri : "";
        g_free(uri);
        return text;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace tessary::web::testing
