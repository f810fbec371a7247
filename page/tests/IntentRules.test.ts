// The page's copy of the app's intent rules: what passes and what the app
// would drop, at the boundaries that matter. The bodies and verdicts come from
// the table the app's own tests read too.

import assert from "node:assert/strict";
import { test } from "node:test";
import { intent } from "../src/intents/build";
import { INTENT_TYPES, isValidIntent, validActionText } from "../src/intents/rules";
import { sharedIntentCases } from "./harness";

const bytes = (count: number, unit = "a") => unit.repeat(count);

test("intent bodies are taken or refused as the app does", () => {
    const cases = sharedIntentCases();
    assert.ok(cases.length > 0);
    // Every disagreement at once, by name.
    const disagreements = cases.filter(({ body, taken }) => isValidIntent(body) !== taken).map(({ name }) => name);
    assert.deepEqual(disagreements, []);
});

test("action text must not be blank, too long or hold NUL", () => {
    const cases: [string, boolean][] = [
        ["yes", true],
        ["  yes\n", true],
        [" \n\r\t", false],
        ["\u2028\u0085", false],
        ["\ufeff", true],
        ["", false],
        [bytes(8000, "€"), true],
        [bytes(8001, "€"), false],
        ["a\u0000", false],
    ];
    for (const [text, expected] of cases) assert.equal(validActionText(text), expected, JSON.stringify(text.slice(0, 12)));
});

test("the rules know exactly the 34 intents", () => {
    assert.equal(INTENT_TYPES.length, 34);
});

test("every builder makes a body the app takes", () => {
    const built = [
        intent.ready(),
        intent.select("human:1"),
        intent.section("Generals"),
        intent.action("a"),
        intent.action("a", "text"),
        intent.actionText(""),
        intent.submitAction("x"),
        intent.cancelAction(),
        intent.openProject("all"),
        intent.closeProject("/r"),
        intent.openRepository(),
        intent.openWindow(),
        intent.openURL("https://example.com"),
        intent.openPage("pay"),
        intent.openDoctrine("pay", "reveal"),
        intent.workspaceSize("human", 0.5),
        intent.logsSeen(new Date().toISOString(), "/r"),
        intent.setupVisibility(true, "/r"),
        intent.reconnect(),
        intent.refresh(),
        intent.dismissError(),
        intent.dismissNotice(),
        intent.installUpdate("1.0"),
        intent.showUpdate(),
        intent.checkForUpdates(),
        intent.dismissMenuEntryOffer(),
        intent.toggle("automaticUpdates", true),
        intent.toggle("telemetry", false),
        intent.toggle("launchAtLogin", true),
        intent.toggle("menuEntry", false),
        intent.toggle("notifications", true),
        intent.toggle("menuBar", false),
        intent.toggle("dock", true),
        intent.appearance("light"),
        intent.openSystemSettings("notifications"),
    ];
    for (const body of built) assert.ok(isValidIntent(body), JSON.stringify(body));
    assert.equal(new Set(built.map((body) => body.type)).size, 34);
});
