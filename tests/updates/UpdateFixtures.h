#pragma once

// Small fixtures for the updater's tests: a bundle folder, bundle archives
// (also hostile ones), a signed feed, and a picture of a folder tree to show
// that nothing changed on disk.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "updates/Feed.h"
#include "updates/Signing.h"

namespace tessary::updates::testing {

// A bundle folder with the layout the updater checks; the app is a shell
// script with the given body.
void writeBundle(const std::filesystem::path& folder, const std::string& build,
                 const std::string& version, const std::string& appScript = "exit 0",
                 const std::map<std::string, std::string>& moreInfo = {});

// Writes Info.json of a bundle folder with these values.
void writeInfo(const std::filesystem::path& bundle,
               const std::map<std::string, std::string>& values);

// One entry of a test archive, written as given (names are not checked).
struct ArchiveItem {
    enum class Type { file, folder, link, hardLink, device, fifo };
    std::string name;
    Type type = Type::file;
    std::string content = {};  // a file's bytes; a link's target
    int mode = 0644;
};

void writeArchive(const std::filesystem::path& archive, const std::vector<ArchiveItem>& items);
// Every file, folder and link under `folder`, as entries under `prefix`.
std::vector<ArchiveItem> itemsOf(const std::filesystem::path& folder, const std::string& prefix);

// The test's signing key, fixed so failures repeat.
[[nodiscard]] SecretKey testSecretKey();
[[nodiscard]] PublicKey testPublicKey();
[[nodiscard]] std::string testPublicKeyText();

// A feed offering one release of `build`/`version` with an archive for this
// machine at `archiveURL`, published at `published`, expiring a day later.
[[nodiscard]] Feed feedOffering(std::uint64_t build, const std::string& version,
                                const std::string& archiveURL, const std::string& archiveBytes,
                                std::int64_t published);

[[nodiscard]] std::array<std::uint8_t, 32> sha256(const std::string& bytes);
[[nodiscard]] std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Path, kind, mode and content digest of everything under a folder (and the
// names beside it, when `withSiblings`), for before/after comparisons.
[[nodiscard]] std::map<std::string, std::string> treePicture(const std::filesystem::path& folder,
                                                             bool withSiblings = true);

// Runs `check` as an unprivileged user when the test runs as the superuser,
// for whom every folder is writable; its answer.
[[nodiscard]] bool asUnprivilegedUser(const std::function<bool()>& check);

}  // namespace tessary::updates::testing
