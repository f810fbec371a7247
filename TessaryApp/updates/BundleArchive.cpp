/*
 * Reads the portable bundle's xz-compressed tar through libarchive, either to unpack it onto disk
 * or to pull out one file. Every entry name passes safeEntryPath, and every link target passes
 * isSafeLinkTarget, before anything is written. Unpacking then rewrites each name under the
 * canonical destination and adds libarchive's secure-extract options as a second barrier. Entry
 * count and byte totals are checked while reading, and write failures from a full disk are
 * reported apart from a damaged archive.
 */
#include "updates/BundleArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace tessary::updates {

namespace {

using Kind = UpdateError::Kind;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// Every slash splits and empty pieces are kept: "a//b" gives "a", "", "b", "a/" gives "a", "", and
// "" gives one empty piece, which safeEntryPath relies on to reject doubled slashes.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

Result<Reader> openArchive(const std::string& path) {
    Reader reader(archive_read_new(), &archive_read_free);
    // Only what the release tool makes: tar compressed with xz.
    archive_read_support_filter_xz(reader.get());
    archive_read_support_format_tar(reader.get());
    // 64 KiB is the block size libarchive reads the file in.
    if (archive_read_open_filename(reader.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK)
        return fail(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                       : "cannot open the archive");
    return reader;
}

bool isOutOfSpace(int error) {
    // A file too large for the file system counts as lack of space too.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

std::optional<std::string> safeEntryPath(std::string_view name) {
    if (name.starts_with("./"))
        name.remove_prefix(2);
    // "./" alone becomes empty here and is refused; the 4096 bound applies after the "./" is gone.
    if (name.empty() || name.front() == '/' || name.size() > 4096)
        return std::nullopt;
    // Only one trailing slash is forgiven: "Tessary//" still leaves an empty piece and is refused
    // below.
    if (name.back() == '/')
        name.remove_suffix(1);
    std::string clean;
    for (const auto part : components(name)) {
        if (part == ".")
            continue;
        if (part.empty() || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (!clean.empty())
            clean += '/';
        clean += part;
    }
    // The added slash makes "TessaryX/a" fail, while "Tessary" and "Tessary/a" pass.
    if (clean != bundleFolderName && !clean.starts_with(std::string(bundleFolderName) + "/"))
        return std::nullopt;
    return clean;
}

bool isSafeLinkTarget(std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    // Only ".." is refused; "." and empty pieces such as "a//b" are allowed.
    for (const auto part : components(target))
        if (part == "..")
            return false;
    return true;
}

Result<void, UpdateError> unpackBundleArchive(const std::string& archivePath,
                                              const std::filesystem::path& destination,
                                              const UnpackLimits& limits) {
    // Most failures, including an archive that cannot be opened, are reported as a damaged
    // archive.
    const auto damaged = [] { return Failure{UpdateError::make(Kind::archiveDamaged)}; };
    auto reader = openArchive(archivePath);
    if (!reader)
        return damaged();

    // Writing under the real path means the checks against links on disk
    // see no link in the folders above the destination either.
    std::error_code error;
    // canonical fails when the destination does not exist, which is reported as a failed install
    // with the system's message.
    const auto root = std::filesystem::canonical(destination, error);
    if (error)
        return Failure{UpdateError::make(Kind::installFailed, error.message())};

    Writer writer(archive_write_disk_new(), &archive_write_free);
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);

    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    bool sawBundleFolder = false;
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(reader->get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // The count rises before the comparison, so exactly limits.entries entries are allowed and
        // one more fails.
        if (next != ARCHIVE_OK || ++entries > limits.entries)
            return damaged();

        const char* name = archive_entry_pathname(entry);
        const auto path = name ? safeEntryPath(name) : std::nullopt;
        // Hard links are refused outright, whatever they point at.
        if (!path || archive_entry_hardlink(entry))
            return damaged();
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !isSafeLinkTarget(target))
                return damaged();
        } else if (type == AE_IFDIR) {
            // Folders stay writable by their owner, so a later update can
            // replace and remove them.
            archive_entry_set_perm(entry, 0755);
        } else if (type == AE_IFREG) {
            // Owner read and write are always kept; group and other write and any special bits go,
            // so 04777 becomes 0755 and 0444 becomes 0644.
            archive_entry_set_perm(entry, (archive_entry_perm(entry) & 0755) | 0600);
            const auto size = archive_entry_size(entry);
            // bytes never exceeds limits.bytes here, since the block loop below fails first, so
            // the subtraction cannot wrap; the declared size is checked up front and the bytes
            // really read are counted again below.
            if (size < 0 || static_cast<std::uint64_t>(size) > limits.bytes - bytes)
                return damaged();
        } else {
            return damaged();
        }
        // Every accepted path lies inside the bundle folder, so any accepted entry proves it is
        // present; an empty archive fails below.
        sawBundleFolder = true;
        // The clean relative path is replaced by an absolute one under the canonical root.
        archive_entry_set_pathname(entry, (root / *path).c_str());

        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            if (isOutOfSpace(archive_errno(writer.get())))
                return Failure{UpdateError::make(Kind::noSpace)};
            return damaged();
        }
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            while (true) {
                const int read = archive_read_data_block(reader->get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return damaged();
                bytes += size;
                if (bytes > limits.bytes)
                    return damaged();
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    if (isOutOfSpace(archive_errno(writer.get())))
                        return Failure{UpdateError::make(Kind::noSpace)};
                    return damaged();
                }
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            if (isOutOfSpace(archive_errno(writer.get())))
                return Failure{UpdateError::make(Kind::noSpace)};
            return damaged();
        }
    }
    // Closing the writer can still fail, and its error is sorted into no space or damaged like the
    // others.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        if (isOutOfSpace(archive_errno(writer.get())))
            return Failure{UpdateError::make(Kind::noSpace)};
        return damaged();
    }
    if (!sawBundleFolder)
        return damaged();
    return {};
}

Result<std::string> readFileFromArchive(const std::string& archivePath, std::string_view path,
                                        std::size_t limit) {
    auto reader = openArchive(archivePath);
    if (!reader)
        return Failure{std::move(reader).error()};
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(reader->get(), &entry);
        // Reaching the end without a match means the file is absent.
        if (next == ARCHIVE_EOF)
            return fail(std::string(path) + " is not in the archive");
        if (next != ARCHIVE_OK)
            return fail(archive_error_string(reader->get()) ? archive_error_string(reader->get())
                                                            : "the archive is damaged");
        const char* name = archive_entry_pathname(entry);
        const auto clean = name ? safeEntryPath(name) : std::nullopt;
        // Names are compared after cleaning, so "./Tessary/Resources/Info.json" matches; unsafe
        // names, folders and links are skipped, not failed.
        if (!clean || *clean != path || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        if (archive_entry_size(entry) < 0 ||
            static_cast<std::uint64_t>(archive_entry_size(entry)) > limit)
            return fail(std::string(path) + " is too large");
        // The buffer is sized from the declared size, and a read that returns fewer bytes fails.
        std::string text(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        const auto read = archive_read_data(reader->get(), text.data(), text.size());
        if (read < 0 || static_cast<std::size_t>(read) != text.size())
            return fail(std::string(path) + " could not be read");
        return text;
    }
}

}  // namespace tessary::updates
