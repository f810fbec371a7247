// The telemetry switch against scripted engines and the reference engine.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/VirtualScheduler.h"
#include "integrations/EngineOneShot.h"
#include "integrations/UsageTelemetry.h"

namespace tessary {
namespace {

using integrations::UsageTelemetry;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A bundle folder of the test's own whose engine is a shell script. The
// script appends its arguments to a log before it does what the test asks.
class ScriptedBundle {
  public:
    ScriptedBundle() {
        gchar* made = g_dir_make_tmp("tessary-telemetry-XXXXXX", nullptr);
        folder_ = made;
        g_free(made);
        fs::create_directories(folder_ / "Resources");
    }
    ~ScriptedBundle() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ScriptedBundle(const ScriptedBundle&) = delete;
    ScriptedBundle& operator=(const ScriptedBundle&) = delete;

    void engine(const std::string& body) const {
        const auto script = engineFile();
        // The script starts with a line that appends all its arguments, joined by spaces, to the
        // log, so each engine run adds exactly one line. Writing a new body replaces the script
        // but keeps the log, so runs from earlier scripts stay in calls().
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << log().string() << "'\n" << body;
        // owner_all replaces the file's permissions with read, write and execute for the owner
        // only, which makes the script runnable.
        fs::permissions(script, fs::perms::owner_all);
    }

    [[nodiscard]] fs::path folder() const { return folder_; }
    [[nodiscard]] fs::path engineFile() const { return folder_ / "Resources" / "tessary"; }
    [[nodiscard]] fs::path log() const { return folder_ / "calls.log"; }
    // One entry per engine run, in run order. Before any run the log does not exist; readFile then
    // yields an empty string and the list is empty.
    [[nodiscard]] std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(log()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    fs::path folder_;
};

class UsageTelemetryTest : public ::testing::Test {
  protected:
    // Both variables are cleared before each test so that a value in the environment running the
    // tests cannot turn telemetry off and change the answers the engines give.
    void SetUp() override {
        g_unsetenv("TESSARY_TELEMETRY_DISABLED");
        g_unsetenv("DO_NOT_TRACK");
    }

    // The switch is built on first use, after the fixture's scheduler and bundle exist. The
    // willChange handler latches sawSaving once any notification finds saving() true, so a test
    // can see that saving was reported even after it has ended.
    UsageTelemetry& telemetry() {
        if (!made_) {
            made_.emplace(scheduler, integrations::bundledEngine(bundle.folder()));
            made_->willChange.connect([this] { sawSaving = sawSaving || made_->saving(); });
        }
        return *made_;
    }

    // Runs the main loop and the scheduler's tasks until `done` holds. The
    // limit only keeps a broken test from hanging.
    bool spinUntil(const std::function<bool()>& done) {
        // The deadline uses the real clock, while the scheduler's clock only moves when a test
        // calls advance(), so virtual time limits never expire here on their own.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Due scheduler tasks run first, then one non-blocking main loop pass. When that pass
            // dispatches nothing, a one millisecond sleep keeps the loop from spinning at full
            // speed.
            scheduler.runPending();
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(1000);
        }
        return true;
    }

    // Runs the main loop for a while, for checks that something does not
    // happen.
    void runFor(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            scheduler.runPending();
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(1000);
        }
    }

    // After both logged runs, the test also waits until no scheduler timer is armed, so no run is
    // still pending when the test goes on.
    void startAndWait() {
        telemetry().start();
        // The app-open notice follows the status question.
        ASSERT_TRUE(spinUntil([&] { return bundle.calls().size() == 2; }));
        ASSERT_TRUE(spinUntil([&] { return scheduler.armedTimers() == 0; }));
    }

    // The switch reports saving() as soon as setEnabled returns. Waiting for it to clear means the
    // engine's answer has been handled.
    void changeAndWait(bool enabled) {
        telemetry().setEnabled(enabled);
        ASSERT_TRUE(spinUntil([&] { return !telemetry().saving(); }));
    }

    core::VirtualScheduler scheduler;
    ScriptedBundle bundle;
    bool sawSaving = false;

  private:
    // Held in an optional so telemetry() can build it lazily. Tests that need their own switch,
    // built on a bundle of their own, never create this one.
    std::optional<UsageTelemetry> made_;
};

// Only the exact word on, after surrounding white space is trimmed, counts as enabled. A non-zero
// exit or output that is not UTF-8 leaves the switch unavailable. Extra lines after on keep it
// available but off. Every case still logs the status question and then the app-open notice.
TEST_F(UsageTelemetryTest, StatusAnswersAreReadExactly) {
    struct Case {
        const char* name;
        const char* script;
        bool available, enabled;
    };
    const Case cases[] = {
        {"on with a line break", "echo on\n", true, true},
        {"on within white space", "printf ' \\t on \\r\\n\\n'\n", true, true},
        {"capital O", "echo On\n", true, false},
        {"off", "echo off\n", true, false},
        {"nothing printed", "", true, false},
        {"non-zero exit", "echo on\nexit 3\n", false, false},
        {"not UTF-8", "printf 'on\\377'\n", false, false},
        {"on, then more", "echo on; echo extra\n", true, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own bundle so its log holds only its own runs. The scheduler is
        // shared by all the cases.
        ScriptedBundle local;
        local.engine(c.script);
        UsageTelemetry telemetry(scheduler, integrations::bundledEngine(local.folder()));
        telemetry.start();
        ASSERT_TRUE(spinUntil([&] { return local.calls().size() == 2; })) << c.name;
        ASSERT_TRUE(spinUntil([&] { return scheduler.armedTimers() == 0; })) << c.name;
        EXPECT_EQ(telemetry.available(), c.available) << c.name;
        EXPECT_EQ(telemetry.enabled(), c.enabled) << c.name;
        EXPECT_EQ(local.calls(),
                  (std::vector<std::string>{"telemetry status", "--internal-app-open"}))
            << c.name;
    }
}

TEST_F(UsageTelemetryTest, StartRunsTheEngineOnce) {
    bundle.engine("echo on\n");
    startAndWait();
    // A second start() adds no run to the log, which shows it does nothing once the switch has
    // started.
    telemetry().start();
    changeAndWait(true);
    EXPECT_TRUE(telemetry().started());
    EXPECT_EQ(bundle.calls(), (std::vector<std::string>{"telemetry status", "--internal-app-open",
                                                        "telemetry on"}));
}

TEST_F(UsageTelemetryTest, EngineRunsInTheAppsSettingWithNullInputAndErrors) {
    // TESSARY_SURFACE is set to another value, yet the engine must see mac, so that variable is
    // overridden for the engine. The test mark shows that every other variable is passed through.
    g_setenv("TESSARY_SURFACE", "somewhere-else", TRUE);
    g_setenv("TESSARY_TELEMETRY_TEST_MARK", "inherited", TRUE);
    const auto report = bundle.folder() / "report";
    // The script records the environment, its working folder and where its standard input and
    // error point. The readlink commands inherit the engine's descriptors, so they report the
    // engine's own input and error.
    bundle.engine(
        "{ echo \"$TESSARY_SURFACE\"; echo \"$TESSARY_TELEMETRY_TEST_MARK\"; pwd;"
        " readlink /proc/self/fd/0; readlink /proc/self/fd/2; } > '" +
        report.string() + "'\necho on\n");
    startAndWait();
    // The mark is removed after the runs so that later tests do not inherit it.
    g_unsetenv("TESSARY_TELEMETRY_TEST_MARK");

    const auto here = fs::current_path().string();
    // The engine runs in the test's working folder with standard input and standard error both on
    // /dev/null.
    EXPECT_EQ(readFile(report), "mac\ninherited\n" + here + "\n/dev/null\n/dev/null\n");
}

// enabledAfter follows what the engine printed, not what was requested. For example, a request for
// off answered with on ends enabled. A request for on answered with off is read as the environment
// forbidding it. A failed run keeps the previous state and sets the save error.
TEST_F(UsageTelemetryTest, ChangesReportWhatTheEngineDid) {
    struct Case {
        const char* name;
        const char* script;
        bool request;
        bool enabledBefore;
        bool enabledAfter;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"on", "echo on\n", true, false, true, std::nullopt},
        {"off", "echo off\n", false, true, false, std::nullopt},
        {"off answered on", "echo on\n", false, false, true, std::nullopt},
        {"environment forbids", "echo off\n", true, true, false,
         "Telemetry is disabled by this process\u2019s environment."},
        {"engine fails", "exit 1\n", false, true, true,
         "Could not save the preference. Run tessary telemetry off to disable it."},
    };
    for (const auto& c : cases) {
        ScriptedBundle local;
        local.engine(c.enabledBefore ? "echo on\n" : "echo off\n");
        UsageTelemetry telemetry(scheduler, integrations::bundledEngine(local.folder()));
        telemetry.start();
        ASSERT_TRUE(spinUntil([&] { return local.calls().size() == 2; })) << c.name;
        ASSERT_TRUE(spinUntil([&] { return scheduler.armedTimers() == 0; })) << c.name;
        ASSERT_EQ(telemetry.enabled(), c.enabledBefore) << c.name;

        // The script is replaced only after start, so the status run reflected enabledBefore and
        // only the change run uses the case's script.
        local.engine(c.script);
        telemetry.setEnabled(c.request);
        EXPECT_TRUE(telemetry.saving()) << c.name;
        ASSERT_TRUE(spinUntil([&] { return !telemetry.saving(); })) << c.name;
        EXPECT_EQ(telemetry.enabled(), c.enabledAfter) << c.name;
        EXPECT_EQ(telemetry.error(), c.error) << c.name;
        EXPECT_TRUE(telemetry.available()) << c.name << ": a change leaves it alone";
        // The last logged run shows the argument the change passed, whatever the engine then
        // answered.
        EXPECT_EQ(local.calls().back(), std::string("telemetry ") + (c.request ? "on" : "off"))
            << c.name;
    }
}

TEST_F(UsageTelemetryTest, ASuccessfulChangeClearsTheError) {
    bundle.engine("exit 1\n");
    // setEnabled works without start() having been called. Here the first change fails and sets
    // the error that the next, successful change must clear.
    changeAndWait(true);
    ASSERT_TRUE(telemetry().error());
    bundle.engine("echo on\n");
    changeAndWait(true);
    EXPECT_EQ(telemetry().error(), std::nullopt);
    EXPECT_TRUE(telemetry().enabled());
}

TEST_F(UsageTelemetryTest, ASecondChangeWhileSavingIsDropped) {
    // The sleep keeps the first save running, so the second setEnabled arrives while saving. That
    // call is dropped: only one run is logged, and the result is on.
    bundle.engine("sleep 0.3\necho on\n");
    telemetry().setEnabled(true);
    telemetry().setEnabled(false);
    EXPECT_TRUE(telemetry().saving());
    ASSERT_TRUE(spinUntil([&] { return !telemetry().saving(); }));
    EXPECT_TRUE(sawSaving);
    EXPECT_TRUE(telemetry().enabled());
    EXPECT_EQ(bundle.calls(), std::vector<std::string>{"telemetry on"});
}

TEST_F(UsageTelemetryTest, AMissingEngineGivesNoAnswer) {
    // No engine script written.
    telemetry().start();
    telemetry().setEnabled(false);
    ASSERT_TRUE(spinUntil([&] { return !telemetry().saving(); }));
    EXPECT_FALSE(telemetry().available());
    EXPECT_FALSE(telemetry().enabled());
    EXPECT_EQ(telemetry().error(),
              "Could not save the preference. Run tessary telemetry off to disable it.");
}

TEST_F(UsageTelemetryTest, AnEngineThatCannotStartGivesNoAnswer) {
    // The file exists but is neither executable nor a script, so the engine cannot be launched at
    // all.
    std::ofstream(bundle.engineFile()) << "not a program";
    fs::permissions(bundle.engineFile(), fs::perms::owner_read);
    changeAndWait(true);
    EXPECT_EQ(telemetry().error(),
              "Could not save the preference. Run tessary telemetry off to disable it.");
}

// Signal 0 only checks that the process id exists. A zombie that has not been reaped still counts
// as present.
bool processGone(pid_t pid) {
    return kill(pid, 0) != 0;
}

// Gone, or a zombie: a child the engine left behind is handed to another
// parent when the engine ends, which reaps it in its own time.
bool processEnded(pid_t pid) {
    // The stat line reads as pid (name) state and so on. The name may itself contain ')', so the
    // last ')' is used, and the state letter sits two characters after it. For example, in "1234
    // (sleep) Z 1" the ')' is at index 11 and index 13 holds Z. A missing stat file means the
    // process is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

TEST_F(UsageTelemetryTest, AnEngineThatHangsIsEndedAfterThreeSeconds) {
    struct Case {
        const char* name;
        // Hangs, and writes the id of the process that hangs to $PIDFILE.
        const char* hang;
    };
    // In the first case exec makes the shell's id become the sleeping process. In the second, the
    // shell waits on a background child that shares its output.
    const Case cases[] = {
        {"the engine itself", "echo $$ > \"$PIDFILE\"\nexec sleep 1000\n"},
        {"a child that keeps the output open", "sleep 1000 &\necho $! > \"$PIDFILE\"\nwait\n"},
    };
    for (const auto& c : cases) {
        ScriptedBundle local;
        const auto pidFile = local.folder() / "pid";
        // The engine inherits PIDFILE through the environment and writes the hanging process's id
        // there.
        g_setenv("PIDFILE", pidFile.c_str(), TRUE);
        local.engine(c.hang);
        UsageTelemetry telemetry(scheduler, integrations::bundledEngine(local.folder()));
        telemetry.setEnabled(true);
        ASSERT_TRUE(spinUntil([&] { return fs::exists(pidFile) && !readFile(pidFile).empty(); }))
            << c.name;

        // The virtual clock stops one millisecond short of three seconds. Running the real loop
        // for 100ms then shows the run is not ended early.
        scheduler.advance(2999ms);
        runFor(100ms);
        EXPECT_TRUE(telemetry.saving()) << c.name << ": not ended before its time";

        // This millisecond brings the virtual time to the full three seconds, and the run is then
        // ended.
        scheduler.advance(1ms);
        ASSERT_TRUE(spinUntil([&] { return !telemetry.saving(); })) << c.name;
        EXPECT_EQ(telemetry.error(),
                  "Could not save the preference. Run tessary telemetry off to disable it.")
            << c.name;

        // The engine is asked to stop, and once it has gone what it started
        // is ended with it.
        const pid_t hung = std::stoi(readFile(pidFile));
        EXPECT_TRUE(spinUntil([&] { return processEnded(hung); })) << c.name;
        // A process that outlived its engine is killed here so that it cannot outlast the test.
        if (!processEnded(hung))
            kill(hung, SIGKILL);
        g_unsetenv("PIDFILE");
    }
}

// The engine answers and exits at once, but leaves a child behind that holds
// its standard output open. The child is ended with the engine, so the answer
// counts without waiting for the time limit (the clock never moves here), the
// app-open notice follows it, and the switch stays usable.
TEST_F(UsageTelemetryTest, AnEngineThatExitsWhileItsChildHoldsTheOutputStillAnswers) {
    const auto children = bundle.folder() / "children";
    const auto engine = bundle.folder() / "engine";
    g_setenv("PIDFILE", children.c_str(), TRUE);
    g_setenv("ENGINEFILE", engine.c_str(), TRUE);
    // Each run overwrites ENGINEFILE with its own shell id and appends its background child's id
    // to PIDFILE. It then prints the answer and exits at once, with the child still holding
    // standard output.
    const auto answering = [&](const std::string& word) {
        bundle.engine("echo $$ > \"$ENGINEFILE\"\nsleep 1000 &\necho $! >> \"$PIDFILE\"\necho " +
                      word + "\nexit 0\n");
    };
    // Waits until the run numbered `run` has left its child behind and its
    // engine has exited.
    const auto engineGone = [&](std::size_t run) {
        return spinUntil([&] {
            std::istringstream in(readFile(children));
            // Counts the child ids recorded so far, which is the number of engine runs that have
            // started.
            const auto started = std::distance(std::istream_iterator<std::string>(in),
                                               std::istream_iterator<std::string>());
            // Because of the short-circuit, the engine file is read only after the right number of
            // child ids has been written. The script wrote its own id before its child's, so the
            // file is not empty by then.
            return std::size_t(started) == run && processGone(std::stoi(readFile(engine)));
        });
    };

    answering("on");
    telemetry().start();
    // The clock is never advanced, so this answer cannot come from the three second limit.
    ASSERT_TRUE(spinUntil([&] { return telemetry().available(); }));
    EXPECT_TRUE(telemetry().enabled());
    ASSERT_TRUE(engineGone(2)) << "the app-open notice runs after the status answer";
    EXPECT_EQ(bundle.calls(),
              (std::vector<std::string>{"telemetry status", "--internal-app-open"}));

    for (const bool wanted : {false, true}) {
        answering(wanted ? "on" : "off");
        telemetry().setEnabled(wanted);
        ASSERT_TRUE(telemetry().saving()) << wanted;
        ASSERT_TRUE(spinUntil([&] { return !telemetry().saving(); })) << wanted;
        EXPECT_EQ(telemetry().enabled(), wanted);
        EXPECT_EQ(telemetry().error(), std::nullopt) << wanted;
        // Runs one and two were the status question and the app-open notice. The change to off is
        // run three, and the change to on is run four.
        ASSERT_TRUE(engineGone(wanted ? 4 : 3)) << wanted << ": a later change is not dropped";
    }
    ASSERT_TRUE(spinUntil([&] { return scheduler.armedTimers() == 0; }));

    // Each child was ended once its engine had exited.
    std::istringstream left(readFile(children));
    for (pid_t child; left >> child;) {
        EXPECT_TRUE(spinUntil([&] { return processEnded(child); })) << child;
        if (!processEnded(child))
            kill(child, SIGKILL);
    }
    g_unsetenv("PIDFILE");
    g_unsetenv("ENGINEFILE");
}

// A child the engine started away from its output does not hold the run
// up, but must not run on after the engine either.
TEST_F(UsageTelemetryTest, AChildAwayFromTheOutputEndsWithTheEngine) {
    const auto children = bundle.folder() / "children";
    g_setenv("PIDFILE", children.c_str(), TRUE);
    // The child's output and errors go to /dev/null, so it holds nothing the engine's run waits
    // on.
    bundle.engine("sleep 1000 >/dev/null 2>&1 &\necho $! >> \"$PIDFILE\"\necho on\nexit 0\n");
    telemetry().start();
    ASSERT_TRUE(spinUntil([&] { return telemetry().available(); }));
    EXPECT_TRUE(telemetry().enabled());
    std::istringstream started(readFile(children));
    int count = 0;
    for (pid_t child; started >> child; ++count) {
        EXPECT_TRUE(spinUntil([&] { return processEnded(child); })) << child;
        if (!processEnded(child))
            kill(child, SIGKILL);
    }
    // Ensures at least one child id was recorded, so the checks above actually ran.
    EXPECT_GT(count, 0);
    g_unsetenv("PIDFILE");
}

TEST_F(UsageTelemetryTest, OutputTextRules) {
    // White space, including the Unicode no-break space and line separator, is trimmed only at the
    // ends. Inner spaces and NUL bytes are kept. Empty or all-space output gives an empty string,
    // and output that is not valid UTF-8 gives nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"on\n", "on"},
        {"\n\t on \r\n", "on"},
        {"\u00A0on\u2028", "on"},
        {"o n", "o n"},
        {"", ""},
        {" \n ", ""},
        {"on\xC3", std::nullopt},
        {std::string("on\0", 3), std::string("on\0", 3)},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(integrations::engineOutputText(output), expected) << output;
}

#ifdef TESSARY_BUNDLE_FOLDER
// The engine built with the app, in the bundle's place for it, with a home
// folder of the test's own.
class ReferenceEngineTelemetryTest : public UsageTelemetryTest {
  protected:
    void SetUp() override {
        UsageTelemetryTest::SetUp();
        // The real engine keeps its choice under TESSARY_HOME, which points into a temporary
        // folder owned by the test and removed with it.
        g_setenv("TESSARY_HOME", (home.folder() / "home").c_str(), TRUE);
    }
    void TearDown() override { g_unsetenv("TESSARY_HOME"); }

    UsageTelemetry make() {
        return UsageTelemetry(scheduler, integrations::bundledEngine(TESSARY_BUNDLE_FOLDER));
    }

    // This bundle serves only as a temporary folder for the engine's home; no engine script is
    // written into it.
    ScriptedBundle home;
};

TEST_F(ReferenceEngineTelemetryTest, ReadsAndChangesTheEnginesSetting) {
    auto first = make();
    first.start();
    ASSERT_TRUE(spinUntil([&] { return first.available(); }));
    EXPECT_FALSE(first.enabled()) << "off until chosen";

    first.setEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return !first.saving(); }));
    EXPECT_TRUE(first.enabled());
    EXPECT_EQ(first.error(), std::nullopt);

    // A second, separate switch reading on after a fresh start shows the choice was stored by the
    // engine, not held by the first switch.
    auto second = make();
    second.start();
    ASSERT_TRUE(spinUntil([&] { return second.available(); }));
    EXPECT_TRUE(second.enabled()) << "the engine kept the choice";

    second.setEnabled(false);
    ASSERT_TRUE(spinUntil([&] { return !second.saving(); }));
    EXPECT_FALSE(second.enabled());
}

TEST_F(ReferenceEngineTelemetryTest, TheEnvironmentCanForbidTelemetry) {
    // The base SetUp clears this variable again before the next test.
    g_setenv("TESSARY_TELEMETRY_DISABLED", "1", TRUE);
    auto telemetry = make();
    telemetry.setEnabled(true);
    ASSERT_TRUE(spinUntil([&] { return !telemetry.saving(); }));
    EXPECT_FALSE(telemetry.enabled());
    EXPECT_EQ(telemetry.error(), "Telemetry is disabled by this process\u2019s environment.");
}
#endif

}  // namespace
}  // namespace tessary
