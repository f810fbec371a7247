/*
 * Reads and writes the update feed with Boost.JSON. parseFeed checks the format, the two times and
 * the releases array, hands each release to parseRelease and each archive to parseArchive, and
 * every check goes through a Members reader that builds a dotted path for the message, so a fault
 * reads like "feed.releases[2].archives.amd64.sha256: expected 64 hexadecimal digits". The first
 * problem found ends the parse. feedJSON goes the other way, sorting releases by build and
 * printing through writeIndented. The helpers for build numbers, https addresses, times and
 * digests serve both directions.
 */
#include "updates/Feed.h"

#include <glib.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <limits>
#include <memory>

#include "core/ParsedURL.h"

namespace tessary::updates {

namespace json = boost::json;

namespace {

// Every message is the member's path, a colon and the problem.
Failure<std::string> problem(const std::string& where, const std::string& what) {
    return fail(where + ": " + what);
}

std::optional<std::array<std::uint8_t, 32>> parseDigest(std::string_view text) {
    // Exactly 64 characters, two per byte, high digit first: "a7" gives 10 * 16 + 7 = 167. Both
    // upper and lower case digits are taken.
    if (text.size() != 64)
        return std::nullopt;
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = g_ascii_xdigit_value(text[2 * i]);
        const int low = g_ascii_xdigit_value(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

// Reads the members of one object, remembering where it is for the messages.
class Members {
  public:
    // Keeps a reference to the object, so a Members must not outlive the parsed JSON value it
    // reads.
    Members(const json::object& object, std::string where)
        : object_(object), where_(std::move(where)) {}

    [[nodiscard]] const std::string& where() const { return where_; }
    // For example "feed.releases[0]" and "build" give "feed.releases[0].build".
    [[nodiscard]] std::string at(std::string_view key) const {
        return where_ + "." + std::string(key);
    }

    // Absent is nothing; present with another type is an error.
    [[nodiscard]] Result<std::optional<std::string>> text(std::string_view key) const {
        const auto* value = object_.if_contains(key);
        // A JSON null counts the same as an absent member.
        if (!value || value->is_null())
            return std::optional<std::string>{};
        if (!value->is_string())
            return problem(at(key), "expected a string");
        return std::optional<std::string>(std::string(value->get_string()));
    }
    [[nodiscard]] Result<std::string> requiredText(std::string_view key) const {
        auto value = text(key);
        if (!value)
            return Failure{std::move(value).error()};
        // An empty string is treated as missing, so a required member is never blank.
        if (!*value || (*value)->empty())
            return problem(at(key), "missing");
        return std::move(**value);
    }
    [[nodiscard]] Result<bool> flag(std::string_view key) const {
        const auto* value = object_.if_contains(key);
        // An absent or null flag reads as false.
        if (!value || value->is_null())
            return false;
        if (!value->is_bool())
            return problem(at(key), "expected true or false");
        return value->get_bool();
    }
    [[nodiscard]] Result<std::optional<std::string>> https(std::string_view key) const {
        auto value = text(key);
        // A failed read passes through unchanged; only a string that is present is held to the
        // https rule.
        if (value && *value && !isSafeHttpsURL(**value))
            return problem(at(key), "expected an https address");
        return value;
    }
    [[nodiscard]] Result<std::int64_t> time(std::string_view key) const {
        // The time is required, so an absent or empty member fails here, before any parsing of the
        // text.
        auto value = requiredText(key);
        if (!value)
            return Failure{std::move(value).error()};
        const auto seconds = parseFeedTime(*value);
        if (!seconds)
            return problem(at(key), "expected a date and time such as 2025-06-01T12:00:00Z");
        return *seconds;
    }
    [[nodiscard]] const json::value* get(std::string_view key) const {
        return object_.if_contains(key);
    }

  private:
    const json::object& object_;
    std::string where_;
};

Result<ArchiveEntry> parseArchive(const json::value& value, const std::string& where) {
    if (!value.is_object())
        return problem(where, "expected an object");
    const Members members(value.get_object(), where);
    ArchiveEntry entry;
    auto url = members.https("url");
    if (!url)
        return Failure{std::move(url).error()};
    if (!*url)
        return problem(members.at("url"), "missing");
    entry.url = **url;

    const auto* length = members.get("length");
    std::uint64_t bytes = 0;
    // Boost.JSON may hold a whole number as either int64 or uint64, so both are taken. Zero,
    // negatives, fractions and strings all leave `bytes` at 0 and fail below.
    if (length && length->is_uint64())
        bytes = length->get_uint64();
    else if (length && length->is_int64() && length->get_int64() > 0)
        bytes = static_cast<std::uint64_t>(length->get_int64());
    if (bytes == 0)
        return problem(members.at("length"), "expected a positive whole number of bytes");
    entry.length = bytes;

    auto digest = members.requiredText("sha256");
    if (!digest)
        return Failure{std::move(digest).error()};
    const auto parsed = parseDigest(*digest);
    if (!parsed)
        return problem(members.at("sha256"), "expected 64 hexadecimal digits");
    entry.sha256 = *parsed;
    return entry;
}

Result<Release> parseRelease(const json::value& value, const std::string& where) {
    if (!value.is_object())
        return problem(where, "expected an object");
    const Members members(value.get_object(), where);
    Release release;

    auto build = members.requiredText("build");
    if (!build)
        return Failure{std::move(build).error()};
    // Signs, leading zeros and more than 19 digits are refused, so "042" and "-1" fail here.
    const auto number = parseBuildNumber(*build);
    if (!number)
        return problem(members.at("build"), "expected a build number such as \"42\"");
    release.build = *number;

    auto version = members.requiredText("version");
    if (!version)
        return Failure{std::move(version).error()};
    release.version = std::move(*version);

    // All five optional members are read before any is checked. The loop then returns the first
    // failure in the order critical, informationOnly, informationURL, notes, notesURL.
    auto critical = members.flag("critical");
    auto informationOnly = members.flag("informationOnly");
    auto informationURL = members.https("informationURL");
    auto notes = members.text("notes");
    auto notesURL = members.https("notesURL");
    for (const auto* failed :
         {critical ? nullptr : &critical.error(),
          informationOnly ? nullptr : &informationOnly.error(),
          informationURL ? nullptr : &informationURL.error(), notes ? nullptr : &notes.error(),
          notesURL ? nullptr : &notesURL.error()})
        if (failed)
            return fail(*failed);
    release.critical = *critical;
    release.informationOnly = *informationOnly;
    release.informationURL = *informationURL;
    release.notes = *notes;
    release.notesURL = *notesURL;
    // Notes come as text or as an address, not both.
    if (release.notes && release.notesURL)
        return problem(where, "notes and notesURL cannot both be given");

    // An information-only release needs only its address; any archives it lists are not read.
    if (release.informationOnly) {
        if (!release.informationURL)
            return problem(members.at("informationURL"), "missing for an information-only release");
        return release;
    }
    const auto* archives = members.get("archives");
    // A missing, non-object or empty archives member is refused, so every release that is not
    // information-only has at least one archive.
    if (!archives || !archives->is_object() || archives->get_object().empty())
        return problem(members.at("archives"), "expected an object with at least one archive");
    for (const auto& member : archives->get_object()) {
        const std::string architecture(member.key());
        // The archive's path ends in its key, e.g. "feed.releases[1].archives.arm64". Architecture
        // names are taken as written.
        auto entry = parseArchive(member.value(), members.at("archives") + "." + architecture);
        if (!entry)
            return Failure{std::move(entry).error()};
        release.archives.emplace(architecture, std::move(*entry));
    }
    return release;
}

// Indented JSON for a person reading a diff of the feed.
void writeIndented(std::string& out, const json::value& value, int depth) {
    // Members sit one step deeper than their brackets: at depth 0 they get two spaces and the
    // closing brace none; at depth 1 they get four and the brace two.
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<std::size_t>(depth) * 2, ' ');
    // Empty objects and arrays fall through to serialize and come out as {} and [].
    if (value.is_object() && !value.get_object().empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& member : value.get_object()) {
            out += first ? "" : ",\n";
            first = false;
            // The key goes through json::string so that serialize quotes and escapes it.
            out += indent + json::serialize(json::string(member.key())) + ": ";
            writeIndented(out, member.value(), depth + 1);
        }
        out += "\n" + closing + "}";
    } else if (value.is_array() && !value.get_array().empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& element : value.get_array()) {
            out += first ? "" : ",\n";
            first = false;
            out += indent;
            writeIndented(out, element, depth + 1);
        }
        out += "\n" + closing + "]";
    } else {
        out += json::serialize(value);
    }
}

}  // namespace

Result<Feed> parseFeed(std::string_view text) {
    boost::system::error_code error;
    json::parse_options options;
    // Nesting deeper than 16 levels makes the parse fail instead of being read.
    options.max_depth = 16;
    // With an error_code given, parse reports failure through it instead of throwing.
    const json::value value = json::parse(text, error, {}, options);
    if (error)
        return fail("not JSON (" + error.message() + ")");
    if (!value.is_object())
        return fail("expected an object");
    const Members members(value.get_object(), "feed");

    const auto* format = members.get("format");
    // Only the integer 1 is taken; 1.0, "1" and any other number are refused, and the message
    // names the one value understood.
    if (!format || !format->is_int64() || format->get_int64() != Feed::format)
        return problem(members.at("format"), "expected 1");
    Feed feed;
    auto published = members.time("published");
    if (!published)
        return Failure{std::move(published).error()};
    auto expires = members.time("expires");
    if (!expires)
        return Failure{std::move(expires).error()};
    feed.published = *published;
    feed.expires = *expires;

    const auto* releases = members.get("releases");
    if (!releases || !releases->is_array())
        return problem(members.at("releases"), "expected an array");
    std::size_t index = 0;
    for (const auto& element : releases->get_array()) {
        // Each release's path carries its index in the array, counted from 0.
        auto release =
            parseRelease(element, members.at("releases") + "[" + std::to_string(index++) + "]");
        if (!release)
            return Failure{std::move(release).error()};
        feed.releases.push_back(std::move(*release));
    }
    // An empty releases array still makes a valid feed, one with nothing to offer.
    return feed;
}

std::string feedJSON(const Feed& feed) {
    // Sorted on a copy, highest build first; the sort is stable, so releases with equal builds
    // keep their order.
    auto releases = feed.releases;
    std::stable_sort(releases.begin(), releases.end(),
                     [](const Release& a, const Release& b) { return a.build > b.build; });
    json::array list;
    for (const auto& release : releases) {
        json::object object;
        object["build"] = std::to_string(release.build);
        object["version"] = release.version;
        // critical is written even when false, while informationOnly appears only when true; both
        // read back alike, since an absent flag is false.
        object["critical"] = release.critical;
        if (release.informationOnly)
            object["informationOnly"] = true;
        // Read for every release, so written for every release that has one:
        // re-signing a feed must not drop what it says.
        if (release.informationURL)
            object["informationURL"] = *release.informationURL;
        if (release.notes)
            object["notes"] = *release.notes;
        if (release.notesURL)
            object["notesURL"] = *release.notesURL;
        if (!release.archives.empty()) {
            json::object archives;
            // std::map iterates in key order, so archives come out sorted by architecture name.
            for (const auto& [architecture, entry] : release.archives)
                archives[architecture] = json::object{
                    {"url", entry.url},
                    {"length", entry.length},
                    {"sha256", hexDigest(entry.sha256)},
                };
            object["archives"] = std::move(archives);
        }
        list.push_back(std::move(object));
    }
    // Boost.JSON objects keep insertion order, so the members print as format, published, expires,
    // releases.
    const json::object document{
        {"format", Feed::format},
        {"published", feedTime(feed.published)},
        {"expires", feedTime(feed.expires)},
        {"releases", std::move(list)},
    };
    std::string out;
    writeIndented(out, document, 0);
    out += "\n";
    return out;
}

std::optional<std::uint64_t> parseBuildNumber(std::string_view text) {
    // At most 19 digits keeps the value within 64 bits: 9999999999999999999 is below 2^64, about
    // 1.8e19, so the loop cannot overflow. "0" alone is allowed; "01" is not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

bool isSafeHttpsURL(std::string_view text) {
    // The scheme must be written exactly "https"; the parser lower-cases it.
    if (!text.starts_with("https:"))
        return false;
    const auto url = core::ParsedURL::parse(text);
    // The address is taken only when it parses, names a non-empty host and carries no user
    // information.
    return url && url->host && !url->host->empty() && !url->userInfo;
}

std::optional<std::int64_t> parseFeedTime(std::string_view text) {
    // GLib would take a time without a zone as local time; the feed's times
    // mean the same instant everywhere, so a zone is required.
    if (text.size() < 20 || text.size() > 40 || text.find('T') != 10)
        return std::nullopt;
    // An offset such as "+02:00" is six characters long, so its sign sits at size() - 6.
    const bool zoned =
        text.back() == 'Z' || text[text.size() - 6] == '+' || text[text.size() - 6] == '-';
    if (!zoned)
        return std::nullopt;
    // GLib needs a NUL-terminated string, which a string_view does not promise.
    const std::string terminated(text);
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> time(
        g_date_time_new_from_iso8601(terminated.c_str(), nullptr), &g_date_time_unref);
    if (!time)
        return std::nullopt;
    const std::int64_t seconds = g_date_time_to_unix(time.get());
    // An offset can carry a time past either end of the years the feed
    // writes (0001-01-01T00:00:00+01:00 is in the year 0 in UTC); a time the
    // feed could not be written with again is not taken.
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> utc(
        g_date_time_new_from_unix_utc(seconds), &g_date_time_unref);
    if (!utc)
        return std::nullopt;
    return seconds;
}

std::string feedTime(std::int64_t seconds) {
    std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> time(
        g_date_time_new_from_unix_utc(seconds), &g_date_time_unref);
    // A time GDateTime cannot represent is written as the epoch rather than failing.
    if (!time)
        return "1970-01-01T00:00:00Z";
    // Four digits of year always: "%Y" writes the year 999 as "999", which
    // no reader of the format takes back.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                  g_date_time_get_year(time.get()), g_date_time_get_month(time.get()),
                  g_date_time_get_day_of_month(time.get()), g_date_time_get_hour(time.get()),
                  g_date_time_get_minute(time.get()), g_date_time_get_second(time.get()));
    return text;
}

// Names follow Debian's: 32-bit ARM is armhf and little-endian 64-bit PowerPC is ppc64el. Any
// other target gives "unknown".
std::string hostArchitecture() {
#if defined(__x86_64__)
    return "amd64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#elif defined(__arm__)
    return "armhf";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return "ppc64el";
#elif defined(__s390x__)
    return "s390x";
#else
    return "unknown";
#endif
}

std::string hexDigest(const std::array<std::uint8_t, 32>& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const auto byte : digest) {
        // High nibble first, in lower case, so the byte 0xa7 gives "a7", which parseDigest reads
        // back.
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

}  // namespace tessary::updates
