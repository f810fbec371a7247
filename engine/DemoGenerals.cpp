/*
 * Builds the demo generals from two fixed campaign tables, each holding a general's profile, its
 * soldiers, its thread and its feed as static data. general() turns one Campaign into a
 * DesktopItem: it registers behaviours for its actions, turns minute offsets into times through
 * the context, and adds a page path and a doctrine entry to the JSON record when a home folder is
 * known. addGenerals adds nothing until the project has been raised.
 */
#include <array>
#include <boost/json.hpp>
#include <span>

#include "DeepLink.h"
#include "DemoParts.h"
#include "DemoPaths.h"
#include "Hash.h"

namespace tessary::engine::demo {

namespace {

// The lower-case name is reused in the item id, action ids, branch, event prefixes and the folder
// path, while title is the text shown.
struct GeneralProfile {
    std::string_view name;  // also the id after "general:"
    std::string_view title;
    std::string_view campaign;
    bool marching;  // a session is attached ("Marching in")
};

// minutesAgo is turned into a time by minutesBefore with the context, so every demo time is an
// offset rather than a fixed date.
struct SoldierProfile {
    std::string_view id, name, mission, model, harness, state, activity;
    int minutesAgo;
};

struct EventProfile {
    std::string_view kind, role, text;
    int minutesAgo;
};

// The spans refer to the constexpr arrays below, which have static storage, so copying a Campaign
// never leaves them dangling.
struct Campaign {
    GeneralProfile profile;
    std::string_view problem, solution, watch;
    std::string_view activity;
    std::string_view watchState, watchDetail;
    std::span<const SoldierProfile> soldiers;
    std::span<const EventProfile> thread;
    std::span<const EventProfile> feed;
};

constexpr std::array<SoldierProfile, 3> atlasSoldiers = {{
    {"vega", "Vega", "Write tests for invoice rounding in billing/invoice.ts", "gpt-5-codex",
     "codex", "working", "Running the billing test suite", 38},
    {"orion", "Orion", "Move currency conversion behind one interface", "claude-sonnet-4-5",
     "claude-code", "waiting", "Waiting for the cache decision", 27},
    {"lyra", "Lyra", "Remove the flaky currency test's dependency on the clock", "gpt-5-codex",
     "codex", "done", "Opened a pull request", 55},
}};

constexpr std::array<SoldierProfile, 1> beaconSoldiers = {{
    {"sirius", "Sirius", "Audit third-party dependencies for known advisories", "claude-sonnet-4-5",
     "claude-code", "done", "Wrote the audit report", 190},
}};

constexpr std::array<EventProfile, 3> atlasThread = {{
    {"message", "you", "Harden billing before the next release; no behaviour changes.", 95},
    {"message", "general",
     "Understood. Three soldiers: tests first, then the currency seam, then the flaky test.", 93},
    {"question", "general", "Where should the invoice cache live? I sent you the options.", 12},
}};

constexpr std::array<EventProfile, 3> atlasFeed = {{
    {"soldier", "soldier", "Lyra opened a pull request: Make the currency test clock-free.", 20},
    {"soldier", "soldier", "Vega added 14 tests for invoice rounding; 2 fail as expected.", 9},
    {"status", "general", "Coverage of billing/ rose from 41% to 63%.", 4},
}};

constexpr std::array<EventProfile, 2> beaconThread = {{
    {"message", "you", "Check our dependencies for advisories and tell me what matters.", 240},
    {"report", "general",
     "Audit done: one advisory applies, in the PDF renderer. Details on my page.", 180},
}};

// Beacon's feed is an empty span, which general() checks so that its insight gets no feed at all.
const std::array<Campaign, 2> campaigns = {{
    {{"atlas", "Atlas", "Harden billing", true},
     "Billing has few tests and breaks on most releases.",
     "Cover billing with tests, then refactor the invoice pipeline behind them.",
     "Coverage of billing/ and the flaky currency test.",
     "Vega is running the billing test suite.",
     "green",
     "All checks pass on tessary/atlas.",
     atlasSoldiers,
     atlasThread,
     atlasFeed},
    {{"beacon", "Beacon", "Dependency audit", false},
     "Nobody has checked the dependencies for advisories this quarter.",
     "Audit every dependency and report the advisories that apply.",
     "The PDF renderer's advisory until it is patched.",
     "Resting after the dependency audit.",
     "amber",
     "One advisory applies and is not patched yet.",
     beaconSoldiers,
     beaconThread,
     {}},
}};

// Numbers events from 1 in profile order under the prefix: the prefix "atlas-thread" gives
// "atlas-thread-1" through "atlas-thread-3". Every event is marked "delivered".
std::vector<model::Insight::Event> events(std::span<const EventProfile> profiles,
                                          std::string_view prefix, const DemoContext& context) {
    std::vector<model::Insight::Event> list;
    int index = 0;
    for (const auto& profile : profiles) {
        model::Insight::Event event;
        event.id = std::string(prefix) + "-" + std::to_string(++index);
        event.at = minutesBefore(context, profile.minutesAgo);
        event.kind = std::string(profile.kind);
        event.role = std::string(profile.role);
        event.text = std::string(profile.text);
        event.delivery = "delivered";
        list.push_back(std::move(event));
    }
    return list;
}

std::vector<model::DesktopItem::Soldier> soldiers(const Campaign& campaign,
                                                  const DemoContext& context) {
    std::vector<model::DesktopItem::Soldier> list;
    for (const auto& profile : campaign.soldiers) {
        model::DesktopItem::Soldier soldier;
        // The soldier id joins campaign and soldier names, such as "atlas-vega", before scoping,
        // while the branch uses the same pair unscoped as "tessary/atlas-vega".
        soldier.id =
            scoped(std::string(campaign.profile.name) + "-" + std::string(profile.id), context);
        soldier.mission = std::string(profile.mission);
        soldier.model = std::string(profile.model);
        soldier.since = minutesBefore(context, profile.minutesAgo);
        soldier.name = std::string(profile.name);
        soldier.state = std::string(profile.state);
        soldier.activity = std::string(profile.activity);
        soldier.branch =
            "tessary/" + std::string(campaign.profile.name) + "-" + std::string(profile.id);
        soldier.harness = std::string(profile.harness);
        list.push_back(std::move(soldier));
    }
    return list;
}

model::DesktopItem general(const Campaign& campaign, Workspace& workspace,
                           const DemoContext& context) {
    const std::string name(campaign.profile.name);
    const std::string title(campaign.profile.title);
    model::DesktopItem item;
    item.id = "general:" + name;
    item.title = title;
    // The marching flag drives both the shown status and the state, as well as the "Marching in"
    // detail and the halt action below.
    item.status = campaign.profile.marching ? "Marching" : "Resting";
    item.kind = "general";
    item.state = campaign.profile.marching ? "marching" : "resting";
    item.psw = {std::string(campaign.problem), std::string(campaign.solution),
                std::string(campaign.watch)};
    if (campaign.profile.marching)
        item.details.push_back({"Marching in", "Codex · terminal"});
    item.details.push_back({"Campaign", std::string(campaign.profile.campaign)});
    // The soldier table's size: 3 for atlas and 1 for beacon.
    item.details.push_back({"Soldiers", std::to_string(campaign.soldiers.size())});
    item.details.push_back({"Branch", "tessary/" + name});

    auto orders = action(scoped(name + "-orders", context), "Send orders", "message");
    orders.acceptsText = true;
    item.actions.push_back(orders);
    workspace.behaviours[orders.id] = replies(says("Orders sent to " + title + "."));

    auto resume = action(scoped(name + "-resume", context), "Resume in Codex", "link");
    item.actions.push_back(resume);
    workspace.behaviours[resume.id] =
        replies(says("Opening " + title + "'s conversation in the Codex app.",
                     codexThreadLink(stableUUID(context.project.root + "/" + name))));

    // Only a marching general gets a halt action and a behaviour for it.
    if (campaign.profile.marching) {
        auto halt = action(scoped(name + "-halt", context), "Halt after this step", "control");
        item.actions.push_back(halt);
        workspace.behaviours[halt.id] = replies(says(title + " will halt after the current step."));
    }

    item.insight.itemId = item.id;
    item.insight.activity = std::string(campaign.activity);
    item.insight.updatedAt = minutesBefore(context, 2);
    item.insight.thread = events(campaign.thread, name + "-thread", context);
    if (!campaign.feed.empty())
        item.insight.feed = events(campaign.feed, name + "-feed", context);
    // The pull request link needs both a web URL and a marching general, and it uses the same
    // "/pull/12" path as the review item.
    if (context.project.git.webURL && campaign.profile.marching)
        item.insight.prUrl = *context.project.git.webURL + "/pull/12";
    item.insight.watch =
        model::Insight::Watch{std::string(campaign.watchState), std::string(campaign.watchDetail)};
    item.soldiers = soldiers(campaign, context);

    // "orders" counts every thread event, the general's replies included: 3 for atlas and 2 for
    // beacon.
    boost::json::object record{{"campaign", std::string(campaign.profile.campaign)},
                               {"orders", static_cast<std::int64_t>(campaign.thread.size())}};
    // Without a home folder the item has no page and the record has no doctrine entry.
    if (context.home) {
        const auto folder = generalFolder(*context.home, context.project.key, name);
        item.page = model::GeneralPage{(folder / "page.html").string(), std::nullopt, std::nullopt};
        record["doctrine"] = boost::json::object{{"path", (folder / "agent.md").string()}};
    }
    item.record = model::JSONValue(boost::json::value(std::move(record)));
    return item;
}

}  // namespace

void addGenerals(Workspace& workspace, const DemoContext& context) {
    if (!context.project.raised)
        return;
    for (const auto& campaign : campaigns)
        workspace.content.agents.push_back(general(campaign, workspace, context));
}

}  // namespace tessary::engine::demo
