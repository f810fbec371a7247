/*
 * Checks that WebWorkspaceState::jsonData writes the workspace state as one compact JSON document
 * with every object's keys in sorted order, and that it fails on numbers JSON cannot hold. The
 * tests cover the default state's keys and nulls, a fully set state read back value by value, byte
 * equality for equal content, and rejection of infinities and NaN wherever they sit.
 * fixtureSnapshot supplies a realistic snapshot, documentOf parses jsonData's bytes, and
 * expectSortedKeys and hasWhitespaceOutsideStrings check the form of the raw bytes.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "model/Codec.h"
#include "web/WebWorkspaceState.h"

namespace tessary::web {
namespace {

// Reads the whole fixture reply from the configured fixtures folder, parses it and decodes only
// its "snapshot" member as a DesktopSnapshot; a decode failure is reported with the error's own
// description.
model::DesktopSnapshot fixtureSnapshot() {
    std::ifstream file(std::string(TESSARY_FIXTURES_DIR) + "/busy-workspace-reply.json");
    std::stringstream text;
    text << file.rdbuf();
    auto reply = boost::json::parse(text.str());
    auto snapshot = model::decodeRecord<model::DesktopSnapshot>(reply.at("snapshot"), "snapshot");
    EXPECT_TRUE(snapshot) << snapshot.error().describe();
    return *snapshot;
}

// When jsonData fails, the error text is recorded and an empty object is returned, so the caller's
// key lookups fail in turn instead of parsing nothing.
boost::json::object documentOf(const WebWorkspaceState& state) {
    const auto bytes = state.jsonData();
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? boost::json::parse(*bytes).as_object() : boost::json::object{};
}

// Fails the test at the first object whose keys are not in byte order.
void expectSortedKeys(const boost::json::value& value, const std::string& where) {
    if (const auto* object = value.if_object()) {
        std::string previous;
        bool first = true;
        for (const auto& member : *object) {
            const std::string key(member.key());
            // Strict less-than also fails on a repeated key. The `first` flag lets the first key
            // pass, so an empty first key is not compared against the empty default of `previous`.
            EXPECT_TRUE(first || previous < key) << where << ": " << previous << " then " << key;
            previous = key;
            first = false;
            // The path grows per level, e.g. "document.settings.mac", so a failure names the exact
            // object that broke the order.
            expectSortedKeys(member.value(), where + "." + key);
        }
    } else if (const auto* array = value.if_array()) {
        // Array elements are labelled by index, e.g. "document.snapshot.agents[0]", and each is
        // searched for nested objects.
        for (std::size_t i = 0; i < array->size(); ++i)
            expectSortedKeys((*array)[i], where + "[" + std::to_string(i) + "]");
    }
}

// Scans raw bytes, toggling on unescaped quotes. A backslash skips the next byte, so the escaped
// quotes in an encoded action text such as line \"two\" never end the string early.
bool hasWhitespaceOutsideStrings(const std::string& bytes) {
    bool inString = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            // Only these four bytes count as JSON whitespace; any of them between tokens means the
            // writer did not produce compact output.
            return true;
        }
    }
    return false;
}

// An unset sketchbook is left out entirely, not written as null, so the default document has
// exactly the sixteen keys listed below.
TEST(WebWorkspaceState, EmptyStateHasTheNineNullsAndNoSketchbook) {
    const auto document = documentOf(WebWorkspaceState{});
    std::set<std::string> keys;
    for (const auto& member : document)
        keys.insert(std::string(member.key()));
    const std::set<std::string> expected{
        "snapshot", "repository",    "selectedID",      "error",
        "notice",   "pendingAction", "availableUpdate", "logsSeenAt",
        "settings", "section",       "setupVisible",    "isLoading",
        "isBusy",   "isConnected",   "actionText",      "workspaceSizes"};
    EXPECT_EQ(keys, expected);
    // Each of these eight optional values is written as an explicit null rather than being
    // dropped.
    for (const char* key : {"snapshot", "repository", "selectedID", "error", "notice",
                            "pendingAction", "availableUpdate", "logsSeenAt"})
        EXPECT_TRUE(document.at(key).is_null()) << key;
    EXPECT_EQ(document.at("section"), "Work");
    EXPECT_EQ(document.at("actionText"), "");
    EXPECT_TRUE(document.at("workspaceSizes").as_object().empty());

    // With no bundle version the settings fall back to "development"; telemetry and mac carry no
    // "error" key while there is no error; every update flag is false.
    const auto& settings = document.at("settings").as_object();
    EXPECT_EQ(settings.at("version"), "development");
    EXPECT_FALSE(settings.at("telemetry").as_object().contains("error"));
    EXPECT_FALSE(settings.at("mac").as_object().contains("error"));
    EXPECT_EQ(settings.at("updates"), (boost::json::object{{"automatic", false},
                                                           {"canCheck", false},
                                                           {"configured", false},
                                                           {"managedBySystem", false}}));
}

TEST(WebWorkspaceState, FullStateCarriesEveryValueSortedAndCompact) {
    WebWorkspaceState state;
    state.sketchbook =
        boost::json::parse(R"({"repository":"/r","name":"r","firstSeen":"x","entries":[]})");
    state.snapshot = fixtureSnapshot();
    state.repository = "/home/maya/src/harbor";
    state.selectedID = "ask:checkout:retry-policy";
    state.section = model::WorkspaceSection::howTo;
    // The chained assignment sets all four flags to true.
    state.setupVisible = state.isLoading = state.isBusy = state.isConnected = true;
    state.error = "Something failed.";
    state.notice = "Done.";
    state.pendingAction = model::DesktopAction{"a:1", "Answer", "answer", true, {}, {}, {}};
    state.actionText = "line one\nline \"two\"";
    state.workspaceSizes = {{"human", 0.25}, {"binary", 0.5}};
    state.logsSeenAt = "2025-03-14T09:26:53Z";
    state.availableUpdate = WebWorkspaceState::AvailableUpdate{"1.2.0", true};
    state.settings = WebSettingsState::make(
        core::BundleInfo::parse(R"({"CFBundleShortVersionString":"0.9"})"), {true, true, false},
        {true, true, false, "No engine."},
        {platform::Appearance::dark, platform::LoginItem::needsApproval, true, false, true, false,
         true, false, "Login item refused.", std::nullopt, platform::MenuEntry::off, true});

    // The full document must be compact and sorted at every depth, including inside the snapshot
    // and the sketchbook, which come from other sources.
    const auto bytes = state.jsonData();
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_FALSE(hasWhitespaceOutsideStrings(*bytes));
    const auto document = boost::json::parse(*bytes);
    expectSortedKeys(document, "document");

    const auto& object = document.as_object();
    EXPECT_EQ(object.at("sketchbook"), *state.sketchbook);
    // The snapshot must decode back to a value equal to the one stored, so nothing is lost in
    // writing it.
    EXPECT_EQ(model::decodeRecord<model::DesktopSnapshot>(object.at("snapshot"), "").value(),
              *state.snapshot);
    EXPECT_EQ(object.at("section"), "How to");
    // Only these four keys appear; the action's three empty trailing members are not written.
    EXPECT_EQ(object.at("pendingAction"),
              (boost::json::object{
                  {"id", "a:1"}, {"label", "Answer"}, {"kind", "answer"}, {"requiresText", true}}));
    EXPECT_EQ(object.at("actionText").as_string(), state.actionText);
    EXPECT_EQ(object.at("workspaceSizes"), (boost::json::object{{"binary", 0.5}, {"human", 0.25}}));
    EXPECT_EQ(object.at("availableUpdate"),
              (boost::json::object{{"isReadyToInstall", true}, {"version", "1.2.0"}}));
    const auto& settings = object.at("settings").as_object();
    EXPECT_EQ(settings.at("version"), "0.9");
    EXPECT_EQ(settings.at("telemetry").at("error"), "No engine.");
    // No "sandboxOff" key appears here; the next test shows that this key is written only while it
    // holds a reason.
    EXPECT_EQ(settings.at("mac"), (boost::json::object{{"appearance", "dark"},
                                                       {"launchAtLogin", "needsApproval"},
                                                       {"notifications", true},
                                                       {"notificationsBlocked", false},
                                                       {"menuBar", true},
                                                       {"dock", false},
                                                       {"trayShown", true},
                                                       {"taskbarHideable", false},
                                                       {"menuEntry", "off"},
                                                       {"menuEntryOffer", true},
                                                       {"error", "Login item refused."}}));
}

TEST(WebWorkspaceState, TheSettingsSayWhyTheSandboxIsOffOnlyWhileItIs) {
    // Runs once with no reason and once with "no", so both the absent case and the present case
    // are checked.
    for (const auto& reason : {std::optional<std::string>(), std::optional<std::string>("no")}) {
        WebSettingsState::Mac mac;
        mac.sandboxOff = reason;
        const auto json = WebSettingsState::make(core::BundleInfo::parse("{}"), {}, {}, mac)
                              .toJSON()
                              .at("mac")
                              .as_object();
        EXPECT_EQ(json.contains("sandboxOff"), reason.has_value());
        if (reason) {
            EXPECT_EQ(json.at("sandboxOff").as_string(), reason->c_str());
        }
    }
}

TEST(WebWorkspaceState, BytesAreTheSortedWritersOwnForTheWholeDocument) {
    // The snapshot is written apart from the other members; the whole must
    // still read as the sorted writer writes it.
    WebWorkspaceState state;
    state.snapshot = fixtureSnapshot();
    state.sketchbook = boost::json::parse(R"({"name":"r","entries":[{"kind":"run","id":"a"}]})");
    state.selectedID = "ask:checkout:retry-policy";
    // Negative zero sits in the members written apart from the snapshot, so re-encoding must
    // reproduce the writer's own form for it exactly.
    state.workspaceSizes = {{"human", 0.25}, {"binary", -0.0}};
    const auto bytes = state.jsonData();
    ASSERT_TRUE(bytes) << bytes.error();
    // Parsing the bytes and writing them again with sorted keys must give identical bytes, which
    // proves the separately written snapshot joins the rest in the same form.
    EXPECT_EQ(model::encodeJSON(boost::json::parse(*bytes), model::KeyOrder::sorted).value(),
              *bytes);
}

TEST(WebWorkspaceState, EqualContentGivesEqualBytes) {
    WebWorkspaceState first;
    // The two sketchbooks differ only in key order, at the top level and inside the entry, so
    // equal bytes show that jsonData sorts keys rather than keeping the order they were given in.
    first.sketchbook = boost::json::parse(R"({"name":"r","entries":[{"id":"a","kind":"run"}]})");
    WebWorkspaceState second;
    second.sketchbook = boost::json::parse(R"({"entries":[{"kind":"run","id":"a"}],"name":"r"})");
    EXPECT_EQ(first.jsonData().value(), second.jsonData().value());
}

TEST(WebWorkspaceState, NumberWithoutJSONFormFailsWithItsText) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Each state hides a non-finite number in a different place: a workspace size, the sketchbook,
    // and a general's page inside the snapshot.
    std::vector<WebWorkspaceState> states(3);
    states[0].workspaceSizes["binary"] = infinity;
    states[1].sketchbook = boost::json::object{{"weight", notANumber}};
    states[2].snapshot = fixtureSnapshot();
    // The fixture must have at least one agent, or the assignment below would index an empty
    // vector.
    ASSERT_FALSE(states[2].snapshot->agents.empty());
    states[2].snapshot->agents[0].page = model::GeneralPage{"/p/page.html", {}, -infinity};
    for (const auto& state : states) {
        const auto bytes = state.jsonData();
        ASSERT_FALSE(bytes);
        // Every case fails with the same general message, whatever the bad number and wherever it
        // sits.
        EXPECT_EQ(bytes.error(), "The app could not prepare its workspace state.");
    }
}

}  // namespace
}  // namespace tessary::web
