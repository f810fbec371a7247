// The readings of a snapshot's item lists are kept per snapshot object. A new
// snapshot must give its own answers, never those kept for the one before, and
// the answers must be the ones a search from the front of the lists gives.

import assert from "node:assert/strict";
import { test } from "node:test";
import type { DesktopSnapshot } from "../src/state/document";
import { findItem, generals, lookupAction, waitingOnYou, workLists } from "../src/state/derive";
import { fixture } from "./harness";

const busy = (): DesktopSnapshot => structuredClone(fixture("busy").snapshot!);

/** What each reading gives, in a form that compares by value. */
const READINGS: [string, (snapshot: DesktopSnapshot) => unknown][] = [
    ["the item with an id", (snapshot) => findItem(snapshot, "human:review")?.title],
    ["the action with an id", (snapshot) => lookupAction(snapshot, "general:payments:tell")?.label],
    ["what waits on the user", (snapshot) => waitingOnYou(snapshot).map((item) => item.id)],
    ["the generals", (snapshot) => generals(snapshot).map((item) => item.id)],
    ["the lists of Work", (snapshot) => {
        const lists = workLists(snapshot);
        return [lists.waiting.map((item) => item.id), lists.notes.map((item) => item.id), lists.elsewhere.map((item) => item.id), [...lists.openable]];
    }],
];

test("each snapshot gives its own readings, not those of the snapshot before", () => {
    const changes: [string, (snapshot: DesktopSnapshot) => void, Record<string, unknown>][] = [
        ["an item renamed", (snapshot) => (snapshot.humans[1]!.title = "Renamed"), { "the item with an id": "Renamed" }],
        ["an action relabelled", (snapshot) => (snapshot.agents[0]!.actions[1]!.label = "Say"), { "the action with an id": "Say" }],
        ["an item made a note", (snapshot) => (snapshot.humans[0]!.status = "Note"), {
            "what waits on the user": ["human:review"],
            "the lists of Work": [["human:review"], ["human:migrate", "human:note"], [], ["/home/ada/shop", "/home/ada/blog", "/home/ada/notes"]],
        }],
        ["an agent made a general", (snapshot) => (snapshot.agents[1]!.kind = "general", snapshot.agents[1]!.id = "general:docs"), {
            "the generals": ["general:payments", "general:docs"],
        }],
        ["a project closed and an item waiting elsewhere", (snapshot) => {
            snapshot.projects = snapshot.projects!.slice(0, 2);
            snapshot.waiting = [{ id: "blog:1", title: "Proofread", projectRoot: "/home/ada/blog", projectName: "blog" }];
        }, {
            "what waits on the user": ["blog:1"],
            "the lists of Work": [["human:migrate", "human:review"], ["human:note"], ["blog:1"], ["/home/ada/shop", "/home/ada/blog"]],
        }],
    ];
    for (const [name, change, expected] of changes) {
        const before = busy();
        const after = busy();
        change(after);
        for (const [reading, read] of READINGS) {
            const first = read(before);
            const second = read(after);
            const wanted = Object.hasOwn(expected, reading) ? expected[reading] : first;
            assert.deepEqual(second, wanted, `${name}: ${reading}`);
            // Read again, the first snapshot still gives its own.
            assert.deepEqual(read(before), first, `${name}: ${reading} of the snapshot before`);
        }
    }
});

test("an id found in more than one place reads as the first, as the app looks it up", () => {
    const snapshot = busy();
    // The same id on a human and an agent, and an action id on the snapshot and an item.
    snapshot.agents[1]!.id = "human:review";
    snapshot.agents[1]!.title = "The agent";
    snapshot.actions[0]!.id = "general:payments:tell";
    snapshot.actions[0]!.label = "The snapshot's";
    assert.equal(findItem(snapshot, "human:review")?.title, snapshot.humans[1]!.title);
    assert.equal(lookupAction(snapshot, "general:payments:tell")?.label, "The snapshot's");
    assert.equal(findItem(snapshot, "nothing:here"), null);
    assert.equal(lookupAction(snapshot, "nothing:here"), null);
    // Ids that are names of an object's own members are ids like any other.
    assert.equal(findItem(snapshot, "__proto__"), null);
    assert.equal(findItem(snapshot, "constructor"), null);
});
