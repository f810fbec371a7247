#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "RecordingTask.h"
#include "TempFolder.h"
#include "web/GeneralPageSchemeHandler.h"

namespace tessary::web {
namespace {

using testing::RecordingTask;
using testing::runUntil;
using testing::TempFolder;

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

TEST_F(GeneralPageSchemeHandlerTest, ReadsOnlyARegularFileAndNoMoreThanTheBound) {
    const std::size_t limit = GeneralPageSchemeHandler::pageByteLimit;
    const auto sized = [&](const std::string& name, std::size_t size) {
        const auto file = folder.write(name + "/page.html", "");
        std::filesystem::resize_file(file, size);
        pages[name] = TempFolder::url(file);
    };
    sized("full", limit);
    sized("over", limit + 1);
    std::filesystem::create_directories(folder.path() / "links");
    std::filesystem::create_symlink("/dev/zero", folder.path() / "links" / "zero.html");
    pages["zero"] = TempFolder::url(folder.path() / "links" / "zero.html");
    std::filesystem::create_symlink(folder.path() / "alpha" / "page.html",
                                    folder.path() / "links" / "alpha.html");
    pages["linked"] = TempFolder::url(folder.path() / "links" / "alpha.html");
    const auto fifo = folder.path() / "links" / "fifo.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pages["fifo"] = TempFolder::url(fifo);

    struct Case {
        const char* name;
        std::optional<std::size_t> served;  // the bytes answered, or a failure
        bool notice = false;                // the bytes are the too-large notice
    };
    const Case cases[] = {
        {"full", limit},         {"over", GeneralPageSchemeHandler::tooLargeNotice.size(), true},
        {"linked", page.size()}, {"zero", std::nullopt},
        {"fifo", std::nullopt},  {"folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto task = start(std::string("tessary-page://") + c.name);
        runUntil([&] { return task->answers > 0; });
        EXPECT_EQ(task->answers, 1);
        if (!c.served) {
            EXPECT_EQ(task->error, PageLoadError::cannotOpenFile);
            continue;
        }
        ASSERT_TRUE(task->response);
        EXPECT_EQ(task->response->status, 200);
        EXPECT_EQ(task->bytes.size(), *c.served);
        EXPECT_EQ(task->response->headers, GeneralPageSchemeHandler::responseHeaders(*c.served));
        if (c.notice) {
            EXPECT_EQ(task->bytes, GeneralPageSchemeHandler::tooLargeNotice);
        }
    }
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
