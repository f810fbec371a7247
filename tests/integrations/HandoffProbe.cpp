// A stand-in for the program a hand-off starts: writes what it received (its
// arguments, working folder and the variables a hand-off may touch) as JSON
// to the file named by its first argument.

#include <unistd.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    boost::json::array arguments;
    for (int i = 2; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    boost::json::object environment;
    for (const char* name : {"PATH", "TESSARY_HOME", "CODEX_HOME", "CLAUDE_CONFIG_DIR",
                             "GEMINI_CONFIG_DIR", "TESSARY_ENGINE_BIN_CODEX"}) {
        const char* value = std::getenv(name);
        environment[name] =
            value == nullptr ? boost::json::value(nullptr) : boost::json::value(value);
    }
    char cwd[4096];
    const bool haveCwd = getcwd(cwd, sizeof cwd) != nullptr;
    boost::json::object report{
        {"arguments", arguments}, {"cwd", haveCwd ? cwd : ""}, {"environment", environment}};
    std::ofstream(argv[1]) << boost::json::serialize(report);
    return 0;
}
