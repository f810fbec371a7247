#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/Defaults.h"
#include "platform/SettingsDocument.h"

namespace tessary::platform {

// The user defaults in one JSON object file, shared by every running instance.
//
// A write takes the advisory lock beside the file, reads the file afresh,
// changes its one key and replaces the file atomically (temporary file,
// fsync, rename), so two instances writing different keys never lose each
// other's values. An update of one key decides its new value from the value
// read under that same lock, so two instances changing one key (each adding
// to it) do not lose each other's changes either. Reads keep the parsed file and re-read it only
// when the file on disk is another one (a replacement changes its inode) or changed.
//
// Each member is written back exactly as it was read, and a value that would
// not read back the same is refused (SettingsDocument), so one odd value can
// never make the whole file unreadable.
//
// A file that is not a JSON object is never overwritten: it is renamed to
// "<file>.corrupt-<UTC time>" and the problem is reported once through the
// problem handler; the settings then start empty.
class FileDefaults final : public Defaults {
  public:
    using ProblemHandler = std::function<void(const std::string& message)>;

    explicit FileDefaults(std::string path, ProblemHandler onProblem = {});

    // $XDG_CONFIG_HOME/tessary/defaults.json.
    [[nodiscard]] static std::string standardPath();

    [[nodiscard]] const std::string& path() const { return path_; }

    // What tells one version of the file from another without reading it.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

  protected:
    [[nodiscard]] std::optional<boost::json::value> load(std::string_view key) const override;
    [[nodiscard]] Status store(std::string_view key,
                               std::optional<boost::json::value> value) override;
    [[nodiscard]] Status update(std::string_view key, const FormChange& change) override;

  private:
    // What becomes of one key, decided from what the file holds under it
    // while the lock is held: nothing (leave the file alone), or a value to
    // set, or (an empty value) the key's removal.
    using KeyDecision = std::function<std::optional<std::optional<boost::json::value>>(
        const std::optional<boost::json::value>& existing)>;
    [[nodiscard]] Status changeLocked(std::string_view key, const KeyDecision& decide);

    struct Document {
        SettingsDocument values;
        std::optional<Identity> identity;  // absent when there is no file
    };

    const SettingsDocument& current() const;
    // Reads and parses the file while the lock is held; a file that does not
    // parse is set aside and reads as empty.
    [[nodiscard]] Result<Document> readLocked() const;
    void report(const std::string& message) const;
    // A file that stays unreadable (no permission, say) is reported once, not
    // at every read; the flag clears when a read succeeds again.
    void reportUnreadableOnce(const std::string& message) const;

    std::string path_;
    std::string lockPath_;
    ProblemHandler onProblem_;
    mutable SettingsDocument cache_;
    mutable std::optional<Identity> cachedIdentity_;
    mutable bool reportedUnreadable_ = false;
};

}  // namespace tessary::platform
