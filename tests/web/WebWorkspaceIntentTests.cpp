/*
 * Checks the static checks that WebWorkspaceIntent applies to what the page sends. parse takes a
 * JSON body and returns an intent only when its type is one it knows, carrying the members that
 * type takes and no others, each of the right kind and within its byte limit. The same rule is
 * checked against a table of bodies, shared with the page and read from a fixture file.
 * resolveAction finds an action by id in a DesktopSnapshot and checks any text against it, and
 * isOwnDocument decides whether an address is the app's own index page, both under file addresses
 * and under the app scheme.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "model/Codec.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {
namespace {

using Intent = WebWorkspaceIntent;
using boost::json::object;
using testing::TempFolder;

// A run of count copies of fill, used to reach byte limits exactly.
std::string bytes(std::size_t count, char fill = 'x') {
    return std::string(count, fill);
}

// An internet date-time padded with fraction digits to `length` bytes. The
// longest that the date reader takes is 43 bytes, well inside the 64-byte
// limit of "at", so only texts over the limit show the limit itself.
std::string instantOfLength(std::size_t length) {
    // The fixed parts take 26 bytes, 20 before the fraction digits and 6 after, so length must be
    // at least 26. instantOfLength(43) carries 17 fraction digits and instantOfLength(65) carries
    // 39.
    return "2025-03-14T09:26:53." + bytes(length - 26, '1') + "+00:00";
}

struct ParseCase {
    object body;
    bool accepted;
};

void expectParses(const std::vector<ParseCase>& cases) {
    for (const auto& c : cases) {
        const std::string text = boost::json::serialize(c.body);
        // The body is serialized only to name a failing case, and is cut to 160 bytes so the long
        // bodies of the limit tests stay readable.
        EXPECT_EQ(Intent::parse(c.body).has_value(), c.accepted) << text.substr(0, 160);
    }
}

TEST(WebWorkspaceIntentParse, TakesEveryTypeWithItsMembers) {
    // Optional members are shown both ways, with action given with and without text. actionText
    // and submitAction take empty or blank text, which action refuses below, and openProject takes
    // the word all as well as an absolute path.
    expectParses({
        {{{"type", "select"}, {"id", "ask:1"}}, true},
        {{{"type", "section"}, {"value", "How to"}}, true},
        {{{"type", "action"}, {"id", "a"}}, true},
        {{{"type", "action"}, {"id", "a"}, {"text", "hello"}}, true},
        {{{"type", "actionText"}, {"text", ""}}, true},
        {{{"type", "actionText"}, {"text", "   "}}, true},
        {{{"type", "submitAction"}, {"text", ""}}, true},
        {{{"type", "openProject"}, {"root", "all"}}, true},
        {{{"type", "openProject"}, {"root", "/home/maya/src/harbor"}}, true},
        {{{"type", "closeProject"}, {"root", "/home/maya/src/harbor"}}, true},
        {{{"type", "openURL"}, {"url", "https://example.com/a?b=c#d"}}, true},
        {{{"type", "openURL"}, {"url", "HTTP://example.com/"}}, true},
        {{{"type", "openPage"}, {"general", "checkout"}}, true},
        {{{"type", "openDoctrine"}, {"general", "checkout"}, {"reveal", true}}, true},
        {{{"type", "workspaceSize"}, {"name", "binary"}, {"value", 0.2}}, true},
        {{{"type", "workspaceSize"}, {"name", "human"}, {"value", 0.8}}, true},
        {{{"type", "logsSeen"}, {"at", "2025-03-14T09:26:53Z"}, {"repository", "/r"}}, true},
        {{{"type", "logsSeen"}, {"at", "2025-03-14T09:26:53.250+02:00"}, {"repository", "/r"}},
         true},
        {{{"type", "setupVisibility"}, {"visible", false}, {"repository", "/r"}}, true},
        {{{"type", "installUpdate"}, {"version", "1.2.0"}}, true},
        {{{"type", "automaticUpdates"}, {"enabled", true}}, true},
        {{{"type", "telemetry"}, {"enabled", false}}, true},
        {{{"type", "launchAtLogin"}, {"enabled", true}}, true},
        {{{"type", "notifications"}, {"enabled", true}}, true},
        {{{"type", "menuBar"}, {"enabled", false}}, true},
        {{{"type", "dock"}, {"enabled", true}}, true},
        {{{"type", "appearance"}, {"value", "dark"}}, true},
        {{{"type", "openSystemSettings"}, {"pane", "loginItems"}}, true},
        {{{"type", "openSystemSettings"}, {"pane", "notifications"}}, true},
        {{{"type", "ready"}}, true},
        {{{"type", "cancelAction"}}, true},
        {{{"type", "openRepository"}}, true},
        {{{"type", "openWindow"}}, true},
        {{{"type", "reconnect"}}, true},
        {{{"type", "refresh"}}, true},
        {{{"type", "dismissError"}}, true},
        {{{"type", "dismissNotice"}}, true},
        {{{"type", "showUpdate"}}, true},
        {{{"type", "checkForUpdates"}}, true},
    });
}

TEST(WebWorkspaceIntentParse, RefusesBadShapesTypesAndMembers) {
    // The refusals cover the case of the type, unknown and missing types, extra members and wrong
    // kinds of value. They also cover case and trailing space in a section name, blank, null or
    // NUL-holding text, relative roots, and all for closeProject. The rest are mail and file
    // addresses, addresses with a space or no scheme, workspace sizes just outside 0.2 to 0.8, and
    // dates without the T separator or a zone.
    expectParses({
        {{}, false},
        {{{"type", 3}}, false},
        {{{"type", "Ready"}}, false},
        {{{"type", "launch"}}, false},
        {{{"kind", "ready"}}, false},
        {{{"type", "ready"}, {"extra", true}}, false},
        {{{"type", "select"}, {"id", "ask:1"}, {"text", "hi"}}, false},
        {{{"type", "select"}}, false},
        {{{"type", "select"}, {"id", 7}}, false},
        {{{"type", "section"}, {"value", "how to"}}, false},
        {{{"type", "section"}, {"value", "Work "}}, false},
        {{{"type", "action"}, {"id", "a"}, {"text", " \n\t "}}, false},
        {{{"type", "action"}, {"id", "a"}, {"text", nullptr}}, false},
        {{{"type", "action"}, {"id", "a"}, {"text", std::string("a\0b", 3)}}, false},
        {{{"type", "actionText"}}, false},
        {{{"type", "openProject"}, {"root", "relative/path"}}, false},
        {{{"type", "openProject"}, {"root", std::string("/a\0b", 4)}}, false},
        {{{"type", "closeProject"}, {"root", "all"}}, false},
        {{{"type", "openURL"}, {"url", "mailto:someone@example.com"}}, false},
        {{{"type", "openURL"}, {"url", "file:///etc/passwd"}}, false},
        {{{"type", "openURL"}, {"url", "https://exa mple.com"}}, false},
        {{{"type", "openURL"}, {"url", "not a url"}}, false},
        {{{"type", "openPage"}, {"general", "Checkout"}}, false},
        {{{"type", "openPage"}, {"general", "-checkout"}}, false},
        {{{"type", "openDoctrine"}, {"general", "checkout"}}, false},
        {{{"type", "openDoctrine"}, {"general", "checkout"}, {"reveal", 2}}, false},
        {{{"type", "openDoctrine"}, {"general", "checkout"}, {"reveal", "true"}}, false},
        {{{"type", "workspaceSize"}, {"name", "binary"}, {"value", 0.19}}, false},
        {{{"type", "workspaceSize"}, {"name", "binary"}, {"value", 0.81}}, false},
        {{{"type", "workspaceSize"}, {"name", "sidebar"}, {"value", 0.5}}, false},
        {{{"type", "workspaceSize"}, {"name", "binary"}, {"value", "0.5"}}, false},
        {{{"type", "logsSeen"}, {"at", "2025-03-14 09:26:53Z"}, {"repository", "/r"}}, false},
        {{{"type", "logsSeen"}, {"at", "2025-03-14T09:26:53"}, {"repository", "/r"}}, false},
        {{{"type", "logsSeen"}, {"at", "2025-03-14T09:26:53Z"}, {"repository", ""}}, false},
        {{{"type", "setupVisibility"}, {"visible", 1}, {"repository", "/r"}}, false},
        {{{"type", "installUpdate"}, {"version", ""}}, false},
        {{{"type", "telemetry"}, {"enabled", 1}}, false},
        {{{"type", "dock"}, {"enabled", "true"}}, false},
        {{{"type", "appearance"}, {"value", "Dark"}}, false},
        {{{"type", "openSystemSettings"}, {"pane", "privacy"}}, false},
    });
    // Bodies that are not JSON objects are refused, whatever they hold.
    EXPECT_FALSE(Intent::parse(boost::json::value("ready")));
    EXPECT_FALSE(Intent::parse(boost::json::array{"type", "ready"}));
}

TEST(WebWorkspaceIntentParse, LengthLimitsCountUTF8Bytes) {
    // "é" is two bytes: 1024 of them are 2048 bytes, one more is over.
    std::string accents;
    for (int i = 0; i < 1024; ++i)
        accents += "\xc3\xa9";
    // The largest root taken is a slash and 16383 more bytes, 16384 in all; one more byte is
    // refused. The same limit holds for the repository of logsSeen and setupVisibility.
    const std::string root = "/" + bytes(16383);
    expectParses({
        {{{"type", "select"}, {"id", bytes(2048)}}, true},
        {{{"type", "select"}, {"id", bytes(2049)}}, false},
        {{{"type", "select"}, {"id", ""}}, false},
        {{{"type", "action"}, {"id", accents}}, true},
        {{{"type", "action"}, {"id", accents + "x"}}, false},
        {{{"type", "action"}, {"id", "a"}, {"text", bytes(24000)}}, true},
        {{{"type", "action"}, {"id", "a"}, {"text", bytes(24001)}}, false},
        {{{"type", "actionText"}, {"text", bytes(24000, ' ')}}, true},
        {{{"type", "submitAction"}, {"text", bytes(24001)}}, false},
        {{{"type", "openProject"}, {"root", root}}, true},
        {{{"type", "openProject"}, {"root", root + "x"}}, false},
        {{{"type", "closeProject"}, {"root", root + "x"}}, false},
        {{{"type", "setupVisibility"}, {"visible", true}, {"repository", root}}, true},
        {{{"type", "logsSeen"}, {"at", instantOfLength(43)}, {"repository", root + "x"}}, false},
        {{{"type", "logsSeen"}, {"at", instantOfLength(43)}, {"repository", root}}, true},
        {{{"type", "logsSeen"}, {"at", instantOfLength(65)}, {"repository", "/r"}}, false},
        {{{"type", "openURL"}, {"url", "https://e.com/" + bytes(8192 - 14)}}, true},
        {{{"type", "openURL"}, {"url", "https://e.com/" + bytes(8193 - 14)}}, false},
        {{{"type", "installUpdate"}, {"version", bytes(256)}}, true},
        {{{"type", "installUpdate"}, {"version", bytes(257)}}, false},
    });
}

// ------------------------------------------------- the table the page shares

// A member value {"$repeat": [[text, count], ...]} stands for the texts
// repeated and joined, so long values stay short in the file.
void expandRepeats(boost::json::value& value) {
    // Walks the value in place. Arrays and ordinary objects are walked member by member, and a
    // marker object is replaced by its text, so {"$repeat":[["ab",2],["c",1]]} becomes "ababc".
    if (auto* array = value.if_array()) {
        for (auto& element : *array)
            expandRepeats(element);
        return;
    }
    auto* object = value.if_object();
    if (!object)
        return;
    // Only an object whose single member is $repeat counts as a marker; one with other members as
    // well is walked as an ordinary object.
    if (object->size() == 1 && object->contains("$repeat")) {
        std::string text;
        for (const auto& piece : object->at("$repeat").as_array()) {
            const auto& pair = piece.as_array();
            // A count of zero or below adds nothing. as_array, as_int64 and as_string throw on a
            // badly shaped marker, so such a table fails the test instead of being read wrongly.
            for (std::int64_t i = 0; i < pair.at(1).as_int64(); ++i)
                text += pair.at(0).as_string();
        }
        value = boost::json::string(text);
        return;
    }
    for (auto& member : *object)
        expandRepeats(member.value());
}

struct SharedCase {
    std::string name;
    // What the app's message handler reads: the body, or nothing when the
    // posted text is not JSON it can read.
    std::optional<boost::json::value> body;
    // Whether the table says parse must take the body.
    bool taken;
};

std::vector<SharedCase> sharedCases() {
    // The table lies in intent-bodies.json under TESSARY_FIXTURES_DIR. Each entry has a name,
    // taken, and either bodyText, the raw text the page posted, or body, JSON that may hold repeat
    // markers.
    std::ifstream file(std::string(TESSARY_FIXTURES_DIR) + "/intent-bodies.json");
    std::stringstream text;
    text << file.rdbuf();
    auto table = boost::json::parse(text.str());
    std::vector<SharedCase> cases;
    for (auto& entry : table.at("cases").as_array()) {
        auto& object = entry.as_object();
        SharedCase shared{std::string(object.at("name").as_string()), std::nullopt,
                          object.at("taken").as_bool()};
        if (const auto* posted = object.if_contains("bodyText")) {
            // Read as the message handler reads what the page posted.
            boost::system::error_code error;
            // Parsed with an error code rather than by throwing, so text that is not JSON leaves
            // body empty and the case counts as not taken.
            auto body = boost::json::parse(posted->as_string(), error);
            if (!error)
                shared.body = std::move(body);
        } else {
            shared.body = object.at("body");
            // Markers are expanded only in bodies given as JSON, never in posted text.
            expandRepeats(*shared.body);
        }
        cases.push_back(std::move(shared));
    }
    return cases;
}

TEST(WebWorkspaceIntentParse, TakesExactlyTheBodiesOfTheTableThePageShares) {
    const auto cases = sharedCases();
    // Guards against a table with no cases, which would pass every check below.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        // A body that could not be read as JSON is never taken, whatever parse would say.
        const bool taken = c.body && Intent::parse(*c.body).has_value();
        EXPECT_EQ(taken, c.taken) << c.name;
    }
}

TEST(WebWorkspaceIntentParse, EveryWebAddressTakenCanBeOpened) {
    // The store opens an address only when GLib reads it, so the rule must
    // never take one that GLib refuses.
    int addresses = 0;
    for (const auto& c : sharedCases()) {
        const auto* body = c.body ? c.body->if_object() : nullptr;
        // Only the openURL bodies that the table marks as taken are checked.
        if (!c.taken || !body || body->at("type") != "openURL")
            continue;
        ++addresses;
        const std::string url(body->at("url").as_string());
        // With G_URI_FLAGS_NONE, GLib reads the address strictly, so each taken address must be a
        // well-formed absolute URI.
        EXPECT_TRUE(g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) << c.name;
    }
    // Fails when the table holds no taken address, which would let the loop above prove nothing.
    EXPECT_GT(addresses, 0);
}

TEST(WebWorkspaceIntentParse, CarriesTheValuesAsReceived) {
    // reveal takes the numbers 1 and 0 as true and false, although 2 and the text "true" are
    // refused above.
    const auto doctrine =
        Intent::parse(object{{"type", "openDoctrine"}, {"general", "g"}, {"reveal", 1}});
    ASSERT_TRUE(doctrine);
    EXPECT_TRUE(std::get<Intent::OpenDoctrine>(doctrine->value).reveal);
    const auto hidden =
        Intent::parse(object{{"type", "openDoctrine"}, {"general", "g"}, {"reveal", 0}});
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(std::get<Intent::OpenDoctrine>(hidden->value).reveal);

    // Text keeps its spaces, and action without text carries nullopt rather than an empty string.
    const auto action = Intent::parse(object{{"type", "action"}, {"id", "a"}, {"text", " hi "}});
    ASSERT_TRUE(action);
    EXPECT_EQ(std::get<Intent::Action>(action->value).text, " hi ");
    const auto plain = Intent::parse(object{{"type", "action"}, {"id", "a"}});
    EXPECT_EQ(std::get<Intent::Action>(plain->value).text, std::nullopt);

    const auto size =
        Intent::parse(object{{"type", "workspaceSize"}, {"name", "human"}, {"value", 0.5}});
    EXPECT_EQ(std::get<Intent::WorkspaceSize>(size->value).value, 0.5);
    // The address keeps its case; only the section name is mapped, with Settings becoming
    // WorkspaceSection::settings.
    const auto url = Intent::parse(object{{"type", "openURL"}, {"url", "HTTPS://Example.com/A"}});
    EXPECT_EQ(std::get<Intent::OpenURL>(url->value).url, "HTTPS://Example.com/A");
    const auto section = Intent::parse(object{{"type", "section"}, {"value", "Settings"}});
    EXPECT_EQ(std::get<Intent::Section>(section->value).value, model::WorkspaceSection::settings);
    const auto appearance = Intent::parse(object{{"type", "appearance"}, {"value", "light"}});
    EXPECT_EQ(std::get<Intent::Appearance>(appearance->value).value, platform::Appearance::light);
}

// ------------------------------------------------------------ resolveAction

model::DesktopAction actionNamed(std::string id, std::string label,
                                 std::optional<bool> requiresText = {},
                                 std::optional<bool> acceptsText = {}) {
    // Builds an action from the id, the label, run, the two text flags and two empty members, in
    // that order. The tests tell which group an action came from by its label.
    return {std::move(id), std::move(label), "run", requiresText, acceptsText, {}, {}};
}

// Ids repeat across groups: plain appears in the workspace's own actions and in a pattern, and
// shared appears in a human and in an agent. The label found therefore shows which group
// resolveAction searches first.
model::DesktopSnapshot snapshotWithActions() {
    model::DesktopSnapshot snapshot;
    snapshot.actions = {actionNamed("plain", "workspace")};
    model::DesktopItem human;
    human.actions = {actionNamed("shared", "human"), actionNamed("needs", "human", true)};
    model::DesktopItem agent;
    agent.actions = {actionNamed("shared", "agent"), actionNamed("accepts", "agent", false, true)};
    snapshot.humans = {human};
    snapshot.agents = {agent};
    model::DesktopPattern pattern;
    pattern.actions = {actionNamed("pattern", "pattern"), actionNamed("plain", "pattern")};
    snapshot.patterns = {pattern};
    model::DesktopConnector connector;
    connector.actions = {actionNamed("connector", "connector", false, false)};
    snapshot.connectors = {connector};
    return snapshot;
}

TEST(WebWorkspaceIntentResolveAction, FindsTheFirstInLookupOrderAndChecksText) {
    const auto snapshot = snapshotWithActions();
    struct Case {
        const char* id;
        std::optional<std::string> text;
        std::optional<std::string> label;  // of the action found, if any
    };
    // plain is found among the workspace's own actions before the pattern's, and shared among
    // humans before agents. needs, which requires text, and accepts, which accepts it, both take a
    // text, but blank text is refused. plain, with neither flag set, and connector, with both
    // false, refuse any text, and text over 24000 bytes is refused even where text is required.
    const Case cases[] = {
        {"plain", std::nullopt, "workspace"},    {"shared", std::nullopt, "human"},
        {"pattern", std::nullopt, "pattern"},    {"connector", std::nullopt, "connector"},
        {"missing", std::nullopt, std::nullopt}, {"needs", "an answer", "human"},
        {"accepts", "a note", "agent"},          {"accepts", " \n ", std::nullopt},
        {"plain", "text", std::nullopt},         {"connector", "text", std::nullopt},
        {"needs", bytes(24001), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = Intent::resolveAction(c.id, c.text, &snapshot);
        EXPECT_EQ(found ? std::optional(found->label) : std::nullopt, c.label)
            << c.id << " / " << c.text.value_or("(no text)").substr(0, 20);
    }
    // With no snapshot there is nothing to find.
    EXPECT_FALSE(Intent::resolveAction("plain", std::nullopt, nullptr));
}

// ------------------------------------------------------------ isOwnDocument

TEST(WebWorkspaceIntentOwnDocument, MatchesTheIndexFileOnly) {
    // Under file addresses, any address whose file resolves to the index, through dot segments or
    // through the bundle's link, is the page, with or without a fragment. A query, even an empty
    // ?, another file, an explicit host, other schemes and a relative file address are not.
    TempFolder folder;
    const auto index = folder.write("Bundle/Web/index.html", "<!doctype html>");
    folder.write("Bundle/Web/other.html", "");
    std::filesystem::create_directory_symlink(folder.path() / "Bundle", folder.path() / "Link");
    // The folder's own file address; the cases below add their own separator and path.
    const std::string root = TempFolder::url(folder.path());
    const std::string indexURL = TempFolder::url(index);

    struct Case {
        std::optional<std::string> url;
        bool own;
    };
    const Case cases[] = {
        {indexURL, true},
        {indexURL + "#settings", true},
        {root + "/Bundle/Web/./index.html", true},
        {root + "/Bundle/Web/../Web/index.html", true},
        {root + "/Link/Web/index.html", true},
        {root + "/Link/../Bundle/Web/index.html", true},
        {indexURL + "?x=1", false},
        {indexURL + "?", false},
        {root + "/Bundle/Web/other.html", false},
        {"file://localhost" + index.string(), false},
        {"file://elsewhere" + index.string(), false},
        {"https://example.com/index.html", false},
        {"about:blank", false},
        {"file:Web/index.html", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Intent::isOwnDocument(c.url, indexURL), c.own) << c.url.value_or("(none)");
    // With no index address given, nothing is the page.
    EXPECT_FALSE(Intent::isOwnDocument(indexURL, std::nullopt));
    // The index given through the link is the same page.
    EXPECT_TRUE(Intent::isOwnDocument(indexURL, root + "/Link/Web/index.html"));
}

// Under the app scheme, the page is the index address itself, compared after dot segments are
// resolved and with the scheme's case ignored. Another host, another scheme, the bare folder
// address and the same file reached as a file address are not the page.
TEST(WebWorkspaceIntentOwnDocument, UnderTheAppSchemeMatchesTheIndexAddressOnly) {
    TempFolder folder;
    const auto index = folder.write("Bundle/Web/index.html", "<!doctype html>");
    const std::string indexURL = "tessary-app://workspace/index.html";
    struct Case {
        std::string url;
        bool own;
    };
    const Case cases[] = {
        {indexURL, true},
        {indexURL + "#settings", true},
        {"TESSARY-APP://workspace/index.html", true},
        {"tessary-app://workspace/./index.html", true},
        {"tessary-app://workspace/fonts/../index.html", true},
        {indexURL + "?x=1", false},
        {"tessary-app://workspace/other.html", false},
        {"tessary-app://elsewhere/index.html", false},
        {"tessary-app://workspace/", false},
        {"tessary-page://workspace/index.html", false},
        // The same file read through a file address is not the page the
        // app serves.
        {TempFolder::url(index), false},
        {"about:blank", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Intent::isOwnDocument(c.url, indexURL), c.own) << c.url;
}

}  // namespace
}  // namespace tessary::web
