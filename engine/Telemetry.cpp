/*
 * Keeps the telemetry opt-in and an app-open counter as small JSON files in the home folder.
 * effectiveTelemetry checks the environment first and reads the stored file only when no variable
 * forces telemetry off. readObject turns a missing, unreadable or non-object file into nothing,
 * which storedTelemetry reads as off. Both writers go through writeJsonFileAtomically.
 */
#include "Telemetry.h"

#include <array>
#include <boost/json.hpp>

#include "Environment.h"
#include "Files.h"
#include "TimeText.h"
#include "model/Codec.h"

namespace tessary::engine {

namespace json = boost::json;

namespace {

// Checked in this order; the first one set is the name reported.
constexpr std::array<const char*, 2> forcingVariables = {"TESSARY_TELEMETRY_DISABLED",
                                                         "DO_NOT_TRACK"};

// Any read failure, parse error or non-object value gives nullopt, so callers cannot tell these
// cases apart.
std::optional<json::object> readObject(const std::filesystem::path& file) {
    auto text = readFile(file);
    if (!text)
        return std::nullopt;
    boost::system::error_code error;
    auto value = json::parse(*text, error);
    if (error || !value.is_object())
        return std::nullopt;
    return value.get_object();
}

}  // namespace

std::optional<std::string> telemetryForcedOffBy() {
    for (const char* name : forcingVariables)
        if (environmentFlag(name))
            return std::string(name);
    return std::nullopt;
}

TelemetryChoice storedTelemetry(const std::filesystem::path& home) {
    const auto stored = readObject(home / "telemetry.json");
    if (!stored)
        return TelemetryChoice::off;
    const auto* enabled = stored->if_contains("enabled");
    // Only a JSON true turns telemetry on; "true" as text, 1 or null all stay off.
    return enabled && enabled->is_bool() && enabled->get_bool() ? TelemetryChoice::on
                                                                : TelemetryChoice::off;
}

TelemetryChoice effectiveTelemetry(const std::filesystem::path& home) {
    if (telemetryForcedOffBy())
        return TelemetryChoice::off;
    return storedTelemetry(home);
}

Status storeTelemetry(const std::filesystem::path& home, TelemetryChoice choice) {
    const json::object record{{"enabled", choice == TelemetryChoice::on},
                              {"changedAt", isoText(Clock::now())}};
    return writeJsonFileAtomically(home / "telemetry.json", record);
}

// The lock object lives until the function returns, across the read, the increment and the write.
// A stored count of 4 becomes 5; a missing or non-integer count starts again at 1.
Status recordAppOpen(const std::filesystem::path& home) {
    const auto file = home / "app-open.json";
    FileLock lock(home / "app-open.lock");
    std::int64_t opens = 0;
    if (const auto previous = readObject(file)) {
        if (const auto* count = previous->if_contains("opens"); count && count->is_int64())
            opens = count->get_int64();
    }
    json::object record{{"openedAt", isoText(Clock::now())}, {"opens", opens + 1}};
    // The surface comes from the environment and may be any bytes; only UTF-8
    // text has a JSON form, and the record is kept without it otherwise.
    if (auto surface = environmentValue("TESSARY_SURFACE"); surface && model::isValidUTF8(*surface))
        record["surface"] = *surface;
    return writeJsonFileAtomically(file, record);
}

}  // namespace tessary::engine
