/*
 * Keeps user defaults in one JSON file shared by every running instance. Reads go through
 * current(), which uses lookAt to compare the file's identity with the cached one, so it parses
 * only a new version. Writes go through changeLocked, which takes the lock file, rereads with
 * readLocked and lets a KeyDecision choose the key's fate. It then checks that the text reads back
 * the same and replaces the file durably. A file that fails to parse is moved aside by setAside
 * under the lock, and every locked read or write refreshes the cache and its identity.
 */
#include "platform/FileDefaults.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"

namespace tessary::platform {

namespace {

using Identity = FileDefaults::Identity;

// What looking at the file found.
struct Look {
    // missing means no file; unchanged means the identity matched the known one and nothing was
    // read; read means text holds the whole file; failed means error holds the reason.
    enum class Kind { missing, unchanged, read, failed };
    Kind kind = Kind::missing;
    Identity identity;
    std::string text;   // when read
    std::string error;  // when failed
};

Look failedLook(std::string error) {
    Look look;
    look.kind = Look::Kind::failed;
    look.error = std::move(error);
    return look;
}

// Device and inode tell a replaced file from the old one, while size and the nanosecond
// modification time catch changes made in place.
Identity identityOf(const struct stat& info) {
    return Identity{info.st_dev, info.st_ino, info.st_size,
                    static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

// Closes a descriptor on every way out of a scope.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    int fd;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
};

// Opens the file once and reads it only when it is not the version already
// known, so repeated reads of an unchanged file cost one open and fstat.
Look lookAt(const std::string& path, const std::optional<Identity>& known) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A default Look has kind missing, which callers treat as empty settings.
        if (errno == ENOENT) {
            return Look{};
        }
        return failedLook(std::strerror(errno));
    }
    const Descriptor closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return failedLook(std::strerror(errno));
    }
    // A folder or device at the path is refused before anything is read.
    if (!S_ISREG(info.st_mode)) {
        return failedLook("it is not a regular file");
    }
    Look look;
    look.identity = identityOf(info);
    // With no known identity, which is what readLocked passes, the file is always read.
    if (known && *known == look.identity) {
        look.kind = Look::Kind::unchanged;
        return look;
    }
    // Reads in 64 KiB chunks until read returns 0. EINTR retries, and any other error abandons the
    // partial text.
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failedLook(std::strerror(errno));
        }
        look.text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    look.kind = Look::Kind::read;
    return look;
}

std::string utcStamp() {
    GDateTime* now = g_date_time_new_now_utc();
    gchar* text = g_date_time_format(now, "%Y%m%dT%H%M%SZ");
    std::string stamp(text);
    g_free(text);
    g_date_time_unref(now);
    return stamp;
}

// Renames the file to a name that no earlier copy holds; returns the new path.
Result<std::string> setAside(const std::string& path) {
    // The stamp is the UTC time without separators. A second copy in the same second gets "-2",
    // then "-3", and so on up to "-100".
    const std::string base = path + ".corrupt-" + utcStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        // A copy with that name exists already, so the next suffix is tried.
        if (errno == EEXIST) {
            continue;
        }
        // Some file systems lack RENAME_NOREPLACE; the lock is held, so a check
        // before a plain rename is as good among our own instances.
        if ((errno == EINVAL || errno == ENOSYS) &&
            !g_file_test(target.c_str(), G_FILE_TEST_EXISTS)) {
            if (::rename(path.c_str(), target.c_str()) == 0) {
                return target;
            }
        }
        // Any other error, or a fallback rename that also failed, ends the search.
        return fail(std::strerror(errno));
    }
    return fail("too many earlier copies were set aside");
}

std::string directoryOf(const std::string& path) {
    gchar* directory = g_path_get_dirname(path.c_str());
    std::string result(directory);
    g_free(directory);
    return result;
}

}  // namespace

// The lock lives beside the file, e.g. defaults.json.lock for defaults.json.
FileDefaults::FileDefaults(std::string path, ProblemHandler onProblem)
    : path_(std::move(path)), lockPath_(path_ + ".lock"), onProblem_(std::move(onProblem)) {}

std::string FileDefaults::standardPath() {
    gchar* path = g_build_filename(g_get_user_config_dir(), "tessary", "defaults.json", nullptr);
    std::string result(path);
    g_free(path);
    return result;
}

void FileDefaults::report(const std::string& message) const {
    log::warning(message);
    if (onProblem_) {
        onProblem_(message);
    }
}

Result<FileDefaults::Document> FileDefaults::readLocked() const {
    // Always reads the whole file and ignores the cache, since the caller holds the lock and needs
    // the current text.
    Look look = lookAt(path_, std::nullopt);
    switch (look.kind) {
        case Look::Kind::missing:
            return Document{};
        case Look::Kind::failed:
            return fail("Tessary could not read its settings file " + path_ + ": " + look.error);
        case Look::Kind::unchanged:
        case Look::Kind::read:
            break;
    }
    if (auto values = SettingsDocument::parse(look.text)) {
        return Document{std::move(*values), look.identity};
    }
    // Only a file that was read but did not parse is moved; an unreadable file returns an error
    // and stays where it is.
    const auto aside = setAside(path_);
    if (!aside) {
        return fail("Tessary could not read its settings file " + path_ +
                    " and could not move it aside: " + aside.error());
    }
    report("Tessary could not read its settings file " + path_ + ", so it moved it to " + *aside +
           " and started with fresh settings.");
    // An empty Document has no identity, as if there were no file, and after the rename there is
    // none.
    return Document{};
}

void FileDefaults::reportUnreadableOnce(const std::string& message) const {
    if (!reportedUnreadable_) {
        reportedUnreadable_ = true;
        report(message);
    }
}

const SettingsDocument& FileDefaults::current() const {
    // Compares the file with the identity of the last parsed version; a match returns the cache
    // without reading.
    Look look = lookAt(path_, cachedIdentity_);
    switch (look.kind) {
        case Look::Kind::unchanged:
            return cache_;
        case Look::Kind::missing:
            // A removed file means empty settings and clears the unreadable flag, so a later
            // failure is reported again.
            cache_ = SettingsDocument{};
            cachedIdentity_.reset();
            reportedUnreadable_ = false;
            return cache_;
        case Look::Kind::failed:
            reportUnreadableOnce("Tessary could not read its settings file " + path_ + ": " +
                                 look.error);
            // An unreadable file gives empty settings for this read. No identity is kept, so every
            // later read tries again.
            cache_ = SettingsDocument{};
            cachedIdentity_.reset();
            return cache_;
        case Look::Kind::read:
            break;
    }
    reportedUnreadable_ = false;
    if (auto values = SettingsDocument::parse(look.text)) {
        cache_ = std::move(*values);
        cachedIdentity_ = look.identity;
        return cache_;
    }
    // Setting the file aside happens under the lock, so a good file that a
    // writer put in place meanwhile is never the one moved.
    cache_ = SettingsDocument{};
    cachedIdentity_.reset();
    // Parsing failed without the lock, so readLocked reads again under it. It then either parses a
    // file a writer has just finished or sets the bad one aside.
    auto lock = FileLock::acquire(lockPath_);
    if (!lock) {
        reportUnreadableOnce("Tessary could not read its settings file " + path_ + ": " +
                             lock.error());
        return cache_;
    }
    auto document = readLocked();
    if (!document) {
        reportUnreadableOnce(document.error());
        return cache_;
    }
    // Either the reread settings or, after the file was set aside, empty ones become the cache.
    cache_ = std::move(document->values);
    cachedIdentity_ = document->identity;
    return cache_;
}

std::optional<boost::json::value> FileDefaults::load(std::string_view key) const {
    return current().find(key);
}

Status FileDefaults::store(std::string_view key, std::optional<boost::json::value> value) {
    return changeLocked(key,
                        [&value](const std::optional<boost::json::value>& existing)
                            -> std::optional<std::optional<boost::json::value>> {
                            // Setting a key to the value it already holds writes nothing. An empty
                            // `value` never matches here, so a removal falls through.
                            if (value && existing == value) {
                                return std::nullopt;
                            }
                            // Engaged even when `value` is empty: that empty value removes the key.
                            return std::optional<std::optional<boost::json::value>>(
                                std::in_place, std::move(value));
                        });
}

Status FileDefaults::update(std::string_view key, const FormChange& change) {
    return changeLocked(key,
                        [&change](const std::optional<boost::json::value>& existing)
                            -> std::optional<std::optional<boost::json::value>> {
                            // `change` returns nullopt to leave the key as it is. A result equal
                            // to the existing value also skips the write, so update never removes
                            // a key.
                            auto next = change(existing);
                            if (!next || existing == next) {
                                return std::nullopt;
                            }
                            return std::optional<std::optional<boost::json::value>>(
                                std::in_place, std::move(next));
                        });
}

Status FileDefaults::changeLocked(std::string_view key, const KeyDecision& decide) {
    const std::string directory = directoryOf(path_);
    // Creates the settings folder with owner-only permission so the lock file can be made in it.
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        return fail("Tessary could not save its settings: could not create " + directory + ": " +
                    std::strerror(errno));
    }
    auto lock = FileLock::acquire(lockPath_);
    if (!lock) {
        return fail("Tessary could not save its settings: " + lock.error());
    }
    // Rereads under the lock so the decision sees what other instances wrote last.
    auto document = readLocked();
    if (!document) {
        return fail(document.error());
    }
    auto& values = document->values;
    const auto decision = decide(values.find(key));
    // Removing a key that is not there counts as no change: store(key, nullopt) for an absent key
    // writes nothing.
    const bool removingAbsent = decision && !*decision && !values.contains(key);
    if (!decision || removingAbsent) {
        // Nothing to replace: spare the disk a rewrite and an fsync.
        cache_ = std::move(values);
        cachedIdentity_ = document->identity;
        return {};
    }
    if (const auto& value = *decision) {
        if (auto set = values.set(key, *value); !set) {
            return set;
        }
    } else {
        values.erase(key);
    }

    // The file is only ever replaced by text that reads back as the same
    // settings, so no write can leave a file the next reader sets aside.
    const std::string text = values.text();
    // Serializes the settings and parses them back; if the result differs from what is held, the
    // file is left as it was.
    if (SettingsDocument::parse(text) != values) {
        return fail("Tessary could not save its settings: they would not read back the same.");
    }
    if (auto written = replaceFileDurably(path_, text, 0600); !written) {
        return fail("Tessary could not save its settings: " + written.error());
    }
    struct stat info {};
    cache_ = std::move(values);
    // The new file's identity lets the next current() skip reading it. If stat fails, no identity
    // is kept and the next read parses the file.
    if (::stat(path_.c_str(), &info) == 0) {
        cachedIdentity_ = identityOf(info);
    } else {
        cachedIdentity_.reset();
    }
    return {};
}

}  // namespace tessary::platform
