/*
 * Runs the engine binary as a child process, started with posix_spawn from a merged environment,
 * with pipes or /dev/null as its standard input and output and a temporary file as its standard
 * error. runEngineOnce gives the child /dev/null as input, drains its output until end of file,
 * then reaps it and reads the error file. EngineProcess keeps the write end of the input pipe and
 * the read end of the output pipe: sendLine writes request lines, readLine cuts buffered output at
 * line feeds under a deadline, and request pairs the two by a counted id. finish closes input so
 * the engine sees end of file and then waits, while the destructor kills and reaps an engine still
 * running.
 */
#include "EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessary::engine::testing {

namespace {

// A value replaces or adds a variable and nullopt removes it; entries without '=' are dropped.
// Because a std::map collects them, the result is sorted by name with each name once, e.g.
// PATH=/bin and HOME=/root with {"HOME": nullopt} give just "PATH=/bin".
std::vector<std::string> environmentWith(const EnvironmentChanges& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : variables)
        list.push_back(name + "=" + value);
    return list;
}

// The pointers point into the strings of texts, so texts must outlive the returned list and must
// not be resized; the trailing nullptr ends the array as posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Creates a uniquely named empty file and closes it at once; mkstemp rewrites the six X characters
// in place, which is why pattern.data() is passed and pattern is returned afterwards.
std::filesystem::path temporaryFile(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw std::runtime_error("mkstemp failed");
    ::close(descriptor);
    return pattern;
}

// Starts the engine with the given descriptors as its standard streams.
pid_t spawn(const std::vector<std::string>& arguments, const EnvironmentChanges& changes, int input,
            int output, const std::filesystem::path& errorFile) {
    // argv[0] is the engine path, and posix_spawn also runs argvPointers[0] as the program.
    std::vector<std::string> argv{TESSARY_ENGINE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto envp = environmentWith(changes);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 actions run in the child only; the originals are O_CLOEXEC and close at exec, while
    // the duplicates on descriptors 0 and 1 survive.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    // Opened and truncated in the child, so the file holds only this run's standard error and can
    // be read after exit without being drained during the run.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(),
                                   envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, hence strerror(failed).
    if (failed != 0)
        throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(failed));
    return pid;
}

// The exit status, waiting at most 30 seconds before ending the process.
int waitForExit(pid_t pid) {
    int status = 0;
    // 3000 checks 10 ms apart give the 30-second limit; with WNOHANG each waitpid returns 0 at
    // once while the child still runs.
    for (int tries = 0; tries < 3000; ++tries) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Returns only at end of file or on an error other than EINTR, so every write end, the caller's
// own copy included, must be closed first or this blocks.
std::string readAll(int descriptor) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessary-engine-test-").string() + "XXXXXX";
    // mkdtemp replaces the X characters in pattern itself; canonical then resolves links in the
    // temporary directory so paths compare equal to the ones the engine reports.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::makeFolder(const std::string& name) const {
    const auto folder = path_ / name;
    std::filesystem::create_directories(folder);
    // canonical needs the folder to exist, so it runs after create_directories.
    return std::filesystem::canonical(folder);
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    // Creating the parent first lets a test write into a subfolder that does not exist yet.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

OneShotRun runEngineOnce(const std::vector<std::string>& arguments,
                         const EnvironmentChanges& environment) {
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // With /dev/null as standard input the engine reads end of file at once.
    const int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto errorFile = temporaryFile("tessary-engine-err-");
    const pid_t pid = spawn(arguments, environment, nullInput, outPipe[1], errorFile);
    ::close(nullInput);
    ::close(outPipe[1]);
    OneShotRun run;
    // Output is drained before waiting, so an engine writing more than a pipe holds is not left
    // blocked while the test waits for it; this only ends because outPipe[1] was closed just
    // above.
    run.out = readAll(outPipe[0]);
    ::close(outPipe[0]);
    run.status = waitForExit(pid);
    // Read after the child has exited, so the file holds all it wrote.
    run.err = readText(errorFile);
    std::filesystem::remove(errorFile);
    return run;
}

EngineProcess::EngineProcess(const std::vector<std::string>& arguments,
                             const EnvironmentChanges& environment) {
    int inPipe[2];
    int outPipe[2];
    // Both pipes are O_CLOEXEC so the child keeps only the ends duplicated onto its standard
    // streams.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    errorFile_ = temporaryFile("tessary-engine-err-");
    pid_ = spawn(arguments, environment, inPipe[0], outPipe[1], errorFile_);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    // Closing the child's ends in the parent means the engine sees end of file when input_ closes,
    // and readLine sees it when the engine exits.
    input_ = inPipe[1];
    output_ = outPipe[0];
}

EngineProcess::~EngineProcess() {
    // -1 marks a descriptor already closed, as finish leaves input_.
    if (input_ >= 0)
        ::close(input_);
    if (output_ >= 0)
        ::close(output_);
    // finish sets pid_ to -1, so only an engine still running is killed here, then reaped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(errorFile_, ignored);
}

std::vector<std::string> EngineProcess::desktop(const std::filesystem::path& folder) {
    return {"desktop", "--repo", folder.string()};
}

void EngineProcess::sendLine(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    // write may take only part of the text, so it loops until every byte is written; a zero or
    // failed write other than EINTR throws.
    while (written < text.size()) {
        const ssize_t count = ::write(input_, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("the engine stopped reading");
        written += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> EngineProcess::readLine(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Complete lines already in buffer_ are served first, so one read that brought several
        // lines feeds several calls; a trailing partial line waits for the next read.
        if (const auto feed = buffer_.find('\n'); feed != std::string::npos) {
            std::string line = buffer_.substr(0, feed);
            buffer_.erase(0, feed + 1);
            return line;
        }
        // The time left is recomputed each pass, so wakeups from poll never stretch the wait past
        // the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd wait{output_, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check above.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[65536];
        const ssize_t count = ::read(output_, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

Result<model::DesktopResponse, std::string> EngineProcess::request(
    const std::string& method, std::initializer_list<std::pair<std::string, std::string>> fields) {
    boost::json::object line;
    for (const auto& [key, value] : fields)
        line[key] = value;
    // Ids run request-1, request-2, ... per EngineProcess.
    const std::string id = "request-" + std::to_string(++nextId_);
    line["id"] = id;
    line["method"] = method;
    sendLine(boost::json::serialize(line));
    const auto reply = readLine();
    if (!reply)
        return fail("no reply to " + method + "; engine errors: " + errors());
    auto decoded = model::decodeResponseLine(*reply);
    if (!decoded)
        return fail("reply does not decode: " + decoded.error().describe());
    // The id check catches a reply that belongs to a different request.
    if (decoded->id != id)
        return fail("reply for another id: " + decoded->id);
    return std::move(decoded).value();
}

int EngineProcess::finish() {
    // Closing standard input gives the engine end of file; waitForExit still kills it after 30
    // seconds.
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
    const int status = waitForExit(pid_);
    pid_ = -1;
    return status;
}

std::string EngineProcess::errors() const {
    // Reads the file as it stands, which may be partial while the engine runs.
    return readText(errorFile_);
}

}  // namespace tessary::engine::testing
