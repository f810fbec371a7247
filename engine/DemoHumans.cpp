/*
 * Builds the items that wait on the user in the demo: one welcome note before a general is raised,
 * or afterwards a question, a pull-request review and an audit note. Each item's id is scoped with
 * the context, and each action's behaviour goes into workspace.behaviours. The answer, approve and
 * dismiss behaviours resolve by the item's own id. insightOf and event are small builders for the
 * insight each item carries.
 */
#include "DemoParts.h"

namespace tessary::engine::demo {

namespace {

// Leaves every other insight field at its default, so feed and prUrl stay empty unless set
// afterwards.
model::Insight insightOf(const std::string& itemId, std::string activity,
                         std::vector<model::Insight::Event> thread) {
    model::Insight insight;
    insight.itemId = itemId;
    insight.activity = std::move(activity);
    insight.thread = std::move(thread);
    return insight;
}

// Every event made here has kind "message", and delivery keeps its default, unlike the general
// events built elsewhere, which are all marked delivered.
model::Insight::Event event(std::string id, std::string at, std::string role, std::string text) {
    model::Insight::Event made;
    made.id = std::move(id);
    made.at = std::move(at);
    made.kind = "message";
    made.role = std::move(role);
    made.text = std::move(text);
    return made;
}

// The only human item of an unraised project; it has no actions and its thread is empty.
model::DesktopItem welcomeNote(const DemoContext& context) {
    model::DesktopItem item;
    item.id = scoped("note-welcome", context);
    item.title = "Welcome to Tessary";
    item.status = "Note";
    item.kind = "note";
    item.psw = {"Agents in this folder have nobody to lead them yet.",
                "Raise a general: it plans the work and sends soldiers.",
                "The setup step at the top of the workspace."};
    item.insight = insightOf(item.id, "Waiting for the first general", {});
    return item;
}

// The Answer action takes text and resolves this item by its id, while the ask itself offers three
// choices.
model::DesktopItem cacheQuestion(Workspace& workspace, const DemoContext& context) {
    model::DesktopItem item;
    item.id = scoped("ask-invoice-cache", context);
    item.title = "Atlas asks: where should the invoice cache live?";
    item.status = "Needs you";
    item.kind = "question";
    item.state = "waiting";
    item.psw = {"Invoices are computed again on every page view.",
                "Cache computed invoices; Atlas needs to know where.",
                "Orion waits on this decision before moving the currency code."};
    item.details = {{"From", "Atlas"}, {"Asked", minutesBefore(context, 12)}};

    auto answer = action(scoped("answer-invoice-cache", context), "Answer", "answer");
    answer.acceptsText = true;
    item.actions.push_back(answer);
    workspace.behaviours[answer.id] = does(Effect::resolveItem, item.id);

    model::DesktopItem::Ask ask;
    ask.kind = "choice";
    ask.question = "Where should the invoice cache live?";
    // The last option carries no value, and the recommendation below names "sqlite", which must
    // match the first option's value.
    ask.options = {{"SQLite in the app's data folder", "sqlite"},
                   {"Redis beside the API", "redis"},
                   {"No cache for now", std::nullopt}};
    ask.recommend = model::DesktopItem::Ask::Recommend{
        {"sqlite"}, "It needs no new service, and invoices are small."};
    // Measured from when the project was added, not from the engine start that the connectors'
    // check times use.
    ask.deadline = isoText(context.project.addedAt + std::chrono::hours(20));
    item.ask = ask;
    item.insight = insightOf(
        item.id, "Waiting for your answer",
        {event(item.id + "-1", minutesBefore(context, 12), "general",
               "Where should the invoice cache live? SQLite needs nothing new; Redis is faster "
               "across several API servers.")});
    return item;
}

// Approve resolves the item with a reply; both the open action and the insight's prUrl need a web
// URL, and they share the "/pull/12" path.
model::DesktopItem pullRequestReview(Workspace& workspace, const DemoContext& context) {
    model::DesktopItem item;
    item.id = scoped("review-currency-test", context);
    item.title = "Review Lyra's pull request: make the currency test clock-free";
    item.status = "Review";
    item.kind = "review";
    item.state = "waiting";
    item.psw = {"The currency test fails whenever it runs near midnight.",
                "Inject the clock instead of reading the system time.",
                "Other tests that read the clock the same way."};
    item.details = {{"From", "Atlas"}, {"Soldier", "Lyra"}, {"Changed files", "3"}};

    auto approve = action(scoped("approve-currency-test", context), "Approve", "approve");
    item.actions.push_back(approve);
    workspace.behaviours[approve.id] =
        does(Effect::resolveItem, item.id, says("Approved. Atlas will merge it."));
    if (context.project.git.webURL) {
        const std::string url = *context.project.git.webURL + "/pull/12";
        auto open = action(scoped("open-currency-test", context), "Open pull request", "link");
        item.actions.push_back(open);
        workspace.behaviours[open.id] =
            replies(says("Opening the pull request in your browser.", url));
    }
    item.insight =
        insightOf(item.id, "Waiting for your review",
                  {event(item.id + "-1", minutesBefore(context, 20), "soldier",
                         "The test now takes a clock; the midnight case has its own test.")});
    if (context.project.git.webURL)
        item.insight.prUrl = *context.project.git.webURL + "/pull/12";
    return item;
}

// Dismiss resolves the note by its id, as approve does for the review.
model::DesktopItem auditNote(Workspace& workspace, const DemoContext& context) {
    model::DesktopItem item;
    item.id = scoped("note-audit", context);
    item.title = "Beacon finished the dependency audit";
    item.status = "Note";
    item.kind = "note";
    item.psw = {"Dependencies had not been checked for advisories this quarter.",
                "Beacon checked all of them; one advisory applies.",
                "The PDF renderer until it is patched."};
    auto dismiss = action(scoped("dismiss-audit", context), "Dismiss", "dismiss");
    item.actions.push_back(dismiss);
    workspace.behaviours[dismiss.id] = does(Effect::resolveItem, item.id, says("Note dismissed."));
    item.insight =
        insightOf(item.id, "Report filed",
                  {event(item.id + "-1", minutesBefore(context, 180), "general",
                         "One advisory applies, in the PDF renderer. Details on my page.")});
    return item;
}

}  // namespace

// Returns right after the welcome note, so an unraised project never shows the other three items.
void addHumans(Workspace& workspace, const DemoContext& context) {
    auto& humans = workspace.content.humans;
    if (!context.project.raised) {
        humans.push_back(welcomeNote(context));
        return;
    }
    humans.push_back(cacheQuestion(workspace, context));
    humans.push_back(pullRequestReview(workspace, context));
    humans.push_back(auditNote(workspace, context));
}

}  // namespace tessary::engine::demo
