// The one table that says, for each of the 32 intent types, which members a
// body may carry, how each is checked and which case it becomes.

#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <variant>

#include "store/Instants.h"
#include "web/GeneralPageSchemeHandler.h"
#include "web/WebAddress.h"
#include "web/WebWorkspaceIntent.h"

namespace tessary::web {

namespace {

using Intent = WebWorkspaceIntent;
using json = boost::json::value;

// A member value that passed its check.
using Member =
    std::variant<std::string, bool, double, model::WorkspaceSection, platform::Appearance>;
using Reader = std::optional<Member> (*)(const json&);

// A missing required member refuses the whole body; a missing optional one leaves its slot empty.
enum class Presence { required, optional };

// One member slot of an intent: the key it is read from, the check that turns its JSON value into
// a Member, and whether the key may be absent.
struct MemberRule {
    std::string_view name;  // empty: no member in this slot
    Reader read = nullptr;
    Presence presence = Presence::required;
};

// Every rule has exactly this many slots; an intent with fewer members leaves the rest
// default-built, that is unnamed and never looked up.
constexpr std::size_t maxMembers = 2;
using Values = std::array<std::optional<Member>, maxMembers>;
using Builder = Intent::Case (*)(const Values&);

// One row of the table: the "type" string that selects it, its slots in the order its builder
// reads them, and the builder that makes the intent's case.
struct IntentRule {
    std::string_view type;
    std::array<MemberRule, maxMembers> members;
    Builder build;
};

// ------------------------------------------------------------------ checks

enum class NulRule { allowed, refused };

// Accepts only a JSON string whose byte length lies within the inclusive bounds, for example 1 to
// 2048 for itemID, which refuses "" and a 2049-byte id; the accepted text is returned as a new
// string.
std::optional<Member> boundedText(const json& value, std::size_t minBytes, std::size_t maxBytes,
                                  NulRule nul = NulRule::allowed) {
    const auto* text = value.if_string();
    if (!text || text->size() < minBytes || text->size() > maxBytes)
        return std::nullopt;
    // Only project roots and repository paths ask for this, so an embedded zero byte is refused
    // there and kept everywhere else.
    if (nul == NulRule::refused && std::string_view(*text).find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(*text);
}

// The match is exact and case-sensitive; a non-string or any other spelling is refused.
template <std::size_t N>
std::optional<Member> oneOf(const json& value, const std::array<std::string_view, N>& choices) {
    const auto* text = value.if_string();
    if (!text)
        return std::nullopt;
    for (const auto choice : choices)
        if (*text == choice)
            return std::string(choice);
    return std::nullopt;
}

// A string that the member's own rule accepts, kept as it came.
template <bool (*accepts)(std::string_view)>
std::optional<Member> acceptedText(const json& value) {
    const auto* text = value.if_string();
    if (!text || !accepts(*text))
        return std::nullopt;
    return std::string(*text);
}

// A string naming one case of an enumeration, read by that enumeration's own
// parser so the page and the app agree on the spelling.
template <auto parse>
std::optional<Member> namedCase(const json& value) {
    const auto* text = value.if_string();
    if (!text)
        return std::nullopt;
    const auto parsed = parse(*text);
    if (!parsed)
        return std::nullopt;
    // Storing the parsed value needs its enumeration to be one of Member's alternatives, as
    // WorkspaceSection and Appearance are.
    return *parsed;
}

// A JSON number may arrive as double, int64 or uint64 depending on how it was written; all three
// become double, so 1 and 1.0 compare alike. Strings, booleans and null give nothing.
std::optional<double> numberOf(const json& value) {
    if (const auto* d = value.if_double())
        return *d;
    if (const auto* i = value.if_int64())
        return static_cast<double>(*i);
    if (const auto* u = value.if_uint64())
        return static_cast<double>(*u);
    return std::nullopt;
}

std::optional<Member> itemID(const json& v) {
    return boundedText(v, 1, 2048);
}

std::optional<Member> sectionName(const json& v) {
    return namedCase<model::sectionFromText>(v);
}

std::optional<Member> actionText(const json& v) {
    return acceptedText<Intent::validActionText>(v);
}

std::optional<Member> draftText(const json& v) {
    // Unlike an item id, an empty draft is accepted.
    return boundedText(v, 0, 24000);
}

std::optional<Member> projectRoot(const json& v) {
    auto root = boundedText(v, 1, 16384, NulRule::refused);
    // After the length and zero-byte checks the root must begin with '/', so "relative/path" is
    // refused.
    if (!root || !std::get<std::string>(*root).starts_with('/'))
        return std::nullopt;
    return root;
}

std::optional<Member> projectRootOrAll(const json& v) {
    // "all" is tried first because projectRoot's leading-slash rule would refuse it; closeProject
    // reads with projectRoot alone, so "all" can only be opened.
    if (const auto* text = v.if_string(); text && *text == "all")
        return std::string("all");
    return projectRoot(v);
}

// The page draws a link only for an address this rule takes, so what the
// user clicks is never dropped here.
std::optional<Member> webAddress(const json& v) {
    return acceptedText<isWebAddress>(v);
}

std::optional<Member> generalName(const json& v) {
    return acceptedText<GeneralPageSchemeHandler::validName>(v);
}

std::optional<Member> strictBoolean(const json& v) {
    // Only JSON true and false pass; 0, 1, "true" and null are refused.
    if (const auto* flag = v.if_bool())
        return *flag;
    return std::nullopt;
}

// The page's doctrine button has always sent 0 and 1 as well as booleans, so
// this one member takes the numbers 0 and 1 too.
std::optional<Member> looseBoolean(const json& v) {
    if (const auto* flag = v.if_bool())
        return *flag;
    const auto number = numberOf(v);
    // Exactly 0 and 1 map to false and true, whether integer or double, so 1.0 gives true while 2
    // or 0.5 is refused.
    if (number && (*number == 0 || *number == 1))
        return *number == 1;
    return std::nullopt;
}

std::optional<Member> paneName(const json& v) {
    return oneOf(v, std::array<std::string_view, 2>{"binary", "human"});
}

std::optional<Member> paneFraction(const json& v) {
    const auto number = numberOf(v);
    // NaN and infinities fail first; the bounds are inclusive, so 0.2 and 0.8 pass while 0.19 and
    // 0.81 do not.
    if (!number || !std::isfinite(*number) || *number < 0.2 || *number > 0.8)
        return std::nullopt;
    return *number;
}

std::optional<Member> seenAt(const json& v) {
    auto text = boundedText(v, 0, 64);
    // The 64-byte bound limits what seenInstant is handed; once it accepts, the text is kept as
    // sent.
    if (!text || !store::seenInstant(std::get<std::string>(*text)))
        return std::nullopt;
    return text;
}

std::optional<Member> repositoryPath(const json& v) {
    return boundedText(v, 1, 16384, NulRule::refused);
}

std::optional<Member> updateVersion(const json& v) {
    return boundedText(v, 1, 256);
}

std::optional<Member> appearanceName(const json& v) {
    return namedCase<platform::appearanceFromRaw>(v);
}

std::optional<Member> settingsPane(const json& v) {
    return oneOf(v, std::array<std::string_view, 2>{"loginItems", "notifications"});
}

// ---------------------------------------------------------------- builders

const std::string& text(const std::optional<Member>& m) {
    // These getters read a slot as the alternative its reader produced; asking for another
    // alternative throws std::bad_variant_access, so each builder's getter must match the reader
    // in the same row.
    return std::get<std::string>(*m);
}
bool flag(const std::optional<Member>& m) {
    return std::get<bool>(*m);
}
double number(const std::optional<Member>& m) {
    return std::get<double>(*m);
}
std::optional<std::string> maybeText(const std::optional<Member>& m) {
    // An absent optional member reaches a builder as an empty slot and becomes no text, as with
    // the text of an "action" intent.
    if (!m)
        return std::nullopt;
    return text(m);
}

// Marks the optional slots in the table below; every other named slot is required.
constexpr Presence optional = Presence::optional;

// clang-format off
const std::array<IntentRule, 34> intentRules{{
    {"select", {{{"id", itemID}}},
     [](const Values& v) -> Intent::Case { return Intent::Select{text(v[0])}; }},
    {"section", {{{"value", sectionName}}},
     [](const Values& v) -> Intent::Case {
         // No getter exists for an enumeration, so this row and the appearance row read the
         // variant directly.
         return Intent::Section{std::get<model::WorkspaceSection>(*v[0])};
     }},
    {"action", {{{"id", itemID}, {"text", actionText, optional}}},
     [](const Values& v) -> Intent::Case { return Intent::Action{text(v[0]), maybeText(v[1])}; }},
    {"actionText", {{{"text", draftText}}},
     [](const Values& v) -> Intent::Case { return Intent::ActionText{text(v[0])}; }},
    {"submitAction", {{{"text", draftText}}},
     [](const Values& v) -> Intent::Case { return Intent::SubmitAction{text(v[0])}; }},
    {"openProject", {{{"root", projectRootOrAll}}},
     [](const Values& v) -> Intent::Case { return Intent::OpenProject{text(v[0])}; }},
    {"closeProject", {{{"root", projectRoot}}},
     [](const Values& v) -> Intent::Case { return Intent::CloseProject{text(v[0])}; }},
    {"openURL", {{{"url", webAddress}}},
     [](const Values& v) -> Intent::Case { return Intent::OpenURL{text(v[0])}; }},
    {"openPage", {{{"general", generalName}}},
     [](const Values& v) -> Intent::Case { return Intent::OpenPage{text(v[0])}; }},
    {"openDoctrine", {{{"general", generalName}, {"reveal", looseBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::OpenDoctrine{text(v[0]), flag(v[1])}; }},
    {"workspaceSize", {{{"name", paneName}, {"value", paneFraction}}},
     [](const Values& v) -> Intent::Case { return Intent::WorkspaceSize{text(v[0]), number(v[1])}; }},
    {"logsSeen", {{{"at", seenAt}, {"repository", repositoryPath}}},
     [](const Values& v) -> Intent::Case { return Intent::LogsSeen{text(v[0]), text(v[1])}; }},
    {"setupVisibility", {{{"visible", strictBoolean}, {"repository", repositoryPath}}},
     [](const Values& v) -> Intent::Case { return Intent::SetupVisibility{flag(v[0]), text(v[1])}; }},
    {"installUpdate", {{{"version", updateVersion}}},
     [](const Values& v) -> Intent::Case { return Intent::InstallUpdate{text(v[0])}; }},
    {"automaticUpdates", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::AutomaticUpdates{flag(v[0])}; }},
    {"telemetry", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::Telemetry{flag(v[0])}; }},
    {"launchAtLogin", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::LaunchAtLogin{flag(v[0])}; }},
    {"menuEntry", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::MenuEntry{flag(v[0])}; }},
    {"notifications", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::Notifications{flag(v[0])}; }},
    {"menuBar", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::MenuBar{flag(v[0])}; }},
    {"dock", {{{"enabled", strictBoolean}}},
     [](const Values& v) -> Intent::Case { return Intent::Dock{flag(v[0])}; }},
    {"appearance", {{{"value", appearanceName}}},
     [](const Values& v) -> Intent::Case { return Intent::Appearance{std::get<platform::Appearance>(*v[0])}; }},
    {"openSystemSettings", {{{"pane", settingsPane}}},
     [](const Values& v) -> Intent::Case { return Intent::OpenSystemSettings{text(v[0])}; }},
    {"ready", {}, [](const Values&) -> Intent::Case { return Intent::Ready{}; }},
    {"cancelAction", {}, [](const Values&) -> Intent::Case { return Intent::CancelAction{}; }},
    {"openRepository", {}, [](const Values&) -> Intent::Case { return Intent::OpenRepository{}; }},
    {"openWindow", {}, [](const Values&) -> Intent::Case { return Intent::OpenWindow{}; }},
    {"reconnect", {}, [](const Values&) -> Intent::Case { return Intent::Reconnect{}; }},
    {"refresh", {}, [](const Values&) -> Intent::Case { return Intent::Refresh{}; }},
    {"dismissError", {}, [](const Values&) -> Intent::Case { return Intent::DismissError{}; }},
    {"dismissNotice", {}, [](const Values&) -> Intent::Case { return Intent::DismissNotice{}; }},
    {"showUpdate", {}, [](const Values&) -> Intent::Case { return Intent::ShowUpdate{}; }},
    {"checkForUpdates", {}, [](const Values&) -> Intent::Case { return Intent::CheckForUpdates{}; }},
    {"dismissMenuEntryOffer", {}, [](const Values&) -> Intent::Case { return Intent::DismissMenuEntryOffer{}; }},
}};
// clang-format on

const IntentRule* ruleFor(std::string_view type) {
    // A linear search whose first match wins, so each type string must appear only once in the
    // table.
    for (const auto& rule : intentRules)
        if (rule.type == type)
            return &rule;
    return nullptr;
}

bool isListed(const IntentRule& rule, std::string_view key) {
    // "type" is allowed on every body since it chose the rule; any other key must name one of that
    // rule's slots.
    if (key == "type")
        return true;
    for (const auto& member : rule.members)
        if (!member.name.empty() && member.name == key)
            return true;
    return false;
}

}  // namespace

// Any doubt refuses the whole body: a non-object, a missing or non-string "type", an unknown type,
// an unlisted key, a missing required member, or a member failing its check. For example
// {"type":"workspaceSize","name":"binary","value":0.5} gives WorkspaceSize{"binary", 0.5}, while
// "value":0.9, or an extra "x":1, gives nothing.
std::optional<WebWorkspaceIntent> WebWorkspaceIntent::parse(const boost::json::value& body) {
    const auto* object = body.if_object();
    if (!object)
        return std::nullopt;
    const auto type = object->find("type");
    if (type == object->end() || !type->value().is_string())
        return std::nullopt;

    const IntentRule* rule = ruleFor(type->value().get_string());
    if (!rule)
        return std::nullopt;
    // Keys are checked before any member is read, so a misspelled member refuses the body outright
    // instead of leaving that member unread.
    for (const auto& member : *object)
        if (!isListed(*rule, member.key()))
            return std::nullopt;

    // Every slot starts empty; only the loop below fills them.
    Values values;
    for (std::size_t i = 0; i < maxMembers; ++i) {
        const MemberRule& member = rule->members[i];
        // Intents without members skip every slot and go straight to their builder.
        if (member.name.empty())
            continue;
        const auto found = object->find(member.name);
        if (found == object->end()) {
            if (member.presence == Presence::required)
                return std::nullopt;
            continue;
        }
        // A member that is present but fails its check refuses the body even when the slot is
        // optional.
        values[i] = member.read(found->value());
        if (!values[i])
            return std::nullopt;
    }
    // Every required slot now holds a value, which the builders' getters rely on.
    return WebWorkspaceIntent{rule->build(values)};
}

}  // namespace tessary::web
