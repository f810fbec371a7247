/*
 * Shared setup for engine tests. EngineTest gives each test a scratch folder holding a home and a
 * project folder. It builds the environment an engine runs with and starts desktop engines on a
 * folder. TESSARY_REPLY unwraps a request's result or ends the test, and findById and findProject
 * look items up in a reply.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "EngineProcess.h"

namespace tessary::engine::testing {

// Unwraps a request's reply or ends the test with why there was none.
#define TESSARY_REPLY(name, expression)                \
    auto name##Result = (expression);                  \
    ASSERT_TRUE(name##Result) << name##Result.error(); \
    const model::DesktopResponse name = std::move(name##Result).value()

// Each test gets its own TESSARY_HOME and project folders in a fresh
// temporary folder, and demo jobs that take one second.
class EngineTest : public ::testing::Test {
  protected:
    // Declared first because members are built in declaration order, so the scratch folder exists
    // before home and folder are made inside it.
    TemporaryFolder scratch;
    std::filesystem::path home = scratch.makeFolder("home");
    std::filesystem::path folder = scratch.makeFolder("alpha");

    [[nodiscard]] EnvironmentChanges environment(EnvironmentChanges extra = {}) const {
        // Fixed changes: home, one-second demo jobs, and the two telemetry variables mapped to
        // nullopt; entries in extra override any of these by name.
        EnvironmentChanges changes{{"TESSARY_HOME", home.string()},
                                   {"TESSARY_DEMO_JOB_SECONDS", "1"},
                                   {"TESSARY_TELEMETRY_DISABLED", std::nullopt},
                                   {"DO_NOT_TRACK", std::nullopt}};
        for (auto& [name, value] : extra)
            changes[name] = value;
        return changes;
    }

    [[nodiscard]] std::unique_ptr<EngineProcess> startEngine(
        const std::filesystem::path& repo) const {
        return std::make_unique<EngineProcess>(EngineProcess::desktop(repo), environment());
    }
};

template <class List>
const auto* findById(const List& list, std::string_view id) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
    // Returns a pointer into list, or null when no element's id matches; it stays valid only while
    // list lives unchanged.
    return found == list.end() ? nullptr : &*found;
}

inline const model::DesktopSnapshot::Project* findProject(const model::DesktopSnapshot& snapshot,
                                                          const std::filesystem::path& root) {
    // A snapshot with no projects list gives no match, the same as an empty list.
    if (!snapshot.projects)
        return nullptr;
    for (const auto& project : *snapshot.projects)
        if (project.root == root.string())
            return &project;
    return nullptr;
}

}  // namespace tessary::engine::testing
