// The web view under a real display: the page loads from the bundle, the
// state document reaches window.tessaryReceive, only the top frame can post,
// the content rules and the page's scheme keep the page local, navigations
// stay on the page, generals' pages are served with their headers, and the
// web process runs in WebKit's sandbox.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the bytes it has handed out and not taken
// back (from its allocator interface, whose header GCC does not install).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "LogCapture.h"
#include "WebWorkspaceViewHarness.h"
#include "web/WebFolderSchemeHandler.h"
#include "web/WebWorkspaceViewSchemeTask.h"

namespace tessary::web {
namespace {

using testing::contains;
using testing::haveDisplay;
using testing::PageHarness;
using testing::runUntil;

#define REQUIRE_DISPLAY()                                     \
    do {                                                      \
        if (!haveDisplay())                                   \
            GTEST_SKIP() << "no display; run under xvfb-run"; \
    } while (false)

// The start of every test page: it keeps what it receives and says "ready".
const std::string pageStart = R"(<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>
window.received = [];
window.tessaryReceive = (state) => { window.received.push(state); };
const post = (body) => window.webkit.messageHandlers.tessary.postMessage(body);
const note = (what) => post({ type: "openURL", url: "https://page.example/" + what });
// Frames inside the page report through the window's own message event.
window.addEventListener("message", (event) => note("frame-" + event.data));
post({ type: "ready" });
</script>
)";

std::string page(const std::string& body) {
    return pageStart + body + "</body></html>";
}

TEST(WebWorkspaceView, DeliversEachNewDocumentToTheReceiveFunction) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(""));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    EXPECT_TRUE(
        runUntil([&] { return harness.evaluate("window.received.map((s) => s.n)") == "[1]"; }));

    harness.document = R"({"n":2,"text":"caf\u00e9 \"quoted\""})";
    harness.view->refresh();
    EXPECT_TRUE(
        runUntil([&] { return harness.evaluate("window.received.map((s) => s.n)") == "[1,2]"; }));
    // The page gets an object, parsed from the text it was given.
    EXPECT_EQ(harness.evaluate("window.received[1].text"), R"("café \"quoted\"")");

    // An unchanged document is not sent again.
    harness.view->refresh();
    EXPECT_EQ(harness.evaluate("window.received.length"), "2");

    EXPECT_FALSE(harness.view->failure());
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(harness.view->webView())));
    // Scripts of the page may not read other files.
    EXPECT_FALSE(webkit_settings_get_allow_file_access_from_file_urls(
        webkit_web_view_get_settings(harness.view->webView())));
}

// A long document goes to the page in pieces, cut between characters; the
// page still receives it whole, once, exactly as it was. The pattern's
// characters take one to four bytes, so the cuts fall inside characters. Each
// document goes once held whole and once held as parts (its long text as the
// shared part, as a snapshot is), so the cuts fall inside a part too.
TEST(WebWorkspaceView, ALongDocumentArrivesWholeThoughItGoesInPieces) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(""));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "1"; }));
    const std::string pattern = R"(a\u00e9\u20ac\ud83d\ude00)";
    const auto textPart = [](const std::string& document) -> std::optional<SnapshotPart> {
        const std::string key = R"("text":)";
        const auto at = document.find(key) + key.size();
        return SnapshotPart{
            std::make_shared<const std::string>(document.substr(at, document.size() - 1 - at)), at};
    };
    int sent = 1;
    for (const int repeats : {70'000, 26'215, 200'000}) {
        std::string text;
        for (int index = 0; index < repeats; ++index)
            text += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
        for (const bool asParts : {false, true}) {
            const std::string n = std::to_string(repeats * 2 + (asParts ? 1 : 0));
            harness.snapshotIn = nullptr;
            if (asParts)
                harness.snapshotIn = textPart;
            harness.document = R"({"n":)" + n + R"(,"text":")" + text + R"("})";
            harness.view->refresh();
            ++sent;
            ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.at(-1).n") == n; }))
                << n;
            EXPECT_EQ(harness.evaluate("window.received.at(-1).text === \"" + pattern +
                                       "\".repeat(" + std::to_string(repeats) + ")"),
                      "true")
                << n;
        }
    }
    EXPECT_EQ(harness.evaluate("window.received.length"), std::to_string(sent))
        << "each document came once";
    EXPECT_EQ(harness.evaluate("Object.getOwnPropertySymbols(window).map(String).join()"),
              R"x("Symbol(tessary.snapshot)")x")
        << "no pieces are left behind";
    EXPECT_FALSE(harness.view->failure());
}

TEST(WebWorkspaceView, ASnapshotThePageHoldsIsNotSentAgainYetEachDocumentArrivesWhole) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(""));
    // The test's documents end with their snapshot: {"n":N,"snapshot":S}.
    const auto make = [](int n, const std::string& snapshot) {
        return R"({"n":)" + std::to_string(n) + R"(,"snapshot":)" + snapshot + "}";
    };
    const auto locate = [](const std::string& text) -> std::optional<SnapshotPart> {
        const std::string key = R"("snapshot":)";
        const auto at = text.find(key) + key.size();
        return SnapshotPart{
            std::make_shared<const std::string>(text.substr(at, text.size() - 1 - at)), at};
    };
    harness.snapshotIn = locate;
    const std::string first = R"({"items":["a","b"],"note":"café"})";
    harness.document = make(1, first);
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "1"; }));

    const auto snapshotOf = [&](int index) {
        return harness.evaluate("JSON.stringify(window.received[" + std::to_string(index) +
                                "].snapshot)");
    };
    // The same snapshot with another field: the page gets the object it
    // already parsed, not a copy sent again.
    harness.document = make(2, first);
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "2"; }));
    EXPECT_EQ(harness.evaluate("window.received[1].n"), "2");
    EXPECT_EQ(harness.evaluate("window.received[1].snapshot === window.received[0].snapshot"),
              "true");
    EXPECT_EQ(snapshotOf(1), snapshotOf(0));

    // A changed snapshot arrives in full, and then stands for the next ones.
    const std::string second = R"({"items":["a","b","c"],"note":"café"})";
    harness.document = make(3, second);
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "3"; }));
    EXPECT_EQ(harness.evaluate("window.received[2].snapshot.items.length"), "3");
    harness.document = make(4, second);
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "4"; }));
    EXPECT_EQ(harness.evaluate("window.received[3].snapshot === window.received[2].snapshot"),
              "true");

    // A document without a snapshot (whose place the app does not know)...
    harness.document = R"({"n":5,"snapshot":null})";
    harness.snapshotIn = nullptr;
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "5"; }));
    EXPECT_EQ(harness.evaluate("window.received[4].snapshot"), "null");

    // ...then the earlier snapshot again: the page holds none, so it comes
    // whole.
    harness.snapshotIn = locate;
    harness.document = make(6, second);
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "6"; }));
    EXPECT_EQ(harness.evaluate("window.received[5].snapshot.items.length"), "3");

    // A reloaded page holds nothing either: its first document comes whole.
    harness.evaluate("location.reload(); true");
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "1"; }));
    EXPECT_EQ(harness.evaluate("window.received[0].snapshot.items.length"), "3");
    EXPECT_FALSE(harness.view->failure()) << *harness.view->failure();
}

// Bytes the process holds in malloc'd blocks now (under the sanitizers, in
// their allocator).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(WebWorkspaceView, AcceptsAutomationOnlyWhenAskedAndOtherwiseWorksTheSame) {
    REQUIRE_DISPLAY();
    // Off first: WebKit lets one web context of a process allow automation.
    for (const auto automation : {WebAutomation::off, WebAutomation::allowed}) {
        const bool allowed = automation == WebAutomation::allowed;
        PageHarness harness(page(""));
        harness.automation = automation;
        harness.open();
        WebKitWebView* view = harness.view->webView();
        EXPECT_EQ(webkit_web_view_is_controlled_by_automation(view), allowed);
        EXPECT_EQ(webkit_web_context_is_automation_allowed(webkit_web_view_get_context(view)),
                  allowed);
        // The page, its channel and its deliveries are the same either way.
        ASSERT_TRUE(harness.waitForReady()) << allowed;
        EXPECT_TRUE(runUntil([&] {
            return harness.evaluate("window.received.map((s) => s.n)") == "[1]";
        })) << allowed;
    }
}

TEST(WebWorkspaceView, KeepsNoCopyOfTheDocumentsItDelivered) {
    REQUIRE_DISPLAY();
    PageHarness harness(
        page("<script>window.tessaryReceive = (s) => { window.last = s.n; };</script>"));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    const std::string filler(256 * 1024, 'x');
    const auto deliver = [&](int n) {
        harness.document = R"({"n":)" + std::to_string(n) + R"(,"filler":")" + filler + R"("})";
        harness.view->refresh();
        return runUntil([&] { return harness.evaluate("window.last") == std::to_string(n); });
    };
    // The first deliveries fill whatever WebKit keeps once.
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(deliver(n));
    const size_t before = heapInUse();
    constexpr int count = 40;
    for (int n = 6; n < 6 + count; ++n)
        ASSERT_TRUE(deliver(n));
    const size_t after = heapInUse();
    // A copy kept per delivery would add at least count x 256 KB (10 MB).
    const size_t grown = after > before ? after - before : 0;
    EXPECT_LT(grown, count * filler.size() / 4) << "grew by " << grown << " bytes";
}

TEST(WebWorkspaceView, AHiddenWindowGetsNoDocumentUntilItShowsAgain) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(""));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(
        runUntil([&] { return harness.evaluate("window.received.map((s) => s.n)") == "[1]"; }));

    harness.window.hide();
    harness.document = R"({"n":2})";
    harness.view->refresh();
    // Not even built: the record still holds the first document.
    EXPECT_FALSE(harness.view->channel().delivery().sending);
    EXPECT_EQ(harness.view->channel().delivery().latest, R"({"n":1})");

    harness.window.show();
    EXPECT_TRUE(
        runUntil([&] { return harness.evaluate("window.received.map((s) => s.n)") == "[1,2]"; }));
}

TEST(WebWorkspaceView, AReceiveFunctionThatIsMissingOrThrowsEndsTheChannel) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* receive;
        const char* failurePrefix;
    };
    const Case cases[] = {
        {"window.tessaryReceive = undefined;",
         "The interface did not accept workspace state. Reopen Tessary to retry."},
        {"window.tessaryReceive = () => { throw new Error('drawing broke'); };",
         "The interface could not update: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.receive);
        PageHarness harness(page(std::string("<script>") + c.receive + "</script>"));
        harness.open();
        ASSERT_TRUE(runUntil([&] { return harness.view->failure().has_value(); }));
        EXPECT_EQ(harness.view->failure()->rfind(c.failurePrefix, 0), 0u)
            << *harness.view->failure();
        EXPECT_FALSE(harness.view->channel().isReady());
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(harness.view->webView())));
    }
}

TEST(WebWorkspaceView, OnlyTheTopFrameCanPost) {
    REQUIRE_DISPLAY();
    // Every way a frame inside the page might reach the channel; each posts
    // an address of its own so a leak would show which way got through.
    const std::string framePage = R"(<!doctype html><script>
const attempt = (f) => { try { f(); } catch (e) {} };
const body = (how) => ({ type: "openURL", url: "https://frame.example/" + how });
attempt(() => window.webkit.messageHandlers.tessary.postMessage(body("own")));
attempt(() => parent.webkit.messageHandlers.tessary.postMessage(body("parent")));
attempt(() => top.document.dispatchEvent(new CustomEvent("tessary-bridge-post",
    { detail: JSON.stringify(body("event")) })));
parent.postMessage("ran", "*");
</script>)";
    const std::string filePage = R"(<!doctype html><script>
try { parent.webkit.messageHandlers.tessary.postMessage(
    { type: "openURL", url: "https://file.example/parent" }); } catch (e) {}
</script>)";
    PageHarness harness(page(R"(
<iframe src="tessary-page://alpha"></iframe>
<iframe src="other.html"></iframe>
<iframe src="data:text/html,<script>try{parent.webkit.messageHandlers.tessary.postMessage({type:'openURL',url:'https://data.example/parent'})}catch(e){}</script>"></iframe>
)"),
                        {{"Web/other.html", filePage}});
    harness.addPage("alpha", "pages/alpha.html", framePage);
    harness.open();
    ASSERT_TRUE(harness.waitForReady());

    // The general's page ran all its attempts.
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/frame-ran"));
    // Messages arrive in order, so once the page's own post is in, anything
    // the frames sent before it would be too.
    harness.evaluate("note('last')");
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/last"));
    for (const auto& leaked : {"https://frame.example/own", "https://frame.example/parent",
                               "https://frame.example/event", "https://file.example/parent",
                               "https://data.example/parent"})
        EXPECT_FALSE(contains(harness.log, std::string("openURL ") + leaked)) << leaked;
}

// Counts the connections made to a port on the loopback address.
class ConnectionCounter {
  public:
    ConnectionCounter() : service_(g_socket_service_new()) {
        GError* error = nullptr;
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, &error);
        if (error)
            g_error_free(error);
        g_signal_connect(service_, "incoming", G_CALLBACK(incoming), &count_);
        g_socket_service_start(service_);
    }
    ~ConnectionCounter() {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_signal_handlers_disconnect_by_data(service_, &count_);
        g_object_unref(service_);
    }
    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    static gboolean incoming(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
        ++*static_cast<int*>(data);
        return FALSE;
    }

    GSocketService* service_;
    guint16 port_ = 0;
    int count_ = 0;
};

TEST(WebWorkspaceView, ContentRulesBlockRemoteSubresourcesAndLetDataLoad) {
    REQUIRE_DISPLAY();
    ConnectionCounter server;
    // A one-pixel GIF.
    const std::string pixel =
        "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";
    PageHarness harness(page("<img src=\"" + server.url("/blocked.png") +
                             "\" onerror=\"note('remote-error')\" onload=\"note('remote-loaded')\">"
                             "<script src=\"" +
                             server.url("/blocked.js") +
                             "\" onerror=\"note('script-error')\"></script>"
                             "<img src=\"" +
                             pixel + "\" onload=\"note('data-loaded')\">"));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/remote-error"));
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/script-error"));
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/data-loaded"));
    EXPECT_FALSE(contains(harness.log, "openURL https://page.example/remote-loaded"));
    // Let any connection that did start reach the listener before counting.
    runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(server.count(), 0);
}

// A one-pixel GIF.
const std::string pixelGIF(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
    "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00"
    "\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

TEST(WebWorkspaceView, ThePageReadsFilesOnlyFromItsWebFolder) {
    REQUIRE_DISPLAY();
    // The bundle's path holds characters that mean something in a pattern
    // or in an address, so a check that took them literally would show here.
    const std::string bundle = "Tessary (1)+.$[x]/Resources/";
    PageHarness harness("");
    harness.folder.write(bundle + "Web/images/pixel.gif", pixelGIF);
    harness.folder.write(bundle + "Web-other/pixel.gif", pixelGIF);
    harness.folder.write(bundle + "Fonts/pixel.gif", pixelGIF);
    const auto outside = harness.folder.write("elsewhere/pixel.gif", pixelGIF);
    const auto web = harness.folder.path() / bundle / "Web";
    std::filesystem::create_symlink(outside, web / "out-link.gif");
    std::filesystem::create_directory_symlink(outside.parent_path(), web / "out-dir");
    std::filesystem::create_symlink("images/pixel.gif", web / "in-link.gif");

    struct Case {
        const char* name;
        std::string src;
        bool loads;
    };
    // From the Web folder, three levels up is the test's folder, which
    // holds "elsewhere".
    const Case cases[] = {
        {"inside", "images/pixel.gif", true},
        {"link-inside", "in-link.gif", true},
        {"sibling", "../Web-other/pixel.gif", false},
        {"bundle", "../Fonts/pixel.gif", false},
        {"escaped-dots", "images/%2E%2E/%2e%2e/Fonts/pixel.gif", false},
        {"escaped-slashes", "..%2F..%2F..%2Felsewhere%2Fpixel.gif", false},
        {"escaped-slashes-bundle", "..%2FFonts%2Fpixel.gif", false},
        {"escaped-all", "%2E%2E%2F%2E%2E%2F%2E%2E%2Felsewhere%2Fpixel.gif", false},
        {"escaped-backslashes", "..%5C..%5C..%5Celsewhere%5Cpixel.gif", false},
        {"backslashes", "..\\..\\..\\elsewhere\\pixel.gif", false},
        {"double-escaped", "..%252F..%252F..%252Felsewhere%252Fpixel.gif", false},
        {"link-outside", "out-link.gif", false},
        {"folder-link-outside", "out-dir/pixel.gif", false},
        {"absolute", testing::TempFolder::url(outside), false},
        {"absolute-escaped",
         testing::TempFolder::url(web) + "/..%2F..%2F..%2Felsewhere%2Fpixel.gif", false},
    };
    std::string images;
    for (const auto& c : cases)
        images += "<img src=\"" + c.src + "\" onload=\"note('" + c.name +
                  "-loaded')\" onerror=\"note('" + c.name + "-refused')\">";
    harness.folder.write(bundle + "Web/index.html", page(images));
    harness.open(harness.folder.path() / bundle);
    ASSERT_TRUE(harness.waitForReady());

    const auto outcome = [&](const Case& c) -> std::optional<bool> {
        const std::string prefix = std::string("openURL https://page.example/") + c.name;
        if (contains(harness.log, prefix + "-loaded"))
            return true;
        if (contains(harness.log, prefix + "-refused"))
            return false;
        return std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] {
        for (const auto& c : cases)
            if (!outcome(c))
                return false;
        return true;
    }));
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c), c.loads) << c.name;
}

TEST(WebWorkspaceView, ATopFrameNavigationToAGeneralsPageLeavesThePageAndItsChannel) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(R"(<a id="general" href="tessary-page://alpha">alpha</a>)"));
    harness.addPage("alpha", "pages/alpha.html", "<!doctype html><p>alpha</p>");
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    const std::string index = harness.url();

    // A link, a script, and the web view asked to show the address, which is
    // what dropping a link onto the window does.
    const std::function<void()> attempts[] = {
        [&] { harness.evaluate("document.getElementById('general').click(); true"); },
        [&] { harness.evaluate("location.href = 'tessary-page://alpha'; true"); },
        [&] { harness.evaluate("location.href = 'tessary-page://unknown'; true"); },
        [&] { webkit_web_view_load_uri(harness.view->webView(), "tessary-page://alpha"); },
    };
    int round = 1;
    for (const auto& attempt : attempts) {
        SCOPED_TRACE(round);
        attempt();
        // The page still answers, and the channel still delivers to it.
        const std::string mark = "after-" + std::to_string(++round);
        harness.evaluate("setTimeout(() => note('" + mark + "'), 300); true");
        ASSERT_TRUE(harness.waitForLog("openURL https://page.example/" + mark));
        harness.document = R"({"n":)" + std::to_string(round) + "}";
        harness.view->refresh();
        EXPECT_TRUE(runUntil(
            [&] { return harness.evaluate("window.received.at(-1).n") == std::to_string(round); },
            std::chrono::seconds(20)));
        EXPECT_EQ(harness.url(), index);
        EXPECT_FALSE(harness.view->failure()) << *harness.view->failure();
    }

    // A navigation that does replace the page starts the channel again: the
    // reloaded page gets the current document once it says "ready".
    harness.evaluate("location.reload(); true");
    EXPECT_TRUE(runUntil([&] {
        return harness.evaluate("window.received.map((s) => s.n)") ==
               "[" + std::to_string(round) + "]";
    }));
    EXPECT_FALSE(harness.view->failure());
}

// While a top-frame navigation is on its way the web view reports its
// target; the page is still the one shown until it commits. A document
// offered, a message posted and a web link followed then must not be lost to
// a navigation that is refused in the end.
TEST(WebWorkspaceView, WhatPassesWhileARefusedNavigationIsOnItsWayIsNotLost) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(R"(<a id="web" href="https://example.com/out">web</a>)"));
    harness.addPage("alpha", "pages/alpha.html", "<!doctype html><p>alpha</p>");
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "1"; }));

    // Asked to show a general's page (as when one is dropped onto the
    // window), the web view reports its address at once, and the page is
    // still there until the navigation is refused.
    webkit_web_view_load_uri(harness.view->webView(), "tessary-page://alpha");
    EXPECT_EQ(harness.url(), "tessary-page://alpha");
    harness.document = R"({"n":2})";
    harness.view->refresh();
    harness.evaluate("note('meanwhile'); document.getElementById('web').click(); true");

    EXPECT_TRUE(runUntil([&] { return harness.evaluate("window.received.at(-1).n") == "2"; },
                         std::chrono::seconds(20)));
    EXPECT_TRUE(contains(harness.log, "openURL https://page.example/meanwhile"));
    EXPECT_TRUE(harness.waitForLog("openURL https://example.com/out"));
    EXPECT_FALSE(harness.view->failure()) << *harness.view->failure();
}

TEST(WebWorkspaceView, NavigationsStayOnThePageAndWebLinksGoToTheBrowser) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(R"(
<a id="web" href="https://example.com/out">web</a>
<a id="blank" href="https://example.com/blank" target="_blank">blank</a>
<a id="mail" href="mailto:someone@example.com">mail</a>
<a id="file" href="other.html">file</a>
)"),
                        {{"Web/other.html", "<!doctype html><p>elsewhere</p>"}});
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    const std::string index = harness.url();

    struct Case {
        const char* script;
        const char* opened;  // what reaches the browser, or null
    };
    const Case cases[] = {
        {"document.getElementById('web').click()", "https://example.com/out"},
        {"document.getElementById('blank').click()", "https://example.com/blank"},
        {"document.getElementById('mail').click()", nullptr},
        {"document.getElementById('file').click()", nullptr},
        {"location.href = 'other.html'", nullptr},
        {"window.open('https://example.com/script')", nullptr},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        harness.log.clear();
        harness.evaluate(std::string(c.script) + "; true");
        // A note posted after the attempt arrives only if the page is still
        // there; every note before it has arrived by then.
        const std::string mark = "after-" + std::to_string(++round);
        harness.evaluate("setTimeout(() => note('" + mark + "'), 300); true");
        ASSERT_TRUE(harness.waitForLog("openURL https://page.example/" + mark));
        EXPECT_EQ(harness.url(), index);
        std::vector<std::string> opened;
        for (const auto& line : harness.log)
            if (line.rfind("openURL https://page.example/", 0) != 0)
                opened.push_back(line);
        if (c.opened)
            EXPECT_EQ(opened, std::vector<std::string>{std::string("openURL ") + c.opened});
        else
            EXPECT_TRUE(opened.empty()) << opened.front();
    }
    EXPECT_FALSE(harness.view->failure());
    EXPECT_TRUE(harness.view->channel().isReady());
}

// What WebKit reports for one request under the tessary-page scheme. WebKit
// does not show the headers of a custom scheme's response, so the page's
// policy is seen through what the served page may and may not do.
struct PageLoad {
    bool done = false;
    guint status = 0;
    guint64 length = 0;
    std::string mimeType;
    GQuark errorDomain = 0;
    int errorCode = 0;
};

void pageLoadFinished(WebKitWebResource* resource, gpointer data) {
    auto& load = *static_cast<PageLoad*>(data);
    load.done = true;
    // A failed request finishes too, without a response.
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    if (!response || load.errorDomain != 0)
        return;
    load.status = webkit_uri_response_get_status_code(response);
    load.length = webkit_uri_response_get_content_length(response);
    if (const char* mime = webkit_uri_response_get_mime_type(response))
        load.mimeType = mime;
}

void pageLoadFailed(WebKitWebResource*, GError* error, gpointer data) {
    auto& load = *static_cast<PageLoad*>(data);
    load.errorDomain = error->domain;
    load.errorCode = error->code;
    load.done = true;
}

void pageLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                     gpointer data) {
    const std::string uri = webkit_uri_request_get_uri(request);
    if (uri.rfind("tessary-page:", 0) != 0)
        return;
    auto* load = &(*static_cast<std::map<std::string, PageLoad>*>(data))[uri];
    g_signal_connect(resource, "finished", G_CALLBACK(pageLoadFinished), load);
    g_signal_connect(resource, "failed", G_CALLBACK(pageLoadFailed), load);
}

TEST(WebWorkspaceView, ServesGeneralsPagesUnderTheirPolicyAndFailsTheRest) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* url;
        int errorCode;  // 0 for a served page
    };
    constexpr int fileDoesNotExist = static_cast<int>(PageLoadError::fileDoesNotExist);
    constexpr int cannotOpenFile = static_cast<int>(PageLoadError::cannotOpenFile);
    const Case cases[] = {
        {"tessary-page://alpha", 0},
        {"tessary-page://alpha/page.html", fileDoesNotExist},
        {"tessary-page://unknown", fileDoesNotExist},
        {"tessary-page://gone", cannotOpenFile},
        // Addresses that try to reach another file through the name or the
        // path, encoded or not.
        {"tessary-page://alpha/..%2F..%2Fpages%2Fbeta.html", fileDoesNotExist},
        {"tessary-page://alpha/%2E%2E%2Fbeta", fileDoesNotExist},
        {"tessary-page://alpha/%2F", fileDoesNotExist},
        {"tessary-page://alpha/%5C", fileDoesNotExist},
        {"tessary-page://alpha%2F..%2Fbeta", fileDoesNotExist},
        // Only a regular file is read, and only up to the bound.
        {"tessary-page://zero", cannotOpenFile},
        {"tessary-page://fifo", cannotOpenFile},
        {"tessary-page://folder", cannotOpenFile},
        {"tessary-page://huge", 0},
    };
    // A one-pixel GIF as a data address.
    const std::string pixelData =
        "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==";

    PageHarness harness("");
    // Beside the page, where the page itself may read it.
    const auto pixelFile = harness.folder.write("Resources/Web/pixel.gif", pixelGIF);
    const std::string pixelURL = WebFolderSchemeHandler::address("pixel.gif");
    const std::string pixelFileURL = testing::TempFolder::url(pixelFile);
    // The served page reports what its policy let it do.
    const std::string served = R"(<!doctype html><script>
const report = (what) => parent.postMessage(what, "*");
report("origin-" + (self.origin === "null" ? "opaque" : "shared"));
const image = (name, src) => {
    const img = new Image();
    img.onload = () => report(name + "-loaded");
    img.onerror = () => report(name + "-refused");
    img.src = src;
};
image("data", ")" + pixelData + R"(");
image("beside", ")" + pixelURL +
                               R"(");
image("file", ")" + pixelFileURL +
                               R"(");
fetch(")" + pixelData + R"(").then(() => report("fetch-done"), () => report("fetch-refused"));
</script>)";
    std::string frames;
    for (const auto& c : cases)
        frames += std::string("<iframe src=\"") + c.url + "\"></iframe>";
    // The same image loads in the page itself, so its refusal in the
    // general's page comes from that page's own policy.
    frames += "<img src=\"" + pixelURL + "\" onload=\"note('page-beside-loaded')\">";
    harness.folder.write("Resources/Web/index.html", page(frames));
    harness.addPage("alpha", "pages/alpha.html", served);
    harness.addPage("gone", "pages/gone.html", std::nullopt);
    harness.addPage("beta", "pages/beta.html", "<!doctype html><p>beta</p>");
    std::filesystem::create_symlink("/dev/zero", harness.folder.path() / "pages" / "zero.html");
    harness.addPage("zero", "pages/zero.html", std::nullopt);
    ASSERT_EQ(::mkfifo((harness.folder.path() / "pages" / "fifo.html").c_str(), 0600), 0);
    harness.addPage("fifo", "pages/fifo.html", std::nullopt);
    harness.addPage("folder", "pages", std::nullopt);
    // A page one byte over the bound (a sparse file, so it costs no disk).
    harness.addPage("huge", "pages/huge.html", "");
    std::filesystem::resize_file(harness.folder.path() / "pages" / "huge.html",
                                 GeneralPageSchemeHandler::pageByteLimit + 1);
    std::map<std::string, PageLoad> loads;
    harness.open();
    g_signal_connect(harness.view->webView(), "resource-load-started", G_CALLBACK(pageLoadStarted),
                     &loads);
    ASSERT_TRUE(runUntil([&] {
        if (loads.size() < std::size(cases))
            return false;
        for (const auto& [uri, load] : loads)
            if (!load.done)
                return false;
        return true;
    })) << loads.size()
        << " page loads seen";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // WebKit may report the address in its normal form, with a path of "/".
        auto found = loads.find(c.url);
        if (found == loads.end())
            found = loads.find(std::string(c.url) + "/");
        ASSERT_NE(found, loads.end());
        const auto& load = found->second;
        if (c.errorCode != 0) {
            EXPECT_EQ(load.errorDomain, pageLoadErrorQuark());
            EXPECT_EQ(load.errorCode, c.errorCode);
            continue;
        }
        EXPECT_EQ(load.errorDomain, 0u);
        EXPECT_EQ(load.status, 200u);
        // A page over the bound is answered with a notice saying so.
        const bool huge = std::string(c.url) == "tessary-page://huge";
        EXPECT_EQ(load.length,
                  huge ? GeneralPageSchemeHandler::tooLargeNotice.size() : served.size());
        EXPECT_EQ(load.mimeType, "text/html");
    }

    for (const auto& report : {"page-beside-loaded", "frame-origin-opaque", "frame-data-loaded",
                               "frame-beside-refused", "frame-file-refused", "frame-fetch-refused"})
        EXPECT_TRUE(harness.waitForLog(std::string("openURL https://page.example/") + report))
            << report;
}

TEST(WebWorkspaceView, AMissingPageShowsItsMessageInsteadOfLoading) {
    REQUIRE_DISPLAY();
    struct Case {
        bool hasResources;
        const char* message;
    };
    const Case cases[] = {
        {false, "The Tessary interface is missing from this app bundle."},
        {true, "The Tessary interface is missing. Rebuild the app to include Web/index.html."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        PageHarness harness("", {{"Fonts/placeholder", ""}});
        if (c.hasResources)
            harness.open();
        else
            harness.open(harness.folder.path() / "NoResources");
        EXPECT_EQ(harness.view->failure(), c.message);
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(harness.view->webView())));
        // Nothing starts loading afterwards.
        runUntil([] { return false; }, std::chrono::seconds(1));
        EXPECT_EQ(harness.url(), "");
    }
}

TEST(WebWorkspaceView, TheEndOfTheWebProcessShowsItsMessage) {
    REQUIRE_DISPLAY();
    tessary::testing::LogCapture log;
    PageHarness harness(page(""));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    webkit_web_view_terminate_web_process(harness.view->webView());
    ASSERT_TRUE(runUntil([&] { return harness.view->failure().has_value(); }));
    EXPECT_EQ(*harness.view->failure(),
              "The interface stopped. Reopen Tessary to reconnect to the workspace.");
    EXPECT_FALSE(harness.view->channel().isReady());
    // The user's log says so too, for a report.
    EXPECT_TRUE(log.has(G_LOG_LEVEL_WARNING, "workspace page: The interface stopped."))
        << log.text();
}

TEST(WebWorkspaceView, NothingReplacesTheMessageThatTheWebProcessEnded) {
    REQUIRE_DISPLAY();
    // The second document never returns from the page, so its delivery is
    // still in flight when the process goes.
    PageHarness harness(page(R"(<script>
window.tessaryReceive = (state) => { window.received.push(state); while (state.n === 2) {} };
</script>)"));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(runUntil([&] { return harness.evaluate("window.received.length") == "1"; }));
    harness.document = R"({"n":2})";
    harness.view->refresh();
    ASSERT_TRUE(harness.view->channel().delivery().sending);
    webkit_web_view_terminate_web_process(harness.view->webView());
    const std::string processEnded =
        "The interface stopped. Reopen Tessary to reconnect to the workspace.";
    ASSERT_TRUE(runUntil([&] { return harness.view->failure() == processEnded; }));

    // The delivery's end arrives now: it must leave the message alone, as
    // must any later document.
    runUntil([] { return false; }, std::chrono::seconds(3));
    harness.document = R"({"n":3})";
    harness.view->refresh();
    runUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(harness.view->failure(), processEnded);
    EXPECT_FALSE(harness.view->channel().isReady());
}

// The first widget under `root`, internal children included, that passes
// the test.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& test) {
    if (test(root))
        return root;
    if (!GTK_IS_CONTAINER(root))
        return nullptr;
    struct Search {
        const std::function<bool(GtkWidget*)>& test;
        GtkWidget* found = nullptr;
    } search{test};
    gtk_container_forall(
        GTK_CONTAINER(root),
        [](GtkWidget* child, gpointer data) {
            auto& s = *static_cast<Search*>(data);
            if (!s.found)
                s.found = findWidget(child, s.test);
        },
        &search);
    return search.found;
}

// The text the interface shows above the page while it does not respond, if
// it shows it.
std::optional<std::string> stallMessage(PageHarness& harness) {
    GtkWidget* bar = findWidget(GTK_WIDGET(harness.view->widget().gobj()),
                                [](GtkWidget* w) { return GTK_IS_INFO_BAR(w); });
    if (!bar || !gtk_widget_get_visible(bar))
        return std::nullopt;
    GtkWidget* label = findWidget(bar, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
    return label ? std::optional<std::string>(gtk_label_get_text(GTK_LABEL(label))) : std::nullopt;
}

void clickButton(PageHarness& harness, const std::string& text) {
    GtkWidget* button = findWidget(GTK_WIDGET(harness.view->widget().gobj()), [&](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
               gtk_button_get_label(GTK_BUTTON(w)) == text;
    });
    ASSERT_NE(button, nullptr) << text;
    gtk_button_clicked(GTK_BUTTON(button));
}

// A general's page that loops for ever in its frame holds the page's web
// process, and with it every delivery: the user is told, and reloading the
// interface ends the loop and brings the page back with the current state.
TEST(WebWorkspaceView, AFrameThatLoopsForEverIsReportedAndTheInterfaceReloads) {
    REQUIRE_DISPLAY();
    tessary::testing::LogCapture log;
    PageHarness harness(page(R"(<iframe src="tessary-page://alpha"></iframe>
<script>
window.tessaryReceive = (state) => {
  window.received.push(state);
  if (state.n === 2) document.querySelector("iframe").contentWindow.postMessage("spin", "*");
};
</script>)"));
    harness.addPage("alpha", "pages/alpha.html", R"(<!doctype html><script>
addEventListener("message", () => { for (;;) {} });
parent.postMessage("loaded", "*");
</script>)");
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    ASSERT_TRUE(harness.waitForLog("openURL https://page.example/frame-loaded"));
    EXPECT_FALSE(stallMessage(harness)) << "nothing to report at rest";

    // The second document sets the frame looping, and the process is held
    // before its delivery ends; the third waits behind it.
    harness.document = R"({"n":2})";
    harness.view->refresh();
    harness.document = R"({"n":3})";
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return stallMessage(harness).has_value(); }));
    EXPECT_EQ(*stallMessage(harness),
              "The Tessary interface is not responding. Reload the interface to reconnect to "
              "the workspace.");
    EXPECT_TRUE(
        log.has(G_LOG_LEVEL_WARNING, "workspace page: The Tessary interface is not responding."))
        << log.text();
    EXPECT_FALSE(harness.view->failure());

    clickButton(harness, "Reload Interface");
    ASSERT_TRUE(runUntil([&] {
        return harness.view->channel().isReady() && !harness.view->channel().delivery().sending &&
               harness.view->channel().delivery().latest == R"({"n":3})";
    }));
    EXPECT_EQ(harness.evaluate("window.received.map((s) => s.n)"), "[3]");
    EXPECT_FALSE(stallMessage(harness));
    EXPECT_FALSE(harness.view->failure()) << *harness.view->failure();
}

// A page that is only slow comes back by itself: the report goes once the
// delivery ends, and the page has the document.
TEST(WebWorkspaceView, ASlowPageThatComesBackTakesItsReportAway) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(R"(<script>
window.tessaryReceive = (state) => {
  window.received.push(state);
  const end = Date.now() + 10000;
  while (state.n === 2 && Date.now() < end) {}
};
</script>)"));
    harness.open();
    ASSERT_TRUE(harness.waitForReady());
    harness.document = R"({"n":2})";
    harness.view->refresh();
    ASSERT_TRUE(runUntil([&] { return stallMessage(harness).has_value(); }));
    ASSERT_TRUE(runUntil([&] { return !harness.view->channel().delivery().sending; }));
    EXPECT_FALSE(stallMessage(harness));
    EXPECT_EQ(harness.evaluate("window.received.at(-1).n"), "2");
    EXPECT_FALSE(harness.view->failure());
}

TEST(WebWorkspaceView, AViewTornDownMidwayIgnoresTheAnswersStillOnTheirWay) {
    REQUIRE_DISPLAY();
    enum class Moment { beforeTheRulesArrive, duringADelivery };
    for (const auto moment : {Moment::beforeTheRulesArrive, Moment::duringADelivery}) {
        SCOPED_TRACE(static_cast<int>(moment));
        PageHarness harness(page(""));
        harness.open();
        if (moment == Moment::duringADelivery) {
            ASSERT_TRUE(harness.waitForReady());
            harness.document = R"({"n":2})";
            harness.view->refresh();
            ASSERT_TRUE(harness.view->channel().delivery().sending);
        }
        harness.view.reset();
        // Whatever WebKit still answers lands on nothing: no crash, and
        // nothing reaches the objects the page acts on.
        runUntil([] { return false; }, std::chrono::seconds(2));
        EXPECT_TRUE(harness.log.empty()) << harness.log.front();
    }
}

// The web processes descended from this process, by process id.
std::set<int> webProcesses() {
    const auto parentOf = [](int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0)
                return std::atoi(line.c_str() + 5);
        return 0;
    };
    std::set<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The kernel keeps 15 characters of the name.
        if (name != "WebKitWebProces")
            continue;
        for (int up = parentOf(pid); up > 1; up = parentOf(up))
            if (up == ::getpid()) {
                found.insert(pid);
                break;
            }
    }
    return found;
}

std::string namespaceOf(const std::string& pid, const char* kind) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + pid + "/ns/" + kind, error).string();
}

TEST(WebWorkspaceView, TheWebProcessRunsInWebKitsSandboxWhereItCanStart) {
    REQUIRE_DISPLAY();
    if (const auto probed = platform::probeWebSandbox(); !probed)
        GTEST_SKIP() << "WebKit's sandbox cannot start here: " << probed.error();
    for (const auto sandbox : {WebSandbox::confined, WebSandbox::unconfined}) {
        const bool confined = sandbox == WebSandbox::confined;
        SCOPED_TRACE(confined ? "confined" : "unconfined");
        const auto before = webProcesses();
        PageHarness harness(page(""));
        harness.sandbox = sandbox;
        harness.open();
        ASSERT_TRUE(harness.waitForReady());
        std::vector<int> started;
        for (const int pid : webProcesses())
            if (!before.contains(pid))
                started.push_back(pid);
        ASSERT_EQ(started.size(), 1u);
        const std::string pid = std::to_string(started.front());

        // Its own mounts, process ids and network, or this process's.
        for (const char* kind : {"mnt", "pid", "net"})
            EXPECT_EQ(namespaceOf(pid, kind) != namespaceOf("self", kind), confined) << kind;
        // The user's files are out of its sight: the bundle's page folder,
        // served to it through the app's scheme, does not exist in there.
        const auto index = harness.folder.path() / "Resources" / "Web" / "index.html";
        std::error_code error;
        EXPECT_EQ(std::filesystem::exists("/proc/" + pid + "/root" + index.string(), error),
                  !confined);
        // And the page it runs still works.
        harness.document = R"({"n":2})";
        harness.view->refresh();
        EXPECT_TRUE(runUntil([&] { return harness.evaluate("window.received.at(-1).n") == "2"; }));
    }
}

TEST(WebWorkspaceView, PaintsTheSurfaceForTheLook) {
    REQUIRE_DISPLAY();
    PageHarness harness(page(""));
    harness.open();
    struct Case {
        SurfaceTone tone;
        double level;
    };
    for (const auto& c : {Case{SurfaceTone::dark, 20 / 255.0}, Case{SurfaceTone::light, 1.0}}) {
        harness.view->setTone(c.tone);
        GdkRGBA color;
        webkit_web_view_get_background_color(harness.view->webView(), &color);
        EXPECT_NEAR(color.red, c.level, 1e-6);
        EXPECT_NEAR(color.green, c.level, 1e-6);
        EXPECT_NEAR(color.blue, c.level, 1e-6);
    }
}

}  // namespace
}  // namespace tessary::web
