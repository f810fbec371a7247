#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/DesktopServices.h"

namespace tessary::platform {

// Records every request and answers as configured; opens nothing.
class FakeDesktopServices final : public DesktopServices {
  public:
    enum class Operation {
        openURI,
        openFile,
        hasApplicationForScheme,
        revealFile,
        launchInstance,
        openInTerminal,
    };
    struct Call {
        Operation operation;
        std::string argument;
        bool operator==(const Call&) const = default;
    };

    // Operations listed here fail with the given message.
    std::map<Operation, std::string> failures;
    // Schemes that some application handles.
    std::set<std::string, std::less<>> knownSchemes;
    // When set, openInTerminal runs this instead of succeeding at once (a
    // test can run the script with /bin/sh in place of a terminal).
    std::function<Status(std::string_view scriptPath)> terminal;
    // The failure reports of the terminals started, in order, so a test can
    // have one end badly later.
    std::vector<TerminalFailure> terminalFailures;

    [[nodiscard]] const std::vector<Call>& calls() const { return calls_; }

    [[nodiscard]] Status openURI(std::string_view uri) override;
    [[nodiscard]] Status openFile(std::string_view path) override;
    [[nodiscard]] bool hasApplicationForScheme(std::string_view scheme) override;
    [[nodiscard]] Status revealFile(std::string_view path) override;
    [[nodiscard]] Status launchInstance(std::string_view folder) override;
    [[nodiscard]] Status openInTerminal(std::string_view scriptPath,
                                        TerminalFailure failed) override;

  private:
    Status record(Operation operation, std::string_view argument);

    std::vector<Call> calls_;
};

}  // namespace tessary::platform
