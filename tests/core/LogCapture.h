#pragma once

// Keeps what the code under test writes to the log, so tests can read which
// lines the app's domain received and check that nothing private reached it.
// GLib takes one log writer per process: the first LogCapture installs it,
// and it passes every line on to GLib's own writer as well, so the test's
// output still shows them (with G_MESSAGES_DEBUG as usual).

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace tessary::testing {

struct LoggedLine {
    GLogLevelFlags level;
    std::string domain;
    std::string message;
};

class LogCapture {
  public:
    LogCapture() {
        static std::once_flag installed;
        std::call_once(installed, [] { g_log_set_writer_func(keep, nullptr, nullptr); });
        std::lock_guard lock(mutex());
        kept().clear();
    }

    // The lines of the app's domain ("Tessary") written since this capture
    // began.
    [[nodiscard]] std::vector<LoggedLine> appLines() const {
        std::lock_guard lock(mutex());
        std::vector<LoggedLine> lines;
        for (const auto& line : kept())
            if (line.domain == "Tessary")
                lines.push_back(line);
        return lines;
    }

    // Whether a line of the app's domain at `level` holds `text`.
    [[nodiscard]] bool has(GLogLevelFlags level, const std::string& text) const {
        for (const auto& line : appLines())
            if ((line.level & G_LOG_LEVEL_MASK) == level &&
                line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Whether any line of any domain and level holds `text`.
    [[nodiscard]] bool anyLineHolds(const std::string& text) const {
        std::lock_guard lock(mutex());
        for (const auto& line : kept())
            if (line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Every line kept, for a failure message.
    [[nodiscard]] std::string text() const {
        std::lock_guard lock(mutex());
        std::string all;
        for (const auto& line : kept())
            all += line.domain + ": " + line.message + "\n";
        return all;
    }

  private:
    static std::mutex& mutex() {
        static std::mutex shared;
        return shared;
    }
    static std::vector<LoggedLine>& kept() {
        static std::vector<LoggedLine> lines;
        return lines;
    }

    static GLogWriterOutput keep(GLogLevelFlags level, const GLogField* fields, gsize count,
                                 gpointer data) {
        LoggedLine line{level, {}, {}};
        for (gsize index = 0; index < count; ++index) {
            const std::string key = fields[index].key;
            if (key != "GLIB_DOMAIN" && key != "MESSAGE")
                continue;
            const auto* value = static_cast<const char*>(fields[index].value);
            std::string text =
                fields[index].length < 0
                    ? std::string(value)
                    : std::string(value, static_cast<std::size_t>(fields[index].length));
            (key == "GLIB_DOMAIN" ? line.domain : line.message) = std::move(text);
        }
        {
            std::lock_guard lock(mutex());
            kept().push_back(std::move(line));
        }
        return g_log_writer_default(level, fields, count, data);
    }
};

}  // namespace tessary::testing
