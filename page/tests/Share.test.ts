// Reusing equal parts of the previous document: equal content keeps the old
// objects, any difference, however deep, gives new ones along its path.

import assert from "node:assert/strict";
import { test } from "node:test";
import { shareDocument, shareEqual } from "../src/state/share";

test("equal subtrees keep their old objects and changed paths get new ones", () => {
    const before = JSON.parse('{"a":{"b":[1,{"c":2}],"d":"x"},"e":[{"f":1},{"f":2}]}');
    const cases: [string, string, (shared: any) => void][] = [
        ["identical", '{"a":{"b":[1,{"c":2}],"d":"x"},"e":[{"f":1},{"f":2}]}', (shared) => assert.equal(shared, before)],
        ["deep change", '{"a":{"b":[1,{"c":3}],"d":"x"},"e":[{"f":1},{"f":2}]}', (shared) => {
            assert.notEqual(shared, before);
            assert.notEqual(shared.a, before.a);
            assert.equal(shared.a.b[1].c, 3);
            assert.equal(shared.e, before.e);
        }],
        ["member removed", '{"a":{"b":[1,{"c":2}]},"e":[{"f":1},{"f":2}]}', (shared) => {
            assert.deepEqual(Object.keys(shared.a), ["b"]);
            assert.equal(shared.a.b, before.a.b);
        }],
        ["member added", '{"a":{"b":[1,{"c":2}],"d":"x","g":null},"e":[{"f":1},{"f":2}]}', (shared) => {
            assert.equal(shared.a.g, null);
            assert.ok(Object.hasOwn(shared.a, "g"));
        }],
        ["array shortened", '{"a":{"b":[1,{"c":2}],"d":"x"},"e":[{"f":1}]}', (shared) => {
            assert.equal(shared.e.length, 1);
            assert.equal(shared.e[0], before.e[0]);
        }],
        ["value becomes null", '{"a":null,"e":[{"f":1},{"f":2}]}', (shared) => assert.equal(shared.a, null)],
        ["a member named __proto__ stays a member", '{"a":{"__proto__":{"x":1},"b":[1,{"c":2}],"d":"x"},"e":[]}', (shared) => {
            assert.ok(Object.hasOwn(shared.a, "__proto__"));
            assert.equal(Object.getPrototypeOf(shared.a), Object.prototype);
        }],
    ];
    for (const [name, text, check] of cases) {
        const next = JSON.parse(text);
        const shared = shareEqual(before, next);
        assert.deepEqual(JSON.parse(JSON.stringify(shared)), JSON.parse(JSON.stringify(next)), name);
        check(shared);
    }
});

test("a document keeps its unchanged members but takes item lists as they arrive", () => {
    const text = (notice: string | null, title: string) =>
        JSON.stringify({
            notice,
            settings: { version: "1", mac: { appearance: "light" } },
            snapshot: { repo: { root: "/r", name: "r" }, patterns: [{ id: "p" }], humans: [{ id: "h", title }], agents: [] },
        });
    const before = JSON.parse(text(null, "Old"));
    const cases: [string, string, (shared: any) => void][] = [
        ["one field changed", text("Started", "Old"), (shared) => {
            assert.equal(shared.notice, "Started");
            assert.equal(shared.settings, before.settings);
            assert.equal(shared.snapshot.repo, before.snapshot.repo);
            assert.equal(shared.snapshot.patterns, before.snapshot.patterns);
            // Item lists are never walked: equal content still gives the new objects.
            assert.notEqual(shared.snapshot.humans, before.snapshot.humans);
        }],
        ["an item changed", text(null, "New"), (shared) => {
            assert.equal(shared.snapshot.humans[0].title, "New");
            assert.equal(shared.snapshot.repo, before.snapshot.repo);
        }],
        ["the snapshot went away", '{"notice":null,"snapshot":null}', (shared) => {
            assert.equal(shared.snapshot, null);
            assert.ok(!Object.hasOwn(shared, "settings"));
        }],
        ["a member named __proto__ stays a member", '{"__proto__":{"x":1},"snapshot":{"__proto__":[1],"humans":[]}}', (shared) => {
            assert.ok(Object.hasOwn(shared, "__proto__"));
            assert.ok(Object.hasOwn(shared.snapshot, "__proto__"));
            assert.equal(Object.getPrototypeOf(shared.snapshot), Object.prototype);
        }],
    ];
    for (const [name, next, check] of cases) {
        const parsed = JSON.parse(next);
        const shared = shareDocument(before, parsed);
        assert.deepEqual(JSON.parse(JSON.stringify(shared)), JSON.parse(next), name);
        check(shared);
    }
    // A snapshot arriving after none is taken whole.
    const first = JSON.parse(text(null, "Old"));
    assert.equal(shareDocument(JSON.parse('{"snapshot":null}'), first).snapshot, first.snapshot);
});

test("a snapshot the app left out keeps the previous snapshot object, unless a member changed", () => {
    const parse = (notice: string | null, root: string) =>
        JSON.parse(JSON.stringify({ notice, snapshot: { repo: { root }, humans: [{ id: "h" }], agents: [] } }));
    // The delivery hands back the snapshot object of the last whole document.
    const whole = parse(null, "/r");
    const shown = shareDocument(parse(null, "/old"), whole);
    const handedBack = (notice: string | null) => ({ ...parse(notice, "/unused"), snapshot: whole.snapshot });
    const next = shareDocument(shown, handedBack("Started"));
    assert.equal(next.snapshot, shown.snapshot);
    assert.equal(next.notice, "Started");
    assert.equal(shareDocument(next, handedBack("Started")).snapshot, shown.snapshot);
    // A member that is not the previous one gives a new snapshot object.
    const changed = shareDocument(shown, { ...handedBack(null), snapshot: { ...whole.snapshot, agents: [{ id: "a" }] } });
    assert.notEqual(changed.snapshot, shown.snapshot);
    assert.equal(changed.snapshot.repo, shown.snapshot.repo);
});

test("a snapshot handed back reads as the snapshot it is, whichever came between", () => {
    const whole = (title: string) => JSON.parse(JSON.stringify({ snapshot: { repo: { root: "/r" }, humans: [{ id: "h", title }], agents: [] } }));
    const first = whole("First");
    const second = whole("Second");
    const handedBack = (doc: { snapshot: unknown }) => ({ snapshot: doc.snapshot });
    // Each step: the document delivered, and the title the page then holds.
    const steps: [string, { snapshot: unknown }, string][] = [
        ["the first whole", first, "First"],
        ["the first handed back", handedBack(first), "First"],
        ["the second whole", second, "Second"],
        ["the second handed back", handedBack(second), "Second"],
        ["the second handed back again", handedBack(second), "Second"],
        ["the first handed back after the second", handedBack(first), "First"],
        ["the second handed back after the first", handedBack(second), "Second"],
    ];
    let shown: any = null;
    for (const [name, doc, title] of steps) {
        shown = shareDocument(shown, doc);
        assert.equal(shown.snapshot.humans[0].title, title, name);
    }
});
