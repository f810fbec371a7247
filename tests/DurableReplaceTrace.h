#pragma once

// Watches a real run of a program through strace and tells, for every file
// it replaced (a temporary file beside it renamed over it), whether the new
// content was flushed to disk before the rename and the folder after it:
// what keeps a crash or power cut from leaving an empty or missing file.
// Needs strace (Debian's strace package).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tessary::testing {

struct ReplacedFile {
    std::string path;
    bool flushedBefore = false;       // the temporary file was fsynced before the rename
    bool folderFlushedAfter = false;  // the folder was fsynced after it
};

// Runs `arguments` under strace, logging to `log`, with `variables` (NAME to
// value) set on top of this process's environment and standard input, output
// and error at /dev/null. Gives the exit status, or -1.
inline int runTraced(const std::string& log, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& variables) {
    std::vector<std::string> argv{
        "strace", "-f",   "-y",
        "-s",     "4096", "-o",
        log,      "-e",   "trace=fsync,fdatasync,rename,renameat,renameat2",
        "--"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : variables)
        merged[name] = value;
    // LeakSanitizer cannot run under ptrace and fails the traced program at
    // its exit; the sanitizer build's leak checks run in the untraced tests.
    auto& sanitizer = merged["ASAN_OPTIONS"];
    sanitizer += (sanitizer.empty() ? "" : ":") + std::string("detect_leaks=0");
    std::vector<std::string> envp;
    for (const auto& [name, value] : merged)
        envp.push_back(name + "=" + value);

    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (auto& text : texts)
            list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    const int failed =
        posix_spawnp(&pid, "strace", &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

namespace trace_detail {

// The quoted strings of a call, in order (paths here hold no quotes).
inline std::vector<std::string> quoted(const std::string& line) {
    std::vector<std::string> strings;
    std::size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
        const auto end = line.find('"', at + 1);
        if (end == std::string::npos)
            break;
        strings.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return strings;
}

inline bool succeeded(const std::string& line) {
    return line.find(") = 0") != std::string::npos;
}

}  // namespace trace_detail

// Reads the log of runTraced.
inline std::vector<ReplacedFile> replacedFiles(const std::string& log) {
    struct Event {
        enum class Kind { flush, rename } kind;
        std::string from;  // the flushed path, or the rename's source
        std::string to;
    };
    std::vector<Event> events;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (!trace_detail::succeeded(line))
            continue;
        // Each line begins with the process id when several processes were
        // followed.
        const auto call = line.find_first_not_of("0123456789 ");
        if (call == std::string::npos)
            continue;
        const std::string rest = line.substr(call);
        if (rest.starts_with("fsync(") || rest.starts_with("fdatasync(")) {
            const auto open = rest.find('<');
            const auto close = rest.find(">)");
            if (open != std::string::npos && close != std::string::npos && close > open)
                events.push_back({Event::Kind::flush, rest.substr(open + 1, close - open - 1), {}});
        } else if (rest.starts_with("rename")) {
            const auto strings = trace_detail::quoted(rest);
            if (strings.size() == 2)
                events.push_back({Event::Kind::rename, strings[0], strings[1]});
        }
    }
    std::vector<ReplacedFile> replaced;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& event = events[i];
        const std::filesystem::path from(event.from), to(event.to);
        // Only a temporary file beside the target, named after it (hidden or
        // not), replaces it; a damaged file set aside is a rename the other
        // way round.
        const std::string name = to.filename().string();
        const std::string temporary = from.filename().string();
        const bool replacement =
            event.kind == Event::Kind::rename && from.parent_path() == to.parent_path() &&
            (temporary.starts_with(name + ".") || temporary.starts_with("." + name + "."));
        if (!replacement)
            continue;
        ReplacedFile file{event.to};
        for (std::size_t j = 0; j < i; ++j)
            file.flushedBefore = file.flushedBefore || (events[j].kind == Event::Kind::flush &&
                                                        events[j].from == event.from);
        for (std::size_t j = i + 1; j < events.size(); ++j)
            file.folderFlushedAfter =
                file.folderFlushedAfter ||
                (events[j].kind == Event::Kind::flush && events[j].from == to.parent_path());
        replaced.push_back(file);
    }
    return replaced;
}

}  // namespace tessary::testing
