// A scriptable stand-in for the engine, for the bridge's tests and benchmark.
//
// Started as `<engine> desktop --repo FOLDER` in FOLDER, it runs the commands
// of FOLDER/engine-script, one per line (blank lines and lines starting with
// '#' are skipped). In texts, "\n" is a line feed, "{id}" the id of the last
// request read and "{idN}" the id of the N-th (from 1).
//
//   read                 read one request line (exit 0 at end of input)
//   reply TEXT           write TEXT and a line feed in one write
//   write TEXT           write TEXT as it is, in one write
//   replyfile PATH       write PATH's contents (ids substituted) and a line feed
//   flood N              write N bytes of 'x' to standard output
//   stderr TEXT          write TEXT to standard error
//   stderrfill N         write N bytes of 'e' to standard error
//   sleep MS             wait MS milliseconds
//   waitfile PATH        wait until PATH exists
//   record PATH          from now on append every request line read to PATH
//   env PATH             write the arguments, "cwd=" folder and the environment to PATH
//   pidfile PATH         write this process's id to PATH
//   closestdin           close standard input
//   closestdout          close standard output
//   ignoreterm           ignore SIGTERM from now on
//   child PATH           start a child that writes its id to PATH (waited for)
//                        and stays until killed, holding the engine's pipes
//   quietchild PATH      the same, with its standard streams on /dev/null
//   sessionchild PATH    the same, quiet and in a session of its own
//   serve                answer every request with {"id":...,"ok":true} until end of input
//   servefile PATH       answer every request with PATH's contents until end of input
//   hang                 wait until killed
//   exit N               exit with status N

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <boost/json/parse.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> ids;
std::string recordPath;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void appendFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            std::exit(99);
        }
        done += static_cast<std::size_t>(count);
    }
}

std::string idOf(const std::string& line) {
    try {
        const auto value = boost::json::parse(line);
        if (const auto* id = value.as_object().if_contains("id")) {
            return std::string(id->as_string());
        }
    } catch (...) {
    }
    return {};
}

// Reads one request; false at end of input.
bool readRequest() {
    std::string line;
    if (!std::getline(std::cin, line)) {
        return false;
    }
    if (!recordPath.empty()) {
        appendFile(recordPath, line + "\n");
    }
    ids.push_back(idOf(line));
    return true;
}

std::string expand(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\n") == 0) {
            out += '\n';
            ++i;
        } else if (text.compare(i, 3, "{id") == 0) {
            const auto close = text.find('}', i);
            const std::string index = text.substr(i + 3, close - i - 3);
            if (index.empty()) {
                out += ids.empty() ? std::string() : ids.back();
            } else {
                const auto n = std::stoul(index);
                out += n <= ids.size() ? ids[n - 1] : std::string();
            }
            i = close;
        } else {
            out += text[i];
        }
    }
    return out;
}

void writePidFile(const std::string& path) {
    const std::string temporary = path + ".part";
    appendFile(temporary, std::to_string(getpid()));
    std::filesystem::rename(temporary, path);
}

enum class ChildKind { holdingPipes, quiet, ownSession };

// The child stays until it is killed; the engine goes on with its script
// once the child has written its id, so the child is ready for what follows.
void startChild(const std::string& pidPath, ChildKind kind) {
    const pid_t child = fork();
    if (child != 0) {
        while (child > 0 && !std::filesystem::exists(pidPath)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return;
    }
    if (kind == ChildKind::ownSession) {
        setsid();
    }
    if (kind != ChildKind::holdingPipes) {
        const int null = ::open("/dev/null", O_RDWR);
        for (const int fd : {0, 1, 2}) {
            ::dup2(null, fd);
        }
    }
    signal(SIGTERM, SIG_DFL);
    writePidFile(pidPath);
    while (true) {
        pause();
    }
}

void sleepMs(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int run(const std::vector<std::string>& arguments) {
    std::ifstream script("engine-script");
    std::string line;
    while (std::getline(script, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);

        if (command == "read") {
            if (!readRequest()) {
                return 0;
            }
        } else if (command == "reply") {
            writeAll(1, expand(rest) + "\n");
        } else if (command == "write") {
            writeAll(1, expand(rest));
        } else if (command == "replyfile") {
            writeAll(1, expand(readFile(rest)) + "\n");
        } else if (command == "flood") {
            std::string remaining(std::stoul(rest), 'x');
            writeAll(1, remaining);
        } else if (command == "stderr") {
            writeAll(2, expand(rest));
        } else if (command == "stderrfill") {
            writeAll(2, std::string(std::stoul(rest), 'e'));
        } else if (command == "sleep") {
            sleepMs(std::stol(rest));
        } else if (command == "waitfile") {
            while (!std::filesystem::exists(rest)) {
                sleepMs(2);
            }
        } else if (command == "record") {
            recordPath = rest;
        } else if (command == "env") {
            std::string dump;
            for (const auto& argument : arguments) {
                dump += "arg=" + argument + "\n";
            }
            dump += "cwd=" + std::filesystem::current_path().string() + "\n";
            for (char** entry = environ; *entry; ++entry) {
                dump += std::string("env=") + *entry + "\n";
            }
            appendFile(rest, dump);
        } else if (command == "pidfile") {
            writePidFile(rest);
        } else if (command == "closestdin") {
            ::close(0);
        } else if (command == "closestdout") {
            ::close(1);
        } else if (command == "ignoreterm") {
            signal(SIGTERM, SIG_IGN);
        } else if (command == "child") {
            startChild(rest, ChildKind::holdingPipes);
        } else if (command == "quietchild") {
            startChild(rest, ChildKind::quiet);
        } else if (command == "sessionchild") {
            startChild(rest, ChildKind::ownSession);
        } else if (command == "serve") {
            while (readRequest()) {
                writeAll(1, "{\"id\":\"" + ids.back() + "\",\"ok\":true}\n");
            }
            return 0;
        } else if (command == "servefile") {
            // Split once around "{id}" so a large canned reply costs only a copy.
            const std::string body = readFile(rest);
            const auto at = body.find("{id}");
            const std::string head = body.substr(0, at);
            const std::string tail = at == std::string::npos ? "" : body.substr(at + 4);
            while (readRequest()) {
                writeAll(1, head + ids.back() + tail + "\n");
            }
            return 0;
        } else if (command == "hang") {
            while (true) {
                pause();
            }
        } else if (command == "exit") {
            return std::stoi(rest);
        } else {
            std::cerr << "unknown command: " << command << "\n";
            return 98;
        }
    }
    // Like the real engine: stay until standard input closes.
    while (readRequest()) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return run(std::vector<std::string>(argv, argv + argc));
}
