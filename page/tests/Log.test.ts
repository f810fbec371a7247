// The log's index keeps what it worked out between documents; whatever it
// keeps, its count and lines must be those worked out afresh from the current
// snapshot, through a run of documents that change one thing at a time.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { DesktopItem, DesktopSnapshot } from "../src/state/document";
import { LogIndex, logLines, unseenCount } from "../src/state/log";

function item(id: string, feed: [string, string | null, string][]): DesktopItem {
    return {
        id,
        title: `Title of ${id}`,
        status: "Running",
        kind: "task",
        psw: { problem: "", solution: "", watch: "" },
        details: [],
        actions: [],
        insight: { itemId: id, activity: "", thread: [], feed: feed.map(([eventID, at, text]) => ({ id: eventID, at, kind: "step", text })) },
    };
}

function snapshot(humans: DesktopItem[], agents: DesktopItem[]): DesktopSnapshot {
    return {
        version: 1,
        readAt: "2025-03-04T09:00:00Z",
        repo: { root: "/r", name: "r" },
        humans,
        agents,
        patterns: [],
        connectors: [],
        actions: [],
        notes: [],
    };
}

const base = () =>
    snapshot(
        [item("h", [["e1", "2025-03-04T08:00:00Z", "asked"]])],
        [
            item("a", [["e1", "2025-03-04T08:10:00Z", "one"], ["e2", "2025-03-04T08:20:00Z", "two"]]),
            item("b", [["e1", "not a time", "odd"], ["e2", null, "none"], ["e3", "2025-03-04T08:30:00Z", "three"]]),
        ],
    );

type Step = [string, (snap: DesktopSnapshot) => void, "same lines" | "new lines"];

const STEPS: Step[] = [
    ["the same content again", () => {}, "same lines"],
    ["a time moves later", (snap) => (snap.agents[0]!.insight.feed![0]!.at = "2025-03-04T09:40:00Z"), "new lines"],
    ["a text changes", (snap) => (snap.agents[0]!.insight.feed![1]!.text = "two, again"), "new lines"],
    ["an item's title changes", (snap) => (snap.agents[1]!.title = "Renamed"), "new lines"],
    ["a field the log does not show changes", (snap) => (snap.agents[1]!.status = "Finished"), "same lines"],
    ["an event is added", (snap) => snap.humans[0]!.insight.feed!.push({ id: "e2", at: "2025-03-04T09:50:00Z", kind: "step", text: "new" }), "new lines"],
    ["items change places", (snap) => snap.agents.reverse(), "new lines"],
    ["an item goes away", (snap) => snap.agents.splice(1, 1), "new lines"],
    ["an item has no feed", (snap) => (snap.agents[0]!.insight.feed = null), "new lines"],
];

test("the log index agrees with a fresh reading through every change", () => {
    const index = new LogIndex();
    let current = base();
    index.update(current);
    let lines = index.lines();
    for (const [name, change, expected] of STEPS) {
        // Each document arrives freshly parsed, as from the app.
        const next: DesktopSnapshot = JSON.parse(JSON.stringify(current));
        change(next);
        index.update(next);
        const fresh = logLines(next);
        const shown = (list: typeof lines) => list.map((line) => [line.item.id, line.item.title, line.event.id, line.event.at, line.event.text]);
        const now = index.lines();
        assert.deepEqual(shown(now), shown(fresh), name);
        assert.equal(now === lines, expected === "same lines", `${name}: ${expected}`);
        for (const seen of [null, "garbage", "2025-03-04T08:15:00Z", "2025-03-04T09:45:00Z", "2030-01-01T00:00:00Z"]) {
            assert.equal(index.unseen(seen), unseenCount(fresh, seen), `${name}, seen at ${seen}`);
        }
        current = next;
        lines = now;
    }
});
