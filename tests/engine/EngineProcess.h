#pragma once

// Runs the built engine as a real child process for the tests: request lines
// in through a pipe, reply lines out through another, standard error into a
// file the test can read.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Result.h"
#include "model/Codec.h"

namespace tessary::engine::testing {

// Variables to set, or with nullopt to remove, on top of the test's own
// environment.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// A temporary folder removed with everything in it at the end of the test.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // A new folder inside, with symbolic links resolved, as the engine reports it.
    [[nodiscard]] std::filesystem::path makeFolder(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

void writeText(const std::filesystem::path& file, const std::string& text);
[[nodiscard]] std::string readText(const std::filesystem::path& file);

struct OneShotRun {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the engine once with standard input at end of file.
[[nodiscard]] OneShotRun runEngineOnce(const std::vector<std::string>& arguments,
                                       const EnvironmentChanges& environment);

class EngineProcess {
  public:
    EngineProcess(const std::vector<std::string>& arguments, const EnvironmentChanges& environment);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // `tessary desktop --repo folder`.
    static std::vector<std::string> desktop(const std::filesystem::path& folder);

    void sendLine(const std::string& line);
    // The next reply line without its line feed; nothing when the engine
    // closed its output or sent nothing for `timeout` (a hung engine fails
    // the test instead of hanging it).
    [[nodiscard]] std::optional<std::string> readLine(
        std::chrono::seconds timeout = std::chrono::seconds(30));

    // Sends a request of string members with a fresh id and decodes the reply
    // with the app's own reader.
    [[nodiscard]] Result<model::DesktopResponse, std::string> request(
        const std::string& method,
        std::initializer_list<std::pair<std::string, std::string>> fields = {});

    // Closes standard input and waits for the exit status.
    [[nodiscard]] int finish();
    [[nodiscard]] std::string errors() const;

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::filesystem::path errorFile_;
    int nextId_ = 0;
};

}  // namespace tessary::engine::testing
