// The page's own scheme: only regular files inside the Web folder are read,
// however the address is encoded and wherever its links point.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "RecordingTask.h"
#include "TempFolder.h"
#include "web/WebFolderSchemeHandler.h"

namespace tessary::web {
namespace {

using testing::RecordingTask;
using testing::runUntil;
using testing::TempFolder;

// Builds a bundle whose Web folder holds regular files, an empty subfolder, a FIFO, and links that
// lead both inside and out, with secret files just outside the folder. It then makes the handler
// through a link to the whole bundle, so the folder can only be found by resolving that link.
class WebFolderSchemeHandlerTest : public ::testing::Test {
  protected:
    WebFolderSchemeHandlerTest() {
        folder.write("Bundle/Web/index.html", index);
        folder.write("Bundle/Web/fonts/a.ttf", "font");
        folder.write("Bundle/Web/images/pixel.gif", "GIF89a");
        folder.write("Bundle/Web/sub/.keep", "");
        folder.write("Bundle/Secret.txt", "bundle secret");
        folder.write("elsewhere/secret.txt", "secret");
        const auto web = folder.path() / "Bundle" / "Web";
        // out-link and out-dir point outside by absolute path, in-link is relative and stays
        // inside, up-link climbs to the bundle's own secret, and zero points at a device file. All
        // of these but in-link must be refused.
        std::filesystem::create_symlink(folder.path() / "elsewhere" / "secret.txt",
                                        web / "out-link");
        std::filesystem::create_directory_symlink(folder.path() / "elsewhere", web / "out-dir");
        std::filesystem::create_symlink("images/pixel.gif", web / "in-link");
        std::filesystem::create_symlink("../Secret.txt", web / "up-link");
        std::filesystem::create_symlink("/dev/zero", web / "zero");
        ::mkfifo((web / "fifo").c_str(), 0600);
        // The bundle reached through a link of its own, as an installed
        // bundle may be.
        std::filesystem::create_directory_symlink(folder.path() / "Bundle", folder.path() / "Link");
        // The handler resolves its folder once, when it is made.
        handler = std::make_unique<WebFolderSchemeHandler>(folder.path() / "Link" / "Web");
    }

    // Written to index.html and expected back byte for byte when the page is served.
    const std::string index = "<!doctype html><p>page</p>";
    TempFolder folder;
    std::unique_ptr<WebFolderSchemeHandler> handler;
};

TEST_F(WebFolderSchemeHandlerTest, ServesOnlyRegularFilesWhoseDecodedResolvedPathIsInside) {
    // fileDoesNotExist refusals come back inside start itself, while cannotOpenFile and served
    // answers come later, once the read runs.
    enum class Outcome { served, fileDoesNotExist, cannotOpenFile };
    struct Case {
        std::optional<std::string> url;
        Outcome outcome;
        std::string bytes = {};
    };
    const std::string root = "tessary-app://workspace/";
    // The plain fonts/../images path stays inside and is served. Each encoded form of a separator,
    // dot, backslash or NUL, whether encoded once or twice, must come back as a missing file
    // rather than reach Secret.txt or the folder outside.
    const Case cases[] = {
        {root + "index.html", Outcome::served, index},
        {root + "index.html?from=test#top", Outcome::served, index},
        {root + "fonts/a.ttf", Outcome::served, "font"},
        {root + "fonts/../images/pixel.gif", Outcome::served, "GIF89a"},
        {root + "in-link", Outcome::served, "GIF89a"},
        {"TESSARY-APP://workspace/index.html", Outcome::served, index},
        // Encoded separators and dots, decoded only by the handler.
        {root + "..%2FSecret.txt", Outcome::fileDoesNotExist},
        {root + "..%2F..%2Felsewhere%2Fsecret.txt", Outcome::fileDoesNotExist},
        {root + "%2E%2E/Secret.txt", Outcome::fileDoesNotExist},
        {root + "%2e%2e%2fSecret.txt", Outcome::fileDoesNotExist},
        {root + "images/%2E%2E%2F%2E%2E%2FSecret.txt", Outcome::fileDoesNotExist},
        {root + "..%5CSecret.txt", Outcome::fileDoesNotExist},
        {root + "..%252FSecret.txt", Outcome::fileDoesNotExist},
        {root + "%2F..%2FSecret.txt", Outcome::fileDoesNotExist},
        {root + "index.html%00.gif", Outcome::fileDoesNotExist},
        // Links that lead out of the folder.
        {root + "out-link", Outcome::fileDoesNotExist},
        {root + "out-dir/secret.txt", Outcome::fileDoesNotExist},
        {root + "up-link", Outcome::fileDoesNotExist},
        {root + "zero", Outcome::fileDoesNotExist},
        // Other addresses.
        {root, Outcome::fileDoesNotExist},
        {root + "missing.html", Outcome::fileDoesNotExist},
        {"tessary-app://elsewhere/index.html", Outcome::fileDoesNotExist},
        {"tessary-page://workspace/index.html", Outcome::fileDoesNotExist},
        {TempFolder::url(folder.path() / "Bundle" / "Web" / "index.html"),
         Outcome::fileDoesNotExist},
        {std::nullopt, Outcome::fileDoesNotExist},
        // Inside, but no regular file.
        {root + "fifo", Outcome::cannotOpenFile},
        {root + "sub", Outcome::cannotOpenFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("(no address)"));
        // The task is made from an optional address, and nullopt plays a request that carries
        // none.
        auto task = std::make_shared<RecordingTask>(c.url);
        handler->start(task);
        // There is no loop run here: a refusal of this kind must already have been answered,
        // exactly once, when start returns.
        if (c.outcome == Outcome::fileDoesNotExist) {
            EXPECT_EQ(task->answers, 1) << "refused at once";
            EXPECT_EQ(task->error, PageLoadError::fileDoesNotExist);
            continue;
        }
        // These outcomes only arrive after start returns, so runUntil is called until the task has
        // its first answer.
        runUntil([&] { return task->answers > 0; });
        EXPECT_EQ(task->answers, 1);
        if (c.outcome == Outcome::cannotOpenFile) {
            EXPECT_EQ(task->error, PageLoadError::cannotOpenFile);
            continue;
        }
        ASSERT_TRUE(task->response);
        EXPECT_EQ(task->bytes, c.bytes);
        // The response carries the address as it was requested, query and fragment included, as
        // the second case shows.
        EXPECT_EQ(task->response->url, *c.url);
        EXPECT_EQ(task->response->status, 200);
    }
}

// responseHeaders is static and takes only a name and a length, so main.js and the other files
// named here need not exist. The type follows the extension whatever its case, text types add a
// UTF-8 charset, and a name with no extension falls back to application/octet-stream.
TEST_F(WebFolderSchemeHandlerTest, ServedFilesCarryTheirTypeAndForbidCachingAndReferrers) {
    struct Case {
        const char* file;
        const char* type;
    };
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"main.js", "text/javascript; charset=utf-8"},
        {"main.CSS", "text/css; charset=utf-8"},
        {"fonts/a.ttf", "font/ttf"},
        {"fonts/a.woff2", "font/woff2"},
        {"images/pixel.gif", "image/gif"},
        {"icon.svg", "image/svg+xml"},
        {"notes", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<std::pair<std::string, std::string>> expected{
            {"Content-Type", c.type},
            {"Content-Length", "12"},
            {"Cache-Control", "no-store"},
            {"Referrer-Policy", "no-referrer"},
        };
        EXPECT_EQ(WebFolderSchemeHandler::responseHeaders(c.file, 12), expected);
    }
    auto task = std::make_shared<RecordingTask>("tessary-app://workspace/index.html");
    handler->start(task);
    runUntil([&] { return task->answers > 0; });
    // On failure, prints the error as a number, or 0 when none was recorded.
    ASSERT_TRUE(task->response) << (task->error ? static_cast<int>(*task->error) : 0);
    // A real serve must send the same headers that responseHeaders gives for the file's name and
    // size.
    EXPECT_EQ(task->response->headers,
              WebFolderSchemeHandler::responseHeaders("index.html", index.size()));
}

// The handler is destroyed at the end of the block while its read is still pending.
TEST(WebFolderSchemeHandler, ReadFinishingAfterTheHandlerIsGoneAnswersNothing) {
    TempFolder folder;
    folder.write("Web/index.html", "x");
    auto task = std::make_shared<RecordingTask>("tessary-app://workspace/index.html");
    {
        WebFolderSchemeHandler handler(folder.path() / "Web");
        handler.start(task);
    }
    // Once the test holds the only reference, whatever the read held has let the task go, and it
    // must have done so without giving any answer.
    runUntil([&] { return task.use_count() == 1; });
    EXPECT_EQ(task->answers, 0);
}

// The folder is missing when the handler is made, so the request is refused at once, without
// running the loop.
TEST(WebFolderSchemeHandler, AFolderThatDoesNotExistServesNothing) {
    TempFolder folder;
    WebFolderSchemeHandler handler(folder.path() / "Missing" / "Web");
    auto task = std::make_shared<RecordingTask>("tessary-app://workspace/index.html");
    handler.start(task);
    EXPECT_EQ(task->error, PageLoadError::fileDoesNotExist);
}

}  // namespace
}  // namespace tessary::web
