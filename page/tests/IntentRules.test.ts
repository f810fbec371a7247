// The page's copy of the app's intent rules: what passes and what the app
// would drop, at the boundaries that matter.

import assert from "node:assert/strict";
import { test } from "node:test";
import { intent } from "../src/intents/build";
import { INTENT_TYPES, isValidIntent, validActionText } from "../src/intents/rules";

const bytes = (count: number, unit = "a") => unit.repeat(count);

const CASES: [string, unknown, boolean][] = [
    ["select with an id", { type: "select", id: "human:1" }, true],
    ["select with an extra member", { type: "select", id: "human:1", text: "x" }, false],
    ["select without id", { type: "select" }, false],
    ["select with an empty id", { type: "select", id: "" }, false],
    ["select id of 2048 bytes", { type: "select", id: bytes(2048) }, true],
    ["select id of 2049 bytes", { type: "select", id: bytes(2049) }, false],
    ["select id of 1024 two-byte characters", { type: "select", id: bytes(1024, "é") }, true],
    ["select id of 1025 two-byte characters", { type: "select", id: bytes(1025, "é") }, false],
    ["unknown type", { type: "launch" }, false],
    ["type that is not a string", { type: 3 }, false],
    ["body that is an array", [{ type: "ready" }], false],
    ["body that is null", null, false],
    ["ready", { type: "ready" }, true],
    ["ready with a member", { type: "ready", now: true }, false],
    ["section How to", { type: "section", value: "How to" }, true],
    ["section in lower case", { type: "section", value: "how to" }, false],
    ["section with a trailing space", { type: "section", value: "Work " }, false],
    ["action without text", { type: "action", id: "a" }, true],
    ["action with text", { type: "action", id: "a", text: " yes " }, true],
    ["action with blank text", { type: "action", id: "a", text: " \n\t " }, false],
    ["action with text holding NUL", { type: "action", id: "a", text: "a\u0000b" }, false],
    ["action text of 24000 bytes", { type: "action", id: "a", text: bytes(24000) }, true],
    ["action text of 24001 bytes", { type: "action", id: "a", text: bytes(24001) }, false],
    ["actionText of only spaces", { type: "actionText", text: "   " }, true],
    ["actionText empty", { type: "actionText", text: "" }, true],
    ["actionText of 24001 bytes", { type: "actionText", text: bytes(24001) }, false],
    ["submitAction empty", { type: "submitAction", text: "" }, true],
    ["submitAction without text", { type: "submitAction" }, false],
    ["openProject all", { type: "openProject", root: "all" }, true],
    ["openProject absolute", { type: "openProject", root: "/home/ada/shop" }, true],
    ["openProject relative", { type: "openProject", root: "shop" }, false],
    ["openProject of 16384 bytes", { type: "openProject", root: "/" + bytes(16383) }, true],
    ["openProject of 16385 bytes", { type: "openProject", root: "/" + bytes(16384) }, false],
    ["openProject with NUL", { type: "openProject", root: "/a\u0000" }, false],
    ["closeProject all", { type: "closeProject", root: "all" }, false],
    ["closeProject absolute", { type: "closeProject", root: "/home/ada/shop" }, true],
    ["openURL https", { type: "openURL", url: "https://example.com/a" }, true],
    ["openURL scheme in capitals", { type: "openURL", url: "HTTPS://example.com/" }, true],
    ["openURL mail address", { type: "openURL", url: "mailto:ada@example.com" }, false],
    ["openURL file address", { type: "openURL", url: "file:///etc/passwd" }, false],
    ["openURL with a space", { type: "openURL", url: "https://example.com/a b" }, false],
    ["openURL of 8193 bytes", { type: "openURL", url: "https://example.com/" + bytes(8173) }, false],
    ["openPage with a good name", { type: "openPage", general: "payments-2" }, true],
    ["openPage name of 48 characters", { type: "openPage", general: bytes(48) }, true],
    ["openPage name of 49 characters", { type: "openPage", general: bytes(49) }, false],
    ["openPage name with a capital", { type: "openPage", general: "Payments" }, false],
    ["openPage name with an underscore", { type: "openPage", general: "pay_ments" }, false],
    ["openPage name with a leading hyphen", { type: "openPage", general: "-pay" }, false],
    ["openDoctrine reveal true", { type: "openDoctrine", general: "pay", reveal: true }, true],
    ["openDoctrine reveal 1", { type: "openDoctrine", general: "pay", reveal: 1 }, true],
    ["openDoctrine without reveal", { type: "openDoctrine", general: "pay" }, false],
    ["workspaceSize 0.2", { type: "workspaceSize", name: "binary", value: 0.2 }, true],
    ["workspaceSize 0.8", { type: "workspaceSize", name: "human", value: 0.8 }, true],
    ["workspaceSize 0.19", { type: "workspaceSize", name: "binary", value: 0.19 }, false],
    ["workspaceSize 0.81", { type: "workspaceSize", name: "binary", value: 0.81 }, false],
    ["workspaceSize another pane", { type: "workspaceSize", name: "list", value: 0.5 }, false],
    ["workspaceSize not a number", { type: "workspaceSize", name: "binary", value: "0.5" }, false],
    ["logsSeen ISO with fraction", { type: "logsSeen", at: "2025-03-04T09:00:00.123Z", repository: "/r" }, true],
    ["logsSeen ISO with offset", { type: "logsSeen", at: "2025-03-04T09:00:00+02:00", repository: "/r" }, true],
    ["logsSeen date only", { type: "logsSeen", at: "2025-03-04", repository: "/r" }, false],
    ["logsSeen of 65 bytes", { type: "logsSeen", at: "2025-03-04T09:00:00." + bytes(45, "1") + "Z", repository: "/r" }, false],
    ["logsSeen empty repository", { type: "logsSeen", at: "2025-03-04T09:00:00Z", repository: "" }, false],
    ["setupVisibility", { type: "setupVisibility", visible: false, repository: "/r" }, true],
    ["setupVisibility visible 0", { type: "setupVisibility", visible: 0, repository: "/r" }, false],
    ["installUpdate", { type: "installUpdate", version: "1.5.0" }, true],
    ["installUpdate empty version", { type: "installUpdate", version: "" }, false],
    ["installUpdate version of 257 bytes", { type: "installUpdate", version: bytes(257) }, false],
    ["telemetry true", { type: "telemetry", enabled: true }, true],
    ["telemetry 1", { type: "telemetry", enabled: 1 }, false],
    ["dock false", { type: "dock", enabled: false }, true],
    ["appearance dark", { type: "appearance", value: "dark" }, true],
    ["appearance Dark", { type: "appearance", value: "Dark" }, false],
    ["openSystemSettings loginItems", { type: "openSystemSettings", pane: "loginItems" }, true],
    ["openSystemSettings privacy", { type: "openSystemSettings", pane: "privacy" }, false],
];

test("intent bodies are taken or refused as the app does", () => {
    for (const [name, body, expected] of CASES) {
        assert.equal(isValidIntent(body), expected, name);
    }
});

test("action text must not be blank, too long or hold NUL", () => {
    const cases: [string, boolean][] = [
        ["yes", true],
        ["  yes\n", true],
        [" \n\r\t", false],
        ["\u2028\u0085", false],
        ["", false],
        [bytes(8000, "€"), true],
        [bytes(8001, "€"), false],
        ["a\u0000", false],
    ];
    for (const [text, expected] of cases) assert.equal(validActionText(text), expected, JSON.stringify(text.slice(0, 12)));
});

test("the rules know exactly the 32 intents", () => {
    assert.equal(INTENT_TYPES.length, 32);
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
        intent.toggle("automaticUpdates", true),
        intent.toggle("telemetry", false),
        intent.toggle("launchAtLogin", true),
        intent.toggle("notifications", true),
        intent.toggle("menuBar", false),
        intent.toggle("dock", true),
        intent.appearance("light"),
        intent.openSystemSettings("notifications"),
    ];
    for (const body of built) assert.ok(isValidIntent(body), JSON.stringify(body));
    assert.equal(new Set(built.map((body) => body.type)).size, 32);
});
