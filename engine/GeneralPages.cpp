/*
 * Writes the generated files that a demo workspace describes: an HTML page and a Markdown doctrine
 * for each general, and a Markdown playbook for each pattern. writeDemoFiles walks the workspace
 * and renders each file from the item's fields. It writes a file only when the path is absolute,
 * normalized and under the home's projects or playbooks folder. Writes go through writeIfChanged,
 * which leaves an unchanged file alone. After a page is written, its modification time and size
 * are read back into the page record, so the workspace reports what is on disk.
 */
#include "GeneralPages.h"

#include <iostream>

#include "Files.h"

namespace tessary::engine {

namespace {

// Replaces the five characters that matter in HTML text and attributes: "a<b" becomes "a&lt;b".
// Every other byte, UTF-8 included, passes through unchanged.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// The first detail with a matching label wins. With no match the result is the empty string, which
// renders as nothing.
std::string detailValue(const model::DesktopItem& item, std::string_view label) {
    for (const auto& detail : item.details)
        if (detail.label == label)
            return detail.value;
    return {};
}

// One inline stylesheet shared by every page, with a dark variant chosen by the reader's
// colour-scheme preference.
constexpr std::string_view pageStyle =
    "body{font:15px/1.5 system-ui,sans-serif;margin:0;padding:28px 36px;color:#1d2329;"
    "background:#fbfaf7}h1{font-size:24px;margin:0 0 4px}h2{font-size:15px;margin:28px 0 8px;"
    "text-transform:uppercase;letter-spacing:.06em;color:#5b6570}.sub{color:#5b6570;margin:0}"
    "table{border-collapse:collapse;width:100%}td,th{text-align:left;padding:6px 10px 6px 0;"
    "border-bottom:1px solid #e4e1da;vertical-align:top}th{font-weight:600;color:#5b6570}"
    ".state{display:inline-block;padding:1px 8px;border-radius:10px;background:#e8efe6;"
    "font-size:13px}.psw div{margin:0 0 8px}.psw b{display:inline-block;width:80px}"
    "ol{padding-left:20px}li{margin:0 0 6px}time{color:#5b6570;font-size:13px}"
    "@media (prefers-color-scheme:dark){body{background:#16191c;color:#e3e6e8}"
    "td,th{border-color:#2c3136}.state{background:#24302a}}";

// Writes the file only when its content differs, so its modification time,
// and with it the page's `updatedAt` and the snapshot's tag, stay put while
// nothing changes.
bool writeIfChanged(const fs::path& path, const std::string& content) {
    // A read failure, such as a missing file, falls through to a write.
    if (const auto existing = readFile(path); existing && *existing == content)
        return true;
    // Parent folders are made first. Failures here and below are logged to standard error and
    // reported as false.
    if (auto made = makeDirectories(path.parent_path()); !made) {
        std::cerr << "tessary: " << made.error() << "\n";
        return false;
    }
    if (auto written = writeFileAtomically(path, content); !written) {
        std::cerr << "tessary: " << written.error() << "\n";
        return false;
    }
    return true;
}

bool inside(const fs::path& path, const fs::path& folder) {
    // The added slash keeps a sibling such as "projects-old" from matching "projects".
    const std::string prefix = folder.string() + "/";
    // Requiring the path to equal its normal form rejects "..", "." and doubled slashes, so a path
    // cannot start inside the folder and climb out.
    return path.is_absolute() && path.string().starts_with(prefix) &&
           path.lexically_normal() == path;
}

// Reads record.doctrine.path from the item's free-form record. A missing level, or a path that is
// not a string, gives nothing.
std::optional<std::string> doctrinePath(const model::DesktopItem& item) {
    if (!item.record)
        return std::nullopt;
    const auto doctrine = item.record->member("doctrine");
    if (!doctrine)
        return std::nullopt;
    const auto path = doctrine->member("path");
    if (!path || path->kind() != model::JSONValue::Kind::string)
        return std::nullopt;
    return std::string(path->json().get_string());
}

}  // namespace

// Every text taken from the item passes through escaped. Missing soldier and event fields fall
// back to empty text, a soldier's name falls back to its id, and an event's role falls back to its
// kind.
std::string renderGeneralPage(const model::DesktopItem& general) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
        escaped(general.title) + "</title><style>" + std::string(pageStyle) +
        "</style></head><body>\n";
    html += "<h1>" + escaped(general.title) + "</h1>\n<p class=\"sub\">" +
            escaped(detailValue(general, "Campaign")) + " · <span class=\"state\">" +
            escaped(general.status) + "</span></p>\n";
    html += "<h2>Campaign</h2>\n<div class=\"psw\"><div><b>Problem</b>" +
            escaped(general.psw.problem) + "</div><div><b>Solution</b>" +
            escaped(general.psw.solution) + "</div><div><b>Watch</b>" + escaped(general.psw.watch) +
            "</div></div>\n";
    html += "<h2>Now</h2>\n<p>" + escaped(general.insight.activity) + "</p>\n";
    // The soldiers table is left out both when there is no list and when the list is empty.
    if (general.soldiers && !general.soldiers->empty()) {
        html +=
            "<h2>Soldiers</h2>\n<table><tr><th>Soldier</th><th>Mission</th><th>State</th>"
            "<th>Harness</th><th>Branch</th></tr>\n";
        for (const auto& soldier : *general.soldiers) {
            html += "<tr><td>" + escaped(soldier.name.value_or(soldier.id)) + "</td><td>" +
                    escaped(soldier.mission) + "<br><time>" +
                    escaped(soldier.activity.value_or("")) + "</time></td><td>" +
                    escaped(soldier.state.value_or("")) + "</td><td>" +
                    escaped(soldier.harness.value_or("")) + " · " +
                    escaped(soldier.model.value_or("")) + "</td><td>" +
                    escaped(soldier.branch.value_or("")) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "<h2>Orders and reports</h2>\n<ol>\n";
    for (const auto& event : general.insight.thread)
        html += "<li><time>" + escaped(event.at.value_or("")) + " · " +
                escaped(event.role.value_or(event.kind)) + "</time><br>" + escaped(event.text) +
                "</li>\n";
    html += "</ol>\n</body></html>\n";
    return html;
}

// Markdown rather than HTML, so nothing is escaped and the item's text goes in as given.
std::string renderDoctrine(const model::DesktopItem& general, const std::string& projectName) {
    std::string text = "# " + general.title + "\n\n";
    text +=
        "You are " + general.title + ", a general of Tessary in the folder " + projectName +
        ". You lead soldiers (agent runs) on one campaign: " + detailValue(general, "Campaign") +
        ".\n\n";
    text += "## The campaign\n\n- Problem: " + general.psw.problem +
            "\n- Solution: " + general.psw.solution + "\n- Watch: " + general.psw.watch + "\n\n";
    text +=
        "## How you work\n\n"
        "1. Split the campaign into missions small enough for one soldier and one branch.\n"
        "2. Send a soldier per mission; never two on the same files.\n"
        "3. Ask the user through Tessary when a decision changes behaviour users can see.\n"
        "4. Report what changed, what you learned and what you watch next.\n";
    return text;
}

void writeDemoFiles(Workspace& workspace, const fs::path& home) {
    auto& content = workspace.content;
    const fs::path projects = home / "projects";
    for (auto& item : content.agents) {
        if (!item.isGeneral())
            continue;
        // A doctrine is written even for a general with no page, and the result of that write is
        // ignored.
        if (const auto doctrine = doctrinePath(item); doctrine && inside(*doctrine, projects))
            (void)writeIfChanged(*doctrine, renderDoctrine(item, content.repo.name));
        // A general with no page, or with a page outside the projects folder, is skipped from here
        // on.
        if (!item.page || !inside(item.page->path, projects))
            continue;
        // When the write fails, the page keeps the time and size it already had.
        if (!writeIfChanged(item.page->path, renderGeneralPage(item)))
            continue;
        // Facts are read back even when the content was unchanged, so updatedAt gives the file's
        // own time, e.g. from an earlier run.
        if (const auto facts = fileFacts(item.page->path)) {
            item.page->updatedAt = isoText(facts->modifiedAt);
            item.page->bytes = static_cast<double>(facts->bytes);
        }
    }
    // Playbooks must lie under home/playbooks. A relative path never passes inside, so it is never
    // written.
    for (const auto& pattern : content.patterns)
        if (pattern.playbook && inside(pattern.playbook->path, home / "playbooks"))
            (void)writeIfChanged(pattern.playbook->path, pattern.playbook->text);
}

}  // namespace tessary::engine
