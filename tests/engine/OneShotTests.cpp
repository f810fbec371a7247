// The one-shot runs: telemetry status and switch, the app-open record, usage.

#include "EngineFixture.h"

namespace tessary::engine::testing {
namespace {

class OneShotTest : public EngineTest {
  protected:
    // Each call starts a separate engine with the fixture's environment built from extra.
    OneShotRun run(const std::vector<std::string>& arguments, EnvironmentChanges extra = {}) const {
        return runEngineOnce(arguments, environment(std::move(extra)));
    }
};

TEST_F(OneShotTest, TelemetryIsOffUntilSwitchedOnAndRemembersTheChoice) {
    struct Step {
        std::vector<std::string> arguments;
        const char* printed;
    };
    // Every step is a separate process, so "on" from a status run after "telemetry on" shows the
    // choice was stored on disk and not held in memory.
    const Step steps[] = {
        {{"telemetry", "status"}, "off\n"}, {{"telemetry", "on"}, "on\n"},
        {{"telemetry", "status"}, "on\n"},  {{"telemetry", "off"}, "off\n"},
        {{"telemetry", "status"}, "off\n"},
    };
    for (const auto& step : steps) {
        // The last argument labels any failure with its step.
        SCOPED_TRACE(step.arguments.back());
        const auto result = run(step.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, step.printed);
    }
}

TEST_F(OneShotTest, TheEnvironmentForcesTelemetryOff) {
    // The stored choice is now "on", so any "off" below comes from the forcing variable.
    ASSERT_EQ(run({"telemetry", "on"}).out, "on\n");
    struct Case {
        const char* variable;
        const char* value;
        bool forcesOff;
    };
    // TESSARY_TELEMETRY_DISABLED forces off for "1" and "yes" but not for "false"; DO_NOT_TRACK
    // forces off for "1" but not for "0" or an empty value.
    const Case cases[] = {
        {"TESSARY_TELEMETRY_DISABLED", "1", true},
        {"TESSARY_TELEMETRY_DISABLED", "yes", true},
        {"DO_NOT_TRACK", "1", true},
        {"DO_NOT_TRACK", "0", false},
        {"DO_NOT_TRACK", "", false},
        {"TESSARY_TELEMETRY_DISABLED", "false", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.variable) + "=" + testCase.value);
        const EnvironmentChanges forced{{testCase.variable, testCase.value}};
        const auto status = run({"telemetry", "status"}, forced);
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.out, testCase.forcesOff ? "off\n" : "on\n");
        // Switching on is answered with the state in effect, and says why.
        const auto on = run({"telemetry", "on"}, forced);
        EXPECT_EQ(on.status, 0);
        EXPECT_EQ(on.out, testCase.forcesOff ? "off\n" : "on\n");
        // Only a forced answer has to name the variable on standard error.
        if (testCase.forcesOff) {
            EXPECT_NE(on.err.find(testCase.variable), std::string::npos) << on.err;
        }
    }
    // Forcing never rewrites the stored choice.
    EXPECT_EQ(run({"telemetry", "status"}).out, "on\n");
}

TEST_F(OneShotTest, AppOpenIsRecordedQuietly) {
    // Both runs share one home, so the record's count must read "opens":1 and then "opens":2,
    // matched as text with no spaces.
    for (int opens = 1; opens <= 2; ++opens) {
        const auto result = run({"--internal-app-open"}, {{"TESSARY_SURFACE", "mac"}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        const auto record = readText(home / "app-open.json");
        EXPECT_NE(record.find("\"openedAt\""), std::string::npos) << record;
        EXPECT_NE(record.find("\"opens\":" + std::to_string(opens)), std::string::npos) << record;
    }
}

TEST_F(OneShotTest, UsageOnHelpAndOnBadArguments) {
    const auto help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("tessary desktop --repo FOLDER"), std::string::npos);

    // Each list must exit with status 2, print nothing on standard output and show usage on
    // standard error; the empty list runs the engine with no arguments at all.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"fly"},
        {"desktop"},
        {"desktop", "--repo"},
        {"desktop", "--repo", "/tmp", "--extra"},
        {"telemetry"},
        {"telemetry", "maybe"},
        {"telemetry", "on", "now"},
    };
    for (const auto& arguments : bad) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("Usage:"), std::string::npos);
    }
}

}  // namespace
}  // namespace tessary::engine::testing
