/*
 * Fake desktop services that log every call in calls_ and answer from the public configuration
 * fields instead of opening anything.
 */
#include "platform/FakeDesktopServices.h"

namespace tessary::platform {

// The call is logged before the failure map is checked, so a failed call still appears in calls().
Status FakeDesktopServices::record(Operation operation, std::string_view argument) {
    calls_.push_back({operation, std::string(argument)});
    if (const auto failure = failures.find(operation); failure != failures.end()) {
        return fail(failure->second);
    }
    return {};
}

Status FakeDesktopServices::openURI(std::string_view uri) {
    return record(Operation::openURI, uri);
}

Status FakeDesktopServices::openFile(std::string_view path) {
    return record(Operation::openFile, path);
}

// Logged like the other calls but it cannot fail; the answer is only whether the scheme is in
// knownSchemes.
bool FakeDesktopServices::hasApplicationForScheme(std::string_view scheme) {
    calls_.push_back({Operation::hasApplicationForScheme, std::string(scheme)});
    return knownSchemes.contains(scheme);
}

Status FakeDesktopServices::revealFile(std::string_view path) {
    return record(Operation::revealFile, path);
}

Status FakeDesktopServices::launchInstance(std::string_view folder) {
    return record(Operation::launchInstance, folder);
}

Status FakeDesktopServices::openInTerminal(std::string_view scriptPath, TerminalFailure failed) {
    if (auto recorded = record(Operation::openInTerminal, scriptPath); !recorded) {
        return recorded;
    }
    // Kept only when the recorded call succeeded, so a configured failure adds no entry here.
    terminalFailures.push_back(std::move(failed));
    if (terminal) {
        return terminal(scriptPath);
    }
    return {};
}

}  // namespace tessary::platform
