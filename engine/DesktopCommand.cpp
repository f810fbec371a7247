#include "DesktopCommand.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include "Environment.h"
#include "LineReader.h"
#include "Requests.h"

namespace tessary::engine {

namespace {

// Requests are a few kilobytes; the app's longest text is 24,000 bytes.
constexpr std::size_t requestLimit = 1 << 20;

// How long a demo job runs; TESSARY_DEMO_JOB_SECONDS shortens it for tests.
std::chrono::milliseconds jobDuration() {
    constexpr double defaultSeconds = 8;
    double seconds = defaultSeconds;
    if (const auto value = environmentValue("TESSARY_DEMO_JOB_SECONDS")) {
        char* end = nullptr;
        const double parsed = std::strtod(value->c_str(), &end);
        if (end && *end == '\0' && !value->empty() && parsed >= 0 && parsed <= 86400)
            seconds = parsed;
        else
            std::cerr << "tessary: TESSARY_DEMO_JOB_SECONDS must be a number of seconds from 0 "
                         "to 86400; using "
                      << defaultSeconds << "\n";
    }
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

bool writeAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(STDOUT_FILENO, text.data(), text.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

}  // namespace

int runDesktop(std::string_view folder) {
    // A reader that went away shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);

    std::optional<std::filesystem::path> home;
    if (auto made = tessaryHome())
        home = *made;
    else
        std::cerr << "tessary: TESSARY_HOME is not usable (" << made.error()
                  << "); pages and the projects list are not saved\n";

    Session session(SessionSettings{home, Clock::now(), jobDuration()}, folder);
    LineReader reader(STDIN_FILENO, requestLimit);
    while (const auto line = reader.next()) {
        if (line->tooLong) {
            std::cerr << "tessary: skipped a request line longer than " << requestLimit
                      << " bytes\n";
            continue;
        }
        const bool blank = std::all_of(line->text.begin(), line->text.end(),
                                       [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
        if (blank)
            continue;
        {
            const auto reply = answerLine(session, line->text);
            if (!reply)
                continue;
            // Each reply goes out whole right away: the app waits on it.
            if (!writeAll(*reply)) {
                std::cerr << "tessary: the app stopped reading replies\n";
                return 1;
            }
        }
        // Reading and answering a workspace of thousands of items takes tens
        // of megabytes, and the engine then waits seconds for the next
        // request: what the answer freed goes back to the system instead of
        // staying with the engine.
        malloc_trim(0);
    }
    return 0;
}

}  // namespace tessary::engine
