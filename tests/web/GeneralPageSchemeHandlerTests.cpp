#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "TempFolder.h"
#include "web/GeneralPageSchemeHandler.h"

namespace tessary::web {
namespace {

using testing::TempFolder;

struct RecordingTask : SchemeTask {
    explicit RecordingTask(std::optional<std::string> address) : address(std::move(address)) {}

    std::optional<std::string> requestURL() const override { return address; }
    void answer(const PageResponse& given, std::string_view data) override {
        response = given;
        bytes = std::string(data);
        ++answers;
    }
    void fail(PageLoadError given) override {
        error = given;
        ++answers;
    }

    std::optional<std::string> address;
    std::optional<PageResponse> response;
    std::string bytes;
    std::optional<PageLoadError> error;
    int answers = 0;
};

// File reads complete on the main context; this turns it until `done` holds,
// giving up (and failing the test) rather than hanging if it never does.
void runUntil(const std::function<bool()>& done) {
    bool gaveUp = false;
    const guint guard = g_timeout_add_seconds(
        20,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp);
    while (!done() && !gaveUp)
        g_main_context_iteration(nullptr, TRUE);
    if (!gaveUp)
        g_source_remove(guard);
    ASSERT_FALSE(gaveUp) << "the main context never reached the expected state";
}

class GeneralPageSchemeHandlerTest : public ::testing::Test {
  protected:
    GeneralPageSchemeHandlerTest()
        : handler([this](const std::string& name) -> std::optional<std::string> {
              const auto found = pages.find(name);
              if (found == pages.end())
                  return std::nullopt;
              return found->second;
          }) {
        pages["alpha"] = TempFolder::url(folder.write("alpha/page.html", page));
        pages[longName] = pages["alpha"];
        pages["empty"] = TempFolder::url(folder.write("empty/page.html", ""));
        pages["gone"] = TempFolder::url(folder.path() / "gone" / "page.html");
        pages["folder"] = TempFolder::url(folder.path() / "alpha");
        pages["remote"] = "https://example.com/page.html";
    }

    std::shared_ptr<RecordingTask> start(std::optional<std::string> url) {
        auto task = std::make_shared<RecordingTask>(std::move(url));
        handler.start(task);
        return task;
    }

    const std::string page = "<!doctype html><p>alpha</p>";
    const std::string longName = std::string(47, 'a') + "9";
    TempFolder folder;
    std::map<std::string, std::string> pages;
    GeneralPageSchemeHandler handler;
};

TEST_F(GeneralPageSchemeHandlerTest, AnswersEachAddressAsItsShapeAndFileAllow) {
    enum class Outcome { served, servedEmpty, fileDoesNotExist, cannotOpenFile };
    struct Case {
        std::optional<std::string> url;
        Outcome outcome;
    };
    const Case cases[] = {
        {"tessary-page://alpha", Outcome::served},
        {"tessary-page://alpha/", Outcome::served},
        {"tessary-page://alpha/?from=frame#top", Outcome::served},
        {"tessary-page://" + longName, Outcome::served},
        {"tessary-page://empty", Outcome::servedEmpty},
        {"tessary-page://alpha/page.html", Outcome::fileDoesNotExist},
        {"tessary-page://alpha//", Outcome::fileDoesNotExist},
        {"tessary-page://Alpha", Outcome::fileDoesNotExist},
        {"tessary-page://" + longName + "a", Outcome::fileDoesNotExist},
        {"tessary-page://ghost", Outcome::fileDoesNotExist},
        {"tessary-page://remote", Outcome::fileDoesNotExist},
        {"tessary-page:alpha", Outcome::fileDoesNotExist},
        {"https://alpha/", Outcome::fileDoesNotExist},
        {std::nullopt, Outcome::fileDoesNotExist},
        {"tessary-page://gone", Outcome::cannotOpenFile},
        {"tessary-page://folder", Outcome::cannotOpenFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(no address)"));
        const auto task = start(c.url);
        if (c.outcome == Outcome::fileDoesNotExist) {
            EXPECT_EQ(task->answers, 1) << "refused at once";
            EXPECT_EQ(task->error, PageLoadError::fileDoesNotExist);
            continue;
        }
        EXPECT_EQ(task->answers, 0) << "the file is read off the main thread";
        runUntil([&] { return task->answers > 0; });
        EXPECT_EQ(task->answers, 1);
        if (c.outcome == Outcome::cannotOpenFile) {
            EXPECT_EQ(task->error, PageLoadError::cannotOpenFile);
            continue;
        }
        ASSERT_TRUE(task->response);
        const std::string expected = c.outcome == Outcome::served ? page : "";
        EXPECT_EQ(task->bytes, expected);
        EXPECT_EQ(task->response->url, *c.url);
        EXPECT_EQ(task->response->status, 200);
        EXPECT_EQ(task->response->version, "HTTP/1.1");
        EXPECT_EQ(task->response->headers[1],
                  std::make_pair(std::string("Content-Length"), std::to_string(expected.size())));
    }
}

TEST_F(GeneralPageSchemeHandlerTest, ServedPagesCarryTheFiveHeaders) {
    const auto task = start("tessary-page://alpha");
    runUntil([&] { return task->answers > 0; });
    ASSERT_TRUE(task->response);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Content-Type", "text/html; charset=utf-8"},
        {"Content-Length", std::to_string(page.size())},
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' data: blob:; style-src "
         "'unsafe-inline' data: blob:; img-src data: blob:; font-src data: blob:; media-src "
         "data: blob:; frame-src data: blob:; connect-src 'none'; form-action 'none'; base-uri "
         "'none'; sandbox allow-scripts allow-popups"},
        {"Referrer-Policy", "no-referrer"},
    };
    EXPECT_EQ(task->response->headers, expected);
}

TEST_F(GeneralPageSchemeHandlerTest, StoppedTaskIsNeverAnsweredAndLeavesStoppedWhenReadEnds) {
    const auto stoppedTask = start("tessary-page://alpha");
    const auto otherTask = start("tessary-page://alpha/");
    handler.stop(*stoppedTask);
    EXPECT_TRUE(handler.isStopped(*stoppedTask));
    EXPECT_FALSE(handler.isStopped(*otherTask));

    runUntil([&] { return handler.stoppedCount() == 0 && otherTask->answers > 0; });
    EXPECT_EQ(stoppedTask->answers, 0);
    EXPECT_EQ(otherTask->answers, 1);

    // Stopping a task that was already answered remembers nothing.
    handler.stop(*otherTask);
    EXPECT_EQ(handler.stoppedCount(), 0u);
}

TEST(GeneralPageSchemeHandler, ReadFinishingAfterTheHandlerIsGoneAnswersNothing) {
    TempFolder folder;
    const auto url = TempFolder::url(folder.write("page.html", "x"));
    auto task = std::make_shared<RecordingTask>("tessary-page://alpha");
    {
        GeneralPageSchemeHandler handler([&](const std::string&) { return url; });
        handler.start(task);
    }
    // Once the read has let go of the task, only this test holds it.
    runUntil([&] { return task.use_count() == 1; });
    EXPECT_EQ(task->answers, 0);
}

TEST(GeneralPageSchemeHandler, ValidNameIsOneToFortyEightLowerCaseLettersDigitsAndHyphens) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"a", true},       {"alpha-2", true},
        {"0day", true},    {std::string(48, 'z'), true},
        {"", false},       {std::string(49, 'z'), false},
        {"Alpha", false},  {"al_pha", false},
        {"-alpha", false}, {"al.pha", false},
        {"al pha", false}, {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralPageSchemeHandler::validName(c.name), c.valid) << c.name;
}

}  // namespace
}  // namespace tessary::web
