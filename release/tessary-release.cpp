// tessary-release: the update feed's keys, entries and signature. See
// docs/updates.md for the feed format and the release steps.

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/BundleInfo.h"
#include "updates/BundleArchive.h"
#include "updates/Feed.h"
#include "updates/FeedEvaluation.h"
#include "updates/Installation.h"
#include "updates/Signing.h"
#include "updates/Updater.h"

namespace {

using namespace tessary;
using namespace tessary::updates;

// Printed to standard output with exit status 0 for --help or -h, and to standard error with
// status 2 when the command is missing or unknown.
constexpr const char* usage = R"(Usage:
  tessary-release keygen SECRET-KEY-FILE
      Makes a new signing key pair. Writes the secret key to SECRET-KEY-FILE
      (readable by you only; an existing file is never replaced) and prints
      the public key for Info.json's TessaryUpdatePublicKey.
  tessary-release public-key SECRET-KEY-FILE
      Prints the public key of a secret key.
  tessary-release add FEED ARCHIVE URL [--critical] [--notes FILE | --notes-url URL]
      Adds a portable bundle archive (tessary-<version>-linux-<arch>.tar.xz)
      to FEED, which is made when missing. The build and version come from
      the archive's Tessary/Resources/Info.json; URL is where the archive
      will be downloaded from (https). The archive is unpacked and checked as
      the app will check it. A release that is already listed gets this
      architecture's archive added or replaced.
  tessary-release add-information FEED BUILD VERSION URL [--critical] [--notes FILE | --notes-url URL]
      Adds a release that is announced by a web page (URL) instead of an
      archive.
  tessary-release sign FEED SECRET-KEY-FILE [--days N]
      Dates FEED (published now, expiring in N days, 30 when not given),
      writes it again and writes its signature to FEED.sig. Re-sign before
      the feed expires: apps refuse an expired feed.
  tessary-release verify FEED PUBLIC-KEY
      Checks FEED and FEED.sig as the app will check them with this public
      key (Base64): their sizes, the signature, the format, and the dates
      (not expired, not dated in the future). Says why the app would refuse
      them.
)";

// The only error the commands throw; main catches it, prints "tessary-release: " and the message
// to standard error, and exits with 1.
struct Failed {
    std::string message;
};

// Reads every byte, in binary mode so no line ending is translated; only a failure to open is
// reported, naming the path.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failed{"cannot read " + path};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Written beside the target, flushed to the disk and renamed over it, and
// the folder flushed too, so neither a failure nor a power cut leaves half a
// feed or a feed without its signature's new text.
void writeFile(const std::string& path, const std::string& text) {
    // The temporary file lies in the target's own folder, so the rename replaces the target in one
    // step; a leftover ".new" from an earlier run is truncated by O_TRUNC.
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Failed{"cannot write " + temporary};
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop continues where it stopped; a zero or
    // negative return ends it, and the short count then fails the check below.
    while (written < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + written, text.size() - written);
        if (wrote <= 0)
            break;
        written += static_cast<std::size_t>(wrote);
    }
    // Saved only when every byte was written and fsync succeeded; the descriptor closes either
    // way, and on failure the temporary file is removed so the target stays untouched.
    const bool saved = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!saved) {
        ::unlink(temporary.c_str());
        throw Failed{"cannot write " + temporary};
    }
    std::error_code error;
    // The error_code overload keeps a filesystem_error from escaping, since main catches only
    // Failed.
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw Failed{"cannot write " + path + ": " + error.message()};
    // The folder is made absolute because a bare name such as "feed.json" has an empty
    // parent_path; a folder that cannot be opened is skipped, as the file is already in place.
    const auto folder = std::filesystem::absolute(path).parent_path();
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        (void)::fsync(directory);
        ::close(directory);
    }
}

// Strips only trailing line feeds, carriage returns and spaces: "abc \r\n" becomes "abc", while
// leading blanks and tabs stay.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// keygen stores the key as Base64 and a line feed; trimming drops that line end, and anything that
// does not decode to exactly 64 bytes is refused.
SecretKey readSecretKey(const std::string& path) {
    const auto key = decodeBase64Array<64>(trimmed(readFile(path)));
    if (!key)
        throw Failed{path + " does not hold a secret key made by keygen"};
    return *key;
}

// Wall-clock seconds since the Unix epoch; g_get_real_time gives microseconds, and the division
// truncates.
std::int64_t now() {
    return g_get_real_time() / G_USEC_PER_SEC;
}

// add and add-information pass true: with no file they start an empty feed dated now, published
// equal to expires, until sign dates it; sign passes false, so a missing feed is an error there.
Feed readFeed(const std::string& path, bool mayBeMissing) {
    if (mayBeMissing && !std::filesystem::exists(path)) {
        Feed feed;
        feed.published = feed.expires = now();
        return feed;
    }
    auto feed = parseFeed(readFile(path));
    if (!feed)
        throw Failed{path + ": " + feed.error()};
    return *feed;
}

// Built from the arguments after the command; positional arguments keep their order and options
// may stand anywhere among them.
struct Options {
    std::vector<std::string> positional;
    bool critical = false;
    std::optional<std::string> notesFile;
    std::optional<std::string> notesURL;
    std::optional<int> days;
};

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        // Takes the next argument as the option's value and moves i past it, so the loop's ++i
        // lands after it: "--days 7 feed" gives days 7 and positional "feed"; an option at the end
        // fails.
        const auto value = [&]() -> std::string {
            if (i + 1 >= arguments.size())
                throw Failed{argument + " needs a value"};
            return arguments[++i];
        };
        if (argument == "--critical")
            options.critical = true;
        else if (argument == "--notes")
            options.notesFile = value();
        else if (argument == "--notes-url")
            options.notesURL = value();
        else if (argument == "--days") {
            const auto text = value();
            // The count is read with parseBuildNumber and must be 1 to 3650, so the cast to int
            // cannot overflow; "--days 45" later gives expires = published + 3,888,000 seconds.
            const auto days = parseBuildNumber(text);
            if (!days || *days == 0 || *days > 3650)
                throw Failed{"--days takes a number of days from 1 to 3650"};
            options.days = static_cast<int>(*days);
        } else if (argument.starts_with("--"))
            throw Failed{"unknown option " + argument};
        else
            options.positional.push_back(argument);
    }
    // Checked after the loop, so the order of options does not matter; a repeated --notes keeps
    // its last value.
    if (options.notesFile && options.notesURL)
        throw Failed{"give --notes or --notes-url, not both"};
    if (options.notesURL && !isSafeHttpsURL(*options.notesURL))
        throw Failed{"--notes-url must be an https address"};
    return options;
}

// Exact count: both a missing and an extra argument fail.
void expectPositional(const Options& options, std::size_t count) {
    if (options.positional.size() != count)
        throw Failed{"wrong number of arguments"};
}

// Whichever notes option is given is set and the other cleared; with neither, both stay as they
// were. critical is always copied, so leaving out --critical clears it.
void applyNotes(Release& release, const Options& options) {
    if (options.notesFile) {
        release.notes = readFile(*options.notesFile);
        release.notesURL.reset();
    }
    if (options.notesURL) {
        release.notesURL = *options.notesURL;
        release.notes.reset();
    }
    release.critical = options.critical;
}

// Puts the release in the feed: a new build is added, a listed one merged.
void merge(Feed& feed, const Release& release) {
    // Matched by build number; a listed build with another version is refused, so one build never
    // names two versions.
    for (auto& listed : feed.releases) {
        if (listed.build != release.build)
            continue;
        if (listed.version != release.version)
            throw Failed{"build " + std::to_string(release.build) + " is listed as version " +
                         listed.version + ", not " + release.version};
        // Per architecture: an entry for the same architecture is replaced, others stay.
        for (const auto& [architecture, entry] : release.archives)
            listed.archives[architecture] = entry;
        listed.critical = release.critical;
        listed.informationOnly = release.informationOnly;
        listed.informationURL = release.informationURL;
        // Notes change only when the new release brings some, so adding another architecture
        // without --notes keeps the listed notes.
        if (release.notes || release.notesURL) {
            listed.notes = release.notes;
            listed.notesURL = release.notesURL;
        }
        return;
    }
    // An unlisted build is appended at the end; the list is not sorted here.
    feed.releases.push_back(release);
}

// The archive's digest and length.
std::pair<std::array<std::uint8_t, 32>, std::uint64_t> digestOf(const std::string& path) {
    // The whole archive is read into memory; its SHA-256 digest and byte count go into the feed
    // entry.
    const std::string bytes = readFile(path);
    std::array<std::uint8_t, 32> digest{};
    // In and out: the buffer's size going in, the digest's length coming out.
    gsize length = digest.size();
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    return {digest, bytes.size()};
}

int keygen(const Options& options) {
    expectPositional(options, 1);
    const auto& path = options.positional[0];
    // O_EXCL makes open fail when the file exists, so an existing key is never replaced; 0600
    // limits it to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        throw Failed{"cannot create " + path + " (it must not exist yet)"};
    const KeyPair pair = makeKeyPair();
    const std::string text = encodeBase64(pair.secretKey) + "\n";
    // On the disk before the public half is printed and put into a release.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        throw Failed{"cannot write " + path};
    // Printed only after the secret key is safely written, so a printed public key always has its
    // secret half on disk.
    std::cout << encodeBase64(pair.publicKey) << "\n";
    return 0;
}

int publicKey(const Options& options) {
    expectPositional(options, 1);
    // Derives the public key again from the secret key file, for a key made earlier.
    std::cout << encodeBase64(publicKeyOf(readSecretKey(options.positional[0]))) << "\n";
    return 0;
}

int add(const Options& options) {
    expectPositional(options, 3);
    const auto& feedPath = options.positional[0];
    const auto& archivePath = options.positional[1];
    const auto& url = options.positional[2];
    if (!isSafeHttpsURL(url))
        throw Failed{"the archive's URL must be an https address"};

    // Group 1 is the version, which may contain hyphens because .+ backtracks to the last
    // "-linux-"; group 2 is the architecture, lowercase letters and digits only:
    // "tessary-2.1-beta-linux-aarch64.tar.xz" gives "2.1-beta" and "aarch64".
    static const std::regex name(R"(tessary-(.+)-linux-([a-z0-9]+)\.tar\.xz)");
    std::smatch parts;
    const std::string fileName = std::filesystem::path(archivePath).filename().string();
    if (!std::regex_match(fileName, parts, name))
        throw Failed{fileName + " is not named tessary-<version>-linux-<arch>.tar.xz"};

    // Info.json is read straight out of the archive before anything is unpacked, so a wrongly
    // labelled archive is refused early.
    auto info = readFileFromArchive(archivePath, "Tessary/Resources/Info.json", 1 << 20);
    if (!info)
        throw Failed{archivePath + ": " + info.error()};
    const auto bundle = core::BundleInfo::parse(*info);
    Release release;
    const auto build = bundle.string("CFBundleVersion");
    const auto version = bundle.string("CFBundleShortVersionString");
    // The build must parse as a build number and the version must equal the file name's version
    // exactly.
    if (!build || !parseBuildNumber(*build))
        throw Failed{"the archive's Info.json has no CFBundleVersion build number"};
    if (!version || *version != parts[1].str())
        throw Failed{"the archive's Info.json names version " + version.value_or("(none)") +
                     ", its file name " + parts[1].str()};
    release.build = *parseBuildNumber(*build);
    release.version = *version;
    applyNotes(release, options);

    // The app's own checks, here and now rather than on users' machines.
    gchar* made = g_dir_make_tmp("tessary-release-XXXXXX", nullptr);
    if (!made)
        throw Failed{"cannot make a temporary folder"};
    // g_dir_make_tmp returns allocated text, so it is copied into a path and freed at once.
    const std::filesystem::path scratch = made;
    g_free(made);
    const auto unpacked = unpackBundleArchive(archivePath, scratch, {});
    // checkBundle runs only when unpacking worked; otherwise the unpack error fills checked, so
    // both failures are reported the same way.
    const auto checked = unpacked ? checkBundle(scratch / "Tessary", release)
                                  : Result<void, UpdateError>(Failure{unpacked.error()});
    std::error_code ignored;
    // The scratch folder is removed before the verdict is thrown, so a refused archive leaves
    // nothing behind; removal errors are ignored.
    std::filesystem::remove_all(scratch, ignored);
    if (!checked)
        throw Failed{archivePath + ": the app would refuse it: " + checked.error().text};

    // The digest is taken of the archive file as it will be downloaded, not of the unpacked
    // folder.
    const auto [digest, length] = digestOf(archivePath);
    release.archives[parts[2].str()] = ArchiveEntry{url, length, digest};
    // The feed is read only after every check passed, so a refused archive leaves it untouched.
    Feed feed = readFeed(feedPath, true);
    merge(feed, release);
    writeFile(feedPath, feedJSON(feed));
    std::cout << "Added Tessary " << release.version << " (build " << release.build << ", "
              << parts[2].str() << ") to " << feedPath << ". Sign the feed before publishing it.\n";
    return 0;
}

int addInformation(const Options& options) {
    // FEED BUILD VERSION URL; the version is taken as given, unlike add, where it must match the
    // archive.
    expectPositional(options, 4);
    Release release;
    const auto build = parseBuildNumber(options.positional[1]);
    if (!build)
        throw Failed{"BUILD must be a build number such as 42"};
    release.build = *build;
    release.version = options.positional[2];
    if (!isSafeHttpsURL(options.positional[3]))
        throw Failed{"URL must be an https address"};
    // informationOnly releases carry a page address and no archives.
    release.informationOnly = true;
    release.informationURL = options.positional[3];
    applyNotes(release, options);
    Feed feed = readFeed(options.positional[0], true);
    merge(feed, release);
    writeFile(options.positional[0], feedJSON(feed));
    return 0;
}

int signFeed(const Options& options) {
    expectPositional(options, 2);
    const auto& feedPath = options.positional[0];
    const SecretKey key = readSecretKey(options.positional[1]);
    Feed feed = readFeed(feedPath, false);
    // The feed is dated, then serialized once; the same text is written to FEED and signed, so the
    // signature covers exactly the bytes on disk.
    feed.published = now();
    // Computed in 64 bits; with the default 30 days, expires = published + 2,592,000 seconds.
    feed.expires = feed.published + std::int64_t(options.days.value_or(30)) * 24 * 3600;
    const std::string text = feedJSON(feed);
    writeFile(feedPath, text);
    writeFile(feedPath + ".sig", signatureText(sign(text, key)));
    std::cout << "Signed " << feedPath << " (expires " << feedTime(feed.expires) << ").\n";
    return 0;
}

int verify(const Options& options) {
    expectPositional(options, 2);
    // The public key must decode to exactly 32 bytes.
    const auto key = decodeBase64Array<32>(options.positional[1]);
    if (!key)
        throw Failed{"PUBLIC-KEY must be 32 bytes in Base64"};
    const auto& path = options.positional[0];
    const std::string text = readFile(path);
    // A missing signature file is what the app meets as an unsigned feed.
    std::optional<std::string> signature;
    // The signature is read only if FEED.sig exists; otherwise signature stays empty.
    if (std::filesystem::exists(path + ".sig"))
        signature = readFile(path + ".sig");

    // The app's own limits and evaluation, so a feed that passes here is one
    // the app takes; only what the app remembers (the newest feed it saw) and
    // its running build are not known here.
    const auto refused = [&](const UpdateError& error) {
        return Failed{path + ": the app would refuse it: " + error.text};
    };
    // Default limits; the size checks run before evaluation, and an oversized signature is
    // reported as badSignature.
    const UpdaterLimits limits;
    if (text.size() > limits.feedBytes)
        throw refused(UpdateError::make(UpdateError::Kind::feedTooLarge));
    if (signature && signature->size() > limits.signatureBytes)
        throw refused(UpdateError::make(UpdateError::Kind::badSignature));
    const FeedCheckContext context{0, hostArchitecture(), now(), std::nullopt, std::nullopt};
    // Signature, format and dates are judged together by evaluateFeed; its first refusal becomes
    // the message.
    const auto verdict = evaluateFeed(text, signature, *key, context);
    if (!verdict)
        throw refused(verdict.error());
    // Parsed again only for the printed release count and expiry; "?" is printed if that parse
    // fails.
    const auto feed = parseFeed(text);
    std::cout << "Good signature; " << (feed ? feed->releases.size() : 0)
              << " release(s), published " << feedTime(verdict->published) << ", expires "
              << (feed ? feedTime(feed->expires) : std::string("?")) << ".\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // std::min keeps the range valid when argc is 0 or 1, giving no arguments; otherwise
    // everything after the command.
    const std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    const std::map<std::string, int (*)(const Options&)> commands{
        {"keygen", keygen}, {"public-key", publicKey},           {"add", add},
        {"sign", signFeed}, {"add-information", addInformation}, {"verify", verify},
    };
    if (command == "--help" || command == "-h") {
        std::cout << usage;
        return 0;
    }
    // An empty command finds nothing and gets the usage text with status 2.
    const auto found = commands.find(command);
    if (found == commands.end()) {
        std::cerr << usage;
        return 2;
    }
    // Only Failed is caught; the command's own return value becomes the exit status.
    try {
        return found->second(parseOptions(arguments));
    } catch (const Failed& failed) {
        std::cerr << "tessary-release: " << failed.message << "\n";
        return 1;
    }
}
