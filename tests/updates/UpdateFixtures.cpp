/*
 * Builds the on-disk material the updater tests work with: bundle folders with an executable
 * script, an Info.json and sample resources; xz-compressed pax tar archives from lists of
 * ArchiveItem; and a one-release feed whose archive entry carries the size and SHA-256 of given
 * bytes. itemsOf turns a folder written by writeBundle into entries for writeArchive, which is how
 * a release folder becomes a servable archive. treePicture records a folder and its neighbours so
 * a test can compare them before and after. The signing key is decoded once and reused, and
 * asUnprivilegedUser forks to drop root before running a check.
 */
#include "UpdateFixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <fstream>
#include <memory>
#include <sstream>

namespace tessary::updates::testing {

// Missing parent folders are created first, so a deep path such as Resources/Web/index.html can be
// written into an empty folder; trunc replaces any earlier content completely.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Binary mode keeps every byte as stored, so archive bytes read back here hash the same as the
// file on disk.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole Info.json is replaced, so keys left out of `values` are gone afterwards; members
// appear in the map's sorted key order.
void writeInfo(const std::filesystem::path& bundle,
               const std::map<std::string, std::string>& values) {
    boost::json::object info;
    for (const auto& [key, value] : values)
        info[key] = value;
    writeFile(bundle / "Resources" / "Info.json", boost::json::serialize(info));
}

// The three standard keys are set after copying `moreInfo`, so they win over same-named extra
// keys; for example, build "100" and version "1.0" give CFBundleVersion "100" and
// CFBundleShortVersionString "1.0".
void writeBundle(const std::filesystem::path& folder, const std::string& build,
                 const std::string& version, const std::string& appScript,
                 const std::map<std::string, std::string>& moreInfo) {
    writeFile(folder / "tessary-desktop", "#!/bin/sh\n" + appScript + "\n");
    writeFile(folder / "Resources" / "tessary", "#!/bin/sh\nexit 0\n");
    // The executable bit is set afterwards because writeFile creates files with the default mode.
    for (const auto* executable : {"tessary-desktop", "Resources/tessary"})
        ::chmod((folder / executable).c_str(), 0755);
    writeFile(folder / "Resources" / "Web" / "index.html", "<!doctype html><title>page</title>");
    // The font's bytes include the version, so bundles of different versions differ in this file's
    // digest.
    writeFile(folder / "Resources" / "Fonts" / "IBMPlexMono-Regular.ttf", "font " + version);
    auto info = moreInfo;
    info["CFBundleDisplayName"] = "Tessary";
    info["CFBundleVersion"] = build;
    info["CFBundleShortVersionString"] = version;
    writeInfo(folder, info);
}

// Each entry is written exactly as described, with no check on names or targets, so tests can also
// build hostile archives; the unique_ptr frees the writer on every path out.
void writeArchive(const std::filesystem::path& path, const std::vector<ArchiveItem>& items) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                   &archive_write_free);
    archive_write_add_filter_xz(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_open_filename(writer.get(), path.c_str());
    for (const auto& item : items) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), item.name.c_str());
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
        using Type = ArchiveItem::Type;
        switch (item.type) {
            case Type::file:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                // Only regular files get a size; the data written after the header must match it.
                archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
                break;
            case Type::folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                break;
            case Type::link:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_symlink(entry.get(), item.content.c_str());
                break;
            case Type::hardLink:
                // A hard link is a regular-file entry naming its target in `content`; no data
                // follows it, because the data step below only runs for Type::file.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_hardlink(entry.get(), item.content.c_str());
                break;
            case Type::device:
                archive_entry_set_filetype(entry.get(), AE_IFCHR);
                // A character device entry with a fixed device number.
                archive_entry_set_rdev(entry.get(), makedev(1, 3));
                break;
            case Type::fifo:
                archive_entry_set_filetype(entry.get(), AE_IFIFO);
                break;
        }
        archive_write_header(writer.get(), entry.get());
        // Empty files get a header with size zero and no data call.
        if (item.type == Type::file && !item.content.empty())
            archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    archive_write_close(writer.get());
}

// The first entry is the prefix folder itself at 0755, so the archive has a single top-level
// folder.
std::vector<ArchiveItem> itemsOf(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<ArchiveItem> items{{prefix, ArchiveItem::Type::folder, "", 0755}};
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(entry.path());
    // Paths compare element by element, so each folder sorts before its contents and the archive
    // order is the same on every run.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        // For example, prefix "Tessary" and a file at <folder>/Resources/Info.json give
        // "Tessary/Resources/Info.json".
        const auto name = prefix + "/" + path.lexically_relative(folder).string();
        // lstat rather than stat, so a symlink is recorded as a link and not as what it points to.
        struct stat info {};
        ::lstat(path.c_str(), &info);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        const int mode = static_cast<int>(info.st_mode & 07777);
        if (S_ISLNK(info.st_mode))
            items.push_back({name, ArchiveItem::Type::link,
                             std::filesystem::read_symlink(path).string(), 0777});
        else if (S_ISDIR(info.st_mode))
            items.push_back({name, ArchiveItem::Type::folder, "", mode});
        else
            items.push_back({name, ArchiveItem::Type::file, readFile(path), mode});
    }
    return items;
}

SecretKey testSecretKey() {
    // An Ed25519 secret key made once for the tests; it signs nothing else.
    static const auto key = decodeBase64Array<64>(
        "U/uEU8ce3kLydk+uxCg1BqBb38CUWQcOH2R1QiIdjW8LdtiXpJhgKLV2AnLHs3s7Nwao4gIBOFpEn3ktGSkwhA==");
    // The function-local static means the base64 text is decoded only on the first call.
    return *key;
}

PublicKey testPublicKey() {
    // Derived from the secret key, so the public key and its text always match what testSecretKey
    // signs with.
    return publicKeyOf(testSecretKey());
}

std::string testPublicKeyText() {
    return encodeBase64(testPublicKey());
}

std::array<std::uint8_t, 32> sha256(const std::string& bytes) {
    std::array<std::uint8_t, 32> digest{};
    // On input this is the buffer's size; GLib writes back the digest length.
    gsize length = digest.size();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    return digest;
}

Feed feedOffering(std::uint64_t build, const std::string& version, const std::string& archiveURL,
                  const std::string& archiveBytes, std::int64_t published) {
    Feed feed;
    feed.published = published;
    // A feed is valid for one day; for example, published = now - 60 gives expires = now + 86340.
    feed.expires = published + 24 * 3600;
    Release release;
    release.build = build;
    release.version = version;
    release.notes = "What is new in " + version + ".";
    // The archive is keyed by hostArchitecture(), so the updater running the test finds an entry
    // for its own machine; size and digest come from `archiveBytes`, so serving any other bytes
    // makes them disagree.
    release.archives[hostArchitecture()] =
        ArchiveEntry{archiveURL, archiveBytes.size(), sha256(archiveBytes)};
    feed.releases.push_back(release);
    return feed;
}

std::map<std::string, std::string> treePicture(const std::filesystem::path& folder,
                                               bool withSiblings) {
    std::map<std::string, std::string> picture;
    // The error_code overloads make a missing or unreadable folder yield fewer entries instead of
    // an exception.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        // Each value is the decimal st_mode, plus the hex SHA-256 for regular files or " ->
        // target" for links, so a change of kind, permission, content or target changes the
        // picture.
        std::string description = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode))
            description += " " + hexDigest(sha256(readFile(it->path())));
        if (S_ISLNK(info.st_mode))
            description += " -> " + std::filesystem::read_symlink(it->path()).string();
        picture[it->path().lexically_relative(folder).string()] = description;
    }
    // Names in the parent folder are listed with empty values, so anything left beside the bundle,
    // such as a download or staging folder, shows as a difference.
    if (withSiblings)
        for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path(), error))
            picture["../" + entry.path().filename().string()] = "";
    return picture;
}

bool asUnprivilegedUser(const std::function<bool()>& check) {
    // Without root, the check runs in this process.
    if (::geteuid() != 0)
        return check();
    const pid_t child = ::fork();
    if (child == 0) {
        // nobody:nogroup on Debian.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only if the child exited normally with status 0, so a failed privilege drop (exit 2)
    // counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tessary::updates::testing
