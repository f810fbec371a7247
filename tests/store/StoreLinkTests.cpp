// Links, general pages and doctrines, pane sizes and logs-seen marks.

#include <boost/json.hpp>
#include <fstream>

#include "StoreHarness.h"

namespace tessary::store::testing {
namespace {

using Op = platform::FakeDesktopServices::Operation;
using Call = platform::FakeDesktopServices::Call;

// Drives the store's link, general-file, pane-size and logs-seen entry points against a fake
// desktop and fake defaults, checking both the error the store reports and the exact order of
// desktop operations it issues. Each table-driven test drops the store and resets the fake before
// every case, sets up known schemes or one failing operation, and only then builds a fresh store,
// so no case sees another's state. GeneralFilesTest writes real page and doctrine files into a
// folder whose path holds a space, so the expected URLs must come out percent-escaped. The size
// and logs-seen tests also read the saved dictionaries back out of the defaults fake.
const std::string threadLink = "codex://threads/0f8fad5b-d9cb-469f-a165-70867728950e";
// Both agent links carry the same session id and differ only in scheme, so any difference in
// outcome comes from the scheme check alone.
const std::string resumeLink = "claude://resume?session=0f8fad5b-d9cb-469f-a165-70867728950e";

TEST_F(StoreTest, OpenURL) {
    // In each case, schemes is the set the fake reports as having an installed app, failing names
    // the single operation made to fail, and operations is the expected order of desktop calls.
    struct Case {
        const char* name;
        std::string link;
        std::set<std::string, std::less<>> schemes;
        std::optional<Op> failing;
        std::optional<std::string> error;
        std::vector<Op> operations;
    };
    // Web schemes, matched without regard to case, go straight to openURI. Any other scheme that
    // is not an agent scheme, ftp and file included, is refused before any desktop call. Agent
    // schemes first ask whether an app handles the scheme and stop there when none does.
    const std::vector<Case> cases = {
        {"a web link opens",
         "https://example.com/a",
         {},
         std::nullopt,
         std::nullopt,
         {Op::openURI}},
        {"upper-case scheme is web",
         "HTTPS://example.com/a",
         {},
         std::nullopt,
         std::nullopt,
         {Op::openURI}},
        {"a web link that does not open",
         "http://example.com",
         {},
         Op::openURI,
         "Could not open this link in your browser.",
         {Op::openURI}},
        {"ftp is unsupported",
         "ftp://example.com/file",
         {},
         std::nullopt,
         "Tessary returned an unsupported link.",
         {}},
        {"a file link is unsupported",
         "file:///etc/passwd",
         {},
         std::nullopt,
         "Tessary returned an unsupported link.",
         {}},
        {"Codex missing",
         threadLink,
         {},
         std::nullopt,
         "Could not open this link: the Codex app is not installed on this computer.",
         {Op::hasApplicationForScheme}},
        {"Claude missing",
         resumeLink,
         {"codex"},
         std::nullopt,
         "Could not open this link: the Claude app is not installed on this computer.",
         {Op::hasApplicationForScheme}},
        {"Codex installed",
         threadLink,
         {"codex"},
         std::nullopt,
         std::nullopt,
         {Op::hasApplicationForScheme, Op::openURI}},
        {"an agent link that does not open",
         resumeLink,
         {"claude"},
         Op::openURI,
         "Could not open this link.",
         {Op::hasApplicationForScheme, Op::openURI}},
    };
    for (const auto& c : cases) {
        // The old store is dropped before the fake is replaced, and makeStore runs only after the
        // fake is set up, so each case's store sees only that case's schemes and failure.
        store.reset();
        desktop = {};
        desktop.knownSchemes = c.schemes;
        if (c.failing) {
            // The expected errors never contain this text, so the store reports its own wording
            // rather than the desktop's reason.
            desktop.failures[*c.failing] = "refused";
        }
        makeStore();
        store->openURL(c.link);
        EXPECT_EQ(store->error(), c.error) << c.name;
        // The error source is checked only when an error is expected; every link error in this
        // table counts as coming from an action.
        if (c.error) {
            EXPECT_EQ(store->errorSource(), ErrorSource::action) << c.name;
        }
        std::vector<Op> operations;
        for (const auto& call : desktop.calls()) {
            operations.push_back(call.operation);
        }
        EXPECT_EQ(operations, c.operations) << c.name;
        // When the last call is openURI, its argument must be the link exactly as given; for
        // example, the upper-case HTTPS link is not lowercased before opening.
        if (!operations.empty() && operations.back() == Op::openURI) {
            EXPECT_EQ(desktop.calls().back().argument, c.link) << c.name;
        }
    }
}

// A link that opens does not clear an error set earlier, even one that came from a read.
TEST_F(StoreTest, ASuccessfulLinkLeavesAnEarlierErrorAlone) {
    makeStore();
    store->setError("Earlier", ErrorSource::read);
    store->openURL("https://example.com");
    EXPECT_EQ(store->error(), "Earlier");
}

class GeneralFilesTest : public StoreTest {
  protected:
    // Connects with one general named "ada" whose page and doctrine files
    // are real files in the test's folder (under a name with a space).
    void connectWithGeneral(bool pageUpdated = true) {
        makeStore();
        // The folder sits under the harness home path so that fileURL can build the same location
        // again as an escaped URL.
        folder = home->path() / "my workspace" / "ada";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "page.html") << "<p>hi</p>";
        std::ofstream(folder / "agent.md") << "# Ada";
        auto snapshot = makeSnapshot("/work/repo");
        auto& ada = snapshot.agents.front();
        // When pageUpdated is false, the page has a path but no update time, and OpenGeneralPage
        // shows that the store then treats the general as having no page yet.
        ada.page = model::GeneralPage{
            (folder / "page.html").string(),
            pageUpdated ? std::optional<std::string>("2024-05-01T10:00:00Z") : std::nullopt,
            std::nullopt};
        // The doctrine path lives in the agent's raw record JSON under doctrine.path, not in a
        // typed field of the snapshot.
        boost::json::object doctrine{{"path", (folder / "agent.md").string()}};
        ada.record = model::JSONValue(boost::json::value{{"doctrine", doctrine}});
        connectWith(snapshot);
    }
    std::string fileURL(const std::string& leaf) const {
        return "file://" + home->path().string() + "/my%20workspace/ada/" + leaf;
    }
    std::filesystem::path folder;
};

TEST_F(GeneralFilesTest, URLsAreEscapedFileURLs) {
    connectWithGeneral();
    EXPECT_EQ(store->generalPageURL("ada"), fileURL("page.html"));
    EXPECT_EQ(store->generalDoctrineURL("ada"), fileURL("agent.md"));
    // An unknown general gives an empty optional for both URLs rather than raising an error.
    EXPECT_FALSE(store->generalPageURL("bob"));
    EXPECT_FALSE(store->generalDoctrineURL("bob"));
}

TEST_F(GeneralFilesTest, OpenGeneralPage) {
    struct Case {
        const char* name;
        const char* general;
        bool updated;
        bool opens;
        std::optional<std::string> error;
    };
    // An unwritten page and an unknown general produce the same message, and neither makes a
    // desktop call; only the last case makes openURI fail.
    const std::vector<Case> cases = {
        {"opens", "ada", true, true, std::nullopt},
        {"not written yet", "ada", false, true, "This general has no page yet."},
        {"unknown general", "bob", true, true, "This general has no page yet."},
        {"the system refuses", "ada", true, false, "Could not open this page in your browser."},
    };
    for (const auto& c : cases) {
        store.reset();
        desktop = {};
        if (!c.opens) {
            desktop.failures[Op::openURI] = "refused";
        }
        connectWithGeneral(c.updated);
        store->openGeneralPage(c.general);
        EXPECT_EQ(store->error(), c.error) << c.name;
        // On success there is exactly one desktop call: an openURI of the escaped file URL.
        if (!c.error) {
            EXPECT_EQ(desktop.calls(), (std::vector<Call>{{Op::openURI, fileURL("page.html")}}));
        }
    }
}

TEST_F(GeneralFilesTest, OpenGeneralDoctrine) {
    struct Case {
        const char* name;
        DoctrineOpening opening;
        bool fileExists;
        bool opens;
        std::optional<std::string> error;
        std::vector<Op> operations;
    };
    // A missing doctrine file is caught before any desktop call, whether the request is to open or
    // to reveal. Only an existing file reaches openFile or revealFile.
    const std::vector<Case> cases = {
        {"opens", DoctrineOpening::open, true, true, std::nullopt, {Op::openFile}},
        {"reveals", DoctrineOpening::reveal, true, true, std::nullopt, {Op::revealFile}},
        {"the file is gone",
         DoctrineOpening::open,
         false,
         true,
         "This general's agent.md was not found.",
         {}},
        {"revealing a file that is gone",
         DoctrineOpening::reveal,
         false,
         true,
         "This general's agent.md was not found.",
         {}},
        {"the system refuses",
         DoctrineOpening::open,
         true,
         false,
         "Could not open agent.md.",
         {Op::openFile}},
    };
    for (const auto& c : cases) {
        store.reset();
        desktop = {};
        if (!c.opens) {
            desktop.failures[Op::openFile] = "refused";
        }
        connectWithGeneral();
        // The file is removed after connecting, so the snapshot still names it; the store must
        // check the disk when asked to open it.
        if (!c.fileExists) {
            std::filesystem::remove(folder / "agent.md");
        }
        store->openGeneralDoctrine("ada", c.opening);
        EXPECT_EQ(store->error(), c.error) << c.name;
        std::vector<Op> operations;
        for (const auto& call : desktop.calls()) {
            operations.push_back(call.operation);
            // The desktop receives the plain filesystem path, not a file URL, for both opening and
            // revealing.
            EXPECT_EQ(call.argument, (folder / "agent.md").string()) << c.name;
        }
        EXPECT_EQ(operations, c.operations) << c.name;
    }
}

TEST_F(StoreTest, ResizeWorkspaceKeepsValidSizes) {
    makeStore();
    // Each rejected value leaves binary at 0.35. Because 0.8 is kept while 0.85 and 0.19 are
    // refused, the accepted range lies between those values, and infinity and NaN are refused too.
    store->resizeWorkspace("binary", 0.35);
    store->resizeWorkspace("human", 0.8);
    for (const double bad : {0.85, 0.19, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()}) {
        store->resizeWorkspace("binary", bad);
    }
    // A pane name other than binary and human is ignored, even with a value inside the range.
    store->resizeWorkspace("other", 0.5);
    const std::map<std::string, double> expected{{"binary", 0.35}, {"human", 0.8}};
    EXPECT_EQ(store->workspaceSizes(), expected);
    const auto stored = defaults.dictionary("Tessary.workspaceSizes");
    ASSERT_TRUE(stored);
    EXPECT_EQ(boost::json::value(*stored), boost::json::parse(R"({"binary":0.35,"human":0.8})"));

    // A new store reads them back.
    makeStore();
    EXPECT_EQ(store->workspaceSizes(), expected);
}

TEST_F(StoreTest, ResizeWorkspaceWithoutRememberingWritesNothing) {
    // With remembering off, the size is kept in memory only.
    makeStore({.remember = RememberRepository::no});
    store->resizeWorkspace("binary", 0.4);
    EXPECT_EQ(store->workspaceSizes().at("binary"), 0.4);
    EXPECT_FALSE(defaults.dictionary("Tessary.workspaceSizes"));
}

TEST_F(StoreTest, MarkLogsSeen) {
    makeStore();
    // Before any repository is connected there is no seen mark, and marks sent at that point are
    // ignored.
    EXPECT_FALSE(store->logsSeenAt());  // no repository yet
    store->markLogsSeen("2024-05-01T10:00:00Z", "/work/repo");
    EXPECT_TRUE(store->logsSeen().empty());

    connectWith();
    // A mark for a repository other than the connected one is dropped, and so is a timestamp that
    // cannot be parsed.
    store->markLogsSeen("2024-05-01T10:00:00Z", "/work/other");
    store->markLogsSeen("yesterday", "/work/repo");
    EXPECT_TRUE(store->logsSeen().empty());

    // Marks only move forward in time, and times are compared as instants: 10:00:00.500+02:00 is
    // 08:00:00.5 UTC, so 07:00Z is older and ignored, while 09:00Z is newer and replaces it,
    // stored as written.
    store->markLogsSeen("2024-05-01T10:00:00.500+02:00", "/work/repo");
    EXPECT_EQ(store->logsSeenAt(), "2024-05-01T10:00:00.500+02:00");
    store->markLogsSeen("2024-05-01T07:00:00Z", "/work/repo");  // earlier in UTC
    EXPECT_EQ(store->logsSeenAt(), "2024-05-01T10:00:00.500+02:00");
    store->markLogsSeen("2024-05-01T09:00:00Z", "/work/repo");
    EXPECT_EQ(store->logsSeenAt(), "2024-05-01T09:00:00Z");

    // Only the connected repository's key is saved, under the string form of its latest mark.
    const auto stored = defaults.dictionary("Tessary.logsSeen");
    ASSERT_TRUE(stored);
    EXPECT_EQ(boost::json::value(*stored),
              boost::json::parse(R"({"/work/repo":"2024-05-01T09:00:00Z"})"));
}

TEST_F(StoreTest, MarkLogsSeenDropsTheOldestPastSixtyFour) {
    // This seeds 64 entries dated February, with /r7 moved back to January. Marking /work/repo
    // makes 65 entries, so the single oldest, /r7, is dropped, leaving 64 both in memory and in
    // defaults.
    boost::json::object held;
    for (int i = 0; i < 64; ++i) {
        held["/r" + std::to_string(i)] = "2024-02-01T00:00:00Z";
    }
    held["/r7"] = "2024-01-01T00:00:00Z";
    defaults.storeRaw("Tessary.logsSeen", held);
    makeStore();
    connectWith();
    store->markLogsSeen("2024-03-01T00:00:00Z", "/work/repo");
    EXPECT_EQ(store->logsSeen().size(), 64u);
    EXPECT_FALSE(store->logsSeen().contains("/r7"));
    EXPECT_EQ(defaults.dictionary("Tessary.logsSeen")->size(), 64u);
}

}  // namespace
}  // namespace tessary::store::testing
